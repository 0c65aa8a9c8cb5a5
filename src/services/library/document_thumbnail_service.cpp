#include "services/library/document_thumbnail_service.h"

#include "platform/pdf_open_error.h"
#include "platform/render_helper.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/document_thumbnail_files.h"
#include "utils/background_pools.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/seam.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace ormelune {

namespace {

// The uuid becomes a file name: anything that could name another folder or
// a hidden file is refused.
bool isUsableUuid(const QString &uuid)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    return allowed.match(uuid).hasMatch() && !uuid.contains(QStringLiteral(".."));
}

struct Limits
{
    qint64 memory = RenderHelper::kDefaultMemoryCapBytes;
    std::chrono::milliseconds time = DocumentThumbnailService::kRenderTimeLimit;
};

ORMELUNE_SEAM(RenderLimits, Limits);

Limits currentLimits()
{
    return RenderLimits::valueOr({});
}

// Whether `png` decodes into a picture of `box` with the memory such a
// picture takes (32 bits a pixel) and a megabyte for the decoder.
bool decodesWithin(const QByteArray &png, const QSize &box)
{
    QBuffer buffer;
    buffer.setData(png);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&buffer, "png");
    reader.setAllocationLimit(int((qint64(box.width()) * box.height() * 4 + (1 << 20) - 1) >> 20) + 1);
    const QImage image = reader.read();
    return !image.isNull() && image.width() <= box.width() && image.height() <= box.height();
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

std::optional<QString> DocumentThumbnailService::generate(const QString &pdfPath, const QString &uuid,
                                                          const CancelToken &cancel)
{
    try {
        if (!isUsableUuid(uuid)) {
            LOG_DEV(Warning, QStringLiteral("⚠️ [Thumbnail] Identifiant de document inutilisable : ") + uuid);
            return std::nullopt;
        }
        const QString abs = AppPaths::isRelative(pdfPath) ? AppPaths::toAbsPath(pdfPath) : pdfPath;
        if (!QFileInfo(abs).isFile()) {
            LOG_DEV(Warning, QStringLiteral("⚠️ [Thumbnail] Fichier introuvable : ") + pdfPath);
            return std::nullopt;
        }
        // Said once, when it failed; the same file is not drawn again.
        if (DocumentThumbnailFiles::failedBefore(uuid, abs))
            return std::nullopt;

        const Limits limits = currentLimits();
        const auto deadline = std::chrono::steady_clock::now() + limits.time;
        const RenderHelper::CancelCheck cancelled = [cancel] { return cancel && cancel->load(); };
        auto remaining = [deadline] {
            return std::max(
                std::chrono::milliseconds(1),
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
        };
        // The processor time cap ends the helper even should this program
        // die before it could kill it.
        RenderHelper helper(limits.memory, int(limits.time.count() / 1000) + 5);
        // Gives up, and remembers it unless the grower only went away or the
        // helper could not work on this machine: the file is not to blame,
        // and is tried again the next time.
        auto giveUp = [&](const QString &line) -> std::optional<QString> {
            if (helper.lastFailure() == RenderHelper::Failure::Cancelled)
                return std::nullopt;
            LOG_DEV(Warning, line);
            if (helper.lastFailure() != RenderHelper::Failure::NotStarted
                && helper.lastFailure() != RenderHelper::Failure::Unconfined)
                DocumentThumbnailFiles::recordFailure(uuid, abs);
            return std::nullopt;
        };
        auto helperFailure = [&]() -> std::optional<QString> {
            switch (helper.lastFailure()) {
            case RenderHelper::Failure::TimedOut:
                return giveUp(QStringLiteral("⚠️ [Thumbnail] Rendu abandonné après %1 s : %2")
                                  .arg(limits.time.count() / 1000.0)
                                  .arg(pdfPath));
            case RenderHelper::Failure::Crashed:
                return giveUp(
                    QStringLiteral("⚠️ [Thumbnail] Rendu interrompu (mémoire dépassée ou fichier hostile) : ")
                    + pdfPath);
            case RenderHelper::Failure::NotStarted:
                return giveUp(QStringLiteral("⚠️ [Thumbnail] Programme de rendu non démarré (%1) : %2")
                                  .arg(QString::fromLocal8Bit(std::strerror(helper.startError())),
                                       RenderHelper::executablePath()));
            case RenderHelper::Failure::Unconfined:
                return giveUp(
                    QStringLiteral("⚠️ [Thumbnail] Programme de rendu sans protection sur cet ordinateur, "
                                   "miniature remise à plus tard : ")
                    + pdfPath);
            default: return giveUp(QStringLiteral("⚠️ [Thumbnail] Rendu échoué pour : ") + pdfPath);
            }
        };

        const RenderHelper::Opened opened = helper.open(abs, remaining(), cancelled);
        if (!opened.ok) {
            if (helper.lastFailure() != RenderHelper::Failure::Refused)
                return helperFailure();
            // Damaged, truncated, foreign and password-protected files fail here.
            if (opened.error == PdfOpenError::Encrypted)
                return giveUp(QStringLiteral("⚠️ [Thumbnail] PDF protégé par un mot de passe : ") + pdfPath);
            return giveUp(QStringLiteral("⚠️ [Thumbnail] PDF illisible : %1 (%2)")
                              .arg(pdfPath, pdfOpenErrorText(opened.error)));
        }
        if (opened.pageCount == 0)
            return giveUp(QStringLiteral("⚠️ [Thumbnail] PDF sans pages : ") + pdfPath);
        // Sized (and capped) before anything is drawn.
        const QSize size = targetSize(opened.firstPageSize);
        if (size.isEmpty())
            return giveUp(QStringLiteral("⚠️ [Thumbnail] Rendu échoué pour : ") + pdfPath);
        const QByteArray png = helper.renderPng(0, size, remaining(), cancelled);
        if (png.isEmpty())
            return helperFailure();
        // The helper may have been taken over by the file it drew: its
        // picture is decoded whole before it is kept, with no more memory
        // than a picture of the size asked needs.
        if (!decodesWithin(png, size))
            return giveUp(QStringLiteral("⚠️ [Thumbnail] Image rendue illisible (fichier hostile ?) : ") + pdfPath);

        const QString rel = relativePathFor(uuid);
        try {
            AppFile::createDirectory(DocumentThumbnailFiles::relativeFolder());
            AppFile::writeBytes(rel, png); // temporary file renamed over the old one
        } catch (const std::exception &e) {
            LOG_DEV(Warning,
                    QStringLiteral("⚠️ [Thumbnail] Écriture impossible : %1 → %2").arg(rel, errorText(e)));
            return std::nullopt;
        }
        DocumentThumbnailFiles::clearFailure(uuid);
        LOG_DEV(Info, QStringLiteral("🖼 Miniature générée → ") + AppPaths::toAbsPath(rel));
        // Stored root-relative, the thumbnail follows the collection when it
        // moves to another folder.
        return rel;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool DocumentThumbnailService::failedBefore(const QString &pdfPath, const QString &uuid)
{
    try {
        if (!isUsableUuid(uuid))
            return false;
        const QString abs = AppPaths::isRelative(pdfPath) ? AppPaths::toAbsPath(pdfPath) : pdfPath;
        return DocumentThumbnailFiles::failedBefore(uuid, abs);
    } catch (const std::exception &) {
        return false;
    }
}

int DocumentThumbnailService::maxParallelRenders()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    const qint64 memory = pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : 4LL * 1024 * 1024 * 1024;
    const int byMemory = int(memory / 4 / std::max<qint64>(1, currentLimits().memory));
    return std::clamp(std::min(QThread::idealThreadCount() - 1, byMemory), 1, 8);
}

QThreadPool *DocumentThumbnailService::pool()
{
    // Owned by the application, not by a screen: a screen that goes away
    // never waits for the renders it started (it cancels them).
    static QPointer<QThreadPool> shared;
    static std::once_flag once;
    std::call_once(once, [] {
        shared = new QThreadPool(QCoreApplication::instance());
        shared->setMaxThreadCount(maxParallelRenders());
    });
    return shared ? shared.data() : BackgroundPools::jobs();
}

QFuture<DocumentThumbnailService::Result> DocumentThumbnailService::generateBatch(const QList<Request> &requests,
                                                                                  const CancelToken &cancel)
{
    return QtConcurrent::mapped(pool(), requests, [cancel](const Request &r) {
        if (cancel && cancel->load())
            return Result{r.uuid, std::nullopt};
        return Result{r.uuid, generate(r.pdfPath, r.uuid, cancel)};
    });
}

void DocumentThumbnailService::deleteThumbnail(const QString &thumbnailPath)
{
    DocumentThumbnailFiles::deleteThumbnail(thumbnailPath);
}

void DocumentThumbnailService::setLimitsForTesting(qint64 memoryCapBytes, std::chrono::milliseconds timeLimit)
{
    RenderLimits::set(Limits{memoryCapBytes, timeLimit});
}

void DocumentThumbnailService::resetLimitsForTesting()
{
    RenderLimits::reset();
}

} // namespace ormelune
