#pragma once

#include "models/photo_model.h"
#include "utils/path_remap.h"
#include "utils/row.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace ormelune {

class SqliteDatabase;
enum class ConflictRule;

// Path and uuid of one photo of a work (NULL stored values read as "").
struct PhotoUuidPath
{
    QString path;
    QString uuid;
    bool operator==(const PhotoUuidPath &) const = default;
};

// One stored picture as the screens show it. NULL stored values read as ""
// and `createdAt` is in milliseconds.
struct PhotoRecord
{
    QString uuid;
    QString path;
    QString type;
    qint64 createdAt = 0;
    QString bonsaiUuid;
    QString potUuid;
    QString travailUuid;
    QString tacheTypeUuid;
    bool operator==(const PhotoRecord &) const = default;
};

// Reads and deletes rows of the table `photo` and records the photos of a
// work. It never touches a picture file and never deletes on a read.
// Database errors reach the caller.
class PhotoRepository
{
public:
    static PhotoRepository &instance();

    // The work's photos whose file is on disk, oldest first (a date that is
    // not a whole number reads as 0). A row whose file is missing is logged
    // and kept for the audit; a row without path is skipped.
    QList<PhotoRecord> fetchPhotosForTravailUuid(const QString &travailUuid);
    QList<PhotoRecord> fetchPhotosForTravail(const QString &travailUuid);
    // The photo rows of many works in one statement, by work uuid, each
    // work's oldest first (a date that is not a whole number reads as 0); a
    // work without photo is absent and a row without path is skipped. The
    // files are not looked at: a list of thousands of works must not wait on
    // the disk for each picture (photosOnDisk keeps those whose file is there).
    QHash<QString, QList<PhotoRecord>> fetchPhotosForTravaux(const QStringList &travailUuids);
    // The rows of `photos` whose file is on disk, in their order. A row whose
    // file is missing is logged and left out (the row itself stays for the
    // audit).
    static QList<PhotoRecord> photosOnDisk(const QList<PhotoRecord> &photos);
    // Every photo of the tree (cover, faces, works), newest first, rows
    // without a path included. A date that is not a whole number reads as
    // 1 January 1970, 00:00 local time.
    QList<PhotoRecord> fetchBonsaiPhotosWithFaces(const QString &bonsaiUuid);
    QSet<QString> fetchTravailUuidsWithPhotos(const QString &bonsaiUuid);
    // Oldest first; rows without uuid are dropped, rows without path kept.
    QList<PhotoUuidPath> fetchUuidPathsForTravail(const QString &travailUuid);
    // The stored paths of the work's photos, oldest first (empty ones kept).
    QStringList fetchPathsForTravail(const QString &travailUuid);
    // The stored path of the newest picture of the tree itself (not of one of
    // its works) of `type`; empty when there is none.
    QString fetchNewestBonsaiPhotoPath(const QString &bonsaiUuid, const QString &type);
    // The stored path of a photo; empty when there is no such row.
    QString fetchPhotoPath(const QString &uuid);
    // Newest first; empty paths left out.
    QStringList fetchPathsByEspeceUuid(const QString &especeUuid);
    QList<PhotoModel> fetchPhotosByPotUuid(const QString &potUuid);
    // The uuid of the pot's photo stored under `path`; empty when there is none.
    QString fetchPotPhotoUuidByPath(const QString &potUuid, const QString &path);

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

    // The uuid of a photo stored under `path`; empty when there is none.
    QString fetchPhotoUuidByPath(const QString &path);
    // The uuid of the species' photo stored under `path`; nothing when none.
    QVariant fetchEspecePhotoUuidByPath(const QString &especeUuid, const QString &path);
    // The pot's former "cover" photos become plain "pot" photos and the one
    // of `photoUuid` (when given) becomes its "cover".
    void retypePotCover(const QString &potUuid, const QString &photoUuid, qint64 now);
    // The species' former "espece_cover" photo becomes a plain "espece" one
    // and the one at `path` (when given) its "espece_cover".
    void retypeEspeceCover(const QString &especeUuid, const std::optional<QString> &path, qint64 now);
    // Re-dates the rows of a picture whose file is rewritten in place (a
    // crop) at `stamp`, so that what compares dates sees the change.
    void touchPhotoByPath(const QString &path, qint64 stamp);
    // The latest updated_at of the rows naming `path` (0 when none has one).
    qint64 latestUpdateOfPath(const QString &path);
    // Whether a row naming `path` carries updated_at `stamp`.
    bool pathUpdatedAt(const QString &path, qint64 stamp);

    // The rows naming species `from` name `to` (stamped), in the caller's
    // transaction on `db`: species merged into one. Returns the rows changed.
    int repointEspece(SqliteDatabase &db, const QString &from, const QString &to, qint64 now);

private:
    PhotoRepository() = default;
    std::shared_ptr<SqliteDatabase> database();
    // ---------------------------------------------------------------- the photos of works, as their works change
    // (the works' own rows are TravailRepository's; the services that change
    // both run them in one transaction)
public:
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
};

} // namespace ormelune
