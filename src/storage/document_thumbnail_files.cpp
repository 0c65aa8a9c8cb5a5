#include "storage/document_thumbnail_files.h"

#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>

QString DocumentThumbnailFiles::relativeFolder()
{
    return QStringLiteral("biblio_documents/thumbnails");
}

QString DocumentThumbnailFiles::relativePathFor(const QString &uuid)
{
    return relativeFolder() + QLatin1Char('/') + uuid + QStringLiteral(".png");
}

QString DocumentThumbnailFiles::thumbnailsFolder()
{
    return AppPaths::toAbsPath(relativeFolder());
}

void DocumentThumbnailFiles::deleteThumbnail(const QString &thumbnailPath)
{
    if (thumbnailPath.isEmpty())
        return;
    try {
        const QString abs = AppPaths::toAbsPath(thumbnailPath);
        const QFileInfo info(abs);
        if (!info.exists() && !info.isSymLink())
            return;
        const QString folder = thumbnailsFolder();
        const bool isThumbnail = info.fileName().endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)
                                 && QDir(info.absolutePath()).canonicalPath() == QDir(folder).canonicalPath();
        if (!isThumbnail) {
            Log::console(QStringLiteral("🚨 Suppression refusée (pas une miniature de %1) : %2").arg(folder, abs));
            return;
        }
        AppFile::deleteFileWithin(abs, folder);
    } catch (const std::exception &e) {
        Log::dev(QStringLiteral("⚠️ [Thumbnail] Suppression impossible : %1 → %2").arg(thumbnailPath, errorText(e)));
    }
}
