#include "services/library/document_thumbnail_service.h"

#include "platform/pdf_page_renderer.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/document_thumbnail_files.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentMap>
#include <cmath>

namespace {

// The uuid becomes a file name: anything that could name another folder or
// a hidden file is refused.
bool isUsableUuid(const QString &uuid)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    return allowed.match(uuid).hasMatch() && !uuid.contains(QStringLiteral(".."));
}

QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

} // namespace

QString DocumentThumbnailService::relativePathFor(const QString &uuid)
{
    return DocumentThumbnailFiles::relativePathFor(uuid);
}

QString DocumentThumbnailService::thumbnailsFolder()
{
    return DocumentThumbnailFiles::thumbnailsFolder();
}

QSize DocumentThumbnailService::targetSize(const QSizeF &pointSize)
{
    const double w = pointSize.width() * kScale;
    const double h = pointSize.height() * kScale;
    if (!std::isfinite(w) || !std::isfinite(h) || w < kMinPixels || h < kMinPixels)
        return {};
    const double longest = std::max(w, h);
    if (longest <= kMaxPixels)
        return {int(w), int(h)};
    // A huge page is drawn smaller rather than asking for gigabytes: the long
    // side gets the cap, the short one keeps the ratio.
    const int shortPx = int(std::floor(std::min(w, h) * kMaxPixels / longest + 1e-9));
    // A ribbon a pixel or two thick shows nothing of the page.
    if (shortPx < kMinPixels)
        return {};
    const int pw = w >= h ? kMaxPixels : shortPx;
    const int ph = w >= h ? shortPx : kMaxPixels;
    return {pw, ph};
}

std::optional<QString> DocumentThumbnailService::generate(const QString &pdfPath, const QString &uuid)
{
    try {
        if (!isUsableUuid(uuid)) {
            Log::dev(QStringLiteral("⚠️ [Thumbnail] Identifiant de document inutilisable : ") + uuid);
            return std::nullopt;
        }
        const QString abs = AppPaths::isRelative(pdfPath) ? AppPaths::toAbsPath(pdfPath) : pdfPath;
        if (!QFileInfo(abs).isFile()) {
            Log::dev(QStringLiteral("⚠️ [Thumbnail] Fichier introuvable : ") + pdfPath);
            return std::nullopt;
        }

        QImage rendered;
        {
            PdfPageRenderer renderer;
            renderer.setTimeLimit(kRenderTimeLimit);
            // Damaged, truncated, foreign and password-protected files fail here.
            if (!renderer.open(abs)) {
                Log::dev(QStringLiteral("⚠️ [Thumbnail] PDF illisible : %1 (%2)").arg(pdfPath, renderer.errorText()));
                return std::nullopt;
            }
            if (renderer.pageCount() <= 0) {
                Log::dev(QStringLiteral("⚠️ [Thumbnail] PDF sans pages : ") + pdfPath);
                return std::nullopt;
            }
            // Sized (and capped) before anything is drawn.
            const QSize size = targetSize(renderer.pageSizePoints(0));
            if (!size.isEmpty())
                rendered = renderer.renderPage(0, size);
        }
        if (rendered.isNull()) {
            Log::dev(QStringLiteral("⚠️ [Thumbnail] Rendu échoué pour : ") + pdfPath);
            return std::nullopt;
        }

        const QByteArray png = encodePng(rendered);
        rendered = QImage();
        if (png.isEmpty()) {
            Log::dev(QStringLiteral("⚠️ [Thumbnail] Impossible de convertir en PNG"));
            return std::nullopt;
        }

        const QString rel = relativePathFor(uuid);
        try {
            AppFile::createDirectory(DocumentThumbnailFiles::relativeFolder());
            AppFile::writeBytes(rel, png);   // temporary file renamed over the old one
        } catch (const std::exception &e) {
            Log::dev(QStringLiteral("⚠️ [Thumbnail] Écriture impossible : %1 → %2").arg(rel, errorText(e)));
            return std::nullopt;
        }
        Log::dev(QStringLiteral("🖼 Miniature générée → ") + AppPaths::toAbsPath(rel));
        // Stored root-relative, the thumbnail follows the collection when it
        // moves to another folder.
        return rel;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QFuture<DocumentThumbnailService::Result>
DocumentThumbnailService::generateBatch(const QList<Request> &requests, QThreadPool *pool)
{
    return QtConcurrent::mapped(pool ? pool : QThreadPool::globalInstance(), requests,
                                [](const Request &r) { return Result{r.uuid, generate(r.pdfPath, r.uuid)}; });
}

void DocumentThumbnailService::deleteThumbnail(const QString &thumbnailPath)
{
    DocumentThumbnailFiles::deleteThumbnail(thumbnailPath);
}
