/*
 * Works out which works are listed, which are chosen and in what order they come out. applyFilters
 * derives m_filtered from the full list given to setTravaux, so it has to run again when that list
 * or a filter changes. Choices are kept as uuids and looked up in the full list, so filtering does
 * not undo them. toggle, selectAllFiltered, chooseFirstListedIfNone and dropGoneWorks end in
 * syncCustomOrderFromSelection, which brings the custom order back in step with the choice before
 * inOrder or customRows reads it.
 */
#include "screens/pdf/pdf_work_selection.h"

#include "models/tache_categorie.h"
#include "platform/clock.h"
#include "screens/pdf/pdf_editor_screen.h"
#include "screens/pdf/pdf_editor_widgets.h"
#include "services/pdf/pdf_service.h"
#include "utils/helpers.h"

#include <algorithm>
#include <optional>

namespace ormelune {

namespace {

// The one date rule behind the period filter and the date sorts here.
QDateTime doneDateOrPlanned(const TravailWithType &travail)
{
    return PdfEditorScreen::doneDateOrPlanned(travail);
}

const QString &travailUuid(const TravailWithType &travail)
{
    return travail.travailUuid;
}

} // namespace

QStringList PdfWorkSelection::filteredUuids() const
{
    QStringList out;
    for (const TravailWithType &row : m_filtered)
        out.append(travailUuid(row));
    return out;
}

void PdfWorkSelection::restore(const QStringList &selected, const QStringList &customOrder)
{
    m_selected.clear();
    for (const QString &uuid : selected)
        if (!m_selected.contains(uuid))
            m_selected.append(uuid);
    // Taken as it comes: until a sync runs, it may name works that are not chosen or lack some
    // that are.
    m_customOrder = customOrder;
}

void PdfWorkSelection::applyFilters(const QString &search, const QString &category, int periodMonths,
                                    bool onlyWithPhotos, const QSet<QString> &travailUuidsWithPhotos)
{
    const QString q = normalizeForCompare(search);
    std::optional<QDateTime> limit;
    // On 15 March with a period of 6, the month offset is 3 - 1 - 6 = -4, which gives 1 September
    // of the year before, and 14 more days give 15 September. The limit is midnight, so a work
    // dated that same day stays listed.
    if (periodMonths > 0) {
        const QDate today = Clock::today();
        // Day overflow runs into the next month, as a calendar counts.
        const QDate first = QDate(today.year(), 1, 1).addMonths(today.month() - 1 - periodMonths);
        limit = QDateTime(first.addDays(today.day() - 1), QTime(0, 0));
    }
    QList<TravailWithType> kept;
    for (const TravailWithType &row : m_travaux) {
        const QString uuid = travailUuid(row);
        // Choices are stored by uuid, so a work without one could not be chosen or found again.
        if (uuid.isEmpty())
            continue;
        if (limit && doneDateOrPlanned(row) < *limit)
            continue;
        // "Toutes" is the value that switches this filter off; another value must equal the
        // trimmed category exactly.
        if (category != QStringLiteral("Toutes") && row.tacheCategorie.trimmed() != category)
            continue;
        // A match in one of the three texts is enough. The category is searched by its label, not
        // its stored value, and a missing work label counts as empty text.
        if (!q.isEmpty() && !normalizeForCompare(row.tacheLibelle.value_or(QString())).contains(q)
            && !normalizeForCompare(TacheCategorie::label(row.tacheCategorie.trimmed())).contains(q)
            && !normalizeForCompare(row.commentaire).contains(q))
            continue;
        if (onlyWithPhotos && !travailUuidsWithPhotos.contains(uuid))
            continue;
        kept.append(row);
    }
    // Stable, so works with equal dates keep the order they have in m_travaux.
    std::stable_sort(kept.begin(), kept.end(), [](const TravailWithType &a, const TravailWithType &b) {
        return doneDateOrPlanned(a) > doneDateOrPlanned(b);
    });
    m_filtered = kept;
}

void PdfWorkSelection::chooseFirstListedIfNone(int count)
{
    if (!m_selected.isEmpty() || m_filtered.isEmpty())
        return;
    // Stops at the end of the list: a count of 5 with 2 works listed chooses 2.
    for (int i = 0; i < std::min<qsizetype>(count, m_filtered.size()); ++i) {
        const QString uuid = travailUuid(m_filtered.at(i));
        if (!uuid.isEmpty() && !m_selected.contains(uuid))
            m_selected.append(uuid);
    }
    syncCustomOrderFromSelection();
}

bool PdfWorkSelection::dropGoneWorks(PdfTravailPhotoMap &travailPhotos)
{
    // Judged against the full list, not the filtered one, so a work hidden by a filter keeps its
    // place. setTravaux must have run before: with an empty list every choice counts as gone.
    QSet<QString> valid;
    for (const TravailWithType &row : m_travaux)
        if (!travailUuid(row).isEmpty())
            valid.insert(travailUuid(row));
    QStringList selected, order;
    PdfTravailPhotoMap photos;
    for (const QString &u : m_selected)
        if (valid.contains(u))
            selected.append(u);
    for (const QString &u : m_customOrder)
        if (valid.contains(u))
            order.append(u);
    for (const auto &entry : travailPhotos)
        if (valid.contains(entry.first))
            photos.push_back(entry);
    // The copies can only lose entries, so comparing sizes is enough to detect a loss.
    const bool dropped = selected.size() != m_selected.size() || order.size() != m_customOrder.size()
        || photos.size() != travailPhotos.size();
    if (dropped) {
        m_selected = selected;
        m_customOrder = order;
        travailPhotos = photos;
    }
    // Runs even when nothing was dropped, since restore does not align the two lists. The returned
    // value does not report a change made here.
    syncCustomOrderFromSelection();
    return dropped;
}

void PdfWorkSelection::toggle(const QString &uuid, bool value)
{
    if (value) {
        if (!m_selected.contains(uuid))
            m_selected.append(uuid);
    } else {
        // The sync below also takes the work out of the custom order, so one switched off and on
        // again comes back at the end of both lists.
        m_selected.removeAll(uuid);
    }
    syncCustomOrderFromSelection();
}

void PdfWorkSelection::selectAllFiltered()
{
    // Earlier choices stay, even those the filters hide; the new ones follow in listed order.
    for (const TravailWithType &row : m_filtered) {
        const QString uuid = travailUuid(row);
        if (!uuid.isEmpty() && !m_selected.contains(uuid))
            m_selected.append(uuid);
    }
    syncCustomOrderFromSelection();
}

void PdfWorkSelection::unselectAll()
{
    m_selected.clear();
    m_customOrder.clear();
}

void PdfWorkSelection::syncCustomOrderFromSelection()
{
    // With custom order c, x, a and a, b, c chosen, the first loop keeps c, a and the second adds
    // b, giving c, a, b. Each chosen work then stands in the order once.
    QStringList kept;
    for (const QString &u : m_customOrder)
        if (m_selected.contains(u) && !kept.contains(u))
            kept.append(u);
    for (const QString &u : m_selected)
        if (!kept.contains(u))
            kept.append(u);
    m_customOrder = kept;
}

QList<TravailWithType> PdfWorkSelection::inOrder(PdfSortMode mode) const
{
    QList<TravailWithType> base;
    for (const TravailWithType &row : m_travaux)
        if (m_selected.contains(travailUuid(row)))
            base.append(row);
    auto byDateDesc = [](const TravailWithType &a, const TravailWithType &b) {
        return doneDateOrPlanned(a) > doneDateOrPlanned(b);
    };
    // Groups come in the string order of the normalised category, with the latest work first
    // inside a group.
    auto byType = [byDateDesc](const TravailWithType &a, const TravailWithType &b) {
        const QString ca = PdfService::normalizeCategorie(a.tacheCategorie);
        const QString cb = PdfService::normalizeCategorie(b.tacheCategorie);
        if (ca != cb)
            return ca < cb;
        return byDateDesc(a, b);
    };
    // Follows the custom order, then appends the chosen works it lacks in the order of m_travaux.
    // The taken set keeps a uuid repeated in the custom order from giving two rows.
    auto custom = [&]() {
        QList<TravailWithType> out;
        QSet<QString> taken;
        for (const QString &u : m_customOrder)
            for (const TravailWithType &row : base)
                if (travailUuid(row) == u && !taken.contains(u)) {
                    out.append(row);
                    taken.insert(u);
                }
        for (const TravailWithType &row : base)
            if (!taken.contains(travailUuid(row)))
                out.append(row);
        return out;
    };
    switch (mode) {
    case PdfSortMode::dateDesc: std::stable_sort(base.begin(), base.end(), byDateDesc); return base;
    case PdfSortMode::dateAsc:
        std::stable_sort(base.begin(), base.end(), [](const TravailWithType &a, const TravailWithType &b) {
            return doneDateOrPlanned(a) < doneDateOrPlanned(b);
        });
        return base;
    // Both modes sort alike here: any arrangement of the categories themselves is not applied by
    // this method.
    case PdfSortMode::typeThenDateDesc:
    case PdfSortMode::typeThenDateCustomCats: std::stable_sort(base.begin(), base.end(), byType); return base;
    case PdfSortMode::typeThenCustomCustomCats:
        // Without a custom order this falls back to the type sort; with one, that order alone
        // decides and rows are not grouped by type.
        if (m_customOrder.isEmpty()) {
            std::stable_sort(base.begin(), base.end(), byType);
            return base;
        }
        return custom();
    case PdfSortMode::custom: return custom();
    }
    return base;
}

QList<TravailWithType> PdfWorkSelection::customRows() const
{
    QList<TravailWithType> rows;
    // A uuid with no row in m_travaux gives no line. moveCustomLine skips the same ones, which is
    // what makes its positions match these rows.
    for (const QString &u : m_customOrder)
        if (m_selected.contains(u))
            for (const TravailWithType &row : m_travaux)
                if (travailUuid(row) == u) {
                    rows.append(row);
                    break;
                }
    return rows;
}

bool PdfWorkSelection::moveCustomLine(int from, int to)
{
    QStringList items;
    for (const QString &u : m_customOrder)
        if (m_selected.contains(u)) {
            for (const TravailWithType &row : m_travaux)
                if (travailUuid(row) == u) {
                    items.append(u);
                    break;
                }
        }
    if (from < 0 || from >= items.size() || to < 0 || to >= items.size() || from == to)
        return false;
    // The line is taken out and put back at its new position: a, b, c moved from 0 to 2 becomes b,
    // c, a.
    items.move(from, to);
    // Uuids that are not chosen have no line to move among, so they go to the end.
    for (const QString &u : m_customOrder)
        if (!m_selected.contains(u))
            items.append(u);
    m_customOrder = items;
    return true;
}

} // namespace ormelune
