/*
 * Holds the calendar's works in memory and answers what falls on a day, month or year, how it is
 * grouped and how many lines it makes. Works are named by their position in the table, and the
 * status, month and day lists all use that position, so a new table means rebuilding them. Filters
 * are applied when a list is asked for, not when the index is built. Counts for whole months and
 * years are prepared in advance and used while no filter is set; otherwise they are worked out
 * from the filtered works. Full records stay in the database until records() is called.
 */
#include "screens/care/calendar/calendar_work_index.h"

#include "platform/clock.h"
#include "repositories/bonsai_repository.h"
#include "repositories/culture_template_repository.h"
#include "repositories/tache_type_repository.h"
#include "repositories/travail_repository.h"
#include "screens/care/calendar/calendar_look.h"
#include "services/care/travail_status_service.h"
#include "utils/background_pools.h"
#include "widgets/app_theme.h"

#include <QDateTime>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace ormelune {

using namespace CalendarLook;
using GrpStatus = CalendarWorkIndex::GrpStatus;

namespace {

// Fades what is still to be done, planned works more than late ones, and leaves finished ones at
// full strength. getEventColor uses the same two alphas for a single record, so both must change
// together.
QColor applyStatusAlpha(const QColor &c, GrpStatus status)
{
    switch (status) {
    case GrpStatus::late: return withAlpha(c, 0.65);
    case GrpStatus::planned: return withAlpha(c, 0.4);
    case GrpStatus::done: break;
    }
    return c;
}

// Each line is counted twice, once by status and once by kind, so late + planned + done equals
// templates + manual.
void addLine(CalendarWorkIndex::Counts &c, GrpStatus status, bool grouped)
{
    switch (status) {
    case GrpStatus::late: ++c.late; break;
    case GrpStatus::planned: ++c.planned; break;
    case GrpStatus::done: ++c.done; break;
    }
    if (grouped)
        ++c.templates;
    else
        ++c.manual;
}

} // namespace

// Builds a fresh index without filters; adopt() then carries over those of the index it replaces.
// The works are fetched first because the indexing started next depends on them.
CalendarWorkIndex CalendarWorkIndex::read()
{
    CalendarWorkIndex index;
    index.m_travaux = TravailRepository::instance().fetchCalendarTravaux();
    // The works are ordered and counted on a second thread while the task
    // types, trees and programmes are read on this one: their index needs
    // nothing else. The connection serves one statement at a time, so the
    // reads themselves stay on one thread.
    QFuture<void> indexed = QtConcurrent::run(BackgroundPools::reads(), [&index] { index.buildIndex(); });
    QList<TacheType> types;
    QList<Bonsai> trees;
    QList<CultureTemplate> templates;
    QHash<QString, QString> steps;
    try {
        types = TacheTypeRepository::instance().fetchAllTacheTypes();
        trees = BonsaiRepository::instance().fetchAllBonsais();
        templates = CultureTemplateRepository::instance().fetchAllTemplates();
        steps = CultureTemplateRepository::instance().fetchStepTemplateMap();
    } catch (...) {
        // The index thread holds `index`: it ends before the failure leaves.
        indexed.waitForFinished();
        throw;
    }
    // setLists looks the filters up in the table of works, and the return hands the index over, so
    // the other thread must have finished by then.
    indexed.waitForFinished();
    index.setLists(std::move(types), std::move(trees), templates, std::move(steps));
    return index;
}

// The filters are saved first because the move overwrites them with the other index's. Their keys
// are looked up again, since a key only has meaning in the table that gave it.
void CalendarWorkIndex::adopt(CalendarWorkIndex &&other)
{
    const std::optional<QString> tree = m_treeFilter;
    const std::optional<QString> type = m_typeFilter;
    *this = std::move(other);
    m_treeFilter = tree;
    m_typeFilter = type;
    keyFilters();
}

void CalendarWorkIndex::setTreeFilter(const std::optional<QString> &uuid)
{
    m_treeFilter = uuid;
    keyFilters();
}

void CalendarWorkIndex::setTypeFilter(const std::optional<QString> &uuid)
{
    m_typeFilter = uuid;
    keyFilters();
}

// Turns each filter's uuid into the table's integer key, so that passes() compares numbers instead
// of texts. It must run after any change of filter or table. No filter also gives -1, which is why
// passes() checks the filter itself before its key.
void CalendarWorkIndex::keyFilters()
{
    // -1 when no work holds the text: no work passes.
    m_treeKey = m_treeFilter ? m_travaux.keyOf(*m_treeFilter) : -1;
    m_typeKey = m_typeFilter ? m_travaux.keyOf(*m_typeFilter) : -1;
}

// Does on the calling thread what read() splits over two, from lists already at hand. The table is
// replaced before setLists, whose last step looks up the filters in it.
void CalendarWorkIndex::reset(TravailTable travaux, QList<TacheType> types, QList<Bonsai> trees,
                              const QList<CultureTemplate> &templates, QHash<QString, QString> stepToTemplate)
{
    m_travaux = std::move(travaux);
    buildIndex();
    setLists(std::move(types), std::move(trees), templates, std::move(stepToTemplate));
}

// Replaces the lists and rebuilds the lookups over them. Types and trees are found by position, so
// neither list may be reordered without redoing these maps. If a uuid occurs twice, the later
// entry wins.
void CalendarWorkIndex::setLists(QList<TacheType> types, QList<Bonsai> trees, const QList<CultureTemplate> &templates,
                                 QHash<QString, QString> stepToTemplate)
{
    m_types = std::move(types);
    m_trees = std::move(trees);
    m_stepToTemplate = std::move(stepToTemplate);
    m_templates.clear();
    for (const CultureTemplate &t : templates)
        m_templates.insert(t.uuid(), t);
    m_typeIndex.clear();
    for (int i = 0; i < m_types.size(); ++i)
        m_typeIndex.insert(m_types.at(i).uuid(), i);
    m_treeIndex.clear();
    for (int i = 0; i < m_trees.size(); ++i)
        m_treeIndex.insert(m_trees.at(i).uuid(), i);
    keyFilters();
}

// Fills the status, month and day lists in one pass over the works, then sorts month by month and
// counts. It uses the table alone, not the types, trees or programmes, which lets read() run it
// beside their loading.
void CalendarWorkIndex::buildIndex()
{
    // A work not done sits on its planned day, so the day found here also
    // tells whether it is late.
    const qint64 today = Clock::today().toJulianDay();
    const qsizetype n = m_travaux.size();
    m_status.resize(n);
    m_month.resize(n);
    m_byDay.clear();
    m_byMonth.clear();
    // Each work's day, month and state, in the order the works were read,
    // and its position in the list of its month. Reading a moment as a local
    // date is slow and most works share a few moments of the day; time-zone
    // changes fall on quarter hours, so the date of a quarter hour holds for
    // every moment inside it.
    constexpr qint64 kQuarterMs = 15 * 60 * 1000;
    struct Day
    {
        qint64 julian;
        int month; // year * 12 + month - 1
        quint8 dayOfMonth;
    };
    QHash<qint64, Day> quarterDays;
    std::vector<quint8> dayOfMonth(static_cast<size_t>(n));
    std::optional<qint64> lastQuarter;
    Day day{};
    QList<int> *monthList = nullptr;
    int monthListMonth = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const qint64 ms = m_travaux.effectiveDate(i);
        // Rounds down for moments before 1970 too. For ms = -1 the result is -(900000 / 900000) =
        // -1, while plain division would give 0 and place the moment in the quarter hour after it.
        const qint64 quarter = ms >= 0 ? ms / kQuarterMs : -((-ms + kQuarterMs - 1) / kQuarterMs);
        // Two shortcuts avoid the slow date conversion: the previous work's quarter hour, then
        // those met earlier in the pass. The optional starts empty, so the first work never
        // matches by chance.
        if (quarter != lastQuarter) {
            auto cached = quarterDays.constFind(quarter);
            if (cached == quarterDays.cend()) {
                const QDate date = QDateTime::fromMSecsSinceEpoch(quarter * kQuarterMs).date();
                cached = quarterDays.insert(
                    quarter, {date.toJulianDay(), date.year() * 12 + date.month() - 1, quint8(date.day())});
            }
            day = *cached;
            lastQuarter = quarter;
        }
        m_month[i] = day.month;
        dayOfMonth[size_t(i)] = day.dayOfMonth;
        // The comparison is strict: a work planned for today is still planned and becomes late
        // tomorrow.
        m_status[i] = m_travaux.isDone(i) ? GrpStatus::done : day.julian < today ? GrpStatus::late : GrpStatus::planned;
        // The pointer spares a lookup while works of the same month follow one another. Adding a
        // month may move the hash's contents, but the pointer is taken anew at that very point, so
        // it is never used stale.
        if (!monthList || day.month != monthListMonth) {
            monthList = &m_byMonth[day.month];
            monthListMonth = day.month;
        }
        monthList->append(int(i));
    }
    // Each month's works in the calendar's order, then its days' lists taken
    // from it in that order: a month's works are few, so this sorts small
    // lists that stay in the cache instead of every work at once.
    std::vector<std::pair<qint64, int>> byDate;
    // The planned date is copied beside each position so that sorting does not go back to the
    // table for each comparison.
    for (auto it = m_byMonth.begin(); it != m_byMonth.end(); ++it) {
        QList<int> &works = *it;
        byDate.resize(size_t(works.size()));
        for (qsizetype k = 0; k < works.size(); ++k)
            byDate[size_t(k)] = {m_travaux.plannedDate(works.at(k)), works.at(k)};
        // Latest planned date first, and the order of reading for equal dates. This must stay the
        // same order as before(), which sorts the lists of a year.
        std::sort(byDate.begin(), byDate.end(), [](const auto &a, const auto &b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        // Has 32 slots so that the day of the month, 1 to 31, is the index itself; slot 0 stays
        // empty.
        std::array<QList<int>, 32> days;
        for (qsizetype k = 0; k < works.size(); ++k) {
            const int i = byDate[size_t(k)].second;
            // The sorted position is written back into the month's list and appended to its day,
            // so both lists come out in the same order from a single sort.
            works[k] = i;
            days[dayOfMonth[size_t(i)]].append(i);
        }
        const int month = it.key();
        // Undoes year * 12 + month - 1, rounding down for negative values. March 2024 is stored as
        // 24290, which gives the year 2024 and a remainder of 2, hence month 3.
        const int year = month >= 0 ? month / 12 : -((11 - month) / 12);
        for (int d = 1; d < int(days.size()); ++d) {
            if (!days[size_t(d)].isEmpty())
                m_byDay.insert(QDate(year, month - year * 12 + 1, d), std::move(days[size_t(d)]));
        }
    }
    // Comes last because the counts are made from the statuses and month lists filled above.
    countAll();
}

// Tells whether work a is listed ahead of work b: the later planned date goes first, and the
// position settles ties so that the order is total.
bool CalendarWorkIndex::before(int a, int b) const
{
    const qint64 da = m_travaux.plannedDate(a);
    const qint64 db = m_travaux.plannedDate(b);
    return da != db ? da > db : a < b;
}

// Prepares the unfiltered counts. With one work done in January and another late in February, a
// group is one done line in January, one late line in February, and a single late line for the
// year.
void CalendarWorkIndex::countAll()
{
    m_monthCounts.clear();
    m_yearCounts.clear();
    // A group is one line of each month and of each year it has works in.
    struct Group
    {
        bool allDone = true;
        bool anyLate = false;
    };
    const auto statusOf = [](const Group &g) {
        return g.allDone ? GrpStatus::done : g.anyLate ? GrpStatus::late : GrpStatus::planned;
    };
    QList<int> months = m_byMonth.keys();
    // The hash gives its keys in no particular order. Sorting brings the months of a year
    // together, so each year is opened and closed once.
    std::sort(months.begin(), months.end());
    QHash<int, Group> monthGroups, yearGroups;
    std::optional<int> lastYear;
    Counts *yearCounts = nullptr;
    const auto closeYear = [&] {
        for (const Group &g : std::as_const(yearGroups))
            addLine(*yearCounts, statusOf(g), true);
        yearGroups.clear();
    };
    for (const int month : std::as_const(months)) {
        const int year = month >= 0 ? month / 12 : -((11 - month) / 12);
        if (year != lastYear) {
            if (lastYear)
                closeYear();
            // The pointer stays good until the next year is added, and it is replaced then. The
            // year before has to be closed first, because closeYear writes through it.
            yearCounts = &m_yearCounts[year];
            lastYear = year;
        }
        Counts &monthCounts = m_monthCounts[month];
        monthGroups.clear();
        for (const int i : std::as_const(m_byMonth[month])) {
            const GrpStatus status = m_status.at(i);
            const int group = m_travaux.groupKey(i);
            if (group < 0) {
                addLine(monthCounts, status, false);
                addLine(*yearCounts, status, false);
                continue;
            }
            // Updates the month's and the year's view of the group alike; the first work met
            // creates each entry with the defaults, all done and none late.
            for (Group *g : {&monthGroups[group], &yearGroups[group]}) {
                g->allDone = g->allDone && status == GrpStatus::done;
                g->anyLate = g->anyLate || status == GrpStatus::late;
            }
        }
        for (const Group &g : std::as_const(monthGroups))
            addLine(monthCounts, statusOf(g), true);
    }
    // Closing normally happens when the next year starts, so the last one is closed here. With no
    // works at all there is nothing to close.
    if (lastYear)
        closeYear();
}

// Reads all the rows in one call and returns them by position. A work is left out when its row was
// not found or no longer matches what the table holds, so callers must expect gaps.
QHash<int, Travail> CalendarWorkIndex::records(const QList<int> &works) const
{
    QList<qint64> rows;
    rows.reserve(works.size());
    for (const int i : works)
        rows.append(m_travaux.rowid(i));
    const QHash<qint64, Travail> read = TravailRepository::instance().fetchCalendarTravauxByRow(rows);
    QHash<int, Travail> out;
    for (const int i : works) {
        const auto found = read.constFind(m_travaux.rowid(i));
        if (found != read.cend() && m_travaux.matches(i, *found))
            out.insert(i, *found);
    }
    return out;
}

// Both filters must be met when both are set, and an unset one lets everything through.
bool CalendarWorkIndex::passes(int index) const
{
    if (m_treeFilter) {
        // A work read without a tree has the tree uuid "".
        const int tree = m_travaux.bonsaiKey(index);
        if (tree < 0 ? !m_treeFilter->isEmpty() : tree != m_treeKey)
            return false;
    }
    if (m_typeFilter) {
        const int type = m_travaux.tacheTypeKey(index);
        // A work without a type never passes. Testing for it first also keeps its negative key
        // from matching the -1 of a filter that no work holds.
        if (type < 0 || type != m_typeKey)
            return false;
    }
    return true;
}

// Filtering keeps the sorted order of the day's list, and a day without works gives an empty list.
QList<int> CalendarWorkIndex::eventsForDay(const QDate &day) const
{
    QList<int> out;
    for (const int i : m_byDay.value(day))
        if (passes(i))
            out.append(i);
    return out;
}

// The month runs from 1 to 12 and is turned into the key used by buildIndex.
QList<int> CalendarWorkIndex::eventsForMonth(int year, int month) const
{
    QList<int> out;
    for (const int i : m_byMonth.value(year * 12 + month - 1))
        if (passes(i))
            out.append(i);
    return out;
}

// Months are sorted one by one and joined from January on, while works go from latest to earliest,
// so the joined list is sorted again as a whole.
QList<int> CalendarWorkIndex::eventsForYear(int year) const
{
    QList<int> out;
    for (int month = 1; month <= 12; ++month)
        out += eventsForMonth(year, month);
    std::sort(out.begin(), out.end(), [this](int a, int b) { return before(a, b); });
    return out;
}

std::optional<TacheType> CalendarWorkIndex::typeByUuid(const std::optional<QString> &uuid) const
{
    if (!uuid)
        return std::nullopt;
    const auto it = m_typeIndex.constFind(*uuid);
    return it == m_typeIndex.constEnd() ? std::nullopt : std::optional<TacheType>(m_types.at(*it));
}

std::optional<Bonsai> CalendarWorkIndex::treeByUuid(const QString &uuid) const
{
    const auto it = m_treeIndex.constFind(uuid);
    return it == m_treeIndex.constEnd() ? std::nullopt : std::optional<Bonsai>(m_trees.at(*it));
}

// Done requires every work to be done; otherwise one late work makes the group late. One done, one
// planned and one late give late. An empty list would count as done, but buildGroups only passes
// lists with at least one work.
GrpStatus CalendarWorkIndex::groupStatus(const QList<int> &works) const
{
    bool allDone = true;
    bool anyLate = false;
    for (const int i : works) {
        allDone = allDone && m_status.at(i) == GrpStatus::done;
        anyLate = anyLate || m_status.at(i) == GrpStatus::late;
    }
    if (allDone)
        return GrpStatus::done;
    return anyLate ? GrpStatus::late : GrpStatus::planned;
}

std::optional<TacheType> CalendarWorkIndex::typeOfKey(int key) const
{
    return key < 0 ? std::nullopt : typeByUuid(m_travaux.sharedText(key));
}

// Goes from the work's step to its programme and then to that programme's colour. A break anywhere
// in this chain gives grey, as does a colour that cannot be read.
QColor CalendarWorkIndex::templateBaseColor(int index) const
{
    const int key = m_travaux.templateStepKey(index);
    if (key < 0)
        return kGrey;
    const auto step = m_stepToTemplate.constFind(m_travaux.sharedText(key));
    if (step == m_stepToTemplate.constEnd())
        return kGrey;
    const auto tpl = m_templates.constFind(*step);
    if (tpl == m_templates.constEnd())
        return kGrey;
    return colourOf(tpl->couleur(), kGrey);
}

// Names each type once, in the order the works bring them. A type that is no longer in the list
// shows as "?", and a group where no work has a type gets a general name.
QString CalendarWorkIndex::groupLabel(const QList<int> &works) const
{
    QList<int> keys;
    for (const int i : works) {
        const int key = m_travaux.tacheTypeKey(i);
        if (key >= 0 && !keys.contains(key))
            keys.append(key);
    }
    if (keys.isEmpty())
        return QStringLiteral("Intervention");
    QStringList labels;
    for (const int key : std::as_const(keys)) {
        const auto type = typeOfKey(key);
        labels.append(type ? type->libelle() : QStringLiteral("?"));
    }
    return labels.join(QStringLiteral(", "));
}

// Takes a full record rather than a position, so lateness is judged from the record when it is
// drawn, not from the status stored at indexing.
QColor CalendarWorkIndex::getEventColor(const Travail &t) const
{
    const auto type = typeByUuid(t.tacheTypeUuid());
    const QColor base = colourOf(type ? type->couleur() : AppTheme::hex(AppTheme::textHint), kGrey);
    if (t.done == 1)
        return base;
    return withAlpha(base, TravailStatusService::isLate(t) ? 0.65 : 0.4);
}

// Gives the groups first, in the order their first work appears, then the lone works, each as a
// group of one without a key. For works A1, x, B1, A2 the result is A with two works, B with one,
// then x.
QList<CalendarWorkIndex::TravailGroup> CalendarWorkIndex::buildGroups(const QList<int> &works) const
{
    QList<int> order;
    QHash<int, QList<int>> buckets;
    QList<int> lone;
    for (const int i : works) {
        const int g = m_travaux.groupKey(i);
        if (g < 0) {
            lone.append(i);
            continue;
        }
        // A hash has no order of its own, so each key is noted when first met.
        if (!buckets.contains(g))
            order.append(g);
        buckets[g].append(i);
    }
    QList<TravailGroup> out;
    for (const int key : std::as_const(order)) {
        const QList<int> &bucket = buckets[key];
        // The colour and the programme's name come from the first work alone, on the footing that
        // a group's works share a programme; the status and label look at all of them.
        const int first = bucket.first();
        TravailGroup g;
        g.key = m_travaux.sharedText(key);
        g.works = bucket;
        g.status = groupStatus(bucket);
        g.colour = applyStatusAlpha(templateBaseColor(first), g.status);
        g.label = groupLabel(bucket);
        if (const int stepKey = m_travaux.templateStepKey(first); stepKey >= 0) {
            const auto step = m_stepToTemplate.constFind(m_travaux.sharedText(stepKey));
            if (step != m_stepToTemplate.constEnd()) {
                const auto tpl = m_templates.constFind(*step);
                if (tpl != m_templates.constEnd())
                    g.programmeName = tpl->nom();
            }
        }
        out.append(g);
    }
    for (const int i : lone) {
        TravailGroup g;
        g.works = {i};
        g.status = groupStatus(g.works);
        const auto type = typeOfKey(m_travaux.tacheTypeKey(i));
        g.label = type ? type->libelle() : QStringLiteral("Autre");
        g.colour = applyStatusAlpha(colourOf(type ? type->couleur() : QString(), kGrey), g.status);
        out.append(g);
    }
    return out;
}

// Counts lines as they would be drawn, so a group of five works adds one. Only the works passed in
// matter: a filter that hides a group's late work can change its status here.
CalendarWorkIndex::Counts CalendarWorkIndex::counts(const QList<int> &works) const
{
    Counts c;
    for (const TravailGroup &g : buildGroups(works))
        addLine(c, g.status, g.key.has_value());
    return c;
}

// Without a filter the prepared figures answer at once. With one, the year's works are filtered,
// sorted and grouped again on each call.
CalendarWorkIndex::Counts CalendarWorkIndex::countsForYear(int year) const
{
    if (!m_treeFilter && !m_typeFilter)
        return m_yearCounts.value(year);
    return counts(eventsForYear(year));
}

CalendarWorkIndex::Counts CalendarWorkIndex::countsForMonth(int year, int month) const
{
    if (!m_treeFilter && !m_typeFilter)
        return m_monthCounts.value(year * 12 + month - 1);
    return counts(eventsForMonth(year, month));
}

// Sums up a day for its cell: how many groups and lone works it has, and one colour for all. A
// finished group beside a planned lone work gives one of each and a blue dot.
CalendarWorkIndex::DayMarker CalendarWorkIndex::markerFor(const QDate &day) const
{
    DayMarker m;
    const QList<int> works = eventsForDay(day);
    // Leaves early because no works would otherwise pass for all done and get a green dot.
    if (works.isEmpty())
        return m;
    bool anyLate = false;
    bool allDone = true;
    for (const TravailGroup &g : buildGroups(works)) {
        if (g.key)
            ++m.groups;
        else
            ++m.lone;
        if (g.status == GrpStatus::late)
            anyLate = true;
        if (g.status != GrpStatus::done)
            allDone = false;
    }
    // Any late line makes the dot red. Green needs every line done, and anything else is blue.
    m.dot = anyLate ? kRed : (allDone ? kGreen : kBlue);
    return m;
}

} // namespace ormelune
