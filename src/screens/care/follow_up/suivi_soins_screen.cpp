/*
 * Shows the care follow-up of one tree as a block for each visible year: a summary, then for each
 * category a table of types by month whose cells open a detail sheet. loadData() reads the model
 * in a job; a good answer replaces m_model, merges the visible years and calls rebuild(), which
 * discards the page and builds it whole from those two. A choice of years goes straight to
 * rebuild(), while the wheel pull, the refresh keys and the unlinking of a programme go through
 * loadData(). m_readSerial tells the latest read from those it supersedes.
 */
#include "screens/care/follow_up/suivi_soins_screen.h"

#include "platform/clock.h"
#include "screens/care/follow_up/cell_detail_sheet.h"
#include "screens/care/follow_up/month_grid.h"
#include "screens/care/follow_up/suivi_look.h"
#include "screens/care/follow_up/type_column.h"
#include "screens/care/follow_up/visible_years_sheet.h"
#include "services/care/culture_template_service.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/line_icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/screen_job.h"
#include "widgets/snack_bar.h"
#include "widgets/wheel_pull_refresh.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ormelune {

using namespace SuiviLook;

namespace {

using Entry = SuiviSoinsModel::ProgrammeEntry;

// A list with a tick beside its first line: the active programmes.
QIcon listWithTickIcon(const QColor &color)
{
    // Drawn at 48 pixels and shown at 24 by the app bar button, which leaves detail for dense
    // screens.
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(6, 14, 26, 14);
    p.drawLine(6, 24, 26, 24);
    // Shorter than the two lines above, to leave room for the tick that begins at x = 26.
    p.drawLine(6, 34, 20, 34);
    p.drawPolyline(QPolygon({QPoint(26, 32), QPoint(32, 38), QPoint(42, 26)}));
    return QIcon(pm);
}

// A funnel: choosing what is shown.
QIcon filterIcon(const QColor &color)
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // drawPolygon() joins the last point to the first; with no brush set, only the outline is
    // drawn.
    p.drawPolygon(
        QPolygon({QPoint(8, 10), QPoint(40, 10), QPoint(28, 25), QPoint(28, 38), QPoint(20, 42), QPoint(20, 25)}));
    return QIcon(pm);
}

// Scrolls its table sideways only, and is exactly as tall as the table plus
// a scroll bar when the width runs short.
class SideScroll : public QScrollArea
{
public:
    SideScroll(QWidget *content, QWidget *parent) : QScrollArea(parent), m_content(content)
    {
        setWidget(content);
        // The table keeps its own fixed size, and what does not fit is reached by scrolling.
        setWidgetResizable(false);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Room for three months, 120 pixels, however narrow the window gets.
        setMinimumWidth(kMonthColumn * 3);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Starts as if the whole table had room, so no height is set aside for a bar until a
        // resize shows the need.
        fitHeight(content->width());
    }
    // Asks for the table's full width, so the bar is needed only where the layout cannot give it.
    QSize sizeHint() const override { return QSize(m_content->width(), height()); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        // The height depends on the width, so it is worked out again here. Setting it can bring
        // another resize, but with the same width the result is the same and it settles.
        fitHeight(width());
    }

private:
    // For a table 480 wide, 400 available adds the bar's height under the table and 480 adds
    // nothing. Without that addition the bar would take its height from the rows, which cannot
    // scroll into view as the vertical bar is off.
    void fitHeight(int available)
    {
        const int bar = available < m_content->width() ? horizontalScrollBar()->sizeHint().height() : 0;
        setFixedHeight(m_content->height() + bar);
    }
    // The table, owned by the scroll area since setWidget().
    QWidget *m_content;
};

} // namespace

// ---------------------------------------------------------------- screen

SuiviSoinsScreen::SuiviSoinsScreen(Bonsai bonsai, QWidget *parent)
    : ScreenPage(QStringLiteral("Suivi — ") + bonsai.nom(), parent), m_bonsai(std::move(bonsai))
{
    setObjectName(QStringLiteral("suiviSoinsScreen"));
    // Lets the screen itself hold the focus, so the refresh keys reach keyPressEvent() even when
    // no child has it.
    setFocusPolicy(Qt::StrongFocus);

    m_programsButton = new QToolButton(this);
    m_programsButton->setObjectName(QStringLiteral("activeProgramsButton"));
    m_programsButton->setToolTip(QStringLiteral("Programmes actifs"));
    m_programsButton->setAccessibleName(m_programsButton->toolTip());
    m_programsButton->setIcon(listWithTickIcon(Qt::white));
    m_programsButton->setIconSize(QSize(24, 24));
    m_programsButton->setAutoRaise(true);
    // Hidden until rebuild() learns from the model whether an active link exists.
    m_programsButton->setVisible(false);
    connect(m_programsButton, &QToolButton::clicked, this, &SuiviSoinsScreen::showActiveProgramsSheet);
    addAppBarAction(m_programsButton);

    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    // Two pages: the waiting one, added first and so shown first, and the scrolling content that
    // rebuild() brings forward. A failed first read is told on the waiting page.
    m_stack = new QStackedWidget(body());
    layout->addWidget(m_stack);

    auto *waiting = new QWidget(m_stack);
    auto *waitingLayout = new QVBoxLayout(waiting);
    auto *spinner = new QProgressBar(waiting);
    // showReadFailure() looks the bar up by this name, so the two must change together.
    spinner->setObjectName(QStringLiteral("suiviLoading"));
    // An empty range makes the bar run without a percentage, since the length of the read is not
    // known.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    m_status = label(QString(), waiting, AppTheme::css(QStringLiteral("color:@errorDark; font-size:@fontBody;")),
                     QStringLiteral("suiviError"));
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignCenter);
    // Takes the spinner's place if the first read fails.
    m_status->setVisible(false);
    waitingLayout->addStretch(1);
    waitingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    waitingLayout->addWidget(m_status);
    waitingLayout->addStretch(1);
    m_stack->addWidget(waiting);

    m_scroll = new QScrollArea(m_stack);
    m_scroll->setObjectName(QStringLiteral("suiviScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The present page stays on screen during such a read and is replaced only when the new model
    // arrives.
    WheelPullRefresh::install(m_scroll, [this] { loadData(); });
    m_stack->addWidget(m_scroll);

    // The page shows its spinner while it reads.
    loadData();
}

void SuiviSoinsScreen::loadData()
{
    // A tree of hundreds of works over years takes longer to read than a
    // frame lasts: the page answers meanwhile, and a later read supersedes
    // this one.
    const int serial = ++m_readSerial;
    // The job works from a copy of the uuid and returns a new model, so the read itself touches no
    // member of the screen. Members change only in the second function, once the outcome is there.
    ScreenJob::start<SuiviSoinsModel>(
        this, [uuid = m_bonsai.uuid()] { return SuiviSoinsModel::load(uuid); },
        [this, serial](const ScreenJob::Outcome<SuiviSoinsModel> &got) {
            // If a pull starts read 2 while read 1 is under way, the answer to read 1 carries
            // serial 1, finds 2 here and is dropped, whether it succeeded or failed.
            if (serial != m_readSerial)
                return;
            if (got.failed()) {
                showReadFailure(got);
                return;
            }
            m_model = std::move(*got.value);
            // The former choice is merged by the new model, so m_model must be replaced first;
            // rebuild() then needs both. A refresh thus starts from the years chosen before it.
            m_visibleYears = m_model.mergeVisibleYears(m_visibleYears);
            // From here on showReadFailure() keeps the page and tells a failure in a snack bar.
            m_loaded = true;
            rebuild();
        });
}

// Before the first good read there is no page to keep, so the message replaces the spinner. Later
// the old model and page stay as they are and the message appears over them. The user gets the
// text from failureText(), while the log gets the error itself with the tree's uuid.
void SuiviSoinsScreen::showReadFailure(const ScreenJob::Outcome<SuiviSoinsModel> &got)
{
    const QString message = QStringLiteral("Erreur : ") + failureText(got.failure, FailedAction::Read);
    LOG_DEV(Warning, QStringLiteral("⚠️ Suivi des soins de %1 illisible : %2").arg(m_bonsai.uuid(), got.error));
    if (m_loaded) {
        showErrorSnackBar(this, message);
    } else {
        // No member holds the spinner; the constructor creates it under this name, and it stays in
        // the waiting page.
        findChild<QProgressBar *>(QStringLiteral("suiviLoading"))->setVisible(false);
        m_status->setText(message);
        m_status->setVisible(true);
    }
}

// Nothing of the old page is reused, so the new one follows m_model and m_visibleYears without any
// widget having to be updated. Both must be in place before the call.
void SuiviSoinsScreen::rebuild()
{
    // Read before the old content goes, as the bar loses its range with it. On the first build
    // there is no content, and the page starts at the top.
    const int scrollTo = m_scroll->widget() ? m_scroll->verticalScrollBar()->value() : 0;
    m_programsButton->setVisible(m_model.hasActiveLink());
    // The old page goes before the new one is built: each deleted widget
    // searches the queue of posted events, which the new widgets fill.
    delete m_scroll->takeWidget();

    // Has no parent until setWidget() hands it to the scroll area at the end.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("suiviContent"));
    auto *outer = new QHBoxLayout(content);
    outer->setContentsMargins(16, 12, 16, 24);
    auto *column = new QWidget(content);
    column->setMaximumWidth(900);
    outer->addStretch(0);
    outer->addWidget(column, 1);
    outer->addStretch(0);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    layout->addWidget(buildVisibleYearsCard(column));
    // A set has no order of its own, so the years are copied to a list and sorted, the latest
    // first.
    QList<int> years(m_visibleYears.begin(), m_visibleYears.end());
    std::sort(years.begin(), years.end(), std::greater<int>());
    for (int year : years)
        layout->addWidget(buildYearBlock(year, column));
    // Left out when none of the visible years has an entry, as there are then no marks to explain.
    if (m_model.hasEntries(years))
        layout->addWidget(buildLegend(column));
    layout->addStretch(1);

    m_scroll->setWidget(content);
    m_stack->setCurrentWidget(m_scroll);
    // The position is put back on a later turn of the event loop: the new content is not laid out
    // yet, and the bar would cut the value down to its present range. As the timer's context, the
    // scroll area cancels the call if it is deleted first.
    QTimer::singleShot(0, m_scroll, [scroll = QPointer<QScrollArea>(m_scroll), scrollTo] {
        if (scroll)
            scroll->verticalScrollBar()->setValue(scrollTo);
    });
}

// The label is written from m_visibleYears once; it follows a new choice because
// applyYearSelection() rebuilds the page.
QWidget *SuiviSoinsScreen::buildVisibleYearsCard(QWidget *parent)
{
    auto *card = new QWidget(parent);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *button = outlinedButton(QStringLiteral("Années affichées"), QStringLiteral("visibleYearsButton"), card);
    button->setIcon(filterIcon(AppTheme::primary.darker(130)));
    connect(button, &QPushButton::clicked, this, &SuiviSoinsScreen::showVisibleYearsSheet);
    layout->addWidget(button, 0, Qt::AlignLeft);
    layout->addWidget(label(SuiviSoinsModel::visibleYearsText(m_visibleYears), card,
                            AppTheme::css(QStringLiteral("color:@textSecondary; font-size:@fontSmall;")),
                            QStringLiteral("visibleYearsLabel")));
    return card;
}

// The three groupings are made once and handed to the banner and to each section, so the totals
// and the tables come from the same data.
QWidget *SuiviSoinsScreen::buildYearBlock(int year, QWidget *parent)
{
    const auto done = m_model.doneGroupedForYear(year);
    const auto manual = m_model.manualPlannedGroupedForYear(year);
    const auto programme = m_model.plannedGroupedForYear(year);
    // This list decides the shape of the block: one pill and one table for each category, or the
    // empty card if there is none.
    const QStringList categories = SuiviSoinsModel::presentCategories(done, manual, programme);

    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("yearBlock_%1").arg(year));
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(label(QString::number(year), block, QStringLiteral("font-size:22px; font-weight:bold;"),
                            QStringLiteral("yearTitle")));
    // Only the current year's title is followed by this pill.
    if (year == SuiviSoinsModel::currentYear())
        header->addWidget(label(
            QStringLiteral("Année courante"), block,
            AppTheme::css(QStringLiteral("background:@infoBackground; border:1px solid @infoPale; color:@infoDark;"
                                         "font-size:@fontTiny; font-weight:600; border-radius:10px;"
                                         "padding:2px 8px;")),
            QStringLiteral("currentYearPill")));
    header->addStretch(1);
    layout->addLayout(header);

    // The banner is added for an empty year too, with its counts but without pills.
    layout->addWidget(buildSummaryBanner(year, done, manual, programme, categories, block));
    if (categories.isEmpty())
        layout->addWidget(buildEmptyYearCard(year, block));
    for (const QString &category : categories)
        layout->addWidget(buildCategorySection(year, category, done, manual, programme, block));
    return block;
}

// The object names of the three counts end with the year, so the same count can be told apart from
// one block to the next.
QWidget *SuiviSoinsScreen::buildSummaryBanner(int year, const SuiviGrouping<Travail> &done,
                                              const SuiviGrouping<Travail> &manual,
                                              const SuiviGrouping<Entry> &programme, const QStringList &categories,
                                              QWidget *parent)
{
    auto *banner = new QFrame(parent);
    banner->setObjectName(QStringLiteral("summaryBanner"));
    // A rule without a selector would spread to the children, and a QLabel is itself a QFrame, so
    // the object name is what limits this ground to the banner.
    banner->setStyleSheet(QStringLiteral("QFrame#summaryBanner { background:%1; border-radius:12px; }")
                              .arg(cssColor(withAlpha(AppTheme::primary, 0.07))));
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(AppTheme::kGapLarge);
    auto *leaf = new QLabel(banner);
    leaf->setPixmap(LineIcons::grass(AppTheme::primary).pixmap(24, 24));
    row->addWidget(leaf, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppTheme::kGap);
    auto *counts = new QWidget(banner);
    auto *countsFlow = new FlowLayout(counts, 14, 4);
    countsFlow->setContentsMargins(0, 0, 0, 0);
    countsFlow->addWidget(label(SuiviSoinsModel::doneCountText(done.total()), counts,
                                AppTheme::css(QStringLiteral("font-weight:bold; font-size:@fontBody;")),
                                QStringLiteral("summaryDone_%1").arg(year)));
    countsFlow->addWidget(label(SuiviSoinsModel::manualCountText(manual.total()), counts,
                                AppTheme::css(QStringLiteral("color:@warningDark; font-size:@fontCaption;")),
                                QStringLiteral("summaryManual_%1").arg(year)));
    countsFlow->addWidget(
        label(SuiviSoinsModel::programmeCountText(programme.total()), counts,
              AppTheme::css(QStringLiteral("color:@textMuted; font-size:@fontCaption; font-style:italic;")),
              QStringLiteral("summaryProgramme_%1").arg(year)));
    texts->addWidget(counts);

    // An empty year gets no row of pills, rather than an empty one that would still take up
    // spacing.
    if (!categories.isEmpty()) {
        auto *pills = new QWidget(banner);
        auto *pillsFlow = new FlowLayout(pills, 8, 6);
        pillsFlow->setContentsMargins(0, 0, 0, 0);
        for (const QString &category : categories) {
            auto *pill = new QFrame(pills);
            pill->setObjectName(QStringLiteral("summaryPill_%1").arg(category));
            // The category becomes part of a selector through the object name, so it must contain
            // only characters allowed in a style sheet identifier, such as letters, digits and
            // underscores.
            pill->setStyleSheet(
                QStringLiteral("QFrame#%1 { background:white; border-radius:12px; }").arg(pill->objectName()));
            auto *pillRow = new QHBoxLayout(pill);
            pillRow->setContentsMargins(8, 3, 10, 3);
            pillRow->setSpacing(6);
            pillRow->addWidget(dot(SuiviSoinsModel::categoryColor(category), 8, pill));
            // A category may come from just one of the groupings, yet the three are asked for
            // their count, so that the pill's text can cover each kind.
            pillRow->addWidget(
                label(SuiviSoinsModel::summaryPillText(category, done.count(category), manual.count(category),
                                                       programme.count(category)),
                      pill, AppTheme::css(QStringLiteral("color:@textSecondary; font-size:@fontSmall;")),
                      QStringLiteral("summaryPillText")));
            pillsFlow->addWidget(pill);
        }
        texts->addWidget(pills);
    }
    row->addLayout(texts, 1);
    return banner;
}

QWidget *SuiviSoinsScreen::buildEmptyYearCard(int year, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("emptyYearCard"));
    // Selected by name so that the border surrounds the card and not each label inside it.
    card->setStyleSheet(
        AppTheme::css(QStringLiteral("QFrame#emptyYearCard { background:white; border:1px solid @divider;"
                                     "border-radius:@fieldRadius; }")));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 20, 16, 20);
    layout->setSpacing(6);
    auto *icon = new QLabel(card);
    icon->setPixmap(LineIcons::barChart(AppTheme::border).pixmap(36, 36));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = label(QStringLiteral("Aucune donnée pour %1").arg(year), card,
                        AppTheme::css(QStringLiteral("color:@textMuted; font-size:@fontBodyLarge; font-weight:600;")),
                        QStringLiteral("emptyYearTitle"));
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto *hint = label(QStringLiteral("Complétez des travaux ou appliquez un programme de soins."), card,
                       AppTheme::css(QStringLiteral("color:@textHint; font-size:@fontCaption;")));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint);
    return card;
}

// Turns the groupings into rows, then sets a fixed column of labels beside a grid of months made
// from those same rows. Each type gives a row for the works done, followed by a row for manual
// plans and one for programme steps where the groupings have them. The grid gets only counts; the
// tap handler fetches the entries themselves.
QWidget *SuiviSoinsScreen::buildCategorySection(int year, const QString &category, const SuiviGrouping<Travail> &done,
                                                const SuiviGrouping<Travail> &manual,
                                                const SuiviGrouping<Entry> &programme, QWidget *parent)
{
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("categorySection_%1_%2").arg(year).arg(category));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(AppTheme::kGap);

    auto *header = new QHBoxLayout;
    header->setSpacing(AppTheme::kGap);
    auto *bar = new QLabel(section);
    bar->setFixedSize(4, 20);
    bar->setStyleSheet(
        QStringLiteral("background:%1; border-radius:2px;").arg(SuiviSoinsModel::categoryColor(category).name()));
    header->addWidget(bar);
    header->addWidget(label(SuiviSoinsModel::categoryLabel(category), section,
                            AppTheme::css(QStringLiteral("font-size:@fontBodyLarge; font-weight:bold;"))));
    header->addStretch(1);
    layout->addLayout(header);

    // Null when that grouping has nothing in this category; the lookups by type below can give
    // null in the same way.
    const auto *doneCat = done.category(category);
    const auto *manualCat = manual.category(category);
    const auto *progCat = programme.category(category);
    QList<GridRow> rows;
    for (const auto &t : SuiviSoinsModel::tableTypes(category, done, manual, programme)) {
        const TacheType type = m_model.resolveTacheType(t.uuid);
        const QColor colour = SuiviSoinsModel::tacheTypeColor(type);
        const auto *d = doneCat ? doneCat->type(t.uuid) : nullptr;
        const auto *m = manualCat ? manualCat->type(t.uuid) : nullptr;
        const auto *p = progCat ? progCat->type(t.uuid) : nullptr;
        // The rows start with counts of 0 and cells disabled, by the defaults of GridRow; the loop
        // over the months then fills them in.
        GridRow typeRow{GridRow::Type, t.uuid, type.libelle(), colour};
        GridRow manualRow{GridRow::Manual, t.uuid, QStringLiteral("↳ manuel"), colour};
        GridRow progRow{GridRow::Programme, t.uuid, QStringLiteral("↳ programme"), colour};
        for (int month = 1; month <= 12; ++month) {
            // A type the grouping does not have counts as 0 in each month.
            const int nd = d ? int(d->months.value(month).size()) : 0;
            const int nm = m ? int(m->months.value(month).size()) : 0;
            const int np = p ? int(p->months.value(month).size()) : 0;
            typeRow.counts[month - 1] = nd;
            // The type row answers for the three kinds together. With 0 done, 2 manual and 1
            // programme, its cell shows a dash but is enabled, since 0 + 2 + 1 > 0, and the tap
            // leads to the planned entries. The rows below it are enabled by their own count only.
            typeRow.enabled[month - 1] = nd + nm + np > 0;
            manualRow.counts[month - 1] = nm;
            manualRow.enabled[month - 1] = nm > 0;
            progRow.counts[month - 1] = np;
            progRow.enabled[month - 1] = np > 0;
        }
        rows.append(typeRow);
        // The sub-rows come right after their type row, and only if the type was found in that
        // grouping; otherwise the table has no such line.
        if (m)
            rows.append(manualRow);
        if (p)
            rows.append(progRow);
    }

    const QDate today = Clock::today();
    // 0 for any year but the present one: the grid then marks no month.
    const int highlighted = year == today.year() ? today.month() : 0;
    // The tap handler is kept by the grid, so it holds the screen through a guarded pointer and
    // does nothing once the screen is gone.
    QPointer<SuiviSoinsScreen> self(this);
    // `year` and `category` are copied, because the handler runs long after this method has
    // returned. Only the row's uuid is used and not its kind, so a tap on a type row or on one of
    // its sub-rows opens the same sheet with the three lists.
    auto onTap = [self, year, category](const GridRow &row, int month) {
        if (!self)
            return;
        const SuiviSoinsModel &model = self->m_model;
        // Read again from the model: the grid holds counts, not the works.
        const auto d = model.doneGroupedForYear(year);
        const auto m = model.manualPlannedGroupedForYear(year);
        const auto p = model.plannedGroupedForYear(year);
        // Serves the three groupings, whose lists differ in type. When the category or the type is
        // absent, decltype names the list that month() would return and an empty one is given.
        auto cellOf = [&](const auto &grouping) {
            const auto *c = grouping.category(category);
            const auto *t = c ? c->type(row.typeUuid) : nullptr;
            return t ? t->month(month) : decltype(t->month(month)){};
        };
        self->showUnifiedDetail(year, model.resolveTacheType(row.typeUuid), month, cellOf(d), cellOf(m), cellOf(p));
    };

    auto *card = new QFrame(section);
    card->setObjectName(QStringLiteral("tableCard"));
    card->setStyleSheet(AppTheme::css(QStringLiteral("QFrame#tableCard { background:white; border:1px solid @divider;"
                                                     "border-radius:@chipRadius; }")));
    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    // Labels and months share the same rows in the same order. Only the grid goes into the
    // SideScroll, so the labels stay in place while the months move sideways.
    auto *first = new TypeColumn(rows, card);
    first->setObjectName(QStringLiteral("typeColumn_%1_%2").arg(year).arg(category));
    auto *grid = new MonthGrid(rows, highlighted, onTap, card);
    grid->setObjectName(QStringLiteral("monthGrid_%1_%2").arg(year).arg(category));
    // One key for each row in the order shown, such as "manual:abc", next to the `cells` that the
    // grid sets for its enabled cells.
    QStringList rowKeys;
    for (const GridRow &r : rows)
        rowKeys.append(r.kindName() + QLatin1Char(':') + r.typeUuid);
    grid->setProperty("rows", rowKeys);
    cardLayout->addWidget(first, 0, Qt::AlignTop);
    cardLayout->addWidget(new SideScroll(grid, card), 1, Qt::AlignTop);
    // 140 for the labels, 480 for the months and 2 for the left and right borders: 622. On a wider
    // page the card stops there instead of stretching.
    card->setMaximumWidth(kFirstColumn + 12 * kMonthColumn + 2);
    layout->addWidget(card, 0, Qt::AlignLeft);
    // Fixed in height, so the card keeps the height of its table and takes no spare room from the
    // page.
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return section;
}

QWidget *SuiviSoinsScreen::buildLegend(QWidget *parent)
{
    auto *legend = new QWidget(parent);
    legend->setObjectName(QStringLiteral("suiviLegend"));
    auto *flow = new FlowLayout(legend, 16, 8);
    flow->setContentsMargins(0, 6, 0, 0);
    // Puts one sample and its text into the flow as a unit, so the two stay together when the
    // legend wraps.
    auto item = [legend, flow](QWidget *sample, const QString &text) {
        auto *w = new QWidget(legend);
        auto *row = new QHBoxLayout(w);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        // The samples below are made without a parent; this gives them one, which then deletes
        // them with the legend.
        sample->setParent(w);
        row->addWidget(sample);
        row->addWidget(label(text, w, AppTheme::css(QStringLiteral("color:@textMuted; font-size:@fontTiny;"))));
        flow->addWidget(w);
    };
    // The letter n stands where a table would show its count.
    auto *done =
        label(QStringLiteral("n"), nullptr,
              AppTheme::css(QStringLiteral("background:@subtle; border:1px solid @textHint; border-radius:11px;"
                                           "font-size:@fontTiny; font-weight:bold; color:@textSecondary;")));
    // A side of 22 with the radius of 11 set above makes a disc.
    done->setFixedSize(22, 22);
    done->setAlignment(Qt::AlignCenter);
    item(done, QStringLiteral("Réalisé (n = nombre)"));

    auto *manual = new QFrame;
    // Named so that the style rule reaches this frame and not the labels in it, as with the cards
    // above.
    manual->setObjectName(QStringLiteral("legendManual"));
    manual->setStyleSheet(AppTheme::css(
        QStringLiteral("QFrame#legendManual { background:@warningBackground; border:1px solid @warningBorder;"
                       "border-radius:11px; }")));
    manual->setFixedHeight(22);
    auto *manualRow = new QHBoxLayout(manual);
    manualRow->setContentsMargins(7, 0, 8, 0);
    manualRow->setSpacing(3);
    auto *icon = new QLabel(manual);
    icon->setPixmap(LineIcons::calendar(kOrange).pixmap(11, 11));
    manualRow->addWidget(icon);
    manualRow->addWidget(
        label(QStringLiteral("n"), manual,
              AppTheme::css(QStringLiteral("color:@warningDark; font-size:@fontTiny; font-weight:bold;"))));
    item(manual, QStringLiteral("Planifié manuellement"));
    item(dot(AppTheme::divider, 12, nullptr, AppTheme::textHint), QStringLiteral("Prévu (programme)"));
    return legend;
}

// ---------------------------------------------------------------- years sheet

void SuiviSoinsScreen::applyYearSelection(const QSet<int> &selection)
{
    // An empty choice is ignored: the former years stay, and the page never ends up without a year
    // through this path.
    if (selection.isEmpty())
        return;
    m_visibleYears = selection;
    // No read is needed, since the blocks are drawn from the model already held.
    rebuild();
}

void SuiviSoinsScreen::showVisibleYearsSheet()
{
    // The sheet calls back with the chosen years; the guarded pointer makes that call do nothing
    // if the screen no longer exists.
    QPointer<SuiviSoinsScreen> self(this);
    auto *sheet = new VisibleYearsSheet(this, [self](const QSet<int> &selection) {
        if (self)
            self->applyYearSelection(selection);
    });
    sheet->open();
}

// ---------------------------------------------------------------- cell detail

void SuiviSoinsScreen::showUnifiedDetail(int year, const TacheType &type, int month, QList<Travail> done,
                                         QList<Travail> manual, QList<Entry> programme)
{
    // The sheet takes over the lists and reads m_model only while it is being built. A later
    // loadData() can therefore replace the model while the sheet is open, and the sheet keeps
    // showing what it was given.
    auto *sheet =
        new CellDetailSheet(year, type, month, std::move(done), std::move(manual), std::move(programme), m_model, this);
    sheet->open();
}

// ---------------------------------------------------------------- programmes

void SuiviSoinsScreen::showActiveProgramsSheet()
{
    const QList<BonsaiCultureTemplate> links = m_model.activeLinks();
    auto *sheet = new OverlayDialog(this);
    sheet->setObjectName(QStringLiteral("activeProgramsSheet"));
    sheet->setPlacement(OverlayDialog::Placement::BottomSheet);
    // A base of 150 plus 60 for each programme, up to 85 % of the window. In a window 800 high, 3
    // programmes give 330, while 10 would give 750 and are held at 680, where the list scrolls.
    // The number of links is copied, so the sizer does not depend on the list.
    sheet->setPanelSizer([n = int(links.size())](QSize window) {
        return QSize(window.width(), std::min(int(window.height() * 0.85), 150 + n * 60));
    });
    auto *outer = new QVBoxLayout(sheet->panel());
    outer->setContentsMargins(20, 18, 20, 12);
    outer->setSpacing(6);
    outer->addWidget(label(QStringLiteral("Programmes actifs"), sheet->panel(),
                           AppTheme::css(QStringLiteral("font-size:@fontSubtitle; font-weight:bold;"))));
    auto *note = label(QStringLiteral("Délier un programme supprime les futurs travaux planifiés\nmais conserve les "
                                      "interventions déjà réalisées."),
                       sheet->panel(), AppTheme::css(QStringLiteral("color:@textMuted; font-size:@fontSmall;")));
    note->setWordWrap(true);
    outer->addWidget(note);
    auto *line = new QFrame(sheet->panel());
    line->setFrameShape(QFrame::HLine);
    AppTheme::setRole(line, AppTheme::Role::Divider);
    outer->addWidget(line);

    auto *scroll = new QScrollArea(sheet->panel());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    for (const BonsaiCultureTemplate &link : links) {
        // Null when the model has no template for the link. The row then shows the template's uuid
        // in the hint colour instead of a name, and it can still be unlinked.
        const SuiviSoinsModel::LinkTemplate *held = m_model.templateForLink(link.uuid());
        const QColor colour = held ? SuiviSoinsModel::templateColor(held->tpl) : AppTheme::textHint;
        const QString name = held ? held->tpl.nom() : link.templateUuid();

        auto *row = new QWidget(list);
        // unlinkProgramme() finds the row again by this name, so the prefix must be the same in
        // both places.
        row->setObjectName(QStringLiteral("programRow_") + link.uuid());
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 8, 0, 8);
        rowLayout->setSpacing(AppTheme::kGapLarge);
        auto *avatar = new QLabel(row);
        avatar->setFixedSize(36, 36);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setPixmap(LineIcons::calendar(colour).pixmap(16, 16));
        // Half of the 36-pixel side as radius: a disc, tinted with the icon's own colour at 15 %.
        avatar->setStyleSheet(
            QStringLiteral("background:%1; border-radius:18px;").arg(cssColor(withAlpha(colour, 0.15))));
        rowLayout->addWidget(avatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *title = label(name, row,
                            AppTheme::css(QStringLiteral("font-weight:600; font-size:@fontBody;"))
                                + (held ? QString() : AppTheme::css(QStringLiteral("color:@textHint;"))),
                            QStringLiteral("programTitle"));
        title->setWordWrap(true);
        texts->addWidget(title);
        QString subtitle = QStringLiteral("Calendrier");
        // The link's year is optional; without one the subtitle is the single word.
        if (link.annee())
            subtitle += QStringLiteral(" · ") + QString::number(*link.annee());
        texts->addWidget(label(subtitle, row, AppTheme::css(QStringLiteral("color:@textMuted; font-size:@fontSmall;")),
                               QStringLiteral("programSubtitle")));
        rowLayout->addLayout(texts, 1);
        auto *unlink = new QPushButton(QStringLiteral("Délier"), row);
        unlink->setObjectName(QStringLiteral("unlinkButton_") + link.uuid());
        unlink->setCursor(Qt::PointingHandCursor);
        unlink->setIcon(LineIcons::unlink(AppTheme::errorBright));
        unlink->setIconSize(QSize(16, 16));
        AppTheme::setRole(unlink, AppTheme::Role::DestructiveText);
        unlink->setStyleSheet(QStringLiteral("QPushButton { border:none; padding:6px 8px; font-weight:600; }"
                                             "QPushButton:hover { border-radius:6px; }"));
        QPointer<SuiviSoinsScreen> self(this);
        // The sheet is the context of the connection, so its plain pointer is valid whenever this
        // runs. The link and the name are copied, because the loop's variables are gone by the
        // time of the click.
        connect(unlink, &QPushButton::clicked, sheet, [self, link, name, sheet] {
            if (self)
                self->confirmUnlink(link, name, sheet);
        });
        rowLayout->addWidget(unlink);
        listLayout->addWidget(row);
    }
    // Keeps a short list at the top instead of spreading its rows over the height.
    listLayout->addStretch(1);
    scroll->setWidget(list);
    // After setWidget(), so that the list's own ground is cleared along with the viewport's.
    seeThrough(scroll);
    // The list takes the height left by the heading and the note, which stay in place while it
    // scrolls.
    outer->addWidget(scroll, 1);
    sheet->open();
}

// Only asks the question; the unlinking itself is left to the callback given to the dialog.
// `displayName` is the template's name, or its uuid when the model has no template.
void SuiviSoinsScreen::confirmUnlink(const BonsaiCultureTemplate &link, const QString &displayName, QWidget *sheet)
{
    // The sheet could be deleted while the question is open, so from here on it is passed as a
    // guarded pointer.
    QPointer<QWidget> sheetGuard(sheet);
    const QString text = QStringLiteral("« ") + displayName
        + QStringLiteral(" » sera désactivé pour ce bonsaï.\nLes interventions planifiées à venir seront "
                         "supprimées.\nLes interventions déjà réalisées sont conservées.");
    ConfirmDialog::confirm(this,
                           {QStringLiteral("Délier ce programme ?"), text, QStringLiteral("Délier"),
                            QStringLiteral("Annuler"), ConfirmDialog::Tone::Destructive},
                           [this, link, sheetGuard] { unlinkProgramme(link, sheetGuard); });
}

// The service goes first, and what is on screen changes only if it did not throw. After a failure
// the sheet stays open with its row, and the same button can be tried again.
void SuiviSoinsScreen::unlinkProgramme(const BonsaiCultureTemplate &link, const QPointer<QWidget> &sheetGuard)
{
    try {
        CultureTemplateService::unlinkBonsai(link);
    } catch (const std::exception &e) {
        tellFailure(this,
                    {.told = QStringLiteral("Erreur : "),
                     .logged = QStringLiteral("⚠️ Déliaison de %1 impossible : ").arg(link.uuid())},
                    e);
        return;
    }
    // With the sheet gone there is no row to hide, and only the new read remains to be done.
    if (auto *row =
            sheetGuard ? sheetGuard->findChild<QWidget *>(QStringLiteral("programRow_") + link.uuid()) : nullptr)
        row->hide();
    // m_model goes on listing the link until this read is back; the tables and the programmes
    // button follow from rebuild() then.
    loadData();
    // Closes the sheet, whose rows were built from the links as they stood before. The cast also
    // gives null for a guard that has become empty.
    if (auto *dialog = qobject_cast<QDialog *>(sheetGuard.data()))
        dialog->accept();
}

// ---------------------------------------------------------------- pull to refresh

void SuiviSoinsScreen::keyPressEvent(QKeyEvent *event)
{
    // The pull that refreshes a list, for a keyboard.
    if (event->key() == Qt::Key_F5 || (event->key() == Qt::Key_R && event->modifiers() & Qt::ControlModifier)) {
        // A new read supersedes one still under way, so pressing the key several times rebuilds
        // the page from the last read only.
        loadData();
        return;
    }
    // Other keys keep the behaviour of the base page.
    ScreenPage::keyPressEvent(event);
}

} // namespace ormelune
