#pragma once

#include "screens/care/calendar/calendar_work_index.h"
#include "widgets/navigator.h"
#include "widgets/screen_page.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <optional>

class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace ormelune {

class CalendarDayList;
class CalendarYearPage;
class FilterChipButton;
class FloatingButtonStack;
class MarkedCalendar;

// Every work of every tree: a year of month tiles with counts, and a month
// calendar whose days carry markers above the list of the selected day.
// Works sharing a group uuid (a programme day, a group entry) are shown and
// counted as one group line. A tree and a task type narrow both views.
class CalendrierGlobalScreen : public ScreenPage
{
    Q_OBJECT

public:
    using GrpStatus = CalendarWorkIndex::GrpStatus;
    using Counts = CalendarWorkIndex::Counts;
    using DayMarker = CalendarWorkIndex::DayMarker;

    // The month calendar's bounds.
    static const QDate kFirstDay;
    static const QDate kLastDay;

    explicit CalendrierGlobalScreen(std::optional<QString> bonsaiUuid = std::nullopt,
                                    std::optional<QDateTime> focusDate = std::nullopt, QWidget *parent = nullptr);

    // What the screen was opened with.
    std::optional<QString> bonsaiUuid() const { return m_initialBonsai; }
    std::optional<QDateTime> focusDate() const { return m_initialFocus; }

    bool isMonthView() const;
    QDate focusedDay() const { return m_focused; }
    std::optional<QDate> selectedDay() const { return m_selected; }
    std::optional<QString> treeFilter() const { return m_index.treeFilter(); }
    std::optional<QString> typeFilter() const { return m_index.typeFilter(); }
    qsizetype workCount() const { return m_index.works().size(); }

    Counts countsForYear(int year) const;
    Counts countsForMonth(int year, int month) const;
    DayMarker markerFor(const QDate &day) const;

    // Reads every list again on a worker thread; the view, days, filters and
    // open groups stay, and the data shown stay until the new ones are in.
    // Also run by F5 and on the way back from a page that may have changed
    // works (group entry, the planned works, a tree's page).
    void loadData();
    // True from a load's start until its lists are shown.
    bool isLoading() const { return m_loading; }

Q_SIGNALS:
    // The lists of a load are shown (or its failure reported).
    void loaded();

public:
    void showYear(int year);
    void showMonth(const QDate &day);
    void selectDay(const QDate &day);
    void setTreeFilter(const std::optional<QString> &uuid);
    void setTypeFilter(const std::optional<QString> &uuid);

    // The dialogs of the selected day and of one work.
    void addTravailDialog(const QDate &day);
    void editRemindersDialog(const Travail &travail);
    void markDone(const Travail &travail);
    void deleteTravail(const Travail &travail);
    void deleteTravailConfirmed(const Travail &travail);

private:
    std::optional<TacheType> typeByUuid(const std::optional<QString> &uuid) const { return m_index.typeByUuid(uuid); }
    std::optional<Bonsai> treeByUuid(const QString &uuid) const { return m_index.treeByUuid(uuid); }

    void refresh();
    // PageUp (-1) and PageDown (+1): the month before or after, or the year in the year view.
    void turnPage(int step);
    void refreshTitle();
    void refreshFilters();
    // The parts of the page, built once.
    void addAppBarButtons();
    QWidget *makeFilters();
    QWidget *makeYearPane();
    QWidget *makeMonthPane();
    void addPageKeys();
    void addFloatingButtons();
    void buildYearView();
    void buildMonthView();
    QWidget *statusRecap(const Counts &counts, QWidget *parent);

    void pickTreeFilter();
    void pickTypeFilter();
    Navigator::ResultCallback reloadOnReturn();
    void openGroupEntry();
    void openTravauxPlanifies();
    void openBonsai(const QString &bonsaiUuid);

    std::optional<QString> m_initialBonsai;
    std::optional<QDateTime> m_initialFocus;
    bool m_loading = false;
    bool m_everLoaded = false;
    int m_loadSerial = 0;

    bool m_monthView = false;
    bool m_monthFromYear = false; // the month shown was opened from the year: the back keys return there
    QDate m_focused;
    std::optional<QDate> m_selected;
    CalendarWorkIndex m_index;

    FilterChipButton *m_treeChip = nullptr;
    FilterChipButton *m_typeChip = nullptr;
    QToolButton *m_gridButton = nullptr;
    QStackedWidget *m_stack = nullptr;
    CalendarYearPage *m_yearPage = nullptr;
    QScrollArea *m_monthScroll = nullptr;
    QWidget *m_monthRecapHost = nullptr;
    MarkedCalendar *m_calendar = nullptr;
    CalendarDayList *m_dayList = nullptr;
    FloatingButtonStack *m_fabs = nullptr;
    QPushButton *m_addButton = nullptr;
};

} // namespace ormelune
