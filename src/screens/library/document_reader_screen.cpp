/*
 * Shows a document's PDF, keeps track of the page being read and lets the user attach references
 * to pages. Scrolling reaches onPageChanged, which schedules a delayed save; the arrows and the
 * jump dialog go through safeGoToPage and goThere, and m_navigating mutes the view's own page
 * reports meanwhile. doSave writes the position and tells a page that was drawn from one merely
 * reached, while hiding the screen writes without waiting for the timer. RefPanel lies over the
 * pages, asks the screen for the current page and reports back through two callbacks.
 */
#include "screens/library/document_reader_screen.h"

#include "models/document_topic.h"
#include "repositories/biblio_document_repository.h"
#include "repositories/document_topic_repository.h"
#include "repositories/document_topic_type_repository.h"
#include "repositories/espece_repository.h"
#include "screens/library/topic_form.h"
#include "services/library/document_topic_type_service.h"
#include "services/library/document_topics.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/seam.h"
#include "widgets/app_theme.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/line_icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/pdf_page_list_view.h"
#include "widgets/snack_bar.h"
#include "widgets/tab_chain.h"
#include "widgets/zoom_buttons.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

namespace {

// Overrides the delay before a save; scheduleSave falls back on kSaveDelayMs when it is not set.
ORMELUNE_SEAM(SaveDelayMs, int);

// A bookmark with a plus, drawn like the other line icons.
QIcon bookmarkAdd(const QColor &color)
{
    // Drawn at 48 px and scaled down where it is used, at 18 px in the panel's header and 20 px on
    // the button over the pages.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPolygonF mark({QPointF(12, 8), QPointF(30, 8), QPointF(30, 40), QPointF(21, 32), QPointF(12, 40)});
    p.drawPolygon(mark);
    p.drawLine(QPointF(37, 8), QPointF(37, 20));
    p.drawLine(QPointF(31, 14), QPointF(43, 14));
    return QIcon(pixmap);
}

} // namespace

// The reference panel over the bottom of the pages.
class RefPanel : public QFrame
{
public:
    // The captured page is the one open when the panel was asked for and fills the start field;
    // the label in the header follows the reader as it moves on. The panel keeps a plain pointer
    // to the reader, which holds because it is a child of the reader's body.
    RefPanel(int capturedPage, DocumentReaderScreen *reader, const QList<Espece> &especes,
             const QList<DocumentTopicType> &types, QString documentUuid, std::function<void()> onClose,
             std::function<void(const QString &)> onSaved, QWidget *parent)
        : QFrame(parent),
          m_reader(reader),
          m_captured(capturedPage),
          m_documentUuid(std::move(documentUuid)),
          m_onClose(std::move(onClose)),
          m_onSaved(std::move(onSaved))
    {
        // The style rule selects by this name, so the background and rounded corners stay off the
        // labels inside, which are frames too.
        setObjectName(QStringLiteral("refPanel"));
        setStyleSheet(QStringLiteral("QFrame#refPanel { background: white; border-top-left-radius: 16px;"
                                     " border-top-right-radius: 16px; }"));
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(24);
        shadow->setOffset(0, -2);
        shadow->setColor(QColor(0, 0, 0, 90));
        setGraphicsEffect(shadow);

        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 10, 16, 12);
        layout->setSpacing(6);
        auto *header = new QHBoxLayout;
        auto *icon = new QLabel(this);
        icon->setPixmap(bookmarkAdd(AppTheme::secondary).pixmap(18, 18));
        header->addWidget(icon);
        auto *title = new QLabel(QStringLiteral("Nouvelle entrée"), this);
        title->setStyleSheet(AppTheme::css(QStringLiteral("font-size: @fontBodyLarge; font-weight: bold;")));
        header->addWidget(title);
        header->addStretch(1);
        m_pageLabel = new QLabel(this);
        m_pageLabel->setObjectName(QStringLiteral("refPanelPage"));
        AppTheme::setRole(m_pageLabel, AppTheme::Role::Caption);
        header->addWidget(m_pageLabel);
        auto *close = new QToolButton(this);
        close->setObjectName(QStringLiteral("refPanelClose"));
        close->setAutoRaise(true);
        close->setIcon(LineIcons::cross(AppTheme::textSecondary));
        close->setIconSize(QSize(18, 18));
        close->setToolTip(QStringLiteral("Fermer"));
        QObject::connect(close, &QToolButton::clicked, this, [this] { m_onClose(); });
        header->addWidget(close);
        layout->addLayout(header);

        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("refPanelScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // The form scrolls inside a fixed height, so the panel's size hint, from which
        // placeOverlays sets its height, does not grow with the form.
        scroll->setFixedHeight(340);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setStyleSheet(QStringLiteral("background: white;"));
        auto *content = new QWidget(scroll);
        content->setObjectName(QStringLiteral("refPanelContent"));
        content->setStyleSheet(QStringLiteral("QWidget#refPanelContent { background: white; }"));
        auto *contentLayout = new QVBoxLayout(content);
        contentLayout->setContentsMargins(0, 4, 4, 4);
        contentLayout->setSpacing(AppTheme::kGapLarge);
        // The form gets a function rather than a number for the current page, so it can ask again
        // after the reader has moved.
        m_form = new TopicForm(
            types, especes, capturedPage, [reader] { return reader->currentPage(); }, content);
        m_form->setPageCount(reader->pageCount());
        // The end page starts blank; only the start page is filled in.
        m_form->setPages(QString::number(capturedPage), QString());
        contentLayout->addWidget(m_form);
        auto *save = new QPushButton(QStringLiteral("Enregistrer"), content);
        save->setObjectName(QStringLiteral("refPanelSave"));
        save->setCursor(Qt::PointingHandCursor);
        save->setStyleSheet(AppTheme::css(QStringLiteral(
            "QPushButton { background: @secondary; color: white; border: none; border-radius: 18px; padding: 8px;"
            " font-weight: 600; } QPushButton:hover { background: @secondaryHover; }")));
        QObject::connect(save, &QPushButton::clicked, this, [this] { saveReference(); });
        contentLayout->addWidget(save);
        contentLayout->addStretch(1);
        scroll->setWidget(content);
        layout->addWidget(scroll);
        // The reader has not stored its pointer to this panel yet, so refreshBar cannot fill the
        // label. It comes last because it needs both the label and the form.
        refreshPage();
    }

    // Called by the reader's refreshBar at each page change while the panel is open.
    void refreshPage()
    {
        m_pageLabel->setText(QStringLiteral("p.%1").arg(m_reader->currentPage()));
        m_form->refreshCurrentPage();
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Escape closes the panel, as it would a dialog; the reader stays.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            // Accepted before the callback, so the key does not travel on to the reader's widgets.
            // The callback ends in closePanel, which deletes the panel later, so this handler can
            // still return.
            event->accept();
            m_onClose();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    // Validates, stores, then reports. Entries that do not validate or a failed write leave the
    // panel open; only a stored reference reaches m_onSaved, which closes it.
    void saveReference()
    {
        const std::optional<TopicForm::Values> values = m_form->validate();
        if (!values)
            return;
        const DocumentTopic topic(m_documentUuid, values->topicTypeUuid, values->especeUuid, values->title,
                                  values->note, values->pageStart, values->pageEnd);
        try {
            DocumentTopics::add(topic);
        } catch (const std::exception &e) {
            // The entries stay for another try.
            tellFailure(
                this, {.told = QStringLiteral("Erreur : "), .logged = QStringLiteral("❌ Erreur ajout article : ")}, e);
            return;
        }
        // Type and species are each optional in the message. With both, the parts are joined as
        // "type · species", followed by the start page.
        QStringList parts;
        if (m_form->topicType())
            parts << m_form->topicType()->label();
        if (m_form->espece())
            parts << m_form->espece()->nom();
        m_onSaved(
            QStringLiteral("Article %1 p.%2 ajouté.").arg(parts.join(QStringLiteral(" · "))).arg(values->pageStart));
    }

    DocumentReaderScreen *m_reader;
    int m_captured;
    QString m_documentUuid;
    std::function<void()> m_onClose;
    std::function<void(const QString &)> m_onSaved;
    TopicForm *m_form = nullptr;
    QLabel *m_pageLabel = nullptr;
};

namespace {

// The stored position taken as a page once shown: every one is, but the
// page 1 a document never opened starts with.
int shownPosition(const BiblioDocument &document)
{
    // Returns 0 for "no page shown yet". A document still to be read at page 1 gives 0, the same
    // document at page 5 gives 5, and one being read at page 1 gives 1.
    if (document.status == ReadStatus::toRead && document.lastPage() <= 1)
        return 0;
    // Stored positions are 64-bit; a negative one becomes 0 and one too large is held at INT_MAX.
    return int(std::clamp<qint64>(document.lastPage(), 0, INT_MAX));
}

} // namespace

void DocumentReaderScreen::setSaveDelayForTesting(int ms)
{
    // A negative delay counts as 0, which saves on the next turn of the event loop.
    SaveDelayMs::set(qMax(0, ms));
}

DocumentReaderScreen::DocumentReaderScreen(const BiblioDocument &document, const QString &absPath, QWidget *parent)
    : ScreenPage(document.title, parent), m_document(document)
{
    setObjectName(QStringLiteral("documentReaderScreen"));
    // The page to open is at least 1, whereas m_lastShownPage can be 0: a new document opens at
    // page 1 without that page counting as seen.
    m_page = document.lastPage() > 0 ? int(qMin<qint64>(document.lastPage(), INT_MAX)) : 1;
    m_lastShownPage = shownPosition(document);
    // 0 stands for an unknown count. The bar then shows "p.3" without a total and the next arrow
    // stays disabled until the view tells the real number.
    m_pageCount = int(std::clamp<qint64>(document.pageCount().value_or(0), 0, INT_MAX));

    auto barButton = [this](const char *name) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    m_prev = barButton("readerPrevPage");
    m_prev->setIcon(LineIcons::chevron(true, Qt::white));
    m_prev->setToolTip(QStringLiteral("Page précédente"));
    m_pageLabel = barButton("readerPageLabel");
    m_pageLabel->setStyleSheet(
        AppTheme::css(QStringLiteral("QToolButton { font-size: @fontCaption; padding: 4px 6px; }")));
    m_pageLabel->setToolTip(QStringLiteral("Aller à la page"));
    m_next = barButton("readerNextPage");
    m_next->setIcon(LineIcons::chevron(false, Qt::white));
    m_next->setToolTip(QStringLiteral("Page suivante"));
    connect(m_prev, &QToolButton::clicked, this, [this] { prevPage(); });
    connect(m_next, &QToolButton::clicked, this, [this] { nextPage(); });
    connect(m_pageLabel, &QToolButton::clicked, this, [this] { showPageJumpDialog(); });
    addAppBarAction(m_prev);
    addAppBarAction(m_pageLabel);
    addAppBarAction(m_next);

    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    // Saves the page given to the last scheduleSave call.
    connect(m_saveTimer, &QTimer::timeout, this, [this] { doSave(m_savePage); });

    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    m_viewer = new PdfPageListView(body());
    m_viewer->setObjectName(QStringLiteral("readerViewer"));
    layout->addWidget(m_viewer);
    // A page is read once drawn: a position saved before its page was drawn
    // is saved again when it is (the last page then marks the document done).
    connect(m_viewer, &PdfPageListView::pageRendered, this, [this](int index) {
        // The view counts pages from 0, the screen from 1; the set and all the members here hold
        // the latter.
        m_drawnPages.insert(index + 1);
        if (index + 1 == m_page)
            m_lastShownPage = m_page;
        // If page 12 was saved before it was drawn, m_savedUndrawn is 12, and the signal for index
        // 11 schedules the save again. When the reader has left that page since, nothing is
        // written for it.
        if (m_savedUndrawn > 0 && index + 1 == m_savedUndrawn && index + 1 == m_page)
            scheduleSave(m_page);
    });
    connect(m_viewer, &PdfPageListView::ready, this, [this](int n) { onViewerReady(n); });
    connect(m_viewer, &PdfPageListView::pageChanged, this, [this](int page) { onPageChanged(page); });
    connect(m_viewer, &PdfPageListView::loadFailed, this, [this](const QString &error) {
        LOG_CONSOLE(Critical, QStringLiteral("❌ Lecteur PDF : ") + error);
        // A jump asked for during loading had already set m_navigating. Left set, it would make
        // onPageChanged ignore every later page report.
        if (std::exchange(m_pageAfterLoad, std::nullopt))
            m_navigating = false; // there is no page to go to
    });

    m_refButton = new QToolButton(body());
    m_refButton->setObjectName(QStringLiteral("readerAddReference"));
    m_refButton->setToolTip(QStringLiteral("Référencer cette page"));
    m_refButton->setIcon(bookmarkAdd(Qt::white));
    m_refButton->setIconSize(QSize(20, 20));
    m_refButton->setFixedSize(40, 40);
    m_refButton->setCursor(Qt::PointingHandCursor);
    m_refButton->setStyleSheet(AppTheme::css(
        QStringLiteral("QToolButton { background: @secondary; border: none; border-radius: @fieldRadius; }"
                       "QToolButton:hover { background: @secondaryHover; }")));
    connect(m_refButton, &QToolButton::clicked, this, [this] { addReference(); });

    // The zoom of the pages, as in the PDF preview: −, the percentage, +.
    m_zoomBar = new QFrame(body());
    m_zoomBar->setObjectName(QStringLiteral("readerZoomBar"));
    m_zoomBar->setStyleSheet(AppTheme::css(
        QStringLiteral("QFrame#readerZoomBar { background: white; border: 1px solid @sand; border-radius: 20px; }"
                       "QToolButton { color: @secondary; background: transparent; border: none; border-radius: 16px;"
                       " min-width: 32px; min-height: 32px; font-size: @fontSectionTitle; font-weight: 600; }"
                       "QToolButton:hover { background: @tintLight; } QToolButton:disabled { color: @border; }"
                       "QLabel { color: @textDark; }")));
    auto *zoomLayout = new QHBoxLayout(m_zoomBar);
    zoomLayout->setContentsMargins(4, 2, 4, 2);
    zoomLayout->setSpacing(2);
    const ZoomButtons zoom = ZoomButtons::add(zoomLayout, m_zoomBar, QStringLiteral("reader"), 48);
    // The buttons are captured by value, as the local struct is gone once the constructor returns.
    // Each button is disabled at its end of the zoom range.
    auto showZoom = [zoom](double value) {
        zoom.show(value);
        zoom.out->setEnabled(value > PdfPageListView::kMinZoom);
        zoom.in->setEnabled(value < PdfPageListView::kMaxZoom);
    };
    // Both buttons use the same factor, so one click undoes the other within the limits: 1.0 goes
    // to 1.25 and back to 1.0.
    connect(zoom.out, &QToolButton::clicked, this, [this] { m_viewer->setZoom(m_viewer->zoom() / 1.25); });
    connect(zoom.in, &QToolButton::clicked, this, [this] { m_viewer->setZoom(m_viewer->zoom() * 1.25); });
    connect(m_viewer, &PdfPageListView::zoomChanged, this, showZoom);
    // Sets the starting percentage and button states by hand, before any zoomChanged signal.
    showZoom(m_viewer->zoom());
    // The bar is in no layout, so it has to take its own size here; placeOverlays only moves it,
    // using that height.
    m_zoomBar->adjustSize();
    // The overlays are positioned by hand, so the body's resize events must be watched to keep
    // them in place.
    body()->installEventFilter(this);

    refreshBar();
    // Opened last, once the signals are connected, so that no report of loading, failure or
    // drawing can be missed.
    m_viewer->openFile(absPath);
}

DocumentReaderScreen *DocumentReaderScreen::atReference(const BiblioDocument &document, const QString &absPath,
                                                        qint64 page)
{
    // Starts from a copy whose last page is the reference's page, so the constructor opens there.
    // The position is then marked as kept: looking up a reference writes nothing until the user
    // moves to another page. The caller owns the returned screen, which has no parent.
    auto *reader = new DocumentReaderScreen(document.withLastPage(page), absPath);
    reader->m_positionKept = true;
    // The constructor worked this out from the altered copy; the document as stored gives the page
    // really reached.
    reader->m_lastShownPage = shownPosition(document);
    return reader;
}

DocumentReaderScreen::~DocumentReaderScreen() = default;

void DocumentReaderScreen::showEvent(QShowEvent *event)
{
    // Allows the next hide to write again; hideEvent saves once for each time the screen is shown.
    m_closingSaved = false;
    ScreenPage::showEvent(event);
}

void DocumentReaderScreen::hideEvent(QHideEvent *event)
{
    // Leaving the page (popped, or the window closing) writes the position,
    // even when the user never moved; before whoever opened the reader
    // reloads, and while the database is still open.
    if (!event->spontaneous() && !m_closingSaved) {
        m_closingSaved = true;
        // A pending save is dropped because the line below writes the current page at once.
        m_saveTimer->stop();
        doSave(m_page);
    }
    ScreenPage::hideEvent(event);
}

bool DocumentReaderScreen::isPanelShown() const
{
    return !m_panel.isNull();
}

bool DocumentReaderScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Only watches: the event is passed on, so the body still handles its own resize.
    if (watched == body() && event->type() == QEvent::Resize)
        placeOverlays();
    return ScreenPage::eventFilter(watched, event);
}

void DocumentReaderScreen::placeOverlays()
{
    const QRect area = body()->rect();
    int bottom = area.bottom();
    if (m_panel) {
        // At least 56 px stay free above the panel, enough for the 40 px reference button and its
        // 12 px margin.
        const int height = qMin(m_panel->sizeHint().height(), area.height() - 56);
        // QRect::bottom() is the last row inside, hence the + 1. In a body 600 px high, a panel of
        // 420 px starts at 180, and the buttons are then placed upwards from 179.
        m_panel->setGeometry(0, area.bottom() + 1 - height, area.width(), height);
        m_panel->raise();
        bottom = m_panel->geometry().top() - 1;
    }
    m_refButton->move(area.right() - m_refButton->width() - 16, bottom - m_refButton->height() - 12);
    m_refButton->raise();
    m_zoomBar->move(16, bottom - m_zoomBar->height() - 12);
    m_zoomBar->raise();
}

void DocumentReaderScreen::refreshBar()
{
    m_pageLabel->setText(m_pageCount < 1 ? QStringLiteral("p.%1").arg(m_page)
                                         : QStringLiteral("p.%1 / %2").arg(m_page).arg(m_pageCount));
    m_prev->setEnabled(m_page >= 2);
    // With an unknown count of 0 this is false for every page, so the arrow stays disabled.
    m_next->setEnabled(m_page < m_pageCount);
    if (m_panel)
        m_panel->refreshPage();
}

// Changes the page in memory and on the bar without scheduling a write; onPageChanged does that
// itself. A page not drawn yet leaves m_lastShownPage alone until pageRendered reports it.
void DocumentReaderScreen::setCurrentPage(int page)
{
    if (page == m_page)
        return;
    m_page = page;
    if (wasDrawn(page))
        m_lastShownPage = page;
    refreshBar();
}

bool DocumentReaderScreen::wasDrawn(int page) const
{
    // The set remembers each page reported as drawn while this screen exists; the view's own
    // state, indexed from 0, is asked as well.
    return m_drawnPages.contains(page) || m_viewer->pageState(page - 1) == PdfPageListView::PageState::Drawn;
}

void DocumentReaderScreen::onViewerReady(int n)
{
    // The number of pages in the opened file replaces the stored one.
    if (n >= 1 && n != m_pageCount)
        m_pageCount = n;
    // A page asked for while the document was loading is gone to now.
    if (const std::optional<int> asked = std::exchange(m_pageAfterLoad, std::nullopt)) {
        // The page asked for takes the place of the stored position, which is not visited first.
        goThere(*asked);
        return;
    }
    // A stored page beyond the end falls back to the last one: page 80 in a file of 60 pages opens
    // at 60.
    int target = m_page;
    if (n >= 1 && m_page > n)
        target = n;
    m_page = target;
    refreshBar();
    // Page 1 needs no scrolling, so no navigation is started.
    if (target <= 1)
        return;
    // Set before the delayed jump, so that pages reported in between are not taken for the user's
    // own moves.
    m_navigating = true;
    QTimer::singleShot(0, this, [this, target] { m_viewer->goToPage(target, [this](bool) { endNavigationLater(); }); });
}

void DocumentReaderScreen::endNavigationLater(std::function<void()> then)
{
    // The view tells the page it reached through a queued pageChanged, posted
    // before it calls back: ending the navigation after it lets that report
    // pass unheeded, as those of the pages scrolled over did.
    QTimer::singleShot(0, this, [this, then = std::move(then)] {
        // Cleared before the follow-up runs, so a navigation started from there would keep its own
        // flag.
        m_navigating = false;
        if (then)
            then();
    });
}

void DocumentReaderScreen::onPageChanged(int page)
{
    // Reports made during a navigation are dropped, as goThere sets the page itself when it ends.
    if (page <= 0 || m_navigating || page == m_page)
        return;
    // The user has scrolled to another page, so a reader opened at a reference records its
    // position from now on. doSave returns early while this is set.
    m_positionKept = false;
    setCurrentPage(page);
    scheduleSave(page);
}

void DocumentReaderScreen::scheduleSave(int page)
{
    m_savePage = page;
    // Starting a running timer restarts it, so quick scrolling gives one write: pages 5, 6 and 7
    // within the delay save only 7.
    m_saveTimer->start(SaveDelayMs::valueOr(DocumentReaderScreen::kSaveDelayMs));
}

// Writes the position unless it is being kept. If page 12 has not been drawn and 9 was the last
// one seen, it stores 9 with the shown flag false and notes 12 in m_savedUndrawn, so that
// pageRendered can save again.
void DocumentReaderScreen::doSave(int page)
{
    if (m_positionKept)
        return;
    try {
        const bool shown = wasDrawn(page);
        if (shown)
            m_lastShownPage = page;
        // A page that never drew is not recorded as read: the position stays
        // at the last page the grower saw, and moves on once this one draws.
        DocumentTopics::setLastPage(m_document.uuid(), shown ? page : m_lastShownPage,
                                    m_pageCount >= 1 ? std::optional<qint64>(m_pageCount) : std::nullopt, shown);
        // Reached only when the write succeeded; after a failure the previous note stays.
        m_savedUndrawn = shown ? 0 : page;
    } catch (const std::exception &e) {
        // Logged and not passed on: this runs from a timer and from hideEvent, and an exception
        // must not leave a Qt event handler.
        LOG_CONSOLE(Critical, QStringLiteral("❌ Position de lecture non enregistrée : ") + errorText(e));
    }
}

void DocumentReaderScreen::safeGoToPage(int page)
{
    // Set at once, even when the jump has to wait for loading, so that page reports in the
    // meantime do not change the position.
    m_navigating = true;
    if (!m_viewer->isReady() && m_viewer->isLoading()) {
        // A single page is remembered, so a later request replaces an earlier one.
        m_pageAfterLoad = page; // onViewerReady goes there
        return;
    }
    goThere(page);
}

void DocumentReaderScreen::goThere(int page)
{
    m_navigating = true;
    m_viewer->goToPage(page, [this, page](bool) {
        endNavigationLater([this, page] {
            // Compared before setCurrentPage makes the two equal. Jumping to the page already open
            // does not count as a move, so a kept position stays kept.
            if (page != m_page)
                m_positionKept = false;
            setCurrentPage(page);
        });
    });
}

void DocumentReaderScreen::prevPage()
{
    if (m_page > 1)
        safeGoToPage(m_page - 1);
}

void DocumentReaderScreen::nextPage()
{
    // Does nothing while the page count is unknown, since it is 0 then.
    if (m_page < m_pageCount)
        safeGoToPage(m_page + 1);
}

void DocumentReaderScreen::showPageJumpDialog()
{
    if (m_pageCount == 0)
        return;
    auto *dialog = new OverlayDialog(this);
    dialog->setObjectName(QStringLiteral("pageJumpDialog"));
    dialog->setPlacement(OverlayDialog::Placement::Centered);
    // At most 320 px wide with 16 px free on each side: a window of 300 px gives 268.
    dialog->setPanelSizer([](QSize window) { return QSize(qMin(320, window.width() - 32), 170); });
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(20, 16, 20, 12);
    auto *title = new QLabel(QStringLiteral("Aller à la page"), dialog->panel());
    AppTheme::setRole(title, AppTheme::Role::CardTitle);
    layout->addWidget(title);
    auto *field = new QLineEdit(QString::number(m_page), dialog->panel());
    field->setObjectName(QStringLiteral("pageJumpField"));
    field->setPlaceholderText(QStringLiteral("1 – %1").arg(m_pageCount));
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    // The current page is selected, so typing a number replaces it.
    field->selectAll();
    layout->addWidget(field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Annuler"), dialog->panel());
    cancel->setObjectName(QStringLiteral("pageJumpCancel"));
    cancel->setFlat(true);
    auto *ok = new QPushButton(QStringLiteral("OK"), dialog->panel());
    ok->setObjectName(QStringLiteral("pageJumpOk"));
    dialog->setMainAction(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // Shared between the OK handler and the finished handler, because open() returns at once and
    // this method's locals are gone before the user answers.
    auto answer = std::make_shared<std::optional<int>>();
    auto accept = [dialog, field, answer] {
        bool okNumber = false;
        const int value = field->text().trimmed().toInt(&okNumber);
        // Text that is not a number closes the dialog with no answer, which then counts the same
        // as cancelling.
        if (okNumber)
            *answer = value;
        dialog->accept();
    };
    connect(ok, &QPushButton::clicked, dialog, accept);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(dialog, &QDialog::finished, this, [this, answer](int) {
        // Reading goes on from the pages, whatever the answer.
        m_viewer->setFocus(Qt::OtherFocusReason);
        if (!answer->has_value())
            return;
        const int page = **answer;
        // The bounds use the count at the time of closing; a number outside them leaves the page
        // as it is.
        if (page < 1 || page > m_pageCount)
            return;
        safeGoToPage(page);
    });
    dialog->open();
    field->setFocus();
}

void DocumentReaderScreen::addReference()
{
    try {
        // Both lists are read on first use and kept for later panels. If the second read fails,
        // the first list stays, and the next try reads only the missing one.
        if (!m_especes)
            m_especes = EspeceRepository::instance().fetchAllEspeces();
        if (!m_types) {
            m_types = DocumentTopicTypeService::themes();
        }
    } catch (const std::exception &e) {
        tellFailure(this, {.told = QStringLiteral("Erreur : "), .logged = QStringLiteral("❌ Listes de référence : ")},
                    e);
        return;
    }
    if (m_panel)
        return; // the open panel keeps its entries
    // The closing callback passes an empty text and the saving one its message; both end in
    // closePanel, which shows a message only when there is one.
    m_panel = new RefPanel(
        m_page, this, *m_especes, *m_types, m_document.uuid(), [this] { closePanel({}); },
        [this](const QString &text) { closePanel(text); }, body());
    // A child made after its parent is on screen stays hidden until shown. placeOverlays then
    // sizes it and lifts the two buttons' bars above it.
    m_panel->show();
    placeOverlays();
    // The keyboard goes to the panel's first field, and Ctrl+S stores it.
    if (QWidget *first = TabChain::initialFocus(m_panel))
        first->setFocus(Qt::OtherFocusReason);
    setKeyAction(KeyAction::Save, m_panel->findChild<QPushButton *>(QStringLiteral("refPanelSave")));
}

void DocumentReaderScreen::closePanel(const QString &savedText)
{
    if (m_panel) {
        // The pages get the keyboard back (before the panel hides and hands
        // it to the next control, the app bar's arrow): Space reads on.
        const bool heldKeyboard = m_panel->isAncestorOf(QApplication::focusWidget());
        if (heldKeyboard)
            m_viewer->setFocus(Qt::OtherFocusReason);
        m_panel->hide();
        // Deleted later because the call often comes from the panel's own button or key handler,
        // which still has to return.
        m_panel->deleteLater();
        // Cleared now rather than at the deletion, so placeOverlays below already puts the button
        // and the zoom bar back at the bottom and refreshBar no longer calls the panel.
        m_panel = nullptr;
    }
    placeOverlays();
    if (!savedText.isEmpty())
        showSuccessSnackBar(this, savedText);
}

} // namespace ormelune
