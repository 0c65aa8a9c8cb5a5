#include "services/photos/photo_crop.h"

#include "platform/sqlite_database.h"
#include "repositories/photo_repository.h"
#include "services/photos/app_image_provider.h"
#include "storage/app_file.h"
#include "storage/database_core.h"
#include "storage/photo_file_guard.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace ormelune {

void PhotoCrop::replacePicture(const QString &path, const QByteArray &bytes)
{
    const QString target = PhotoFileGuard::writablePath(path);
    // The old picture, to put back should the rows' change not be kept: the
    // picture and its rows' time change together, or neither does.
    const QByteArray old = AppFile::readBytes(target);
    bool written = false;
    try {
        DatabaseCore::instance().database()->transaction([&] {
            PhotoRepository::instance().touchPhotoByPath(path);
            AppFile::writeFileAtomically(target, bytes);
            written = true;
        });
    } catch (const std::exception &e) {
        if (written) {
            try {
                AppFile::writeFileAtomically(target, old);
            } catch (const std::exception &restore) {
                Log::console(QStringLiteral("❌ Photo d’origine non remise après un recadrage refusé : %1 — %2")
                                 .arg(path, errorText(restore)));
            }
            AppImageProvider::instance().evict(path);
        }
        throw;
    }
    Log::console(QStringLiteral("✅ Recadrage écrit (%1 octets) : %2").arg(bytes.size()).arg(path));
    AppImageProvider::instance().evict(path);
}

} // namespace ormelune
