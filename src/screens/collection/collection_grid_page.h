#pragma once

#include "widgets/collection_grid_view.h"
#include "widgets/screen_page.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <functional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace ormelune {

class SearchBarField;

// What the tree grid and the pot grid share: a search field, the cards in a
// grid of 2, 4 or 6 a row (stored), a line said in their stead when there
// are none, the bar's button that changes the size of the cards and the
// round "Ajouter" button. Each page reads, shows, opens and deletes its own
// cards.
class CollectionGridPage : public ScreenPage
{
    Q_OBJECT

public:
    CollectionGridView *grid() const { return m_grid; }

protected:
    // The names and marks of a page's own widgets.
    struct Look
    {
        QString searchPlaceholder;
        QString searchName;
        QString emptyName;
        QString gridName;
        QString addName;
        QIcon placeholderIcon;
    };

    explicit CollectionGridPage(const QString &title, QWidget *parent = nullptr);

    // A button of the page's bar, named, with its tooltip and icon.
    QToolButton *addBarButton(const QString &name, const QString &tip, const QIcon &icon);
    // Builds the shared widgets, the bar's size button after the buttons
    // added before; `afterSearch` lays out what the page shows between the
    // search field and the cards.
    void buildPage(const Look &look, const std::function<void(QVBoxLayout *layout)> &afterSearch = {});
    QVBoxLayout *pageLayout() const { return m_layout; }

    // Keeps a stored size of 2, 4 or 6 cards a row; any other stays unused.
    void takeStoredGridCount(qint64 count);
    // Shows `items` at the page's size, or `emptyText` when there are none.
    void showCards(const QList<CollectionGridView::Item> &items, const QString &emptyText);

    // The search text changed (kept in m_query).
    virtual void queryChanged() = 0;
    // Shows what the page holds, as read.
    virtual void refresh() = 0;
    virtual void openCard(int index) = 0;
    virtual void askDelete(int index) = 0;
    virtual void openAdd() = 0;
    // Stores the size of the cards; a failure is the caller's to log.
    virtual void storeGridCount(int count) = 0;

    QString m_query;
    int m_gridCount = 2;
    SearchBarField *m_search = nullptr;
    QLabel *m_empty = nullptr;
    CollectionGridView *m_grid = nullptr;

private:
    void chooseGridColumns();

    QVBoxLayout *m_layout = nullptr;
};

} // namespace ormelune
