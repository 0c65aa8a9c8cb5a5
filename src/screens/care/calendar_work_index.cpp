/*
 * Sorts the loaded works into days and months and derives from them the counts, states and colours
 * the calendar shows. reset() stores the lists and builds lookups that hold positions in them, so
 * a changed list needs its lookups built again. A query picks positions by period, drops those the
 * tree and type filters refuse, folds the rest into groups and then counts or marks these. Filters
 * are applied at query time, so the day and month lookups do not depend on them.
 */
#include "screens/care/calendar_work_index.h"

#include "screens/care/calendar_look.h"
#include "services/care/travail_status_service.h"
#include "widgets/app_theme.h"

#include <QDateTime>
#include <algorithm>

using namespace CalendarLook;
using GrpStatus = CalendarWorkIndex::GrpStatus;

namespace {

QColor applyStatusAlpha(const QColor &c, GrpStatus status)
{
    switch (status) {
    case GrpStatus::late:
        return withAlpha(c, 0.65);
    case GrpStatus::planned:
        return withAlpha(c, 0.4);
    case GrpStatus::done:
        break;
    }
    return c;
}

} // namespace

// The positions are worked out after the moves, since they refer to the stored lists. If a uuid
// occurs twice, the later entry wins. The filters are left as they were.
void CalendarWorkIndex::reset(QList<Travail> travaux, QList<TacheType> types, QList<Bonsai> trees,
                              const QList<CultureTemplate> &templates, QHash<QString, QString> stepToTemplate)
{
    m_travaux = std::move(travaux);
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
    _buildIndex();
}

void CalendarWorkIndex::_buildIndex()
{
    m_effective.clear();
    m_effective.reserve(m_travaux.size());
    m_byDay.clear();
    m_byMonth.clear();
    // Reading a moment as a local date is slow and most works share a few
    // moments of the day; time-zone changes fall on quarter hours, so the
    // date of a quarter hour holds for every moment inside it.
    constexpr qint64 kQuarterMs = 15 * 60 * 1000;
    QHash<qint64, QDate> quarterDays;
    for (int i = 0; i < m_travaux.size(); ++i) {
        const Travail &t = m_travaux.at(i);
        // A done work sits on the day it was done; without a done date, or with one below 1, it
        // falls back to its planned day.
        const qint64 ms = (t.done == 1 && t.doneDate && *t.doneDate >= 1) ? *t.doneDate : t.plannedDate;
        // Rounds down before 1970 too: -1 gives -(900000 / 900000) = -1, the quarter that contains
        // it, where plain division would give 0, the one after.
        const qint64 quarter = ms >= 0 ? ms / kQuarterMs : -((-ms + kQuarterMs - 1) / kQuarterMs);
        auto cached = quarterDays.constFind(quarter);
        if (cached == quarterDays.constEnd())
            cached = quarterDays.insert(quarter, QDateTime::fromMSecsSinceEpoch(quarter * kQuarterMs).date());
        const QDate day = *cached;
        m_effective.append(day);
        m_byDay[day].append(i);
        // One number per month, which _eventsForMonth must compute the same way: March 2024 gives
        // 2024 * 12 + 2 = 24290.
        m_byMonth[day.year() * 12 + day.month() - 1].append(i);
    }
}

bool CalendarWorkIndex::_passes(int index) const
{
    const Travail &t = m_travaux.at(index);
    if (m_treeFilter && t.bonsaiUuid() != *m_treeFilter)
        return false;
    // A work without a type is refused here, as an empty optional differs from a set one.
    if (m_typeFilter && t.tacheTypeUuid() != m_typeFilter)
        return false;
    return true;
}

QList<int> CalendarWorkIndex::_eventsForDay(const QDate &day) const
{
    QList<int> out;
    for (const int i : m_byDay.value(day))
        if (_passes(i))
            out.append(i);
    return out;
}

QList<int> CalendarWorkIndex::_eventsForMonth(int year, int month) const
{
    QList<int> out;
    for (const int i : m_byMonth.value(year * 12 + month - 1))
        if (_passes(i))
            out.append(i);
    return out;
}

QList<int> CalendarWorkIndex::_eventsForYear(int year) const
{
    QList<int> out;
    for (int month = 1; month <= 12; ++month)
        out += _eventsForMonth(year, month);
    // The order matters because _buildGroups takes a group's colour and programme name from its
    // first work.
    std::sort(out.begin(), out.end());   // the loaded order
    return out;
}

std::optional<TacheType> CalendarWorkIndex::_type(const std::optional<QString> &uuid) const
{
    if (!uuid)
        return std::nullopt;
    const auto it = m_typeIndex.constFind(*uuid);
    return it == m_typeIndex.constEnd() ? std::nullopt : std::optional<TacheType>(m_types.at(*it));
}

std::optional<Bonsai> CalendarWorkIndex::_tree(const QString &uuid) const
{
    const auto it = m_treeIndex.constFind(uuid);
    return it == m_treeIndex.constEnd() ? std::nullopt : std::optional<Bonsai>(m_trees.at(*it));
}

// Done needs every work done; otherwise a single late one outranks the planned, so done, planned
// and late together give late. An empty list would read as done; _buildGroups passes at least one
// work.
GrpStatus CalendarWorkIndex::_groupStatus(const QList<int> &works) const
{
    bool allDone = true;
    bool anyLate = false;
    for (const int i : works) {
        const Travail &t = m_travaux.at(i);
        if (t.done != 1)
            allDone = false;
        if (TravailStatusService::isLate(t))
            anyLate = true;
    }
    if (allDone)
        return GrpStatus::done;
    return anyLate ? GrpStatus::late : GrpStatus::planned;
}

QColor CalendarWorkIndex::_templateBaseColor(const Travail &t) const
{
    if (!t.templateStepUuid())
        return kGrey;
    const auto step = m_stepToTemplate.constFind(*t.templateStepUuid());
    if (step == m_stepToTemplate.constEnd())
        return kGrey;
    const auto tpl = m_templates.constFind(*step);
    if (tpl == m_templates.constEnd())
        return kGrey;
    return colourOf(tpl->couleur(), kGrey);
}

// Each type is named once, in the order first met: types A, B, A read "A, B". A uuid with no
// loaded type shows as "?".
QString CalendarWorkIndex::_groupLabel(const QList<int> &works) const
{
    QStringList uuids;
    for (const int i : works) {
        const auto &uuid = m_travaux.at(i).tacheTypeUuid();
        if (uuid && !uuids.contains(*uuid))
            uuids.append(*uuid);
    }
    if (uuids.isEmpty())
        return QStringLiteral("Intervention");
    QStringList labels;
    for (const QString &uuid : uuids) {
        const auto type = _type(uuid);
        labels.append(type ? type->libelle() : QStringLiteral("?"));
    }
    return labels.join(QStringLiteral(", "));
}

QColor CalendarWorkIndex::_getEventColor(const Travail &t) const
{
    const auto type = _type(t.tacheTypeUuid());
    const QColor base = colourOf(type ? type->couleur() : AppTheme::hex(AppTheme::textHint), kGrey);
    if (t.done == 1)
        return base;
    return withAlpha(base, TravailStatusService::isLate(t) ? 0.65 : 0.4);
}

// Groups come first, in the order their first work appears, then the ungrouped works; `order` is
// kept because a QHash has no dependable order. Only the works passed in are folded, so a group's
// state and label cover just that period and filter.
QList<CalendarWorkIndex::TravailGroup> CalendarWorkIndex::_buildGroups(const QList<int> &works) const
{
    QList<QString> order;
    QHash<QString, QList<int>> buckets;
    QList<int> lone;
    for (const int i : works) {
        const auto &g = m_travaux.at(i).groupUuid();
        if (!g) {
            lone.append(i);
            continue;
        }
        if (!buckets.contains(*g))
            order.append(*g);
        buckets[*g].append(i);
    }
    QList<TravailGroup> out;
    for (const QString &key : order) {
        const QList<int> &bucket = buckets[key];
        const Travail &first = m_travaux.at(bucket.first());
        TravailGroup g;
        g.key = key;
        g.works = bucket;
        g.status = _groupStatus(bucket);
        g.colour = applyStatusAlpha(_templateBaseColor(first), g.status);
        g.label = _groupLabel(bucket);
        if (first.templateStepUuid()) {
            const auto step = m_stepToTemplate.constFind(*first.templateStepUuid());
            if (step != m_stepToTemplate.constEnd()) {
                const auto tpl = m_templates.constFind(*step);
                if (tpl != m_templates.constEnd())
                    g.programmeName = tpl->nom();
            }
        }
        out.append(g);
    }
    // No key is set here: _counts and markerFor tell a lone work from a group by that, even from a
    // group of one.
    for (const int i : lone) {
        const Travail &t = m_travaux.at(i);
        TravailGroup g;
        g.works = {i};
        g.status = _groupStatus(g.works);
        const auto type = _type(t.tacheTypeUuid());
        g.label = type ? type->libelle() : QStringLiteral("Autre");
        g.colour = applyStatusAlpha(colourOf(type ? type->couleur() : QString(), kGrey), g.status);
        out.append(g);
    }
    return out;
}

// Counts lines, not works: three works sharing a group uuid and one lone work give 1 template and
// 1 manual. A group spread over January and February counts once in each month but only once in
// the year, so the months need not add up to the year.
CalendarWorkIndex::Counts CalendarWorkIndex::_counts(const QList<int> &works) const
{
    Counts c;
    for (const TravailGroup &g : _buildGroups(works)) {
        switch (g.status) {
        case GrpStatus::late:
            ++c.late;
            break;
        case GrpStatus::planned:
            ++c.planned;
            break;
        case GrpStatus::done:
            ++c.done;
            break;
        }
        if (g.key)
            ++c.templates;
        else
            ++c.manual;
    }
    return c;
}

CalendarWorkIndex::Counts CalendarWorkIndex::countsForYear(int year) const
{
    return _counts(_eventsForYear(year));
}

CalendarWorkIndex::Counts CalendarWorkIndex::countsForMonth(int year, int month) const
{
    return _counts(_eventsForMonth(year, month));
}

// With no work the marker goes back untouched; MarkedCalendar draws pills and dot only when the
// dot colour is valid.
CalendarWorkIndex::DayMarker CalendarWorkIndex::markerFor(const QDate &day) const
{
    DayMarker m;
    const QList<int> works = _eventsForDay(day);
    if (works.isEmpty())
        return m;
    bool anyLate = false;
    bool allDone = true;
    for (const TravailGroup &g : _buildGroups(works)) {
        if (g.key)
            ++m.groups;
        else
            ++m.lone;
        if (g.status == GrpStatus::late)
            anyLate = true;
        if (g.status != GrpStatus::done)
            allDone = false;
    }
    // One late line is enough for red and green needs every line done, so a done line beside a
    // planned one gives blue.
    m.dot = anyLate ? kRed : (allDone ? kGreen : kBlue);
    return m;
}
