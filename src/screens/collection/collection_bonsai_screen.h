#pragma once

#include "models/bonsai.h"
#include "models/bonsai_search_index.h"
#include "screens/collection/collection_grid_page.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace ormelune {

// The trees of the collection as a grid of cards: searched by name or
// species (the search's ranking then stands in for the order), narrowed to
// one species type by five chips, sorted in one of five stored orders, shown
// 2, 4 or 6 per row (stored too). A card opens the tree's page; holding it
// (or its context menu) deletes the tree after a question.
class CollectionBonsaiScreen : public CollectionGridPage
{
    Q_OBJECT

public:
    // The stored orders, in the order the sort dialog lists them.
    static const QStringList &sortOrders();
    static QString sortLabel(const QString &order);

    explicit CollectionBonsaiScreen(QWidget *parent = nullptr);
    ~CollectionBonsaiScreen() override;

    QList<Bonsai> filteredBonsais() const;
    // The type filter a species type falls under; none for no known type.
    static std::optional<QString> normalizeType(const std::optional<QString> &type);

    QString sortOrder() const { return m_sortOrder; }
    std::optional<QString> typeFilter() const { return m_typeFilter; }
    // True while the trees of the current order are being read, or while
    // the search text waits for the search's keys.
    bool isLoading() const { return m_loading; }
    // Test seam: runs on the worker just before the whole list is read.
    static void setListReadHookForTesting(std::function<void()> hook);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void initScreen();
    void loadGridPreference();
    // Reads the trees in the stored order and makes the search's keys from
    // the same read, on a worker thread.
    void loadBonsais();
    void showQuery();
    // Makes the search's keys alone on a worker thread; a keystroke that
    // comes before they are in is answered when they are.
    void buildSearchIndex();
    // Drops the keys held and marks new ones as being made; returns the
    // build's serial.
    int startIndexBuild();
    // Holds the keys a build made (none: the reason it failed), and answers
    // a search text that waited.
    void takeIndex(std::optional<BonsaiSearchIndex> index, const QString &error);
    // The trees in a stored order, or the first `limit` of them; runs on a
    // worker thread.
    static QList<Bonsai> readInOrder(const QString &order, int limit = -1);
    // On the worker thread of a first load, before the whole list: reads the
    // first screenful of trees in `order` and hands them to `page` on the
    // interface thread, which shows their cards and asks for their covers
    // while the list is read.
    // Holds the whole list's read of a first load until the first screen's
    // covers are in, when their decodes would otherwise share the cores
    // with it.
    class ListGate;
    std::shared_ptr<ListGate> firstLoadGate();
    void openListGate();
    static void sendFirstTrees(const QString &order, const QPointer<CollectionBonsaiScreen> &page, int serial,
                               const std::shared_ptr<ListGate> &gate);
    void showFirstTrees(int serial, QList<Bonsai> trees);
    void chooseSortOrder();
    void saveSortPreference(const QString &order);
    QScrollArea *buildChipRow();
    void setTypeFilter(const std::optional<QString> &filter);
    void queryChanged() override { showQuery(); }
    void refresh() override;
    void openCard(int index) override;
    void askDelete(int index) override;
    void openAdd() override { openAddBonsaiScreen(); }
    void storeGridCount(int count) override;

    // The screens this one opens, each pushed from its own function.
    void openBonsaiDetail(const Bonsai &bonsai);
    void openAddBonsaiScreen();

    QList<Bonsai> m_bonsais;
    // Set until the first load ends, then while a later one runs.
    bool m_loading = true;
    bool m_loadedOnce = false;
    // The first screenful's cards are shown, from their own read, while the
    // first load reads the whole list.
    bool m_firstTreesShown = false;
    std::shared_ptr<ListGate> m_listGate; // of the first load under way
    int m_loadSerial = 0;
    // Made on a worker with the trees of every load, and alone whenever the
    // screen comes back into view without a reload, as another page may have
    // changed the trees meanwhile; a later build supersedes one still
    // running.
    std::optional<BonsaiSearchIndex> m_searchIndex;
    int m_indexSerial = 0;
    bool m_indexBuilding = false;
    // A search text waits for the index being built.
    bool m_searchWaiting = false;
    // Hidden since the index being built or held was started.
    bool m_hiddenSinceIndex = false;
    QString m_sortOrder = QStringLiteral("insertion");
    // A tree just added: its card takes the keyboard once the grid shows it.
    QString m_focusAfterLoad;
    std::optional<QString> m_typeFilter;

    QScrollArea *m_chipRow = nullptr;
    QList<QPushButton *> m_chips;
    QWidget *m_spinner = nullptr;
    QToolButton *m_sortButton = nullptr;
};

} // namespace ormelune
