#pragma once

#include "models/pot.h"
#include "screens/collection/collection_grid_page.h"

#include <QList>

namespace ormelune {

// The pots of the collection as a grid of cards, always by name: searched in
// any of their six text fields, shown 2, 4 or 6 per row (stored). A card
// opens the pot's page; holding it (or its context menu) deletes the pot
// with its pictures after a question.
class CollectionPotScreen : public CollectionGridPage
{
    Q_OBJECT

public:
    explicit CollectionPotScreen(QWidget *parent = nullptr);

private:
    void loadGridPreference();
    void loadPots();
    void queryChanged() override { loadPots(); }
    void refresh() override;
    void openCard(int index) override;
    void askDelete(int index) override;
    void openAdd() override { openAddPotScreen(); }
    void storeGridCount(int count) override;

    // The screens this one opens, each pushed from its own function.
    void openPotDetail(const Pot &pot);
    void openAddPotScreen();

    QList<Pot> m_pots;
};

} // namespace ormelune
