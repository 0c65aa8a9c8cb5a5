/*
 * Deletes photo rows, clears the covers that named them, then lets go of the file and its decoded
 * copies. Deletions by path or by uuid finish the row work in a transaction before calling
 * dropFile, since a file that something stored still names is kept. An exception from the rows
 * therefore stops before the file is touched, while one from the file is logged and goes no
 * further.
 */
#include "services/photos/photo_deletion.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/bonsai_writes.h"
#include "repositories/espece_repository.h"
#include "repositories/espece_writes.h"
#include "repositories/photo_repository.h"
#include "repositories/photo_writes.h"
#include "repositories/pot_repository.h"
#include "repositories/pot_writes.h"
#include "repositories/travail_repository.h"
#include "repositories/travail_writes.h"
#include "services/photos/app_image_provider.h"
#include "storage/database_core.h"
#include "storage/photo_file_guard.h"
#include "storage/photo_folders.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <optional>

namespace ormelune {

namespace {

// Every owner's cover that names the deleted picture, by path and by uuid.
void clearCoversNaming(const QString &path, const std::optional<QString> &uuid)
{
    // One time for the four kinds of owner, so that covers cleared together carry the same date.
    const qint64 now = Clock::nowMs();
    BonsaiWrites::clearCoversNaming(path, uuid, now);
    PotWrites::clearCoversNaming(path, uuid, now);
    TravailWrites::clearCoversNaming(*DatabaseCore::instance().database(), path, uuid, now);
    EspeceWrites::clearCoversNaming(path, uuid, now);
}

void dropFile(const QString &path)
{
    try {
        if (PhotoFileGuard::deleteIfUnreferenced(path))
            PhotoFolders::removeEmptyFoldersAbove(path, PhotoFolders::basePhotoDirectory());
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur suppression photo %1 : %2").arg(path, errorText(e)));
    }
    // Outside the try, so the decoded copies go whether the file was deleted, kept or could not be
    // removed.
    AppImageProvider::instance().evict(path);
}

// Every row naming `path`, with one tombstone, and the covers that named it.
int deleteRowsByPath(const QString &path)
{
    auto db = DatabaseCore::instance().database();
    return db->transaction([&] {
        std::optional<QString> uuid;
        const int deleted = PhotoWrites::deletePhotoRowsByPath(path, uuid);
        clearCoversNaming(path, uuid);
        return deleted;
    });
}

} // namespace

int PhotoDeletion::deleteRow(const QString &uuid, QString *path)
{
    auto db = DatabaseCore::instance().database();
    QString named;
    const int deleted = db->transaction([&] {
        const int rows = PhotoWrites::deletePhotoRow(uuid, named);
        clearCoversNaming(named, uuid);
        return rows;
    });
    // Written after the transaction returned: an exception leaves the caller's string as it was.
    if (path)
        *path = named;
    return deleted;
}

void PhotoDeletion::deleteByPath(const QString &path)
{
    deleteRowsByPath(path);
    dropFile(path);
}

void PhotoDeletion::deleteByUuid(const QString &uuid)
{
    QString path;
    if (deleteRow(uuid, &path) > 0 && !path.isEmpty())
        dropFile(path);
}

// Unlike the form without a path, this one goes on to dropFile even when no row was deleted.
void PhotoDeletion::deleteByUuid(const QString &uuid, const QString &path)
{
    deleteRow(uuid);
    dropFile(path);
}

} // namespace ormelune
