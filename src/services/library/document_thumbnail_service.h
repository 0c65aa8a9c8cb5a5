#pragma once

#include "storage/document_thumbnail_files.h"

#include <QFuture>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ormelune {

// Pictures of the first page of library PDFs, one PNG per document at
// biblio_documents/thumbnails/<document uuid>.png. Stateless; writes nothing to
// the database: callers store the returned root-relative path in
// documents.thumbnail_path.
//
// The PDFs are the grower's, found anywhere: each first page is drawn by a
// helper process of its own (RenderHelper) whose memory is capped and which
// is killed at the time limit, so that a decompression bomb costs a
// placeholder, never the program. A file that failed is not tried again
// until it changes (DocumentThumbnailFiles::failedBefore).
//
// generate may run on any thread. A QCoreApplication must exist.
namespace DocumentThumbnailService {

struct Request
{
    QString pdfPath; // root-relative ("biblio_documents/x.pdf") or absolute
    QString uuid;    // the document's uuid
};
struct Result
{
    QString uuid;
    std::optional<QString> thumbnailPath; // root-relative; empty when none was made
};

using CancelToken = std::shared_ptr<std::atomic_bool>;

// Renders page 1 at 150 dpi onto white (longest side at most
// kMaxPixels) and writes it atomically. Returns the root-relative path of
// the PNG (relativePathFor), or nothing for a missing, empty, damaged or
// password-protected PDF, a page too thin, too slow or too large to draw,
// a picture from the helper that is not a PNG of the size asked or does
// not decode within what such a picture needs, an unusable uuid or a
// failed write (each logged once with "⚠️"), for a file that failed
// before and has not changed since (silently), and when `cancel` is set
// meanwhile (the helper is killed). A helper that cannot be started or
// cannot confine itself on this machine is no failure of the file: it is
// tried again the next time. Never throws.
std::optional<QString> generate(const QString &pdfPath, const QString &uuid, const CancelToken &cancel = {});

// Whether this PDF's first page failed before, in the very version that
// is on disk now: such a document keeps its placeholder without a try.
bool failedBefore(const QString &pdfPath, const QString &uuid);

// Renders many off the calling thread, at most maxParallelRenders() at
// once; results come in request order (QFutureWatcher::resultReadyAt).
// Setting `cancel` skips the requests not yet started and kills the
// helpers at work, so nothing needs to wait for the batch to end.
QFuture<Result> generateBatch(const QList<Request> &requests, const CancelToken &cancel = {});

// How many first pages are drawn at once: a core is left to the
// interface, and the helpers' memory caps together stay within a quarter
// of the machine's memory.
int maxParallelRenders();
QThreadPool *pool();

// Test seams: smaller limits make a slow or large page fail quickly.
void setLimitsForTesting(qint64 memoryCapBytes, std::chrono::milliseconds timeLimit);
void resetLimitsForTesting();

// Removes a thumbnail file. Only a ".png" file directly inside the
// current thumbnails folder is ever deleted, whatever the path says;
// empty, missing or foreign paths do nothing. Never throws.
void deleteThumbnail(const QString &thumbnailPath);

// "biblio_documents/thumbnails/<uuid>.png", the name every thumbnail has.
QString relativePathFor(const QString &uuid);
QString thumbnailsFolder(); // absolute; needs the data root

// Pixel size of a page of `pointSize` points at 150 dpi, truncated, then
// scaled down so that neither side exceeds kMaxPixels. Empty when the page
// is unusable (no area, not finite, or a side under kMinPixels).
QSize targetSize(const QSizeF &pointSize);

inline constexpr int kMaxPixels = DocumentThumbnailFiles::kMaxSide;
inline constexpr int kMinPixels = 4;
inline constexpr double kScale = 150.0 / 72.0;
// A first page still being drawn after this long is given up (its helper
// killed). Nothing waits on it, so a slow but honest scan gets its time.
inline constexpr std::chrono::milliseconds kRenderTimeLimit{60000};

} // namespace DocumentThumbnailService

} // namespace ormelune
