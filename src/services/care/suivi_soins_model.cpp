/*
 * Turns one tree's works, task types and programme links into the rows, counts, colours and texts
 * of a follow-up sorted by year, category, task type and month. load reads the database and hands
 * plain lists to the constructor, which works out local dates and indexes the types; after that
 * the const methods only read these members. Works pass through groupTravaux and programme steps
 * through templatePlannedForYear, and both take their category and row key from resolveTacheType.
 * The resulting groupings are then passed to the static tableTypes and presentCategories, which
 * order them for display. Only the current year is read afresh, from the clock, at each call.
 */
#include "services/care/suivi_soins_model.h"

#include "platform/clock.h"
#include "repositories/culture_template_repository.h"
#include "repositories/tache_type_repository.h"
#include "repositories/travail_repository.h"
#include "services/care/step_calendar.h"
#include "utils/color_text.h"
#include "utils/count_text.h"

#include <QDateTime>
#include <algorithm>

namespace ormelune {

namespace {

// Row key shared by the entries that name no task type, so that they gather in one row instead of
// under an empty uuid.
const QString kUnknownType = QStringLiteral("__unknown__");

// A row's position in the table is its display order. Keys are compared as Latin-1 while labels
// are decoded as UTF-8, so accents belong in labels only.
struct CategoryInfo
{
    const char *key;
    const char *label;
    QRgb colour;
};

// In display order.
constexpr CategoryInfo kCategories[] = {
    {"sante", "Traitements", 0xFFE64A19},   {"divers", "Apports & divers", 0xFF9C27B0},
    {"entretien", "Entretien", 0xFF2E7D32}, {"mise_en_forme", "Mise en forme", 0xFF1565C0},
    {"rempotage", "Rempotage", 0xFF8D6E63}, {"acquisition", "Acquisition", 0xFF00838F},
};

// The result doubles as an index into kCategories, so callers must rule out -1 before using it for
// a label or colour.
int categoryRank(const QString &key)
{
    for (int i = 0; i < int(std::size(kCategories)); ++i)
        if (key == QLatin1String(kCategories[i].key))
            return i;
    return -1;
}

} // namespace

SuiviSoinsModel::SuiviSoinsModel(QList<Travail> travaux, QList<TacheType> tacheTypes,
                                 QList<BonsaiCultureTemplate> links, QHash<QString, LinkTemplate> templatesByLinkUuid)
    : m_travaux(std::move(travaux)),
      m_tacheTypes(std::move(tacheTypes)),
      m_links(std::move(links)),
      m_templatesByLinkUuid(std::move(templatesByLinkUuid))
{
    // Local dates are worked out once: a table of thirty years would
    // otherwise convert every work thirty times per redraw.
    m_dates.reserve(m_travaux.size());
    // Exactly one Dates is appended per work, with no skipping: the other methods read
    // m_travaux[i] and m_dates[i] with the same i.
    for (const Travail &t : m_travaux) {
        const QDate done = QDateTime::fromMSecsSinceEpoch(doneDateMs(t)).date();
        const QDate planned = QDateTime::fromMSecsSinceEpoch(t.plannedDate).date();
        m_dates.append(Dates{done.year(), done.month(), planned.year(), planned.month()});
    }
    // When two types share a uuid the first one wins. The index stores positions, so m_tacheTypes
    // must keep its order after this loop.
    for (int i = 0; i < m_tacheTypes.size(); ++i)
        if (!m_typeIndex.contains(m_tacheTypes[i].uuid()))
            m_typeIndex.insert(m_tacheTypes[i].uuid(), i);
}

SuiviSoinsModel SuiviSoinsModel::load(const QString &bonsaiUuid)
{
    QList<Travail> travaux = TravailRepository::instance().fetchTravauxForBonsai(bonsaiUuid);
    QList<TacheType> types = TacheTypeRepository::instance().fetchAllTacheTypes();
    CultureTemplateRepository &repo = CultureTemplateRepository::instance();
    QList<BonsaiCultureTemplate> links = repo.fetchLinksForBonsai(bonsaiUuid);
    QHash<QString, LinkTemplate> templates;
    // Templates are keyed by the link's uuid, so two links to the same programme each get their
    // entry. An active link whose programme is not found stays in `links` without one, and
    // templateForLink then returns null.
    for (const BonsaiCultureTemplate &link : links) {
        if (!link.isActive())
            continue;
        if (auto full = repo.fetchFullTemplate(link.templateUuid()))
            templates.insert(link.uuid(), LinkTemplate{full->first, full->second});
    }
    return SuiviSoinsModel(std::move(travaux), std::move(types), std::move(links), std::move(templates));
}

QList<BonsaiCultureTemplate> SuiviSoinsModel::activeLinks() const
{
    QList<BonsaiCultureTemplate> out;
    for (const BonsaiCultureTemplate &link : m_links)
        if (link.isActive())
            out.append(link);
    return out;
}

bool SuiviSoinsModel::hasActiveLink() const
{
    return std::any_of(m_links.begin(), m_links.end(), [](const auto &l) { return l.isActive(); });
}

const SuiviSoinsModel::LinkTemplate *SuiviSoinsModel::templateForLink(const QString &linkUuid) const
{
    // The pointer leads into the hash held by this model: it must not outlive the model or a
    // change to that hash.
    auto it = m_templatesByLinkUuid.constFind(linkUuid);
    return it == m_templatesByLinkUuid.constEnd() ? nullptr : &it.value();
}

TacheType SuiviSoinsModel::resolveTacheType(const std::optional<QString> &uuid) const
{
    // An empty uuid is no task type, like a missing one.
    const bool none = !uuid || uuid->isEmpty();
    if (!none) {
        auto it = m_typeIndex.constFind(*uuid);
        if (it != m_typeIndex.constEnd())
            return m_tacheTypes[it.value()];
    }
    // "divers" is a key of kCategories, so entries of a missing type still land in a category with
    // a label and colour.
    return TacheType(QStringLiteral("Autre"),
                     {.uuid = none ? kUnknownType : *uuid,
                      .couleur = QStringLiteral("#9E9E9E"),
                      .categorie = QStringLiteral("divers")});
}

qint64 SuiviSoinsModel::doneDateMs(const Travail &travail)
{
    if (travail.doneDate && *travail.doneDate != 0)
        return *travail.doneDate;
    return travail.plannedDate;
}

bool SuiviSoinsModel::isManualPlannedTravail(const Travail &travail)
{
    // Any `done` value other than 1 counts as open. An open work that comes from a programme step
    // is not manual and enters neither grouping of works; planned programme entries are built from
    // the steps themselves in templatePlannedForYear.
    return travail.done != 1 && (!travail.templateStepUuid() || travail.templateStepUuid()->isEmpty());
}

SuiviGrouping<Travail> SuiviSoinsModel::groupTravaux(int year, bool done) const
{
    SuiviGrouping<Travail> out;
    for (int i = 0; i < m_travaux.size(); ++i) {
        const Travail &t = m_travaux[i];
        const Dates &d = m_dates[i];
        // Month 0 means "not in this grouping". A done work is filed by its effective date:
        // planned in December 2023 and done in January 2024, it appears under month 1 of 2024
        // only.
        int month = 0;
        if (done && t.done == 1 && d.doneYear == year)
            month = d.doneMonth;
        else if (!done && isManualPlannedTravail(t) && d.plannedYear == year)
            month = d.plannedMonth;
        if (month == 0)
            continue;
        // The row key is the resolved uuid, not the work's own, so that a missing uuid and an
        // empty one share the same row.
        const TacheType type = resolveTacheType(t.tacheTypeUuid());
        out.add(type.categorie(), type.uuid(), month, t);
    }
    return out;
}

SuiviGrouping<Travail> SuiviSoinsModel::doneGroupedForYear(int year) const
{
    return groupTravaux(year, true);
}

SuiviGrouping<Travail> SuiviSoinsModel::manualPlannedGroupedForYear(int year) const
{
    return groupTravaux(year, false);
}

std::optional<int> SuiviSoinsModel::linkYear(const BonsaiCultureTemplate &link)
{
    // A link without a year follows the current one, so its programme moves to the new year by
    // itself.
    const qint64 year = link.annee().value_or(currentYear());
    if (year < 1 || year > 9999)
        return std::nullopt;
    return int(year);
}

QList<SuiviSoinsModel::ProgrammeEntry> SuiviSoinsModel::templatePlannedForYear(int year) const
{
    QList<ProgrammeEntry> out;
    for (const BonsaiCultureTemplate &link : m_links) {
        if (!link.isActive())
            continue;
        const LinkTemplate *tpl = templateForLink(link.uuid());
        // An empty linkYear differs from every int, so a link with an out-of-range year is skipped
        // here too.
        if (!tpl || linkYear(link) != year)
            continue;
        // Unlike a work, which falls back to "Autre", a step that names no task type is dropped.
        for (const CultureTemplateStep &step : tpl->steps) {
            // A month no calendar has cannot sit in a column.
            if (!step.mois() || *step.mois() < 1 || *step.mois() > 12 || !step.tacheTypeUuid()
                || step.tacheTypeUuid()->isEmpty())
                continue;
            out.append(ProgrammeEntry{year, step});
        }
    }
    return out;
}

SuiviGrouping<SuiviSoinsModel::ProgrammeEntry> SuiviSoinsModel::plannedGroupedForYear(int year) const
{
    SuiviGrouping<ProgrammeEntry> out;
    for (const ProgrammeEntry &entry : templatePlannedForYear(year)) {
        const TacheType type = resolveTacheType(entry.step.tacheTypeUuid());
        // The column is the step's own month, even when its date carries over: month 4 with day 31
        // sits in column 4 although stepDate gives 1 May. Reading `mois` unchecked relies on the
        // filter in templatePlannedForYear.
        out.add(type.categorie(), type.uuid(), int(*entry.step.mois()), entry);
    }
    return out;
}

QSet<int> SuiviSoinsModel::availableYears() const
{
    // Starting from the current year means the set is never empty.
    QSet<int> years{currentYear()};
    for (int i = 0; i < m_travaux.size(); ++i) {
        if (m_travaux[i].done == 1)
            years.insert(m_dates[i].doneYear);
        else if (isManualPlannedTravail(m_travaux[i]))
            years.insert(m_dates[i].plannedYear);
    }
    // A link's year counts even when its programme was not found or has no usable step, so a year
    // offered here may have no entries.
    for (const BonsaiCultureTemplate &link : m_links)
        if (link.isActive())
            if (const std::optional<int> y = linkYear(link))
                years.insert(*y);
    return years;
}

QList<int> SuiviSoinsModel::availableYearsDesc() const
{
    const QSet<int> set = availableYears();
    QList<int> years(set.begin(), set.end());
    std::sort(years.begin(), years.end(), std::greater<int>());
    return years;
}

QSet<int> SuiviSoinsModel::mergeVisibleYears(const QSet<int> &visible) const
{
    const QSet<int> available = availableYears();
    if (visible.isEmpty())
        return available;
    QSet<int> out;
    for (int y : visible)
        if (available.contains(y))
            out.insert(y);
    // Manual works bring their year back even if it was not selected. With 2020 and 2022 visible,
    // 2020 no longer available, a manual work in 2026 and 2025 as current year, the result is
    // 2022, 2025 and 2026. Both additions are themselves available years, so the result stays
    // within availableYears.
    for (int i = 0; i < m_travaux.size(); ++i)
        if (isManualPlannedTravail(m_travaux[i]))
            out.insert(m_dates[i].plannedYear);
    out.insert(currentYear());
    return out;
}

QSet<int> SuiviSoinsModel::lastThreeYearsSelection() const
{
    const QSet<int> available = availableYears();
    const int now = currentYear();
    QSet<int> out;
    // In 2025 this tries 2023 to 2025. Later years are left out, and the current one is always
    // available, so the selection is never empty.
    for (int y = now - 2; y <= now; ++y)
        if (available.contains(y))
            out.insert(y);
    return out;
}

bool SuiviSoinsModel::hasEntries(const QList<int> &years) const
{
    for (int y : years)
        if (doneGroupedForYear(y).total() > 0 || manualPlannedGroupedForYear(y).total() > 0
            || !templatePlannedForYear(y).isEmpty())
            return true;
    return false;
}

QList<SuiviSoinsModel::TableType> SuiviSoinsModel::tableTypes(const QString &categoryKey,
                                                              const SuiviGrouping<Travail> &done,
                                                              const SuiviGrouping<Travail> &manual,
                                                              const SuiviGrouping<ProgrammeEntry> &programme)
{
    QList<TableType> out;
    // Finds the row of a uuid or adds it. The reference points into `out` and a later append may
    // move the rows, so use it at once and do not keep it.
    auto entry = [&out](const QString &uuid) -> TableType & {
        for (TableType &t : out)
            if (t.uuid == uuid)
                return t;
        out.append(TableType{uuid});
        return out.last();
    };
    if (const auto *c = done.category(categoryKey))
        for (const auto &t : c->types)
            entry(t.uuid).done = t.count();
    if (const auto *c = manual.category(categoryKey))
        for (const auto &t : c->types)
            entry(t.uuid).manual = t.count();
    if (const auto *c = programme.category(categoryKey))
        for (const auto &t : c->types)
            entry(t.uuid).programme = t.count();
    // The sort must be stable, since rows equal on all three counts keep the order in which the
    // loops above added them. Rows with 3 done and 0 manual, then 3 done and 1 manual, swap
    // places.
    std::stable_sort(out.begin(), out.end(), [](const TableType &a, const TableType &b) {
        if (a.done != b.done)
            return a.done > b.done;
        if (a.manual != b.manual)
            return a.manual > b.manual;
        return a.programme > b.programme;
    });
    return out;
}

QStringList SuiviSoinsModel::presentCategories(const SuiviGrouping<Travail> &done, const SuiviGrouping<Travail> &manual,
                                               const SuiviGrouping<ProgrammeEntry> &programme)
{
    QStringList met;
    for (const auto &c : done.categories)
        if (!met.contains(c.key))
            met.append(c.key);
    for (const auto &c : manual.categories)
        if (!met.contains(c.key))
            met.append(c.key);
    for (const auto &c : programme.categories)
        if (!met.contains(c.key))
            met.append(c.key);
    QStringList out;
    for (const CategoryInfo &info : kCategories)
        if (met.contains(QLatin1String(info.key)))
            out.append(QLatin1String(info.key));
    // Categories absent from kCategories follow the known ones in first-met order; without this
    // loop their entries would have no table.
    for (const QString &key : met)
        if (categoryRank(key) < 0)
            out.append(key);
    return out;
}

QString SuiviSoinsModel::categoryLabel(const QString &key)
{
    const int rank = categoryRank(key);
    return rank < 0 ? key : QString::fromUtf8(kCategories[rank].label);
}

QColor SuiviSoinsModel::categoryColor(const QString &key)
{
    const int rank = categoryRank(key);
    // QColor::fromRgb ignores the alpha byte of the table's colours, so the result is opaque
    // whatever that byte holds.
    return rank < 0 ? QColor(0x60, 0x7D, 0x8B) : QColor::fromRgb(kCategories[rank].colour);
}

QColor SuiviSoinsModel::tacheTypeColor(const TacheType &type)
{
    return colorFromText(type.couleur(), QColor(0x9E, 0x9E, 0x9E));
}

QColor SuiviSoinsModel::templateColor(const CultureTemplate &tpl)
{
    return colorFromText(tpl.couleur(), QColor(0x60, 0x7D, 0x8B));
}

QString SuiviSoinsModel::doneCountText(int n)
{
    return QStringLiteral("%1 réalisée%2").arg(n).arg(pluralEnding(n));
}

QString SuiviSoinsModel::manualCountText(int n)
{
    const QString s = pluralEnding(n);
    // The number fills %1 first, then the two-string form fills %2 and %3 together, as both French
    // words take the plural.
    return QStringLiteral("%1 planifiée%2 manuelle%3").arg(n).arg(s, s);
}

QString SuiviSoinsModel::programmeCountText(int n)
{
    return QStringLiteral("%1 planifiée%2 (programme)").arg(n).arg(pluralEnding(n));
}

QString SuiviSoinsModel::summaryPillText(const QString &categoryKey, int done, int manual, int programme)
{
    QStringList parts;
    if (done > 0)
        parts.append(QStringLiteral("%1 réel").arg(done));
    if (manual > 0)
        parts.append(QStringLiteral("%1 manuel").arg(manual));
    if (programme > 0)
        parts.append(QStringLiteral("%1 prog").arg(programme));
    // Counts of 2, 0 and 1 for "rempotage" give "Rempotage : 2 réel · 1 prog". With three zeros
    // only the label and the separator remain.
    return categoryLabel(categoryKey) + QStringLiteral(" : ") + parts.join(QStringLiteral(" · "));
}

QString SuiviSoinsModel::visibleYearsText(const QSet<int> &years)
{
    QList<int> sorted(years.begin(), years.end());
    // A QSet has no order, so the years must be sorted before the cut to four, or arbitrary ones
    // would be kept.
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    QStringList texts;
    for (int i = 0; i < sorted.size() && i < 4; ++i)
        texts.append(QString::number(sorted[i]));
    QString out = texts.join(QStringLiteral(" • "));
    if (sorted.size() > 4)
        out += QStringLiteral(" • …");
    return out;
}

std::optional<QDate> SuiviSoinsModel::stepDate(int annee, const CultureTemplateStep &step)
{
    // Without a weekday anchor, month 2 with day 30 gives 2 March in 2023 and 1 March in 2024. The
    // result is empty when the step names no date, so callers must check it.
    return StepCalendar::dateInYear(step, annee);
}

int SuiviSoinsModel::currentYear()
{
    return Clock::today().year();
}

} // namespace ormelune
