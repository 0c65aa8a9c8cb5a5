#pragma once

#include "models/bonsai.h"
#include "models/culture_template.h"
#include "models/tache_type.h"
#include "models/travail.h"
#include "models/travail_table.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <optional>

namespace ormelune {

// The works of the whole calendar with the task types, trees and programmes
// that name and colour them, indexed by the day each falls on (the day it
// was done when known, else the planned day) and seen through a tree and a
// task type filter. Works sharing a group uuid (a programme day, a group
// entry) make one group line; a lone work is a line of its own.
class CalendarWorkIndex
{
public:
    enum class GrpStatus
    {
        done,
        planned,
        late
    };

    // Counts of a year, a month or a day, taken on its group lines.
    struct Counts
    {
        int late = 0;
        int planned = 0;
        int done = 0;
        int templates = 0; // lines with a group uuid
        int manual = 0;    // lone works
    };

    // What the month calendar draws under a day.
    struct DayMarker
    {
        int groups = 0;
        int lone = 0;
        QColor dot; // invalid: no marker
    };

    // One line of a day's list.
    struct TravailGroup
    {
        std::optional<QString> key;
        GrpStatus status = GrpStatus::planned;
        QColor colour;
        QList<int> works; // indices into works()
        QString label;
        std::optional<QString> programmeName;
    };

    // Takes lists just read; the filters stay.
    void reset(TravailTable travaux, QList<TacheType> types, QList<Bonsai> trees,
               const QList<CultureTemplate> &templates, QHash<QString, QString> stepToTemplate);
    // Every work, task type, tree and programme read and indexed, with the
    // counts of every month and year: what a worker thread prepares while
    // the screen stays live. Throws what the reads throw.
    static CalendarWorkIndex read();
    // Takes the lists and the index of `other`; the filters stay.
    void adopt(CalendarWorkIndex &&other);

    // Every work, in the order it was read, held compactly.
    const TravailTable &works() const { return m_travaux; }
    // The whole records of `works` (indices into works()), read again from
    // the collection; a work changed or gone since the index was read is
    // left out until the next read. Throws what the read throws.
    QHash<int, Travail> records(const QList<int> &works) const;
    const QList<TacheType> &types() const { return m_types; }
    const QList<Bonsai> &trees() const { return m_trees; }
    std::optional<QString> treeFilter() const { return m_treeFilter; }
    std::optional<QString> typeFilter() const { return m_typeFilter; }
    void setTreeFilter(const std::optional<QString> &uuid);
    void setTypeFilter(const std::optional<QString> &uuid);

    Counts countsForYear(int year) const;
    Counts countsForMonth(int year, int month) const;
    DayMarker markerFor(const QDate &day) const;

    // Indices into works() of the works that pass the filters, in the
    // calendar's order: planned date, latest first.
    QList<int> eventsForDay(const QDate &day) const;
    QList<int> eventsForMonth(int year, int month) const;
    QList<int> eventsForYear(int year) const;
    // The group lines of `works`: groups in order of first work, then the
    // lone works.
    QList<TravailGroup> buildGroups(const QList<int> &works) const;
    // A lone work's colour: its type's, fainter while not done.
    QColor getEventColor(const Travail &t) const;
    std::optional<TacheType> typeByUuid(const std::optional<QString> &uuid) const;
    std::optional<Bonsai> treeByUuid(const QString &uuid) const;

private:
    // Takes the lists that name and colour the works; the works' index
    // stays as built.
    void setLists(QList<TacheType> types, QList<Bonsai> trees, const QList<CultureTemplate> &templates,
                  QHash<QString, QString> stepToTemplate);
    void buildIndex();
    // True when work `a` comes before work `b` in the calendar's order:
    // planned date, latest first; works of the same moment in the order
    // they were read (the last written first).
    bool before(int a, int b) const;
    bool passes(int index) const;
    GrpStatus groupStatus(const QList<int> &works) const;
    QColor templateBaseColor(int index) const;
    std::optional<TacheType> typeOfKey(int key) const;
    // The filters' texts as keys of the works' table.
    void keyFilters();
    QString groupLabel(const QList<int> &works) const;
    Counts counts(const QList<int> &works) const;

    // Counts of the works as they stand, without filters: the year view is
    // laid out from them without going through the works again.
    void countAll();

    TravailTable m_travaux;           // as read; before() gives the calendar's order
    QList<int> m_month;               // year * 12 + month - 1 of each work's effective day
    QList<GrpStatus> m_status;        // status of each work on the day it was read
    QHash<int, Counts> m_monthCounts; // year * 12 + month - 1
    QHash<int, Counts> m_yearCounts;
    QHash<QDate, QList<int>> m_byDay;
    QHash<int, QList<int>> m_byMonth; // year * 12 + month - 1
    QList<TacheType> m_types;
    QList<Bonsai> m_trees;
    QHash<QString, int> m_typeIndex;
    QHash<QString, int> m_treeIndex;
    QHash<QString, QString> m_stepToTemplate;
    QHash<QString, CultureTemplate> m_templates;
    std::optional<QString> m_treeFilter;
    std::optional<QString> m_typeFilter;
    int m_treeKey = -1;
    int m_typeKey = -1;
};

} // namespace ormelune
