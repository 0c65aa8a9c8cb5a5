#pragma once

#ifndef ORMELUNE_CORE_BUILD
#error "A repository's writes are the core library's: a screen or a widget writes through a service."
#endif

#include "platform/sqlite_database.h"
#include "repositories/photo_repository.h"

namespace ormelune {

// PhotoRepository's writes, declared apart from the reads the interface includes: only
// the core compiles a call to them, and a use case reaches them through its service.
namespace PhotoWrites {

// Delete rows, with one tombstone, joining an open transaction; the
// covers that named them are PhotoDeletion's to clear. Return the
// rows deleted, with the path (or the uuid) of the row found.
int deletePhotoRow(const QString &uuid, QString &path);
int deletePhotoRowsByPath(const QString &path, std::optional<QString> &uuid);
// The photo rows of a tree, a pot or a species, deleted with their owner,
// each with its tombstone.
void deleteRowsForBonsai(const QString &bonsaiUuid);
void deleteRowsForPot(const QString &potUuid);
void deleteRowsForEspece(const QString &especeUuid);
// The pot's former "cover" photos become plain "pot" photos and the one
// of `photoUuid` (when given) becomes its "cover".
void retypePotCover(const QString &potUuid, const QString &photoUuid, qint64 now);
// The species' former "espece_cover" photo becomes a plain "espece" one
// and the one at `path` (when given) its "espece_cover".
void retypeEspeceCover(const QString &especeUuid, const std::optional<QString> &path, qint64 now);
// Re-dates the rows of a picture whose file is rewritten in place (a
// crop) at `stamp`, so that what compares dates sees the change.
void touchPhotoByPath(const QString &path, qint64 stamp);
// The rows naming species `from` name `to` (stamped), in the caller's
// transaction on `db`: species merged into one. Returns the rows changed.
int repointEspece(SqliteDatabase &db, const QString &from, const QString &to, qint64 now);
// Dates the work's photos at `createdAt` and gives them its task type
// (NULL for none), stamped.
void redateTravailPhotos(const QString &travailUuid, qint64 createdAt, const std::optional<QString> &tacheTypeUuid);
// The photos of each listed work dated at `createdAt`, with their work's
// present task type, stamped: one statement per few hundred works.
void redateTravauxPhotos(const QStringList &travailUuids, qint64 createdAt);
// Inside the caller's open transaction on `db`: the photo rows of works
// being removed. A picture a tree's or pot's cover names keeps its row,
// given to the cover's owner (the cover stays valid, and the picture is
// never taken for one that nothing names); the other rows go. Returns,
// for each listed work that had some, in the order listed, the stored
// paths of the rows removed, for the files to go once committed.
QList<QPair<QString, QStringList>> removeTravauxPhotoRows(SqliteDatabase &db, const QStringList &travailUuids);
// The photos of a task type being deleted lose it (stamped). Returns the
// rows changed.
int clearTacheType(const QString &tacheTypeUuid);
// ---------------------------------------------------------------- a new picture and the pictures it replaces
// (inside the caller's transaction on `db`; the owner's cover columns
// are its own repository's)
// Records a new picture's row, `row` holding its columns.
void insertPhotoRow(SqliteDatabase &db, const Row &row, ConflictRule rule);
// The pictures a new face or cover replaces go like pictures deleted in
// the viewer: each row with its tombstone in the deletion log, so that a
// transfer removes them on the other installation too. `ownerColumn` is
// "bonsai_uuid" or "pot_uuid". Both return the paths the rows named, for
// the caller to delete once its transaction has committed.
// The owner's pictures of `type`.
QStringList removeOwnerPhotosOfType(SqliteDatabase &db, const QString &ownerColumn, const QString &ownerUuid,
                                    const QString &type);
// The owner's covers: its pictures typed "cover", `formerCoverType` or
// nothing.
QStringList removeOwnerCovers(SqliteDatabase &db, const QString &ownerColumn, const QString &ownerUuid,
                              const QString &formerCoverType);
// The stored paths holding `part`, each rewritten where `remap` says its
// file went, keeping the rows' `updated_at`: pictures that moved with
// their folder.
void rewritePaths(SqliteDatabase &db, const QString &part, const PathRemap &remap);

} // namespace PhotoWrites

} // namespace ormelune
