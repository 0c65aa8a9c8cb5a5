#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace ormelune {

// The photos root and the removal of an owner's picture folders. Deleting a
// tree, pot, work or species clears its folders once the rows are gone; the
// repositories do that through here, below the photo service that stores
// pictures.
class PhotoFolders
{
public:
    // The photos root of the data root (created when missing). Throws when
    // it cannot be had: another folder (another collection's) never stands
    // in for it.
    static QString basePhotoDirectory();

    // An owner folder is named "<kind>_<uuid>_<name>" and a uuid may hold
    // "_" itself (an archive may bring any), so one name can read several
    // ways: "bonsai_a_b_Pin" is the folder of tree "a" named "b Pin" or of
    // tree "a_b" named "Pin". These are the uuids it can be read with,
    // shortest first; none when the name does not begin with "<kind>_".
    static QStringList uuidReadings(const QString &folderName, const QString &kind);
    // The one uuid of `owners` (uuids of that kind) that the folder name can
    // be read with; empty when none, or more than one, can.
    static QString ownerOf(const QString &folderName, const QString &kind, const QSet<QString> &owners);
    // True when `folderName` reads with the uuid of an owner of `kind`
    // ("bonsai", "pot", "travail") that the database holds, `except` left
    // aside; also when the database cannot tell.
    static bool isClaimed(const QString &folderName, const QString &kind, const QString &except = {});
    // True when `folderName` is a folder of owner `uuid` of `kind`: it reads
    // with that uuid and is claimed by no other owner.
    static bool isFolderOf(const QString &folderName, const QString &kind, const QString &uuid);
    // A uuid becomes part of a folder name (and the whole name of a species
    // folder): one that could step out of its folder is refused, whatever
    // database or archive it came from.
    static bool isSafeFolderPart(const QString &uuid);

    // The files under `folder` (absolute) that a picture or cover column
    // names, in any of its written forms ("\\" or "/", relative or absolute),
    // as cleaned absolute paths. Throws when the database cannot tell.
    static QSet<QString> namedPicturesUnder(const QString &folder);
    // Deletes `folder` (absolute) and everything in it, confined to
    // `allowedFolder`, but for the pictures a row still names: those stay,
    // with the folders that hold them, and the rest goes. A database that
    // cannot tell keeps the folder whole. Returns true when it went whole.
    static bool removeFolderUnlessNamed(const QString &folder, const QString &allowedFolder);
    // Once the file at `path` is gone: its folder, then each folder above
    // it, while it is empty and strictly inside `allowedFolder` (absolute):
    // an owner's folder goes with its last file, pictures or attachments.
    // Returns how many were removed.
    static int removeEmptyFoldersAbove(const QString &path, const QString &allowedFolder);

    // Remove every folder of an owner, whatever earlier name it carries:
    // photos/bonsai_<uuid>_*, photos/pot_<uuid>_*, and travail_<uuid>_* at any
    // depth, each only when isFolderOf says it is that owner's, and keeping
    // the pictures another row names (removeFolderUnlessNamed). One failing
    // folder is logged and the others are still tried; a photos root that
    // cannot be had is logged and nothing is removed. False when a folder
    // could not be looked for or removed.
    static bool cleanAllForBonsai(const QString &bonsaiUuid);
    static bool cleanAllForPot(const QString &potUuid);
    static bool cleanAllForTravail(const QString &travailUuid);
    // photos/especes/<uuid> with its files, removed only inside photos/especes/.
    static void cleanAllForEspece(const QString &especeUuid);
};

} // namespace ormelune
