#pragma once

#include "models/bonsai.h"
#include "models/culture_template.h"
#include "models/tache_type.h"
#include "models/travail.h"
#include "widgets/screen_page.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <optional>

class FilterChipButton;
class FloatingButtonStack;
class MarkedCalendar;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// Every work of every tree: a year of month tiles with counts, and a month
// calendar whose days carry markers above the list of the selected day.
// Works sharing a group uuid (a programme day, a group entry) are shown and
// counted as one group line. A tree and a task type narrow both views.
class CalendrierGlobalScreen : public ScreenPage
{
    Q_OBJECT

public:
    enum class GrpStatus { done, planned, late };

    // Counts of a year, a month or a day, taken on its group lines.
    struct Counts
    {
        int late = 0;
        int planned = 0;
        int done = 0;
        int templates = 0;   // lines with a group uuid
        int manual = 0;      // lone works
    };

    // What the month calendar draws under a day.
    struct DayMarker
    {
        int groups = 0;
        int lone = 0;
        QColor dot;   // invalid: no marker
    };

    // The month calendar's bounds.
    static const QDate kFirstDay;
    static const QDate kLastDay;

    explicit CalendrierGlobalScreen(std::optional<QString> bonsaiUuid = std::nullopt,
                                    std::optional<QDateTime> focusDate = std::nullopt, QWidget *parent = nullptr);

    // Pause after each reminder row the dialogs record (0 in tests).
    static void setReminderPauseMs(int ms);
    static int reminderPauseMs();

    // What the screen was opened with.
    std::optional<QString> bonsaiUuid() const { return m_initialBonsai; }
    std::optional<QDateTime> focusDate() const { return m_initialFocus; }

    bool isMonthView() const;
    QDate focusedDay() const { return m_focused; }
    std::optional<QDate> selectedDay() const { return m_selected; }
    std::optional<QString> treeFilter() const { return m_treeFilter; }
    std::optional<QString> typeFilter() const { return m_typeFilter; }
    const QList<Travail> &travaux() const { return m_travaux; }

    Counts countsForYear(int year) const;
    Counts countsForMonth(int year, int month) const;
    DayMarker markerFor(const QDate &day) const;

    // Reads every list again; the view, days, filters and open groups stay.
    void loadData();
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

private:
    struct TravailGroup
    {
        std::optional<QString> key;
        GrpStatus status = GrpStatus::planned;
        QColor colour;
        QList<int> works;   // indices into m_travaux
        QString label;
        std::optional<QString> programmeName;
    };

    void _buildIndex();
    bool _passes(int index) const;
    QList<int> _eventsForDay(const QDate &day) const;
    QList<int> _eventsForMonth(int year, int month) const;
    QList<int> _eventsForYear(int year) const;
    QList<TravailGroup> _buildGroups(const QList<int> &works) const;
    GrpStatus _groupStatus(const QList<int> &works) const;
    QColor _templateBaseColor(const Travail &t) const;
    QString _groupLabel(const QList<int> &works) const;
    QColor _getEventColor(const Travail &t) const;
    Counts _counts(const QList<int> &works) const;
    std::optional<TacheType> _type(const std::optional<QString> &uuid) const;
    std::optional<Bonsai> _tree(const QString &uuid) const;

    void _refresh();
    void _refreshTitle();
    void _refreshFilters();
    void _buildYearView();
    void _buildMonthView();
    void _buildDayEvents();
    QWidget *_statusRecap(const Counts &counts, QWidget *parent);
    QWidget *_groupLine(const TravailGroup &group, QWidget *parent);
    QWidget *_buildTravailTile(int index, bool isInGroup, QWidget *parent);

    void _pickTreeFilter();
    void _pickTypeFilter();
    void _openGroupEntry();
    void _openTravauxPlanifies();
    void _openBonsai(const QString &bonsaiUuid);
    // Records the work reminders of `days` one after the other, then runs `done`.
    void _recordReminders(const Travail &travail, const QString &tacheLabel, const QString &bonsaiNom,
                          const QString &comment, QList<int> days, std::function<void(bool ok)> done);

    std::optional<QString> m_initialBonsai;
    std::optional<QDateTime> m_initialFocus;

    bool m_monthView = false;
    QDate m_focused;
    std::optional<QDate> m_selected;
    QList<Travail> m_travaux;
    QList<QDate> m_effective;   // effective day of each work
    QHash<QDate, QList<int>> m_byDay;
    QHash<int, QList<int>> m_byMonth;   // year * 12 + month - 1
    QList<TacheType> m_types;
    QList<Bonsai> m_trees;
    QHash<QString, int> m_typeIndex;
    QHash<QString, int> m_treeIndex;
    QHash<QString, QString> m_stepToTemplate;
    QHash<QString, CultureTemplate> m_templates;
    std::optional<QString> m_treeFilter;
    std::optional<QString> m_typeFilter;
    QSet<QString> m_expanded;

    FilterChipButton *m_treeChip = nullptr;
    FilterChipButton *m_typeChip = nullptr;
    QToolButton *m_gridButton = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_yearPage = nullptr;
    QLabel *m_yearLabel = nullptr;
    QWidget *m_yearRecapHost = nullptr;
    QGridLayout *m_tiles = nullptr;
    QScrollArea *m_monthScroll = nullptr;
    QWidget *m_monthRecapHost = nullptr;
    MarkedCalendar *m_calendar = nullptr;
    QWidget *m_dayHost = nullptr;
    FloatingButtonStack *m_fabs = nullptr;
    QPushButton *m_addButton = nullptr;

    friend class MarkedCalendar;
};
