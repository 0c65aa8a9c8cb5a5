#pragma once

#include "platform/pdf_open_error.h"
#include "platform/render_helper_protocol.h"

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace Poppler {
class Document;
}

namespace ormelune {

// The one PDF page renderer: thumbnails, previews and the reader all have
// their pages drawn through it, so that every view shows a page the same way
// — on white paper, with its annotations, filled-in form fields and scanned
// (JBIG2, CCITT) images. It runs in the page-drawing helper (ormelune-render)
// only: the program itself never hands a PDF to poppler, and does not even
// link it.
//
// Usage: open a file or bytes, ask for the page count and page sizes, render
// pages. One instance holds one open document; it is not shared between
// threads, but any number of instances may work on different threads at once
// (a batch gives each task its own).
//
// Hostile files are expected. The pixel size of a render is capped before
// anything is drawn, and a render that runs past the time limit (or that the
// abort check stops) is abandoned and returns a null image, so one PDF never
// holds a batch.
class PdfPageRenderer
{
public:
    using Error = PdfOpenError;

    // Largest side of any render, in pixels; a larger request is scaled down
    // (proportions kept) before drawing: at most 144 MB of pixels, about
    // 250 dpi on an A2 sheet.
    static constexpr int kDefaultMaxSide = RenderHelperProtocol::kMaxSide;
    // A render still running after this long is aborted.
    static constexpr std::chrono::milliseconds kDefaultTimeLimit = RenderHelperProtocol::kPageTimeLimit;

    PdfPageRenderer();
    ~PdfPageRenderer();
    PdfPageRenderer(const PdfPageRenderer &) = delete;
    PdfPageRenderer &operator=(const PdfPageRenderer &) = delete;

    // Opens a PDF (an earlier document is closed first). False on failure,
    // with error() and errorText() telling why. Files whose only protection
    // is an empty user password open.
    bool open(const QString &absPath);
    bool openData(const QByteArray &bytes);
    // A file already open for reading (null or closed: not found), read
    // through as poppler needs it: the page-drawing helper opens its file,
    // then can open nothing more.
    bool openDevice(std::unique_ptr<QIODevice> device);
    void close();
    bool isOpen() const;

    Error error() const { return m_error; }
    // A French sentence for the last open failure, fit to show to the user
    // after the caller's own prefix; empty when the open succeeded.
    QString errorText() const { return m_errorText; }
    static QString errorText(Error error) { return pdfOpenErrorText(error); }

    // 0 when nothing is open.
    int pageCount() const;
    // Size of page `index` (0-based) in points (1/72 inch), as the page is
    // shown (its /Rotate applied). Empty for an unknown page, and for one
    // smaller or larger than any sheet (RenderHelperProtocol::kMinPagePoints,
    // kMaxPagePoints).
    QSizeF pageSizePoints(int index) const;

    // Page `index` drawn whole into exactly `pixels` (stretched to it if the
    // proportions differ), or into a smaller size with the same proportions
    // when `pixels` exceeds the side set by setMaxSide(). Opaque white background (Format_RGB32).
    // Null when the page is unknown, the size is empty, or the render failed
    // or was aborted (see lastRenderAborted()).
    QImage renderPage(int index, const QSize &pixels);
    // The same at `dpi` dots per inch: the page's size in points × dpi / 72,
    // truncated, then capped like renderPage.
    QImage renderPageAtDpi(int index, double dpi);
    // The pixel size renderPage would produce for a request (the cap applied);
    // empty when the request cannot be drawn.
    QSize cappedSize(const QSize &pixels) const;

    void setMaxSide(int pixels) { m_maxSide = pixels > 0 ? pixels : kDefaultMaxSide; }
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }
    std::chrono::milliseconds timeLimit() const { return m_timeLimit; }
    // Asked now and then while a page is drawn (on the rendering thread);
    // returning true abandons the render (a cancelled batch, a closed view).
    void setAbortCheck(std::function<bool()> check) { m_abortCheck = std::move(check); }
    // Whether the last render was abandoned for time or by the abort check.
    bool lastRenderAborted() const { return m_lastAborted; }

private:
    bool adopt(std::unique_ptr<Poppler::Document> document, const QByteArray &head);

    // Read by the document, which goes first.
    std::unique_ptr<QIODevice> m_device;
    std::unique_ptr<Poppler::Document> m_document;
    Error m_error = Error::None;
    QString m_errorText;
    int m_maxSide = kDefaultMaxSide;
    std::chrono::milliseconds m_timeLimit = kDefaultTimeLimit;
    std::function<bool()> m_abortCheck;
    bool m_lastAborted = false;
};

} // namespace ormelune
