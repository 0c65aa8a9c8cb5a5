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

using PdfEditorWidgets::travailUuid;

namespace {

QDateTime doneDateOrPlanned(const Row &row)
{
    return PdfEditorScreen::doneDateOrPlanned(row);
}

} // namespace

QStringList PdfWorkSelection::filteredUuids() const
{
    QStringList out;
    for (const Row &row : m_filtered)
        out.append(travailUuid(row));
    return out;
}

void PdfWorkSelection::restore(const QStringList &selected, const QStringList &customOrder)
{
    m_selected.clear();
    for (const QString &uuid : selected)
        if (!m_selected.contains(uuid))
            m_selected.append(uuid);
    m_customOrder = customOrder;
}

void PdfWorkSelection::applyFilters(const QString &search, const QString &category, int periodMonths,
                                    bool onlyWithPhotos, const QSet<QString> &travailUuidsWithPhotos)
{
    const QString q = normalizeForCompare(search);
    std::optional<QDateTime> limit;
    if (periodMonths > 0) {
        const QDate today = Clock::today();
        // Day overflow runs into the next month, as a calendar counts.
        const QDate first = QDate(today.year(), 1, 1).addMonths(today.month() - 1 - periodMonths);
        limit = QDateTime(first.addDays(today.day() - 1), QTime(0, 0));
    }
    QList<Row> kept;
    for (const Row &row : m_travaux) {
        const QString uuid = travailUuid(row);
        if (uuid.isEmpty())
            continue;
        if (limit && doneDateOrPlanned(row) < *limit)
            continue;
        if (category != QStringLiteral("Toutes") && row.value("tache_categorie").toString().trimmed() != category)
            continue;
        if (!q.isEmpty() && !normalizeForCompare(row.value("tache_libelle").toString()).contains(q)
            && !normalizeForCompare(TacheCategorie::label(row.value("tache_categorie").toString().trimmed())).contains(q)
            && !normalizeForCompare(row.value("commentaire").toString()).contains(q))
            continue;
        if (onlyWithPhotos && !travailUuidsWithPhotos.contains(uuid))
            continue;
        kept.append(row);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Row &a, const Row &b) { return doneDateOrPlanned(a) > doneDateOrPlanned(b); });
    m_filtered = kept;
}

void PdfWorkSelection::chooseFirstListedIfNone(int count)
{
    if (!m_selected.isEmpty() || m_filtered.isEmpty())
        return;
    for (int i = 0; i < std::min<qsizetype>(count, m_filtered.size()); ++i) {
        const QString uuid = travailUuid(m_filtered.at(i));
        if (!uuid.isEmpty() && !m_selected.contains(uuid))
            m_selected.append(uuid);
    }
    syncCustomOrderFromSelection();
}

bool PdfWorkSelection::dropGoneWorks(PdfTravailPhotoMap &travailPhotos)
{
    QSet<QString> valid;
    for (const Row &row : m_travaux)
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
    const bool dropped = selected.size() != m_selected.size() || order.size() != m_customOrder.size()
                         || photos.size() != travailPhotos.size();
    if (dropped) {
        m_selected = selected;
        m_customOrder = order;
        travailPhotos = photos;
    }
    syncCustomOrderFromSelection();
    return dropped;
}

void PdfWorkSelection::toggle(const QString &uuid, bool value)
{
    if (value) {
        if (!m_selected.contains(uuid))
            m_selected.append(uuid);
    } else {
        m_selected.removeAll(uuid);
    }
    syncCustomOrderFromSelection();
}

void PdfWorkSelection::selectAllFiltered()
{
    for (const Row &row : m_filtered) {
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
    QStringList kept;
    for (const QString &u : m_customOrder)
        if (m_selected.contains(u) && !kept.contains(u))
            kept.append(u);
    for (const QString &u : m_selected)
        if (!kept.contains(u))
            kept.append(u);
    m_customOrder = kept;
}

QList<Row> PdfWorkSelection::inOrder(PdfSortMode mode) const
{
    QList<Row> base;
    for (const Row &row : m_travaux)
        if (m_selected.contains(travailUuid(row)))
            base.append(row);
    auto byDateDesc = [](const Row &a, const Row &b) { return doneDateOrPlanned(a) > doneDateOrPlanned(b); };
    auto byType = [byDateDesc](const Row &a, const Row &b) {
        const QString ca = PdfService::normalizeCategorie(a.value("tache_categorie").toString());
        const QString cb = PdfService::normalizeCategorie(b.value("tache_categorie").toString());
        if (ca != cb)
            return ca < cb;
        return byDateDesc(a, b);
    };
    auto custom = [&]() {
        QList<Row> out;
        QSet<QString> taken;
        for (const QString &u : m_customOrder)
            for (const Row &row : base)
                if (travailUuid(row) == u && !taken.contains(u)) {
                    out.append(row);
                    taken.insert(u);
                }
        for (const Row &row : base)
            if (!taken.contains(travailUuid(row)))
                out.append(row);
        return out;
    };
    switch (mode) {
    case PdfSortMode::dateDesc:
        std::stable_sort(base.begin(), base.end(), byDateDesc);
        return base;
    case PdfSortMode::dateAsc:
        std::stable_sort(base.begin(), base.end(),
                         [](const Row &a, const Row &b) { return doneDateOrPlanned(a) < doneDateOrPlanned(b); });
        return base;
    case PdfSortMode::typeThenDateDesc:
    case PdfSortMode::typeThenDateCustomCats:
        std::stable_sort(base.begin(), base.end(), byType);
        return base;
    case PdfSortMode::typeThenCustomCustomCats:
        if (m_customOrder.isEmpty()) {
            std::stable_sort(base.begin(), base.end(), byType);
            return base;
        }
        return custom();
    case PdfSortMode::custom:
        return custom();
    }
    return base;
}

QList<Row> PdfWorkSelection::customRows() const
{
    QList<Row> rows;
    for (const QString &u : m_customOrder)
        if (m_selected.contains(u))
            for (const Row &row : m_travaux)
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
            for (const Row &row : m_travaux)
                if (travailUuid(row) == u) {
                    items.append(u);
                    break;
                }
        }
    if (from < 0 || from >= items.size() || to < 0 || to >= items.size() || from == to)
        return false;
    items.move(from, to);
    for (const QString &u : m_customOrder)
        if (!m_selected.contains(u))
            items.append(u);
    m_customOrder = items;
    return true;
}

} // namespace ormelune
