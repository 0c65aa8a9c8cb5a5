#pragma once

#include <QFuture>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QThreadPool>
#include <chrono>
#include <optional>

// Pictures of the first page of library PDFs, one PNG per document at
// biblio_documents/thumbnails/<document uuid>.png. Stateless; writes nothing to
// the database: callers store the returned root-relative path in
// documents.thumbnail_path.
//
// generate may run on any thread (each call opens its own document with its
// own renderer). A QCoreApplication must exist.
class DocumentThumbnailService
{
public:
    struct Request
    {
        QString pdfPath;   // root-relative ("biblio_documents/x.pdf") or absolute
        QString uuid;      // the document's uuid
    };
    struct Result
    {
        QString uuid;
        std::optional<QString> thumbnailPath;   // root-relative; empty when none was made
    };

    // Renders page 1 at 150 dpi onto white (longest side at most
    // kMaxPixels) and writes it atomically. Returns the root-relative path of
    // the PNG (relativePathFor), or nothing for a missing, empty, damaged or password-protected PDF,
    // a page too thin or too slow to draw, an unusable uuid or a failed write
    // (each logged with "⚠️"). Never throws.
    static std::optional<QString> generate(const QString &pdfPath, const QString &uuid);

    // Renders many on `pool` (the global pool by default), off the calling
    // thread; results come in request order (QFutureWatcher::resultReadyAt).
    // Cancelling the future skips the requests not yet started.
    static QFuture<Result> generateBatch(const QList<Request> &requests, QThreadPool *pool = nullptr);

    // Removes a thumbnail file. Only a ".png" file directly inside the
    // current thumbnails folder is ever deleted, whatever the path says;
    // empty, missing or foreign paths do nothing. Never throws.
    static void deleteThumbnail(const QString &thumbnailPath);

    // "biblio_documents/thumbnails/<uuid>.png", the name every thumbnail has.
    static QString relativePathFor(const QString &uuid);
    static QString thumbnailsFolder();   // absolute; needs the data root

    // Pixel size of a page of `pointSize` points at 150 dpi, truncated, then
    // scaled down so that neither side exceeds kMaxPixels. Empty when the page
    // is unusable (no area, not finite, or a side under kMinPixels).
    static QSize targetSize(const QSizeF &pointSize);

    static constexpr int kMaxPixels = 2000;
    static constexpr int kMinPixels = 4;
    static constexpr double kScale = 150.0 / 72.0;
    // One page that takes longer than this to draw is given up, so that a
    // hostile PDF never holds the batch.
    static constexpr std::chrono::milliseconds kRenderTimeLimit{10000};
};
