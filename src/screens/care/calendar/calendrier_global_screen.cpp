/*
 * Shows the works as a year of month tiles or as one month with the list of a chosen day, and
 * starts the changes made to them. Four things drive the display: m_index holds the data and the
 * filters, m_focused the period shown, m_selected the chosen day, and m_monthView the pane.
 * Handlers change that state, then redraw from it, mostly through refresh(). Data come in through
 * loadData(), which reads a whole new index in the background. Changes are written through
 * WorkActions and followed by another load, so the index is never patched in place.
 */
#include "screens/care/calendar/calendrier_global_screen.h"

#include "models/tache_categorie.h"
#include "platform/clock.h"
#include "screens/care/calendar/add_travail_dialog.h"
#include "screens/care/calendar/calendar_day_list.h"
#include "screens/care/calendar/calendar_look.h"
#include "screens/care/calendar/calendar_work_dialog.h"
#include "screens/care/calendar/calendar_year_page.h"
#include "screens/care/calendar/marked_calendar.h"
#include "screens/care/planned_works/travaux_planifies_screen.h"
#include "services/care/work_actions.h"
#include "utils/errors.h"
#include "utils/french_dates.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/filter_chip_button.h"
#include "widgets/floating_button_stack.h"
#include "widgets/french_date_dialog.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/page_keyboard.h"
#include "widgets/reminder_fields.h"
#include "widgets/routes.h"
#include "widgets/screen_job.h"
#include "widgets/search_picker_sheet.h"
#include "widgets/snack_bar.h"
#include "widgets/tool_buttons.h"
#include "widgets/ui_helpers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>

namespace ormelune {

// These bounds limit the month view. The year view can step past them: a tile of 2031 then opens
// December 2030, the nearest month.
const QDate CalendrierGlobalScreen::kFirstDay(2020, 1, 1);
const QDate CalendrierGlobalScreen::kLastDay(2030, 12, 31);

using namespace CalendarLook;

// ------------------------------------------------------------------ screen

CalendrierGlobalScreen::CalendrierGlobalScreen(std::optional<QString> bonsaiUuid, std::optional<QDateTime> focusDate,
                                               QWidget *parent)
    : ScreenPage(QString(), parent), m_initialBonsai(std::move(bonsaiUuid)), m_initialFocus(std::move(focusDate))
{
    setObjectName(QStringLiteral("calendrierGlobalScreen"));
    // Set before the panes are built, because the title, the year and the month counts are all
    // taken from this day.
    m_focused = Clock::today();
    // The works are read while the page is built: its calendar and icons
    // take a good part of a frame the first time. What is read is shown only
    // once the page is built, from the event loop.
    loadData();

    addAppBarButtons();
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(makeFilters());
    m_stack = new QStackedWidget(body());
    layout->addWidget(m_stack, 1);
    // The order matters: refresh() shows page 0 for the year and page 1 for the month.
    m_stack->addWidget(makeYearPane());
    m_stack->addWidget(makeMonthPane());
    // Added after the stack so that the buttons lie above it, and before refresh(), which sets the
    // visibility of m_addButton.
    addFloatingButtons();

    // The empty year shows until the data are in; the day given by the
    // opener shows at once, the tree once the trees are known.
    if (m_initialFocus && m_initialFocus->isValid()) {
        // A day outside the calendar's range moves to the nearest bound: 4 March 2035 becomes 31
        // December 2030. An invalid date is ignored and the year view stays.
        const QDate day = std::clamp(m_initialFocus->date(), kFirstDay, kLastDay);
        m_selected = day;
        m_monthView = true;
        m_focused = day;
    }
    // This first refresh draws from a still empty index. It must come after the app bar, filters,
    // panes and floating button are made, since it touches all of them.
    refresh();
}

void CalendrierGlobalScreen::addAppBarButtons()
{
    m_gridButton =
        ToolButtons::iconButton(QStringLiteral("yearViewButton"), LineIcons::grid(2, Qt::white), QString(), this);
    // Goes back to the year of the month shown, which may differ from the year first opened if the
    // months were paged past December.
    connect(m_gridButton, &QToolButton::clicked, this, [this] { showYear(m_focused.year()); });
    addAppBarAction(m_gridButton);
    auto *group = ToolButtons::iconButton(QStringLiteral("groupEntryButton"), LineIcons::notePencil(Qt::white),
                                          QStringLiteral("Saisie groupée"), this);
    connect(group, &QToolButton::clicked, this, &CalendrierGlobalScreen::openGroupEntry);
    addAppBarAction(group);
    auto *planned = ToolButtons::iconButton(QStringLiteral("plannedWorksButton"), LineIcons::clearAll(Qt::white),
                                            QStringLiteral("Voir les interventions planifiées"), this);
    connect(planned, &QToolButton::clicked, this, &CalendrierGlobalScreen::openTravauxPlanifies);
    addAppBarAction(planned);
}

QWidget *CalendrierGlobalScreen::makeFilters()
{
    auto *filters = new QWidget(body());
    filters->setObjectName(QStringLiteral("filtersBar"));
    auto *fl = new QHBoxLayout(filters);
    fl->setContentsMargins(12, 0, 12, 0);
    fl->setSpacing(AppTheme::kGap);
    m_treeChip = new FilterChipButton(filters);
    m_treeChip->setObjectName(QStringLiteral("treeFilterChip"));
    m_typeChip = new FilterChipButton(filters);
    m_typeChip->setObjectName(QStringLiteral("typeFilterChip"));
    for (FilterChipButton *chip : {m_treeChip, m_typeChip}) {
        // With the width hint ignored and equal stretch, the two chips share the bar in halves; a
        // long tree name cannot push the other chip aside.
        chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        fl->addWidget(chip, 1);
    }
    connect(m_treeChip, &QAbstractButton::clicked, this, &CalendrierGlobalScreen::pickTreeFilter);
    // A chip has two actions: a click opens the picker, while its clear request drops the filter
    // without asking.
    connect(m_treeChip, &FilterChipButton::clearRequested, this, [this] { setTreeFilter(std::nullopt); });
    connect(m_typeChip, &QAbstractButton::clicked, this, &CalendrierGlobalScreen::pickTypeFilter);
    connect(m_typeChip, &FilterChipButton::clearRequested, this, [this] { setTypeFilter(std::nullopt); });
    return filters;
}

QWidget *CalendrierGlobalScreen::makeYearPane()
{
    auto *yearScroll = new QScrollArea(m_stack);
    yearScroll->setObjectName(QStringLiteral("yearView"));
    yearScroll->setWidgetResizable(true);
    yearScroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent: the scroll area takes ownership in setWidget() below.
    m_yearPage = new CalendarYearPage;
    connect(m_yearPage, &CalendarYearPage::previousYearClicked, this, [this] {
        // The day falls back to the 1st, which exists in every month. Keeping it could give an
        // invalid date, such as 29 February 2024 turned into 29 February 2023.
        m_focused = QDate(m_focused.year() - 1, m_focused.month(), 1);
        refresh();
    });
    connect(m_yearPage, &CalendarYearPage::nextYearClicked, this, [this] {
        m_focused = QDate(m_focused.year() + 1, m_focused.month(), 1);
        refresh();
    });
    addPageKeys();
    connect(m_yearPage, &CalendarYearPage::monthClicked, this, [this](int month) {
        // The tile goes away with the year: the keyboard goes on to the
        // month's days, where the arrows and Return work.
        const bool keyboardOnTile = m_yearPage->isAncestorOf(QApplication::focusWidget());
        // The focus was looked up before this call, because hiding the year pane takes the focus
        // away from the tile.
        showMonth(QDate(m_focused.year(), month, 1));
        // Must follow showMonth(), which clears this flag. It is what lets the back step return to
        // the year.
        m_monthFromYear = true;
        if (keyboardOnTile)
            if (auto *days = m_calendar->findChild<QTableView *>())
                days->setFocus(Qt::OtherFocusReason);
    });
    // Back from a month opened by a tile returns to the year and reports true. Otherwise the
    // handler reports false and leaves the screen as it is, for instance when the opener's date
    // led straight to the month.
    new InnerBack(this, [this] {
        if (!m_monthView || !m_monthFromYear)
            return false;
        const int month = m_focused.month();
        showYear(m_focused.year());
        // The focus goes to the tile of the month last shown, not the one first clicked: opened on
        // March and paged to May, it lands on May. It is set after showYear(), once the page is
        // visible again.
        if (auto *tile = m_yearPage->findChild<QWidget *>(QStringLiteral("monthTile%1").arg(month)))
            tile->setFocus(Qt::OtherFocusReason);
        return true;
    });
    yearScroll->setWidget(m_yearPage);
    return yearScroll;
}

void CalendrierGlobalScreen::addPageKeys()
{
    // The pull that refreshes a list, for a keyboard.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto *reload = new QShortcut(keys, this);
        // The key works while the focus is on this screen or inside it, so other pages in the same
        // window can use the same key for themselves.
        reload->setContext(Qt::WidgetWithChildrenShortcut);
        connect(reload, &QShortcut::activated, this, &CalendrierGlobalScreen::loadData);
    }
    for (const auto &[key, step] : {std::pair{Qt::Key_PageUp, -1}, std::pair{Qt::Key_PageDown, 1}}) {
        auto *turn = new QShortcut(QKeySequence(key), this);
        turn->setContext(Qt::WidgetWithChildrenShortcut);
        // The step is copied under its own name because a structured binding cannot be captured
        // directly in C++17. It is -1 for Page Up and 1 for Page Down.
        connect(turn, &QShortcut::activated, this, [this, step = step] { turnPage(step); });
    }
}

QWidget *CalendrierGlobalScreen::makeMonthPane()
{
    m_monthScroll = new QScrollArea(m_stack);
    m_monthScroll->setObjectName(QStringLiteral("monthView"));
    m_monthScroll->setWidgetResizable(true);
    m_monthScroll->setFrameShape(QFrame::NoFrame);
    auto *monthPage = new QWidget;
    auto *ml = new QVBoxLayout(monthPage);
    ml->setContentsMargins(12, 4, 12, 96);
    m_monthRecapHost = new QWidget(monthPage);
    new QVBoxLayout(m_monthRecapHost);
    m_monthRecapHost->layout()->setContentsMargins(0, 0, 0, 0);
    ml->addWidget(m_monthRecapHost);
    m_calendar = new MarkedCalendar(this);
    // The calendar is built with the screen as its argument, then moved to the month page so that
    // it is laid out and scrolls with it.
    m_calendar->setParent(monthPage);
    // The arrows are found by the object names Qt gives the buttons inside QCalendarWidget. These
    // are not part of its public interface, hence the null test below: if a name is not found,
    // that button simply keeps its own tool tip.
    const struct
    {
        const char *arrow;
        const char *tip;
        Qt::Key key;
    } arrows[] = {
        {"qt_calendar_prevmonth", "Mois précédent", Qt::Key_PageUp},
        {"qt_calendar_nextmonth", "Mois suivant", Qt::Key_PageDown},
    };
    for (const auto &a : arrows) {
        if (auto *button = m_calendar->findChild<QToolButton *>(QLatin1String(a.arrow))) {
            button->setToolTip(QString::fromUtf8(a.tip));
            UiHelpers::nameKeyInToolTip(button, QKeySequence(a.key));
        }
    }
    ml->addWidget(m_calendar);
    auto *line = new QFrame(monthPage);
    line->setFrameShape(QFrame::HLine);
    AppTheme::setRole(line, AppTheme::Role::Divider);
    ml->addWidget(line);
    m_dayList = new CalendarDayList(m_index, monthPage);
    // The list reports what was asked for a work; the dialogs, the writing and the reload happen
    // in this screen.
    connect(m_dayList, &CalendarDayList::editRemindersClicked, this, &CalendrierGlobalScreen::editRemindersDialog);
    connect(m_dayList, &CalendarDayList::markDoneClicked, this, &CalendrierGlobalScreen::markDone);
    connect(m_dayList, &CalendarDayList::deleteClicked, this, &CalendrierGlobalScreen::deleteTravail);
    connect(m_dayList, &CalendarDayList::openBonsaiClicked, this, &CalendrierGlobalScreen::openBonsai);
    ml->addWidget(m_dayList);
    ml->addStretch(1);
    m_monthScroll->setWidget(monthPage);
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate day) { selectDay(day); });
    // Return, Enter or Space on the day the arrows reached.
    connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate day) { selectDay(day); });
    // Follows page changes made inside the calendar widget: its arrows, its month and year menus,
    // the arrow keys, and turnPage(). The code that moves the calendar from here blocks its
    // signals, so it does not come back through this handler.
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
        // The month is already the focused one, so there is nothing to rebuild.
        if (year == m_focused.year() && month == m_focused.month())
            return;
        const QDate first(year, month, 1);
        // The arrows crossed into this month: the day they reached leads.
        const QDate cursor = m_calendar->selectedDate();
        // Without a cursor in the new month the day number is kept, cut to the month's length:
        // from 31 January 2025 the next page gives min(31, 28), so 28 February.
        if (cursor.year() == year && cursor.month() == month)
            m_focused = cursor;
        else
            m_focused = QDate(year, month, std::min(m_focused.day(), first.daysInMonth()));
        // The pane, the filters and the buttons do not depend on the month, so the title and the
        // month view are enough here.
        refreshTitle();
        buildMonthView();
    });
    return m_monthScroll;
}

void CalendrierGlobalScreen::addFloatingButtons()
{
    m_fabs = new FloatingButtonStack(body());
    m_addButton = m_fabs->addButton(LineIcons::plus(Qt::white), QStringLiteral("Ajouter une intervention"), kGreen);
    m_addButton->setObjectName(QStringLiteral("addTravailButton"));
    // The new work falls on the selected day. refresh() hides the button when there is none, and
    // the test protects the dereference all the same.
    connect(m_addButton, &QPushButton::clicked, this, [this] {
        if (m_selected)
            addTravailDialog(*m_selected);
    });
}

bool CalendrierGlobalScreen::isMonthView() const
{
    return m_monthView;
}

// ------------------------------------------------------------------- data

void CalendrierGlobalScreen::loadData()
{
    // A hundred thousand works take longer to read than a frame lasts: the
    // window keeps answering meanwhile. A load started later supersedes this
    // one.
    const int serial = ++m_loadSerial;
    // Stays true until the latest load ends; a superseded load returns before it could clear the
    // flag.
    m_loading = true;
    // The reading function captures nothing, so it shares no state with the live screen. The
    // second function receives the outcome and is the one that touches the index and the widgets.
    ScreenJob::start<CalendarWorkIndex>(
        this, [] { return CalendarWorkIndex::read(); },
        [this, serial](ScreenJob::Outcome<CalendarWorkIndex> got) {
            // With loads 1 and 2 under way, m_loadSerial is 2: the result of 1 is dropped even if
            // it arrives last, so older data never replace newer. A dropped load does not emit
            // loaded().
            if (serial != m_loadSerial)
                return;
            m_loading = false;
            if (!got.value) {
                // The previous data stay on screen.
                showErrorSnackBar(this, QStringLiteral("Erreur : ") + failureText(got.failure, FailedAction::Read));
                // Emitted on failure too, so whoever waits for the end of the load is not left
                // waiting. m_everLoaded is untouched, so the opener's tree still applies if a
                // later load succeeds.
                Q_EMIT loaded();
                return;
            }
            // The filters stay through adopt(), so a reload keeps the view the user had narrowed.
            m_index.adopt(std::move(*got.value));
            // The tree given by the opener applies once the trees are known.
            if (!m_everLoaded && m_initialBonsai)
                m_index.setTreeFilter(m_initialBonsai);
            // From now on a reload no longer applies the opener's tree, which would undo a filter
            // the user has changed or cleared since.
            m_everLoaded = true;
            // Redrawn before the signal, so that receivers of loaded() find the new data already
            // on screen.
            refresh();
            Q_EMIT loaded();
        });
}

CalendrierGlobalScreen::Counts CalendrierGlobalScreen::countsForYear(int year) const
{
    return m_index.countsForYear(year);
}

CalendrierGlobalScreen::Counts CalendrierGlobalScreen::countsForMonth(int year, int month) const
{
    return m_index.countsForMonth(year, month);
}

CalendrierGlobalScreen::DayMarker CalendrierGlobalScreen::markerFor(const QDate &day) const
{
    return m_index.markerFor(day);
}

// ------------------------------------------------------------- navigation

void CalendrierGlobalScreen::turnPage(int step)
{
    // In the month view the calendar turns its own page and its page-change handler then updates
    // m_focused. The year view has no such widget, so the date is moved here.
    if (m_monthView) {
        if (step < 0)
            m_calendar->showPreviousMonth();
        else
            m_calendar->showNextMonth();
        return;
    }
    m_focused = QDate(m_focused.year() + step, m_focused.month(), 1);
    refresh();
}

// Leaves m_selected alone: coming back to the month of the chosen day finds it still selected,
// with its list. The month of m_focused is also kept, so paging years does not lose it.
void CalendrierGlobalScreen::showYear(int year)
{
    m_monthView = false;
    m_monthFromYear = false;
    m_focused = QDate(year, m_focused.month(), 1);
    refresh();
}

// Clears the mark that the month came from the year; the tile handler sets it again afterwards.
void CalendrierGlobalScreen::showMonth(const QDate &day)
{
    m_monthView = true;
    m_monthFromYear = false;
    // The month calendar holds only its own range: a day beyond it opens the nearest month.
    m_focused = std::clamp(day, kFirstDay, kLastDay);
    refresh();
}

// Makes the day both the selection and the focus, so a click on a greyed day of the neighbouring
// month also moves the view to that month.
void CalendrierGlobalScreen::selectDay(const QDate &day)
{
    m_selected = day;
    m_focused = day;
    {
        // Selecting a day of another month turns the calendar's page. Its signals are blocked
        // because refresh() below does the redrawing once, with the new state complete.
        const QSignalBlocker block(m_calendar);
        m_calendar->setSelectedDate(day);
    }
    refresh();
}

// An empty value removes the filter. Nothing is read again: the index holds the works of all trees
// and applies the filter when asked, so a redraw is enough.
void CalendrierGlobalScreen::setTreeFilter(const std::optional<QString> &uuid)
{
    m_index.setTreeFilter(uuid);
    refresh();
}

void CalendrierGlobalScreen::setTypeFilter(const std::optional<QString> &uuid)
{
    m_index.setTypeFilter(uuid);
    refresh();
}

// Redraws the screen from its state, without reading data. Only the pane in view is rebuilt; the
// other keeps its old content until it is shown, so code that changes m_monthView must come
// through here.
void CalendrierGlobalScreen::refresh()
{
    refreshTitle();
    refreshFilters();
    m_gridButton->setVisible(m_monthView);
    // Adding needs a day, so the button shows only in the month view with a day selected.
    m_addButton->setVisible(m_monthView && m_selected.has_value());
    if (m_monthView) {
        m_stack->setCurrentIndex(1);
        buildMonthView();
    } else {
        m_stack->setCurrentIndex(0);
        buildYearView();
    }
}

void CalendrierGlobalScreen::refreshTitle()
{
    // The year title leaves the tree out; the filter chip already names it there.
    if (!m_monthView) {
        setTitle(QStringLiteral("Calendrier — ") + QString::number(m_focused.year()));
    } else if (!treeFilter()) {
        setTitle(QStringLiteral("Calendrier mensuel"));
    } else {
        const auto tree = treeByUuid(*treeFilter());
        setTitle(QStringLiteral("Calendrier de ") + (tree ? tree->nom() : QString()));
    }
}

void CalendrierGlobalScreen::refreshFilters()
{
    // A filter whose tree or type is not in the lists, as before the first load ends, gets a
    // general word for a label but stays marked active, so it can still be seen and cleared.
    if (treeFilter()) {
        const auto tree = treeByUuid(*treeFilter());
        m_treeChip->setLabel(tree ? tree->nom() : QStringLiteral("Bonsaï"));
    } else {
        m_treeChip->setLabel(QStringLiteral("Tous les bonsaïs"));
    }
    m_treeChip->setActive(treeFilter().has_value());
    if (typeFilter()) {
        const auto type = typeByUuid(typeFilter());
        m_typeChip->setLabel(type ? type->libelle() : QStringLiteral("Autre"));
    } else {
        m_typeChip->setLabel(QStringLiteral("Tous les types"));
    }
    m_typeChip->setActive(typeFilter().has_value());
}

void CalendrierGlobalScreen::pickTreeFilter()
{
    // The choice arrives after this function has returned. The guarded pointer turns null if the
    // screen has been destroyed meanwhile, and the choice is then ignored.
    QPointer<CalendrierGlobalScreen> self(this);
    // Stays empty without a filter, or when its uuid matches no tree as last read.
    std::optional<Bonsai> current = treeFilter() ? treeByUuid(*treeFilter()) : std::nullopt;
    SearchPickerSheet::show<Bonsai>(
        this, m_index.trees(), [](const Bonsai &b) { return b.nom(); },
        [](const Bonsai &b) { return b.espece().value_or(QString()); }, QStringLiteral("Filtrer par bonsaï"),
        [self](const std::optional<Bonsai> &chosen) {
            // No tree chosen means all trees, so the filter is removed rather than set to an empty
            // text.
            if (self)
                self->setTreeFilter(chosen ? std::optional<QString>(chosen->uuid()) : std::nullopt);
        },
        {.selected = current, .showAllOption = true, .allOptionLabel = QStringLiteral("Tous les bonsaïs")});
}

void CalendrierGlobalScreen::pickTypeFilter()
{
    QPointer<CalendrierGlobalScreen> self(this);
    // Same flow as the tree picker, with the category as second line and a disc in the type's
    // colour, grey when that colour gives none.
    SearchPickerSheet::show<TacheType>(
        this, m_index.types(), [](const TacheType &t) { return t.libelle(); },
        [](const TacheType &t) { return TacheCategorie::label(t.categorie()); }, QStringLiteral("Filtrer par type"),
        [self](const std::optional<TacheType> &chosen) {
            if (self)
                self->setTypeFilter(chosen ? std::optional<QString>(chosen->uuid()) : std::nullopt);
        },
        {.leadingBuilder = [](const TacheType &t) { return LineIcons::disc(colourOf(t.couleur(), kGrey)); },
         .selected = typeByUuid(typeFilter()),
         .showAllOption = true,
         .allOptionLabel = QStringLiteral("Tous les types")});
}

// The pages opened from here may change works: the calendar is read again
// on the way back, whatever they say.
Navigator::ResultCallback CalendrierGlobalScreen::reloadOnReturn()
{
    return [self = QPointer<CalendrierGlobalScreen>(this)](bool) {
        if (self)
            self->loadData();
    };
}

// Group entry is opened from this one place.
void CalendrierGlobalScreen::openGroupEntry()
{
    if (Navigator *nav = Navigator::of(this))
        nav->pushNamed(Routes::groupEntry, {}, reloadOnReturn());
}

void CalendrierGlobalScreen::openTravauxPlanifies()
{
    // The page receives the tree filter in force here, but not the task type filter.
    if (Navigator *nav = Navigator::of(this))
        nav->push(new TravauxPlanifiesScreen(treeFilter()), reloadOnReturn());
}

void CalendrierGlobalScreen::openBonsai(const QString &bonsaiUuid)
{
    // The route takes the whole tree, not its uuid, so it is looked up among the trees last read.
    // If it is not there, a message is shown and no page opens.
    const auto tree = treeByUuid(bonsaiUuid);
    if (!tree) {
        showInfoSnackBar(this, QStringLiteral("Bonsaï introuvable"));
        return;
    }
    if (Navigator *nav = Navigator::of(this))
        nav->pushNamed(Routes::bonsai, {{Routes::argBonsai, QVariant::fromValue(*tree)}}, reloadOnReturn());
}

// ------------------------------------------------------------------ views

QWidget *CalendrierGlobalScreen::statusRecap(const Counts &c, QWidget *parent)
{
    // Made anew for each redraw; the caller clears the host first. Unlike the month tiles, it
    // shows counts of zero too, so its five entries keep their places.
    auto *recap = new QWidget(parent);
    recap->setObjectName(QStringLiteral("statusRecap"));
    auto *v = new QVBoxLayout(recap);
    v->setContentsMargins(0, 4, 0, 4);
    v->setSpacing(6);
    // The item's name tells the entries apart, while the pill inside is called count in each of
    // them.
    auto item = [recap](int count, const QColor &colour, const QString &label, const QString &name) {
        auto *w = new QWidget(recap);
        w->setObjectName(name);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        auto *pill = tileCounter(count, colour, w);
        pill->setObjectName(QStringLiteral("count"));
        h->addWidget(pill);
        h->addWidget(new QLabel(label, w));
        return w;
    };
    auto *row1 = new QHBoxLayout;
    row1->addStretch(1);
    row1->addWidget(item(c.late, kRed, QStringLiteral("En retard"), QStringLiteral("recapLate")));
    row1->addStretch(1);
    row1->addWidget(item(c.planned, kBlue, QStringLiteral("Planifiées"), QStringLiteral("recapPlanned")));
    row1->addStretch(1);
    row1->addWidget(item(c.done, kGreen, QStringLiteral("Réalisées"), QStringLiteral("recapDone")));
    row1->addStretch(1);
    auto *row2 = new QHBoxLayout;
    row2->addStretch(1);
    row2->addWidget(
        item(c.templates, kPurple, QStringLiteral("Groupes de programmes"), QStringLiteral("recapTemplates")));
    row2->addSpacing(16);
    row2->addWidget(item(c.manual, kOrange, QStringLiteral("Manuelles"), QStringLiteral("recapManual")));
    row2->addStretch(1);
    v->addLayout(row1);
    v->addLayout(row2);
    return recap;
}

// The counts come from the index with its filters applied, so the recap and the twelve tiles
// follow the chosen tree and type.
void CalendrierGlobalScreen::buildYearView()
{
    const int year = m_focused.year();
    m_yearPage->setYear(year);
    QWidget *recapHost = m_yearPage->recapHost();
    UiHelpers::clearLayout(recapHost->layout());
    recapHost->layout()->addWidget(statusRecap(countsForYear(year), recapHost));
    for (int month = 1; month <= 12; ++month)
        m_yearPage->setMonthCounts(month, countsForMonth(year, month));
}

void CalendrierGlobalScreen::buildMonthView()
{
    UiHelpers::clearLayout(m_monthRecapHost->layout());
    m_monthRecapHost->layout()->addWidget(
        statusRecap(countsForMonth(m_focused.year(), m_focused.month()), m_monthRecapHost));
    {
        // Both calls below can turn the calendar's page, and the page-change handler may call this
        // function again. Blocking the signals keeps the rebuild to a single pass.
        const QSignalBlocker block(m_calendar);
        const QDate shown = std::clamp(m_focused, kFirstDay, kLastDay);
        // The day the arrows are on stays in the month shown: else they start
        // from the selected day when this month shows it.
        const auto inShown = [&shown](const QDate &day) {
            return day.year() == shown.year() && day.month() == shown.month();
        };
        // With the cursor on 3 April and May to show, the cursor goes to the selected day if that
        // is, say, 12 May, and otherwise to the focused day. A cursor already in May is not moved.
        if (!inShown(m_calendar->selectedDate()))
            m_calendar->setSelectedDate(m_selected && inShown(*m_selected) ? *m_selected : shown);
        if (m_calendar->yearShown() != shown.year() || m_calendar->monthShown() != shown.month())
            m_calendar->setCurrentPage(shown.year(), shown.month());
    }
    // New counts or filters change nothing the calendar widget itself knows of, so it would not
    // repaint its markers. The day cells belong to an inner table with its own viewport, which is
    // asked separately.
    m_calendar->update();
    if (auto *view = m_calendar->findChild<QTableView *>())
        view->viewport()->update();
    // The list follows the selected day, not the month shown: paging from May to June keeps the
    // list of 12 May.
    m_dayList->showDay(m_selected);
}

// ---------------------------------------------------------------- actions

void CalendrierGlobalScreen::markDone(const Travail &travail)
{
    // The dialog answers later, so the work is captured as a copy, since the reference may no
    // longer be valid by then, and the screen through a guarded pointer.
    QPointer<CalendrierGlobalScreen> self(this);
    FrenchDateDialog::pick(
        this, Clock::today(), QDate(2020, 1, 1), QDate(2035, 12, 31), [self, travail](std::optional<QDate> day) {
            // No day means the dialog was left without a choice, so nothing is written.
            if (!self || !day)
                return;
            // The captured work is const inside this lambda, so the change is made on a copy of
            // its own.
            Travail t = travail;
            int updated = 0;
            try {
                updated = WorkActions::markDone(t, *day);
            } catch (const std::exception &e) {
                tellFailure(self, {QStringLiteral("Erreur : ")}, e);
                return;
            }
            // Reloaded before the count is looked at: when the work no longer exists, it must
            // leave the screen as well.
            self->loadData();
            if (updated == 0) {
                // Deleted meanwhile (with its tree, or elsewhere): nothing was written.
                showErrorSnackBar(self, QStringLiteral("Cette intervention n’existe plus : rien n’a été enregistré."));
                return;
            }
            showSuccessSnackBar(
                self, QStringLiteral("Travail marqué comme fait (le ") + FrenchDates::day(*day) + QLatin1Char(')'));
        });
}

// Only asks the question; the removal itself is in deleteTravailConfirmed(), called once the user
// agrees.
void CalendrierGlobalScreen::deleteTravail(const Travail &travail)
{
    ConfirmDialog::confirm(
        this,
        ConfirmDialog::deletion(QStringLiteral("Supprimer cette intervention ?"),
                                QStringLiteral("Cette action supprimera aussi les rappels associés.")),
        [this, travail] { deleteTravailConfirmed(travail); });
}

void CalendrierGlobalScreen::deleteTravailConfirmed(const Travail &travail)
{
    try {
        WorkActions::remove(travail.uuid());
    } catch (const std::exception &e) {
        // Returning here keeps the success message from showing after a failed removal, and the
        // list stays as it was.
        tellFailure(this, {QStringLiteral("Erreur : "), FailedAction::Delete}, e);
        return;
    }
    loadData();
    showSuccessSnackBar(this, QStringLiteral("Travail et rappels supprimés"));
}

namespace {

// Keeps days above zero, once each, in ascending order: 7, 0, 3, 7, -1 gives 3, 7. An empty result
// is valid and means no reminders.
QList<int> cleanDays(const QList<int> &days)
{
    QList<int> out;
    for (const int d : days)
        if (d > 0 && !out.contains(d))
            out.append(d);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

void CalendrierGlobalScreen::addTravailDialog(const QDate &day)
{
    std::optional<Bonsai> tree;
    if (treeFilter()) {
        tree = treeByUuid(*treeFilter());
        // The filter's tree is proposed first. If it is not among the trees read, the first of the
        // list takes its place; without a filter, no tree is proposed.
        if (!tree && !m_index.trees().isEmpty())
            tree = m_index.trees().first();
    }
    auto *dialog = new AddTravailDialog(this, day, m_index.types(), m_index.trees(), tree);

    QPointer<CalendrierGlobalScreen> self(this);
    // The dialog is the context of the connection, so the handler goes away with it. The day is
    // captured by value because it runs after this function has returned.
    connect(dialog->saveButton(), &QPushButton::clicked, dialog, [self, dialog, day] {
        // Both are read at the moment of saving. Without a type or a tree nothing happens and the
        // dialog stays open.
        const std::optional<TacheType> type = dialog->type();
        const std::optional<Bonsai> tree = dialog->tree();
        if (!self || !type || !tree)
            return;
        const QList<int> days = cleanDays(dialog->days());
        TravailOptions options;
        options.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The done date is filled in only for a work marked done; otherwise the option stays as
        // constructed. The reminders below are treated likewise when no day is left after
        // cleaning.
        if (dialog->isDone())
            options.doneDate = dialog->doneDate().toMSecsSinceEpoch();
        if (!days.isEmpty())
            options.remindersJson = ReminderFields::toJson(days);
        // The planned moment is midnight, local time, at the start of the chosen day, in
        // milliseconds. The done flag is stored as 1 or 0.
        Travail travail(tree->uuid(), type->uuid(), dialog->comment().trimmed(), dialog->isDone() ? 1 : 0,
                        QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch(), options);
        try {
            // The work and its reminders are stored together, or neither.
            if (!WorkActions::add(travail, {tree->nom(), type->libelle()})) {
                // A false result means the tree was deleted after the dialog's list was made. The
                // reload brings the calendar up to date, while the dialog stays open with what was
                // typed.
                showErrorSnackBar(self,
                                  QStringLiteral("Ce bonsaï n’existe plus : l’intervention n’a pas été enregistrée."));
                self->loadData();
                return;
            }
        } catch (const std::exception &e) {
            // The dialog stays open after a failure, so the entry is not lost and can be saved
            // again. The user's message and the log line have separate texts.
            tellFailure(self,
                        {.told = QStringLiteral("L’intervention n’a pas été enregistrée : "),
                         .logged = QStringLiteral("⚠️ Intervention non enregistrée : ")},
                        e);
            return;
        }
        // Closed only once the work is stored; the reload then makes it appear in the calendar.
        dialog->accept();
        self->loadData();
    });
    dialog->open();
}

void CalendrierGlobalScreen::editRemindersDialog(const Travail &travail)
{
    // Days of zero or less are left out before the fields are shown, the same limit cleanDays()
    // applies on saving.
    QList<int> initial;
    for (const int d : ReminderFields::daysFromJson(travail.remindersJson))
        if (d > 0)
            initial.append(d);
    // The fields write the current days here and the save handler reads them. Both outlive this
    // function, so the list is shared between them rather than held in a local variable.
    auto days = std::make_shared<QList<int>>(initial);

    auto *dialog =
        new CalendarWorkDialog(this, QStringLiteral("Modifier les rappels"), QStringLiteral("remindersDialog"));
    dialog->cancelButton()->setObjectName(QStringLiteral("remindersCancel"));
    dialog->saveButton()->setObjectName(QStringLiteral("remindersSave"));
    QVBoxLayout *content = dialog->content();
    content->addWidget(new ReminderFields(
        initial, [days](const QList<int> &d) { *days = d; }, content->parentWidget()));
    content->addStretch(1);

    QPointer<CalendrierGlobalScreen> self(this);
    connect(dialog->saveButton(), &QPushButton::clicked, dialog, [self, dialog, days, travail] {
        if (!self)
            return;
        // Cleaned at saving time, since the shared list holds the days just as the fields last
        // reported them.
        const QList<int> cleaned = cleanDays(*days);
        Travail t = travail;
        int updated = 0;
        try {
            // The days and their reminders are one change: the old reminders
            // stay until the new ones are written. An emptied list is written
            // as no days, so they never come back.
            updated = WorkActions::setReminders(t, cleaned);
        } catch (const std::exception &e) {
            // The dialog stays open, so the edited days are still there for another try.
            tellFailure(self,
                        {.told = QStringLiteral("Les rappels n’ont pas été enregistrés : "),
                         .logged = QStringLiteral("⚠️ Rappels non enregistrés : ")},
                        e);
            return;
        }
        // Closed before the count is tested: if the work is gone there is nothing left to edit,
        // and the reload removes it from the list.
        dialog->accept();
        self->loadData();
        if (updated == 0) {
            // Deleted meanwhile: no reminder may ring for it.
            showErrorSnackBar(self, QStringLiteral("Cette intervention n’existe plus : rien n’a été enregistré."));
            return;
        }
        QStringList parts;
        // The prefix is written once for the whole list: days 3 and 7 read as J-3, 7.
        for (const int d : cleaned)
            parts.append(QString::number(d));
        showInfoSnackBar(self,
                         cleaned.isEmpty()
                             ? QStringLiteral("🔕 Tous les rappels ont été supprimés")
                             : QStringLiteral("🔔 Rappels mis à jour : J-") + parts.join(QStringLiteral(", ")));
    });
    // Returns at once without waiting for an answer, which is why the handlers above hold their
    // own copies.
    dialog->open();
}

} // namespace ormelune
