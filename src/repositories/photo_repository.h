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
// Its writes are in PhotoWrites (repositories/photo_writes.h), which only the core includes.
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

    // The uuid of a photo stored under `path`; empty when there is none.
    QString fetchPhotoUuidByPath(const QString &path);
    // The uuid of the species' photo stored under `path`; nothing when none.
    QVariant fetchEspecePhotoUuidByPath(const QString &especeUuid, const QString &path);
    // The latest updated_at of the rows naming `path` (0 when none has one).
    qint64 latestUpdateOfPath(const QString &path);
    // Whether a row naming `path` carries updated_at `stamp`.
    bool pathUpdatedAt(const QString &path, qint64 stamp);

private:
    PhotoRepository() = default;
    std::shared_ptr<SqliteDatabase> database();
    // ---------------------------------------------------------------- the photos of works, as their works change
    // (the works' own rows are TravailRepository's; the services that change
    // both run them in one transaction)
public:
};

} // namespace ormelune
