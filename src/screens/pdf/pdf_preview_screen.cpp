/*
 * Shows a PDF held in memory and prints it in the background. The constructor builds the page view
 * and the action bar, then hands the bytes to the view. The view's ready signal fills m_pageSizes,
 * and paging counts and printing depend on that list. A failed load goes to showError, which
 * removes the view and the bar, so later calls check for a null m_view or m_pageLabel. Printing
 * runs from print to startPrint to printDocument, which works on copies in a pool job and reports
 * back through an error text, empty when all went well.
 */
#include "screens/pdf/pdf_preview_screen.h"

#include "platform/render_helper.h"
#include "utils/background_pools.h"
#include "utils/log.h"
#include "utils/seam.h"
#include "widgets/app_theme.h"
#include "widgets/failure_text.h"
#include "widgets/line_icons.h"
#include "widgets/pdf_page_list_view.h"
#include "widgets/screen_job.h"
#include "widgets/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

namespace ormelune {

namespace {

// Printed pages are drawn at this resolution at most: sharp on paper without
// holding a poster-sized picture per page.
constexpr double kPrintDpi = 300.0;
// Time to open the document, then to draw one page, for the printer.
constexpr std::chrono::seconds kPrintTimeLimit{60};

// When set, this value answers canPrint in place of the system's printer list.
ORMELUNE_SEAM(PrintingAvailable, bool);

// When set, print() calls this instead of opening QPrintDialog, and starts the job at once if it
// returns true.
ORMELUNE_SEAM(PrintDialog, bool(QPrinter &printer));

// `sizes`: every page's size in points, as the preview read them.
QString printDocument(const QByteArray &bytes, const QList<QSizeF> &sizes, QPrinter &printer)
{
    // The result is the text of the error, or an empty string once every chosen page is drawn. The
    // helper belongs to this call alone, so the job shares nothing with the view on screen.
    RenderHelper helper;
    const RenderHelper::Opened opened = helper.openData(bytes, kPrintTimeLimit);
    // A refusal with a known cause gets that cause's text; one that carries None gets the general
    // sentence.
    if (!opened.ok)
        return opened.error != PdfOpenError::None ? pdfOpenErrorText(opened.error)
                                                  : QStringLiteral("le document n’a pas pu être lu");
    // Taking the smaller count keeps sizes.at(i) within the list, should the helper count more
    // pages than the preview did.
    const int pageCount = qMin(opened.pageCount, int(sizes.size()));
    QPainter painter;
    if (!painter.begin(&printer))
        return QStringLiteral("l’imprimante n’a pas accepté le document");
    // The printer counts pages from 1 and gives 0 when no range was chosen; the loop counts from
    // 0. With 5 pages and a range of 2 to 9, from is 1 and to is min(9, 5) - 1 = 4, so pages 2 to
    // 5 are drawn. With no range it runs from 0 to 4.
    const int from = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
    const int to = printer.toPage() > 0 ? qMin(printer.toPage(), pageCount) - 1 : pageCount - 1;
    for (int i = from; i <= to; ++i) {
        // begin() has already opened the first sheet, so newPage() is called only between pages;
        // calling it for the first one too would put a blank sheet in front.
        if (i > from && !printer.newPage()) {
            painter.end();
            return QStringLiteral("page %1 refusée par l’imprimante").arg(i + 1);
        }
        const QRect target = painter.viewport();
        const QSizeF points = sizes.at(i);
        // A point is 1/72 inch. An A4 page of 595 x 842 points at 300 dpi becomes 2479 x 3508
        // pixels; a 1200 dpi printer is held to 300, while a 203 dpi one keeps 203. The floor of 1
        // keeps a tiny page from asking for an empty picture.
        const double dpi = qMin<double>(kPrintDpi, printer.resolution());
        const QSize pixels(qMax(1, qRound(points.width() * dpi / 72.0)), qMax(1, qRound(points.height() * dpi / 72.0)));
        const QImage image = helper.render(i, pixels, kPrintTimeLimit);
        // One page that cannot be drawn stops the whole job, and the message gives its number
        // counted from 1.
        if (image.isNull()) {
            painter.end();
            return QStringLiteral("page %1 illisible").arg(i + 1);
        }
        // The picture is scaled to the sheet without distortion, then centred. A 2000 x 1000
        // picture on a 2400 x 3000 sheet becomes 2400 x 1200, drawn 900 pixels down from the top.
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

PdfPreviewScreen::PdfPreviewScreen(const QByteArray &bytes, const QString &title, QWidget *parent)
    : ScreenPage(title, parent), m_bytes(bytes)
{
    setObjectName(QStringLiteral("pdfPreviewScreen"));

    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_view = new PdfPageListView(body());
    m_view->setObjectName(QStringLiteral("pdfPreviewPages"));
    connect(m_view, &PdfPageListView::pageChanged, this, [this] { updatePager(); });
    // Until this signal arrives m_pageSizes is empty, so pageCount() is 0 and print() refuses. The
    // copy kept here also lets the print job know the sizes without touching the widget from
    // another thread.
    connect(m_view, &PdfPageListView::ready, this, [this] {
        m_pageSizes = m_view->pageSizes();
        updatePager();
    });
    connect(m_view, &PdfPageListView::loadFailed, this, &PdfPreviewScreen::showError);
    connect(m_view, &PdfPageListView::pageRendered, this, &PdfPreviewScreen::pageRendered);
    layout->addWidget(m_view, 1);

    m_actionBar = new QFrame(body());
    m_actionBar->setObjectName(QStringLiteral("pdfPreviewActions"));
    m_actionBar->setStyleSheet(AppTheme::css(
        QStringLiteral("QFrame#pdfPreviewActions { background: white; border-top: 1px solid @sand; }"
                       "QToolButton { color: @secondary; background: transparent; border: none; border-radius: 18px;"
                       " min-width: 36px; min-height: 36px; font-size: @fontSectionTitle; font-weight: 600; }"
                       "QToolButton:hover { background: @tintLight; } QToolButton:disabled { color: @border; }"
                       "QLabel { color: @textDark; }")));
    auto *bar = new QHBoxLayout(m_actionBar);
    bar->setContentsMargins(8, 4, 8, 4);
    bar->setSpacing(2);
    QToolButton *prev =
        barToolButton(m_actionBar, QStringLiteral("pdfPrevPage"), QString(), QStringLiteral("Page précédente"));
    prev->setIcon(LineIcons::chevron(true, AppTheme::secondary));
    QToolButton *next =
        barToolButton(m_actionBar, QStringLiteral("pdfNextPage"), QString(), QStringLiteral("Page suivante"));
    next->setIcon(LineIcons::chevron(false, AppTheme::secondary));
    m_pageLabel = new QLabel(m_actionBar);
    m_pageLabel->setObjectName(QStringLiteral("pdfPageLabel"));
    bar->addWidget(prev);
    bar->addWidget(m_pageLabel);
    bar->addWidget(next);
    bar->addStretch(1);
    m_zoomButtons = ZoomButtons::add(bar, m_actionBar, QStringLiteral("pdf"), 44);
    QToolButton *fit = barToolButton(m_actionBar, QStringLiteral("pdfFitWidth"), QStringLiteral("↔"),
                                     QStringLiteral("Ajuster à la largeur"));
    bar->addWidget(fit);
    bar->addSpacing(8);
    m_printButton = barToolButton(m_actionBar, QStringLiteral("pdfPrintButton"), QStringLiteral("🖨"),
                                  QStringLiteral("Imprimer"));
    // Visibility is settled once, here; print() asks again, since the printers may have changed
    // since the screen opened.
    m_printButton->setVisible(canPrint());
    bar->addWidget(m_printButton);
    connect(prev, &QToolButton::clicked, this, &PdfPreviewScreen::previousPage);
    connect(next, &QToolButton::clicked, this, &PdfPreviewScreen::nextPage);
    connect(m_zoomButtons.out, &QToolButton::clicked, this, &PdfPreviewScreen::zoomOut);
    connect(m_zoomButtons.in, &QToolButton::clicked, this, &PdfPreviewScreen::zoomIn);
    connect(fit, &QToolButton::clicked, this, &PdfPreviewScreen::fitWidth);
    connect(m_printButton, &QToolButton::clicked, this, &PdfPreviewScreen::print);
    layout->addWidget(m_actionBar);

    m_zoomButtons.show(m_zoom);
    updatePager();
    // Opening comes last, so that the signals are connected and the bar exists whenever the view
    // reports, as showError takes the bar apart.
    m_view->openData(m_bytes);
}

PdfPreviewScreen::~PdfPreviewScreen() = default;

void PdfPreviewScreen::showError(const QString &error)
{
    m_error = error;
    LOG_CONSOLE(Warning, QStringLiteral("⚠️ Aperçu PDF impossible : ") + m_error);
    // Nothing to page through, zoom or print: the reason takes their place.
    // The view is telling us this: it goes once it has.
    m_view->hide();
    m_view->deleteLater();
    // The view outlives this call for a moment, but clearing the pointer now makes the other
    // methods treat it as gone straight away.
    m_view = nullptr;
    // The bar is not the sender of the signal being handled, so it can be deleted at once. Its
    // label and buttons are its children and go with it, which is why the pointers to them are
    // cleared below.
    delete m_actionBar;
    m_actionBar = nullptr;
    m_printButton = nullptr;
    m_pageLabel = nullptr;
    m_zoomButtons = {};
    m_errorLabel = new QLabel(QStringLiteral("Erreur aperçu PDF:\n") + m_error, body());
    m_errorLabel->setObjectName(QStringLiteral("pdfPreviewError"));
    // Plain text keeps an error that contains tag-like characters from being read as rich text.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setContentsMargins(AppTheme::kPageMargin, AppTheme::kPageMargin, AppTheme::kPageMargin,
                                     AppTheme::kPageMargin);
    body()->layout()->addWidget(m_errorLabel);
}

QString PdfPreviewScreen::errorText() const
{
    return m_error;
}

// The value set for tests wins, even when it is false; only without one is the system asked for
// its printers, at each call.
bool PdfPreviewScreen::canPrint() const
{
    if (const std::optional<bool> available = PrintingAvailable::get())
        return *available;
    return !QPrinterInfo::availablePrinters().isEmpty();
}

QList<int> PdfPreviewScreen::renderedPages() const
{
    return m_view ? m_view->renderedPages() : QList<int>();
}

QRect PdfPreviewScreen::pageRect(int index) const
{
    return m_view ? m_view->pageRect(index) : QRect();
}

void PdfPreviewScreen::setPrintingAvailableForTesting(std::optional<bool> available)
{
    PrintingAvailable::set(available);
}

void PdfPreviewScreen::setPrintDialogForTesting(std::function<bool(QPrinter &)> dialog)
{
    PrintDialog::set(std::move(dialog));
}

int PdfPreviewScreen::currentPage() const
{
    // The view counts from 1 and this class from 0: the view's page 3 is 2 here. Before the
    // document is ready the answer is 0, so the label first reads "Page 1 / 0".
    return m_view && m_view->isReady() ? m_view->currentPage() - 1 : 0;
}

void PdfPreviewScreen::updatePager()
{
    // The label is gone after showError.
    if (m_pageLabel)
        m_pageLabel->setText(QStringLiteral("Page %1 / %2").arg(currentPage() + 1).arg(pageCount()));
}

void PdfPreviewScreen::goToPage(int index)
{
    if (!m_view)
        return;
    // The index is not bounded here: previousPage on the first page gives -1, which reaches the
    // view as 0, so the range is showPage's concern.
    m_view->showPage(index + 1);
    updatePager();
}

void PdfPreviewScreen::nextPage()
{
    goToPage(currentPage() + 1);
}
void PdfPreviewScreen::previousPage()
{
    goToPage(currentPage() - 1);
}

void PdfPreviewScreen::setZoom(double zoom)
{
    // Bounding comes before the comparison, so a step past a limit changes nothing: at 4.0, zoomIn
    // asks for 5.0, gets 4.0 back and returns without moving the view.
    zoom = qBound(kMinZoom, zoom, kMaxZoom);
    if (!m_view || qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    // The page at the top stays at the top.
    m_view->setZoom(zoom, QPoint(m_view->viewport()->width() / 2, PdfPageListView::kMargin));
    m_zoomButtons.show(m_zoom);
    updatePager();
}

void PdfPreviewScreen::zoomIn()
{
    // Steps multiply: 1.0, 1.25, 1.5625 and so on, until the seventh step would pass 4.0 and stops
    // there.
    setZoom(m_zoom * 1.25);
}
void PdfPreviewScreen::zoomOut()
{
    // This undoes one zoomIn, except after a step cut short by a limit: from 4.0 it goes to 3.2,
    // not back to 3.81.
    setZoom(m_zoom / 1.25);
}
void PdfPreviewScreen::fitWidth()
{
    setZoom(1.0);
}

void PdfPreviewScreen::print()
{
    // Refused while a job is running, before the page sizes are known and when there is no
    // printer.
    if (m_printing || m_pageSizes.isEmpty() || !canPrint())
        return;
    // Shared ownership, because the dialog and then the background job both use the printer after
    // this method has returned.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(QStringLiteral("Document"));
    // Paper of the document's first page as drawn.
    printer->setPageSize(QPageSize(m_pageSizes.first(), QPageSize::Point));
    // The first page settles the paper for the whole job; pages of another shape are fitted onto
    // it by printDocument.
    printer->setPageOrientation(m_pageSizes.first().width() > m_pageSizes.first().height() ? QPageLayout::Landscape
                                                                                           : QPageLayout::Portrait);
    // The drawing area becomes the whole sheet instead of the printable part, so a page with its
    // own margins is not shrunk inside the printer's.
    printer->setFullPage(true);
    if (const auto dialog = PrintDialog::get()) {
        if (dialog(*printer))
            startPrint(printer);
        return;
    }
    auto *dialog = new QPrintDialog(printer.get(), this);
    dialog->setObjectName(QStringLiteral("pdfPrintDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinMax(1, pageCount());
    // open() returns at once, so the choice arrives here. The captured pointer keeps the printer
    // alive for the dialog, which holds only a plain pointer to it.
    connect(dialog, qOverload<>(&QDialog::accepted), this, [this, printer] { startPrint(printer); });
    dialog->open();
}

void PdfPreviewScreen::startPrint(std::shared_ptr<QPrinter> printer)
{
    // The flag also stops calls to print() that don't come from the button. The job gets copies of
    // the bytes and sizes, so it never reads this object's members.
    m_printing = true;
    m_printButton->setEnabled(false);
    // The printer lives until the job is written, even if the screen closes.
    ScreenJob::startOn<QString>(
        BackgroundPools::jobs(), this,
        [bytes = m_bytes, sizes = m_pageSizes, printer] { return printDocument(bytes, sizes, *printer); },
        [this](ScreenJob::Outcome<QString> got) {
            // A job that ended without a value has its failure turned into text, so both kinds of
            // failure share the path below.
            const QString error = got.value ? *got.value : failureText(got.failure);
            m_printing = false;
            m_printButton->setEnabled(true);
            if (!error.isEmpty()) {
                LOG_CONSOLE(Critical, QStringLiteral("❌ Erreur impression/aperçu : ") + error);
                showErrorSnackBar(this, QStringLiteral("Erreur impression/aperçu : ") + error);
            }
            // Sent after the flag and button are restored, so a listener may call print() again
            // directly.
            Q_EMIT printFinished(error.isEmpty());
        });
}

} // namespace ormelune
