/*
 * Opens a PDF with poppler from a path, a device or bytes, and draws its pages as opaque pictures
 * of bounded size. The three ways of opening start with close() and end in adopt, which sets the
 * error and keeps the document only if it can be read. Drawing by resolution computes a pixel size
 * and goes on to renderPage, which does the work under a time limit and an abort check. A refused
 * or interrupted drawing gives a null image, and m_lastAborted tells the second case apart.
 */
#include "platform/pdf_page_renderer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QVariant>
#include <cmath>
#include <mutex>
#include <poppler-qt6.h>

namespace ormelune {

namespace {

// Poppler alone decides whether a file opens (real files carry junk before
// their header); the header only tells a damaged PDF from something else.
constexpr qsizetype kHeaderWindow = 1024;

bool looksLikePdf(const QByteArray &head)
{
    return head.left(kHeaderWindow).contains("%PDF-");
}

// Poppler reports every oddity of a damaged file on its own channel; a
// hostile file can produce thousands. The renderer's own result says enough.
void quietPoppler()
{
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant()); });
}

// Lives on renderPage's stack for one drawing; poppler carries its address to shouldAbort as an
// integer inside a QVariant.
struct AbortState
{
    QDeadlineTimer deadline;
    const std::function<bool()> *check = nullptr;
    bool aborted = false;
};

// Once true, the answer stays true for the rest of the drawing, even if the caller's check would
// change its mind; that check is then not called again.
bool shouldAbort(const QVariant &payload)
{
    auto *state = reinterpret_cast<AbortState *>(payload.value<quintptr>());
    if (!state)
        return false;
    if (!state->aborted && (state->deadline.hasExpired() || (*state->check && (*state->check)())))
        state->aborted = true;
    return state->aborted;
}

QImage onWhite(const QImage &rendered)
{
    if (!rendered.hasAlphaChannel())
        return rendered.convertToFormat(QImage::Format_RGB32);
    // Transparent pixels are blended over white here; a plain conversion to RGB32 would drop the
    // alpha without blending.
    QImage page(rendered.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(0, 0, rendered);
    painter.end();
    return page;
}

} // namespace

PdfPageRenderer::PdfPageRenderer()
{
    quietPoppler();
}

PdfPageRenderer::~PdfPageRenderer() = default;

bool PdfPageRenderer::open(const QString &absPath)
{
    close();
    QFile file(absPath);
    if (!QFileInfo(absPath).isFile() || !file.open(QIODevice::ReadOnly)) {
        m_error = Error::NotFound;
        m_errorText = errorText(m_error);
        return false;
    }
    const QByteArray head = file.read(kHeaderWindow);
    file.close();
    return adopt(Poppler::Document::load(absPath), head);
}

bool PdfPageRenderer::openDevice(std::unique_ptr<QIODevice> device)
{
    close();
    if (!device || !device->isOpen() || !device->isReadable()) {
        m_error = Error::NotFound;
        m_errorText = errorText(m_error);
        return false;
    }
    // peek leaves the reading position where it was, so poppler still finds the document from its
    // start.
    const QByteArray head = device->peek(kHeaderWindow);
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(device.get());
    // The document reads from the device as pages are asked for, so the device is kept as long as
    // it. On failure adopt has already destroyed the document by the time the device is reset.
    m_device = std::move(device);
    if (adopt(std::move(document), head))
        return true;
    m_device.reset();
    return false;
}

bool PdfPageRenderer::openData(const QByteArray &bytes)
{
    close();
    return adopt(Poppler::Document::loadFromData(bytes), bytes.left(kHeaderWindow));
}

// Sets m_error and its text in every case. A document that is locked is dropped on return, and
// m_document stays null because the callers closed first.
bool PdfPageRenderer::adopt(std::unique_ptr<Poppler::Document> document, const QByteArray &head)
{
    if (!document)
        m_error = looksLikePdf(head) ? Error::Damaged : Error::NotPdf;
    else if (document->isLocked())
        m_error = Error::Encrypted;
    else
        m_error = Error::None;
    m_errorText = errorText(m_error);
    if (m_error != Error::None)
        return false;
    document->setPaperColor(Qt::white);
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    m_document = std::move(document);
    return true;
}

void PdfPageRenderer::close()
{
    // The document goes before the device it may still be reading from.
    m_document.reset();
    m_device.reset();
    m_error = Error::None;
    m_errorText.clear();
    m_lastAborted = false;
}

bool PdfPageRenderer::isOpen() const
{
    return m_document != nullptr;
}

int PdfPageRenderer::pageCount() const
{
    return m_document ? std::max(0, m_document->numPages()) : 0;
}

// An empty size means no such page, no open document, or a side that is not finite or lies outside
// the protocol's bounds. The range check on index also keeps m_document from being used while
// null, as pageCount is then 0.
QSizeF PdfPageRenderer::pageSizePoints(int index) const
{
    if (index < 0 || index >= pageCount())
        return {};
    const std::unique_ptr<Poppler::Page> page = m_document->page(index);
    if (!page)
        return {};
    const QSizeF size = page->pageSizeF();
    auto sheet = [](double side) {
        return std::isfinite(side) && side >= RenderHelperProtocol::kMinPagePoints
            && side <= RenderHelperProtocol::kMaxPagePoints;
    };
    if (!sheet(size.width()) || !sheet(size.height()))
        return {};
    return size;
}

QSize PdfPageRenderer::cappedSize(const QSize &pixels) const
{
    if (pixels.width() < 1 || pixels.height() < 1)
        return {};
    const int longest = std::max(pixels.width(), pixels.height());
    if (longest <= m_maxSide)
        return pixels;
    // One factor for both sides keeps the proportions: with m_maxSide at 4000, 8000 × 6000 becomes
    // 4000 × 3000. A very thin strip, 8000 × 1, would come to 0 high and is held at 1.
    const double factor = double(m_maxSide) / longest;
    return {std::max(1, int(pixels.width() * factor)), std::max(1, int(pixels.height() * factor))};
}

QImage PdfPageRenderer::renderPageAtDpi(int index, double dpi)
{
    // Reset here too, since the early returns below never reach renderPage and would leave the
    // last drawing's answer.
    m_lastAborted = false;
    const QSizeF points = pageSizePoints(index);
    if (points.isEmpty() || !std::isfinite(dpi) || dpi <= 0)
        return {};
    // A point is 1/72 inch: a page 612 points wide at 144 dpi gives 1224 pixels.
    const double w = points.width() * dpi / 72.0;
    const double h = points.height() * dpi / 72.0;
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1.0 || h < 1.0)
        return {};
    // Capped here in real numbers: a giant page must never be turned into an
    // int overflow, let alone drawn at full size first.
    const double longest = std::max(w, h);
    const double factor = longest > m_maxSide ? m_maxSide / longest : 1.0;
    return renderPage(index, QSize(std::max(1, int(w * factor)), std::max(1, int(h * factor))));
}

QImage PdfPageRenderer::renderPage(int index, const QSize &pixels)
{
    m_lastAborted = false;
    const QSizeF points = pageSizePoints(index);
    const QSize size = cappedSize(pixels);
    if (points.isEmpty() || size.isEmpty())
        return {};
    const std::unique_ptr<Poppler::Page> page = m_document->page(index);
    if (!page)
        return {};

    AbortState state;
    state.deadline = QDeadlineTimer(m_timeLimit);
    state.check = &m_abortCheck;
    // The inverse of the computation in renderPageAtDpi: 1224 pixels across 612 points is 144 dpi.
    // Each axis has its own resolution, so a size of other proportions stretches the page to fill
    // it.
    const double xres = size.width() * 72.0 / points.width();
    const double yres = size.height() * 72.0 / points.height();
    // Asking for the slice (0, 0, w, h) gives exactly the size wanted, where
    // the whole-page form would round each side its own way.
    QImage image = page->renderToImage(xres, yres, 0, 0, size.width(), size.height(), Poppler::Page::Rotate0, nullptr,
                                       nullptr, shouldAbort, QVariant::fromValue(reinterpret_cast<quintptr>(&state)));
    // Whatever was drawn before the stop is thrown away, so that a partial page is not taken for a
    // whole one.
    if (state.aborted) {
        m_lastAborted = true;
        return {};
    }
    if (image.isNull())
        return {};
    // Callers get the capped size exactly, even if poppler returned another.
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return onWhite(image);
}

} // namespace ormelune
