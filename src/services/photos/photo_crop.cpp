#include "services/photos/photo_crop.h"

#include "repositories/photo_repository.h"
#include "services/photos/app_image_provider.h"
#include "storage/app_file.h"
#include "storage/photo_file_guard.h"
#include "utils/log.h"

namespace ormelune {

void PhotoCrop::replacePicture(const QString &path, const QByteArray &bytes)
{
    AppFile::writeFileAtomically(PhotoFileGuard::writablePath(path), bytes);
    Log::console(QStringLiteral("✅ Recadrage écrit (%1 octets) : %2").arg(bytes.size()).arg(path));
    AppImageProvider::instance().evict(path);
    PhotoRepository::instance().touchPhotoByPath(path);
}

} // namespace ormelune
