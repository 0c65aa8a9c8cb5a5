#pragma once

#include "models/pot.h"
#include "widgets/screen_page.h"

#include <QList>
#include <QString>
#include <optional>

class QLabel;

namespace ormelune {

class CollectionGridView;
class SearchBarField;

// The pots of the collection as a grid of cards, always by name: searched in
// any of their six text fields, shown 2, 4 or 6 per row (stored). A card
// opens the pot's page; holding it (or its context menu) deletes the pot
// with its pictures after a question.
class CollectionPotScreen : public ScreenPage
{
    Q_OBJECT

public:
    explicit CollectionPotScreen(QWidget *parent = nullptr);

    CollectionGridView *grid() const { return m_grid; }

private:
    void loadGridPreference();
    void loadPots();
    void chooseGridColumns();
    void saveGridPreference(int count);
    void askDelete(int index);
    void refresh();

    // The screens this one opens, each pushed from its own function.
    void openPotDetail(const Pot &pot);
    void openAddPotScreen();

    QList<Pot> m_pots;
    QString m_query;
    int m_gridCount = 2;

    SearchBarField *m_search = nullptr;
    QLabel *m_empty = nullptr;
    CollectionGridView *m_grid = nullptr;
};

} // namespace ormelune
