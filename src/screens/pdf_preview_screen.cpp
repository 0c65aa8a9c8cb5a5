/*
 * Shows a PDF held in memory as a scrolling column of pages, with paging, zoom and printing. The
 * constructor reads the page sizes, _layoutPages turns them into rectangles, and _requestVisible
 * has the pages near the view rendered on worker threads; the images come back to the GUI thread,
 * where PagesWidget paints them. A new layout raises m_generation, which lets late results for an
 * old size be recognised and dropped. If the document cannot be opened, only an error label is
 * built, so methods that touch the page view first test m_scroll.
 */
#include "screens/pdf_preview_screen.h"

#include "platform/pdf_page_renderer.h"
#include "screens/app_theme.h"
#include "widgets/line_icons.h"
#include "utils/log.h"
#include "widgets/snack_bar.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <QtMath>

namespace {

constexpr int kMargin = 16;
constexpr int kGap = 16;
// Caps the page width at zoom 1, so a wide window does not stretch a page across its whole width.
constexpr int kMaxFitWidth = 900;
// The same grey as in the scroll area's style sheet; the two have to change together or the ground
// shows two tones.
const QColor kGround(0x7A, 0x7A, 0x7A);
// Printed pages are drawn at this resolution at most: sharp on paper without
// holding a poster-sized picture per page.
constexpr double kPrintDpi = 300.0;

// Empty means the system's printers decide. The value is shared by the whole process, so a test
// that sets it has to reset it.
std::optional<bool> &printingAvailableOverride()
{
    static std::optional<bool> value;
    return value;
}

std::function<bool(QPrinter &)> &printDialogOverride()
{
    static std::function<bool(QPrinter &)> dialog;
    return dialog;
}

// Runs on a worker thread with its own renderer, so it must not touch widgets. Returns an empty
// string on success and otherwise the reason shown to the user, in French.
QString printDocument(const QByteArray &bytes, QPrinter &printer)
{
    PdfPageRenderer renderer;
    if (!renderer.openData(bytes))
        return renderer.errorText();
    QPainter painter;
    if (!painter.begin(&printer))
        return QStringLiteral("l'imprimante n'a pas accepté le document");
    // QPrinter counts pages from 1 and uses 0 for "no range set", while the renderer counts from
    // 0. Pages 2 to 3 of 5 give i = 1 and 2; with no range the loop runs from 0 to 4. An end past
    // the document is cut to its last page.
    const int from = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
    const int to = printer.toPage() > 0 ? qMin(printer.toPage(), renderer.pageCount()) - 1 : renderer.pageCount() - 1;
    for (int i = from; i <= to; ++i) {
        // begin() has already opened the first sheet, so newPage() comes only before the later
        // ones; otherwise the job would start with a blank sheet.
        if (i > from && !printer.newPage()) {
            painter.end();
            return QStringLiteral("page %1 refusée par l'imprimante").arg(i + 1);
        }
        const QRect target = painter.viewport();
        const QSizeF points = renderer.pageSizePoints(i);
        const double dpi = qMin<double>(kPrintDpi, printer.resolution());
        // A point is 1/72 inch. A page of 595 by 842 points on a 1200 dpi printer is held to 300
        // dpi and drawn at 2479 by 3508 pixels. The minimum of 1 keeps a tiny page from asking for
        // an empty image.
        const QSize pixels(qMax(1, qRound(points.width() * dpi / 72.0)), qMax(1, qRound(points.height() * dpi / 72.0)));
        const QImage image = renderer.renderPage(i, pixels);
        if (image.isNull()) {
            painter.end();
            return QStringLiteral("page %1 illisible").arg(i + 1);
        }
        // Scaled to the largest size that fits the sheet with its proportions kept, then centred,
        // so paper of another shape gets blank bands instead of a distorted page.
        const QSize fitted = image.size().scaled(target.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(target.left() + (target.width() - fitted.width()) / 2,
                                target.top() + (target.height() - fitted.height()) / 2, fitted.width(),
                                fitted.height()),
                          image);
    }
    painter.end();
    return {};
}

} // namespace

// The scrolling content: the grey ground and the pages at their places.
class PdfPreviewScreen::PagesWidget : public QWidget
{
public:
    explicit PagesWidget(PdfPreviewScreen *screen) : m_screen(screen) {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.fillRect(event->rect(), kGround);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Only pages touching the exposed area are painted. A page with no image yet shows as a
        // white sheet; after a zoom, the image of the old size is stretched into the new rectangle
        // until the sharp one arrives.
        for (int i = 0; i < m_screen->m_rects.size(); ++i) {
            const QRect r = m_screen->m_rects.at(i);
            if (!r.intersects(event->rect()))
                continue;
            p.fillRect(r.translated(2, 3), QColor(0, 0, 0, 60));
            p.fillRect(r, Qt::white);
            const QImage image = m_screen->m_images.value(i);
            if (!image.isNull())
                p.drawImage(r, image);
        }
    }

private:
    PdfPreviewScreen *m_screen;
};

PdfPreviewScreen::PdfPreviewScreen(const QByteArray &bytes, const QString &title, QWidget *parent)
    : ScreenPage(title, parent), m_bytes(bytes), m_alive(std::make_shared<std::atomic_bool>(true))
{
    setObjectName(QStringLiteral("pdfPreviewScreen"));

    // This renderer serves only to read the sizes and report errors; it goes away with the
    // constructor, and each render opens the bytes again.
    PdfPageRenderer probe;
    if (probe.openData(bytes)) {
        for (int i = 0; i < probe.pageCount(); ++i)
            m_pageSizes.append(probe.pageSizePoints(i));
        // A document that opens but has no page is treated as an error too, so the page view is
        // built only when there is at least one page.
        if (m_pageSizes.isEmpty())
            m_error = QStringLiteral("le document ne contient aucune page.");
    } else {
        m_error = probe.errorText();
    }

    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    if (!m_error.isEmpty()) {
        Log::console(QStringLiteral("⚠️ Aperçu PDF impossible : ") + m_error);
        m_errorLabel = new QLabel(QStringLiteral("Erreur aperçu PDF:\n") + m_error, body());
        m_errorLabel->setObjectName(QStringLiteral("pdfPreviewError"));
        // Plain text, so that characters in the error are not read as markup.
        m_errorLabel->setTextFormat(Qt::PlainText);
        m_errorLabel->setWordWrap(true);
        m_errorLabel->setAlignment(Qt::AlignCenter);
        m_errorLabel->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(m_errorLabel);
        return;
    }

    m_pages = new PagesWidget(this);
    m_pages->setObjectName(QStringLiteral("pdfPreviewPages"));
    m_scroll = new QScrollArea(body());
    m_scroll->setObjectName(QStringLiteral("pdfPreviewScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(m_pages);
    // The pages widget sets its own size in _layoutPages; a resizable one would be stretched to
    // the viewport by the scroll area.
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: #7A7A7A; }"));
    // The viewport is watched rather than the screen, because its width is what page widths are
    // computed from.
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        _requestVisible();
        _updatePager();
    });
    // Moving sideways cannot change the current page, so the pager is left alone.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { _requestVisible(); });
    layout->addWidget(m_scroll, 1);

    m_actionBar = new QFrame(body());
    m_actionBar->setObjectName(QStringLiteral("pdfPreviewActions"));
    m_actionBar->setStyleSheet(QStringLiteral(
        "QFrame#pdfPreviewActions { background: white; border-top: 1px solid #D9D3C4; }"
        "QToolButton { color: #4D604B; background: transparent; border: none; border-radius: 18px;"
        " min-width: 36px; min-height: 36px; font-size: 18px; font-weight: 600; }"
        "QToolButton:hover { background: #EEF1E4; } QToolButton:disabled { color: #BDBDBD; }"
        "QLabel { color: #333333; }"));
    auto *bar = new QHBoxLayout(m_actionBar);
    bar->setContentsMargins(8, 4, 8, 4);
    bar->setSpacing(2);
    auto button = [this](const char *name, const QString &text, const QString &tip) {
        auto *b = new QToolButton(m_actionBar);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(tip);
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    QToolButton *prev = button("pdfPrevPage", QString(), QStringLiteral("Page précédente"));
    prev->setIcon(LineIcons::chevron(true, AppTheme::secondary));
    QToolButton *next = button("pdfNextPage", QString(), QStringLiteral("Page suivante"));
    next->setIcon(LineIcons::chevron(false, AppTheme::secondary));
    m_pageLabel = new QLabel(m_actionBar);
    m_pageLabel->setObjectName(QStringLiteral("pdfPageLabel"));
    QToolButton *zoomOutButton = button("pdfZoomOut", QStringLiteral("−"), QStringLiteral("Réduire"));
    QToolButton *zoomInButton = button("pdfZoomIn", QStringLiteral("+"), QStringLiteral("Agrandir"));
    QToolButton *fit = button("pdfFitWidth", QStringLiteral("↔"), QStringLiteral("Ajuster à la largeur"));
    m_zoomLabel = new QLabel(m_actionBar);
    m_zoomLabel->setObjectName(QStringLiteral("pdfZoomLabel"));
    m_zoomLabel->setMinimumWidth(44);
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    m_printButton = button("pdfPrintButton", QStringLiteral("🖨"), QStringLiteral("Imprimer"));
    // Decided once, when the screen is built; print() asks again before it starts.
    m_printButton->setVisible(canPrint());
    connect(prev, &QToolButton::clicked, this, &PdfPreviewScreen::previousPage);
    connect(next, &QToolButton::clicked, this, &PdfPreviewScreen::nextPage);
    connect(zoomOutButton, &QToolButton::clicked, this, &PdfPreviewScreen::zoomOut);
    connect(zoomInButton, &QToolButton::clicked, this, &PdfPreviewScreen::zoomIn);
    connect(fit, &QToolButton::clicked, this, &PdfPreviewScreen::fitWidth);
    connect(m_printButton, &QToolButton::clicked, this, &PdfPreviewScreen::print);
    bar->addWidget(prev);
    bar->addWidget(m_pageLabel);
    bar->addWidget(next);
    bar->addStretch(1);
    bar->addWidget(zoomOutButton);
    bar->addWidget(m_zoomLabel);
    bar->addWidget(zoomInButton);
    bar->addWidget(fit);
    bar->addSpacing(8);
    bar->addWidget(m_printButton);
    layout->addWidget(m_actionBar);

    // Comes last because it writes to the zoom and page labels and sizes m_pages, which all have
    // to exist.
    _layoutPages();
}

PdfPreviewScreen::~PdfPreviewScreen()
{
    // Renders still running see this and stop at their next check.
    m_alive->store(false);
}

QString PdfPreviewScreen::errorText() const { return m_error; }

bool PdfPreviewScreen::canPrint() const
{
    if (printingAvailableOverride())
        return *printingAvailableOverride();
    return !QPrinterInfo::availablePrinters().isEmpty();
}

// Lists the pages whose images are held now, in ascending order. A page scrolled far away leaves
// the list when its image is dropped.
QList<int> PdfPreviewScreen::renderedPages() const
{
    QList<int> pages = m_images.keys();
    std::sort(pages.begin(), pages.end());
    return pages;
}

// An index out of range gives a null rectangle.
QRect PdfPreviewScreen::pageRect(int index) const { return m_rects.value(index); }

void PdfPreviewScreen::setPrintingAvailableForTesting(std::optional<bool> available)
{
    printingAvailableOverride() = available;
}

void PdfPreviewScreen::setPrintDialogForTesting(std::function<bool(QPrinter &)> dialog)
{
    printDialogOverride() = std::move(dialog);
}

// A new width changes the page sizes and needs a full layout; a new height only changes which
// pages are in view. Both calls are queued, so they run once the viewport has finished resizing,
// and they are dropped if the screen is destroyed first. The event itself goes on to the base
// class.
bool PdfPreviewScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        if (resize->oldSize().width() != resize->size().width())
            QMetaObject::invokeMethod(this, [this] { _layoutPages(); }, Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(this, [this] { _requestVisible(); }, Qt::QueuedConnection);
    }
    return ScreenPage::eventFilter(watched, event);
}

// Places the pages for the current viewport width and zoom. With a viewport of 1000, 968 is
// available and 900 is used; zoom 1.25 makes it 1125, and the content is 1157 wide with 16 on each
// side. A page of 595 by 842 points is then 1592 high, so the first page starts at 16 and the
// second at 16 + 1592 + 16 = 1624.
void PdfPreviewScreen::_layoutPages()
{
    if (!m_scroll)
        return;
    // Keep the page at the top in view across a change of size.
    const int keep = currentPage();
    const int available = qMax(120, m_scroll->viewport()->width() - 2 * kMargin);
    const int base = qMin(available, kMaxFitWidth);
    const int width = qMax(60, qRound(base * m_zoom));
    m_rects.clear();
    int y = kMargin;
    const int contentWidth = qMax(width + 2 * kMargin, m_scroll->viewport()->width());
    for (const QSizeF &points : std::as_const(m_pageSizes)) {
        // A page reporting no width would divide by zero, so it gets the proportions of an upright
        // A4 sheet.
        const double ratio = points.width() > 0 ? points.height() / points.width() : 1.414;
        const int height = qMax(1, qRound(width * ratio));
        m_rects.append(QRect((contentWidth - width) / 2, y, width, height));
        y += height + kGap;
    }
    // The loop leaves one gap after the last page; it is swapped for the bottom margin. The scroll
    // bar's range follows this size, so the resize has to come before setValue.
    m_pages->resize(contentWidth, y + kMargin - kGap);
    // Renders asked for before this point have the wrong size. Forgetting them and raising the
    // number makes their results fail the check in _requestVisible, and has to happen before
    // scrolling, which can already start new requests.
    ++m_generation;
    m_pending.clear();
    // The kept page returns to the top of the view; the position inside it is not restored.
    if (keep > 0 && keep < m_rects.size())
        m_scroll->verticalScrollBar()->setValue(m_rects.at(keep).top() - kMargin);
    m_zoomLabel->setText(QStringLiteral("%1 %").arg(qRound(m_zoom * 100)));
    m_pages->update();
    _requestVisible();
    _updatePager();
}

// The current page is the first one whose lower edge, plus half a gap, is still at or below the
// line kMargin under the top of the view. With a first page from 16 to 1607, the scroll values up
// to 1599 give page 0 and 1600 gives page 1. Without pages the answer is 0.
int PdfPreviewScreen::currentPage() const
{
    if (!m_scroll || m_rects.isEmpty())
        return 0;
    const int top = m_scroll->verticalScrollBar()->value();
    for (int i = 0; i < m_rects.size(); ++i)
        if (m_rects.at(i).bottom() + kGap / 2 >= top + kMargin)
            return i;
    return m_rects.size() - 1;
}

void PdfPreviewScreen::_updatePager()
{
    if (m_pageLabel)
        m_pageLabel->setText(QStringLiteral("Page %1 / %2").arg(currentPage() + 1).arg(pageCount()));
}

// Starts renders for the pages near the view and frees the images far from it. With a view 800
// high scrolled to 2000, pages between 1200 and 3600 are asked for and those between -400 and 5200
// are kept. The kept band is the wider one, so scrolling back a little does not render the same
// pages again.
void PdfPreviewScreen::_requestVisible()
{
    if (!m_scroll || m_rects.isEmpty())
        return;
    const int h = m_scroll->viewport()->height();
    const int top = m_scroll->verticalScrollBar()->value();
    const QRect near(0, top - h, m_pages->width(), 3 * h);        // in view and one screen around
    const QRect kept(0, top - 3 * h, m_pages->width(), 7 * h);    // drawings held on to
    const qreal dpr = devicePixelRatioF();
    for (int i = 0; i < m_rects.size(); ++i) {
        const QRect r = m_rects.at(i);
        if (!r.intersects(kept)) {
            m_images.remove(i);
            continue;
        }
        if (!r.intersects(near))
            continue;
        // Rendered in device pixels to stay sharp on a dense screen: 1125 by 1592 at a ratio of
        // 1.5 asks for 1688 by 2388.
        const QSize pixels(qCeil(r.width() * dpr), qCeil(r.height() * dpr));
        // Skips a page whose image already has this size or whose render is under way for this
        // layout; without the second test each scroll step would queue the page again.
        if (m_images.value(i).size() == pixels || m_pending.value(i) == m_generation)
            continue;
        m_pending.insert(i, m_generation);
        const quint64 generation = m_generation;
        auto *watcher = new QFutureWatcher<QImage>(this);
        // Connected before setFuture so that a quick render cannot finish unnoticed. The watcher
        // belongs to the screen, so this never runs once the screen is gone.
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, i, generation] {
            watcher->deleteLater();
            QImage image = watcher->result();
            if (m_pending.value(i) != generation)
                return;   // asked again at another size meanwhile
            // Cleared for a failed render too, so the next scroll or layout asks for the page
            // again.
            m_pending.remove(i);
            if (image.isNull())
                return;
            image.setDevicePixelRatio(1.0);
            m_images.insert(i, image);
            m_pages->update(m_rects.value(i));
            Q_EMIT pageRendered(i);
        });
        // The task captures the shared flag and the bytes but not the screen, so it may outlive
        // the screen and still read both.
        std::shared_ptr<std::atomic_bool> alive = m_alive;
        watcher->setFuture(QtConcurrent::run([bytes = m_bytes, i, pixels, alive] {
            PdfPageRenderer renderer;
            renderer.setAbortCheck([alive] { return !alive->load(); });
            // Tested before opening, so a render still queued when the screen closes ends at once.
            // A change of zoom does not lower the flag: those renders run on and their results are
            // discarded.
            if (!alive->load() || !renderer.openData(bytes))
                return QImage();
            return renderer.renderPage(i, pixels);
        }));
    }
}

void PdfPreviewScreen::goToPage(int index)
{
    if (!m_scroll || m_rects.isEmpty())
        return;
    // Bounded here, which lets nextPage and previousPage step past either end without a test of
    // their own.
    index = qBound(0, index, int(m_rects.size()) - 1);
    m_scroll->verticalScrollBar()->setValue(m_rects.at(index).top() - kMargin);
    // Called directly because setValue emits nothing when the scroll bar is already at that value.
    _updatePager();
}

void PdfPreviewScreen::nextPage() { goToPage(currentPage() + 1); }
void PdfPreviewScreen::previousPage() { goToPage(currentPage() - 1); }

void PdfPreviewScreen::_setZoom(double zoom)
{
    zoom = qBound(kMinZoom, zoom, kMaxZoom);
    // Without a real change, as when zooming in at the maximum, a layout would only send the view
    // back to the top of the page and restart the renders.
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    _layoutPages();
}

void PdfPreviewScreen::zoomIn() { _setZoom(m_zoom * 1.25); }
void PdfPreviewScreen::zoomOut() { _setZoom(m_zoom / 1.25); }
// Zoom 1 is the fitted width by definition, as _layoutPages starts from the viewport; in a view
// 1400 wide it still stops at 900.
void PdfPreviewScreen::fitWidth() { _setZoom(1.0); }

void PdfPreviewScreen::print()
{
    if (m_printing || m_pageSizes.isEmpty() || !canPrint())
        return;
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(QStringLiteral("Document"));
    // Paper of the document's first page as drawn.
    printer->setPageSize(QPageSize(m_pageSizes.first(), QPageSize::Point));
    printer->setPageOrientation(m_pageSizes.first().width() > m_pageSizes.first().height() ? QPageLayout::Landscape
                                                                                          : QPageLayout::Portrait);
    // Puts the origin at the corner of the paper, so printDocument fits pages to the whole sheet
    // rather than to the area inside the margins.
    printer->setFullPage(true);
    if (printDialogOverride()) {
        // The override stands in for the dialog: true means accepted, false drops the printer
        // without a signal.
        if (printDialogOverride()(*printer))
            _startPrint(printer);
        return;
    }
    auto *dialog = new QPrintDialog(printer.get(), this);
    dialog->setObjectName(QStringLiteral("pdfPrintDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinMax(1, pageCount());
    // The dialog has only a bare pointer to the printer. The connection holds a share of it, which
    // keeps it alive while the dialog is open and passes it on to the job.
    connect(dialog, qOverload<>(&QDialog::accepted), this, [this, printer] { _startPrint(printer); });
    dialog->open();
}

// Prints on a worker thread, one job at a time: m_printing makes print() return until the job has
// reported back. printFinished follows success and failure alike, with an empty error text meaning
// success. If the screen closes first, the watcher goes with it and nothing is reported.
void PdfPreviewScreen::_startPrint(std::shared_ptr<QPrinter> printer)
{
    m_printing = true;
    m_printButton->setEnabled(false);
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QString error = watcher->result();
        m_printing = false;
        m_printButton->setEnabled(true);
        if (!error.isEmpty()) {
            Log::console(QStringLiteral("❌ Erreur impression/preview: ") + error);
            showErrorSnackBar(this, QStringLiteral("Erreur impression/preview: ") + error);
        }
        Q_EMIT printFinished(error.isEmpty());
    });
    // The printer lives until the job is written, even if the screen closes.
    watcher->setFuture(QtConcurrent::run([bytes = m_bytes, printer] { return printDocument(bytes, *printer); }));
}
