#include "services/photos/photo_deletion.h"

#include "services/photos/app_image_provider.h"
#include "services/photos/photo_record_service.h"
#include "storage/photo_file_guard.h"
#include "storage/photo_folders.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace ormelune {

namespace {

void dropFile(const QString &path)
{
    try {
        if (PhotoFileGuard::deleteIfUnreferenced(path))
            PhotoFolders::removeEmptyFoldersAbove(path, PhotoFolders::basePhotoDirectory());
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Erreur suppression photo %1 : %2").arg(path, errorText(e)));
    }
    AppImageProvider::instance().evict(path);
}

} // namespace

void PhotoDeletion::deleteByPath(const QString &path)
{
    PhotoRecordService::instance().deletePhotoByPath(path);
    dropFile(path);
}

void PhotoDeletion::deleteByUuid(const QString &uuid)
{
    QString path;
    if (PhotoRecordService::instance().deletePhoto(uuid, &path) > 0 && !path.isEmpty())
        dropFile(path);
}

void PhotoDeletion::deleteByUuid(const QString &uuid, const QString &path)
{
    PhotoRecordService::instance().deletePhoto(uuid);
    dropFile(path);
}

} // namespace ormelune
