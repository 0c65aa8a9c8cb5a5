#pragma once

#include "models/pdf_config.h"
#include "repositories/travail_repository.h"

#include <QList>
#include <QSet>
#include <QStringList>

namespace ormelune {

// The works the PDF editor offers and which of them go in the sheet: the
// tree's done works, those the filters let through (latest first), the
// chosen ones in the order they were chosen, and the custom order. It holds
// no widget and stores nothing; the editor screen writes the tree's settings.
class PdfWorkSelection
{
public:
    const QList<TravailWithType> &travaux() const { return m_travaux; }
    const QList<TravailWithType> &filtered() const { return m_filtered; }
    const QStringList &selected() const { return m_selected; }
    const QStringList &customOrder() const { return m_customOrder; }
    QStringList filteredUuids() const;

    void setTravaux(const QList<TravailWithType> &travaux) { m_travaux = travaux; }
    // The choices read from the tree's settings; a work chosen twice counts once.
    void restore(const QStringList &selected, const QStringList &customOrder);
    // `search` is matched, folded, against the label, category and comment;
    // a period counts whole months back from today.
    void applyFilters(const QString &search, const QString &category, int periodMonths, bool onlyWithPhotos,
                      const QSet<QString> &travailUuidsWithPhotos);
    // With nothing chosen yet, the first `count` listed works are chosen.
    void chooseFirstListedIfNone(int count);
    // Drops the choices of works that are gone, photo arrangements included;
    // returns whether any was dropped.
    bool dropGoneWorks(PdfTravailPhotoMap &travailPhotos);

    void toggle(const QString &uuid, bool value);
    void selectAllFiltered();
    void unselectAll();
    // The custom order keeps its chosen works in place and ends with the
    // chosen works it lacked.
    void syncCustomOrderFromSelection();

    // The chosen works in the order the sheet lists them.
    QList<TravailWithType> inOrder(PdfSortMode mode) const;
    // The chosen works in the custom order, as its list shows them.
    QList<TravailWithType> customRows() const;
    // Moves one line of the custom list (positions among the listed works);
    // returns false when the positions do not name a move.
    bool moveCustomLine(int from, int to);

private:
    QList<TravailWithType> m_travaux;
    QList<TravailWithType> m_filtered;
    QStringList m_selected;
    QStringList m_customOrder;
};

} // namespace ormelune
