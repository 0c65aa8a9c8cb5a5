/*
 * Draws the first page of a PDF as a PNG cover and deletes such covers again. A generation
 * resolves the path, loads the document, computes a bounded pixel size, renders, flattens onto
 * white, encodes and writes the file, then returns its root-relative path. Standard exceptions and
 * failed steps both end as no result, so one bad PDF does not stop a batch. Deletion accepts only
 * PNG files directly inside the thumbnails folder. The service does not touch the database:
 * recording the path is the caller's part.
 */
#include "services/document_thumbnail_service.h"

#include "services/app_file.h"
#include "services/app_paths.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentMap>
#include <cmath>

namespace {

const QString kThumbnailsRel = QStringLiteral("biblio_documents/thumbnails");

// The uuid becomes a file name: anything that could name another folder or
// a hidden file is refused.
bool isUsableUuid(const QString &uuid)
{
    // The first character may not be a dot, and two dots in a row are refused anywhere: "a.b"
    // passes, ".a" and "a..b" do not.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    return allowed.match(uuid).hasMatch() && !uuid.contains(QStringLiteral(".."));
}

QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // An empty array stands for failure, which the caller tests before writing anything.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

// The engine leaves the page's background transparent: lay it on paper.
QImage onWhite(const QImage &rendered)
{
    QImage page(rendered.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(0, 0, rendered);
    painter.end();
    return page;
}

} // namespace

QString DocumentThumbnailService::relativePathFor(const QString &uuid)
{
    return kThumbnailsRel + QLatin1Char('/') + uuid + QStringLiteral(".png");
}

QString DocumentThumbnailService::thumbnailsFolder()
{
    return AppPaths::toAbsPath(kThumbnailsRel);
}

QSize DocumentThumbnailService::targetSize(const QSizeF &pointSize)
{
    const double w = pointSize.width() * kScale;
    const double h = pointSize.height() * kScale;
    // A page size that is not finite or falls below one pixel gives an invalid QSize, which the
    // caller reads as nothing to render.
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1.0 || h < 1.0)
        return {};
    const double longest = std::max(w, h);
    if (longest <= kMaxPixels)
        return {int(w), int(h)};
    // A huge page is drawn smaller rather than asking for gigabytes: the long
    // side gets the cap, the short one keeps the ratio (at least one pixel).
    const double shortSide = std::min(w, h) * kMaxPixels / longest;
    // The tiny addition absorbs floating-point error: a product meant to be 300 may come out as
    // 299.9999999999, and the floor alone would lose a pixel. A very thin page still gets one
    // pixel on its short side.
    const int shortPx = std::max(1, int(std::floor(shortSide + 1e-9)));
    // The longer side takes the cap: a page twice as tall as wide gets the full cap as height and
    // half of it as width. A square page takes the first branch and gets the cap on both sides.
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

        QPdfDocument document;
        // Damaged, truncated and password-protected files fail here.
        if (document.load(abs) != QPdfDocument::Error::None)
            return std::nullopt;
        if (document.pageCount() <= 0) {
            Log::dev(QStringLiteral("⚠️ [Thumbnail] PDF sans pages : ") + pdfPath);
            return std::nullopt;
        }

        const QSize size = targetSize(document.pagePointSize(0));
        QImage rendered;
        // With no usable size the image stays null, so the check after closing covers both an
        // unusable page and a failed rendering.
        if (!size.isEmpty()) {
            QPdfDocumentRenderOptions options;
            options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
            rendered = document.render(0, size, options);
        }
        document.close();
        if (rendered.isNull()) {
            Log::dev(QStringLiteral("⚠️ [Thumbnail] Rendu échoué pour : ") + pdfPath);
            return std::nullopt;
        }

        const QByteArray png = encodePng(onWhite(rendered));
        // Releases the page's pixels once they are encoded, before the file is written.
        rendered = QImage();
        if (png.isEmpty()) {
            Log::dev(QStringLiteral("⚠️ [Thumbnail] Impossible de convertir en PNG"));
            return std::nullopt;
        }

        const QString rel = relativePathFor(uuid);
        AppFile::createDirectory(kThumbnailsRel);
        AppFile::writeBytes(rel, png);   // temporary file renamed over the old one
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
    // Each task opens its own QPdfDocument, so the pool's threads share none. Results keep the
    // order of the requests, and a failed one still yields its uuid with no path. A pool passed in
    // must outlive the returned future.
    return QtConcurrent::mapped(pool ? pool : QThreadPool::globalInstance(), requests,
                                [](const Request &r) { return Result{r.uuid, generate(r.pdfPath, r.uuid)}; });
}

void DocumentThumbnailService::deleteThumbnail(const QString &thumbnailPath)
{
    if (thumbnailPath.isEmpty())
        return;
    try {
        const QString abs = AppPaths::toAbsPath(thumbnailPath);
        const QFileInfo info(abs);
        // The exists() check follows links, so a link whose target is gone looks missing; the
        // second test lets it continue to deletion.
        if (!info.exists() && !info.isSymLink())
            return;
        const QString folder = thumbnailsFolder();
        // Canonical paths resolve links and "..", so the folders are compared by their real
        // location. The file's parent must be the thumbnails folder itself: a PNG in a subfolder
        // is refused.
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
