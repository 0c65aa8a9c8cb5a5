#pragma once

#include "models/travail.h"
#include "repositories/photo_repository.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace ormelune {

class FolderMoves;

// The photo tree of the data root: per-owner folders under photos/.
// Every folder removed here is resolved inside photos/ and removed through
// AppFile's confined helpers; anything that resolves elsewhere is refused.
//
// Layout (S = sanitizeFolderName):
//   photos/bonsai_<uuid>_<S(nom)>/                 tree covers
//   photos/bonsai_<uuid>_<S(nom)>/faces/           the four faces
//   photos/bonsai_<uuid>_<S(nom)>/travaux/travail_<work uuid>_<S(task label)>/
//                                                  (the label is "travail" without task type)
//   photos/bonsai_inconnu/travaux/…                works whose tree is unknown
//   photos/pot_<uuid>_<S(nom)>/                    pot cover and pictures
//   photos/especes/<uuid>/                         species pictures
// A picture is a byte-for-byte copy named photo_<ms><source extension>; a
// name already taken gets a suffix (photo_<ms>_1.jpg), nothing is replaced.
namespace PhotoService {

// The photos root (created when missing). Throws when it cannot be had.
QString basePhotoDirectory();

// Copies `sourcePath` into its owner's folder, records the `photo` row and
// returns the copy's root-relative path. Types: "bonsai_cover"/"bonsai"
// (tree cover), "nebari", "arriere", "gauche", "droite" (faces),
// "cover"/"pot_cover" (pot cover), "pot", "travail", "espece". A new cover
// or face replaces the owner's earlier one: the new picture and its row
// are stored first, the earlier rows go in the same transaction, and the
// earlier files only after the commit (a file another row or a cover
// still names stays, and nothing outside photos/ is ever deleted).
// `ownerName` names no folder: a work's is named after its task
// type, the same way wherever it is made. Unknown tree, pot or
// species: AppError "Ce bonsaï n’existe plus dans la collection" (or pot, espèce) before
// anything is written; so is a file that does not decode whole as a
// picture (PictureCheck's reason). Every failure is logged and passed on.
QString savePhoto(const QString &sourcePath, const QString &type, const QString &ownerUuid,
                  const QString &ownerName = {}, const std::optional<QString> &uuid = std::nullopt);

// Copies `sourcePath` into `relDir` (a root-relative folder, created
// when missing) under a free name photo_<ms><source extension>, and
// returns the copy's root-relative path. Records nothing.
QString copyToRelDir(const QString &sourcePath, const QString &relDir);

// One picture of a work, stored as savePhoto stores it: copied into the
// work's folder and its row dated at the work's day, together or not at
// all. Returns the row as stored. A work gone: AppError before anything
// is written.
PhotoRecord addTravailPhoto(const QString &sourcePath, const QString &travailUuid);
// The day a work's photos are dated at: its done date once done, else
// its planned date.
inline qint64 travailPhotoDate(const Travail &travail)
{
    return travail.done == 1 && travail.doneDate ? *travail.doneDate : travail.plannedDate;
}

// The folder-name part of an owner's name: trimmed ("SansNom" when blank),
// accents and ligatures folded to ASCII letters, the characters
// < > : " / \ | ? * and control characters removed, white-space runs
// turned into "_", and cut (at a character boundary) to at most
// kMaxFolderNameBytes bytes of UTF-8 so that a whole owner folder name
// stays within the 255-byte limit of file names.
QString sanitizeFolderName(const QString &name);
inline constexpr int kMaxFolderNameBytes = 200;

QString bonsaiFolderName(const QString &uuid, const QString &name);
QString potFolderName(const QString &uuid, const QString &name);
QString travailFolderName(const QString &uuid, const QString &name);

// Moves a tree's or pot's folder after its name changed (kind "bonsai" or
// "pot"; any other kind does nothing), merging into the new folder when
// it exists, and rewrites the stored paths of the pictures that moved
// (photo paths, the tree's work covers, the owner's cover) without
// touching `updated_at`. When those paths cannot be rewritten, what moved
// goes back to the old folder. Cached images of both folders are evicted.
// Never fails: errors are logged.
void renamePhotoFolder(const QString &newName, const QString &oldName, const QString &kind, const QString &ownerUuid);

// Renames a tree or pot (kind "bonsai" or "pot"): the rename is written
// in the RenameJournal, then `saveRow` stores the new name, then the
// folder follows (renamePhotoFolder). Killed at any moment after the
// journal was written, the next start moves the folder to the name the
// row holds then. Throws AppError, having saved nothing, when the journal
// cannot be written, and passes on what `saveRow` throws (nothing is
// renamed then); the folder step never throws. Any other kind only runs
// `saveRow`.
void renameOwner(const QString &kind, const QString &ownerUuid, const QString &oldName, const QString &newName,
                 const std::function<void()> &saveRow);

// The folder move of a rename, by folder names (kind "bonsai" or "pot"):
// moves or merges photos/<oldFolder> into photos/<newFolder> and rewrites
// the stored paths of what moved. Every move is journaled first, so a
// crash at any moment is mended at the next start. Throws on failure,
// after the rows were made to agree with the files again.
void moveOwnerFolder(const QString &kind, const QString &ownerUuid, const QString &oldFolder, const QString &newFolder);

// Remove every folder of an owner, whatever earlier name it carries:
// photos/bonsai_<uuid>_*, photos/pot_<uuid>_*, and travail_<uuid>_* at any
// depth. One failing folder is logged and the others are still tried.
void cleanAllForBonsai(const QString &bonsaiUuid);
void cleanAllForPot(const QString &potUuid);
void cleanAllForTravail(const QString &travailUuid);
// photos/especes/<uuid> with its files, removed only inside photos/especes/.
void cleanAllForEspece(const QString &especeUuid);

// Start-up, once the database is open: removes the folders of an earlier
// layout directly in the photos root (names beginning with "bonsai_temp"
// or "bonsai-"), but never the folder of a tree whose uuid begins with
// "temp". Errors reach the caller.
void cleanLegacyFolders();

// After an archive import: moves owner folders found under an older name
// to the expected one (then rewrites the stored paths of what moved),
// gives every tree and pot its folder with faces/, travaux/ and galerie/,
// and moves face and work pictures into their folders. Never fails.
void relinkPhotoFoldersAfterImport();

// Moves folder `source` to `target` in up to five attempts (a locked file
// is retried after a pause); merges into a non-empty `target` without
// losing a file. What moved is recorded in `moves` when given. Throws the
// last error when every attempt failed.
void safeRenameDirectory(const QString &source, const QString &target, FolderMoves *moves = nullptr);

// Cached images must be evicted when pictures change place. The image
// provider registers this hook; it is called with an absolute path, and
// every cached image whose file is that path or lies under it (a folder)
// must go. It may be called from a worker thread (an import).
using ImageEvictionHook = std::function<void(const QString &absPath)>;
void setImageEvictionHook(ImageEvictionHook hook);

// Test seam: every fixed pause (in ms) goes through this function instead
// of sleeping; an empty function restores real pauses.
void setPauseForTesting(std::function<void(int ms)> pause);

} // namespace PhotoService

} // namespace ormelune
