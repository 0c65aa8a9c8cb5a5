/*
 * Deletes photo rows and sets covers, each inside one transaction that spans the photo repository
 * and the owners' repositories. Both deletions take the same path: the photo repository removes
 * the rows and hands back the missing half of the picture's identity (path or uuid), then covers
 * that match are cleared with both halves. Choosing a cover looks up the photo's uuid by path
 * before it writes the owner's row. The code works on rows and makes no call on the picture files
 * themselves.
 */
#include "services/photos/photo_record_service.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/espece_repository.h"
#include "repositories/photo_repository.h"
#include "repositories/pot_repository.h"
#include "repositories/travail_repository.h"
#include "storage/database_core.h"

namespace ormelune {

PhotoRecordService &PhotoRecordService::instance()
{
    static PhotoRecordService service;
    return service;
}

int PhotoRecordService::deletePhoto(const QString &uuid, QString *path)
{
    auto db = DatabaseCore::instance().database();
    QString named;
    const int deleted = db->transaction([&] {
        // Must run before the clearing: it fills `named`, the path by which covers are then
        // matched.
        const int rows = PhotoRepository::instance().deletePhotoRow(uuid, named);
        clearCoversNaming(named, uuid);
        return rows;
    });
    // Copied out only once the transaction has returned, so an exception from it leaves the
    // caller's string untouched.
    if (path)
        *path = named;
    return deleted;
}

int PhotoRecordService::deletePhotoByPath(const QString &path)
{
    auto db = DatabaseCore::instance().database();
    return db->transaction([&] {
        std::optional<QString> uuid;
        // `uuid` stays without a value unless the repository sets it; the clearing then has the
        // path alone to go by.
        const int deleted = PhotoRepository::instance().deletePhotoRowsByPath(path, uuid);
        clearCoversNaming(path, uuid);
        return deleted;
    });
}

void PhotoRecordService::clearCoversNaming(const QString &path, const std::optional<QString> &uuid)
{
    // One time for the four owner tables, so a single deletion stamps them alike.
    const qint64 now = Clock::nowMs();
    BonsaiRepository::instance().clearCoversNaming(path, uuid, now);
    PotRepository::instance().clearCoversNaming(path, uuid, now);
    TravailRepository::instance().clearCoversNaming(*DatabaseCore::instance().database(), path, uuid, now);
    EspeceRepository::instance().clearCoversNaming(path, uuid, now);
}

void PhotoRecordService::setTravailCoverPhoto(const QString &travailUuid, const QString &path)
{
    const qint64 now = Clock::nowMs();
    auto db = DatabaseCore::instance().database();
    db->transaction([&] {
        // Looked up inside the transaction, so the path and uuid written together agree with the
        // photo table at that moment.
        const QString photoUuid = PhotoRepository::instance().fetchPhotoUuidByPath(path);
        TravailRepository::instance().setCoverPath(*db, travailUuid, path, photoUuid, now);
    });
}

void PhotoRecordService::setPotCoverPhoto(const QString &potUuid, const QString &path)
{
    const qint64 now = Clock::nowMs();
    auto db = DatabaseCore::instance().database();
    db->transaction([&] {
        auto &photos = PhotoRepository::instance();
        const QString photoUuid = photos.fetchPhotoUuidByPath(path);
        PotRepository::instance().setCoverPath(potUuid, path, photoUuid, now);
        // Shares the transaction with the pot's row: the cover and the types of the pot's photos
        // change together or not at all.
        photos.retypePotCover(potUuid, photoUuid, now);
    });
}

} // namespace ormelune
