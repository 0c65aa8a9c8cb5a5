#pragma once

#include "models/espece.h"
#include "widgets/screen_page.h"

#include <QHash>
#include <QList>
#include <optional>

class QLabel;
class QListView;
class QStandardItemModel;
class QTabBar;
class QToolButton;

namespace ormelune {

class SearchBarField;
class FloatingButtonStack;
class EspecesDelegate;

// The species sheets, under four category tabs taken from each species' free
// type and a fifth with the species the trees use, all filtered by one search
// on the common or scientific name. Tiles in a grid or rows in a list; a tap
// opens the sheet, the add button creates a species, a row's bin deletes one.
class EspecesScreen : public ScreenPage
{
    Q_OBJECT

public:
    enum Tab
    {
        Coniferes,
        Feuillus,
        Tropicaux,
        Mediterraneen,
        MesEspeces,
        TabCount
    };

    explicit EspecesScreen(QWidget *parent = nullptr);

    static QString tabLabel(int tab);
    // Whether a species of that free type belongs under a category tab.
    static bool matchesCategory(int tab, const std::optional<QString> &type);
    static QString initiales(const QString &nom);
    static int columnsForWidth(int width);

    bool isGridMode() const { return m_gridMode; }
    int currentTab() const;
    int columnCount() const { return m_columns; }
    // Names of the species the current tab shows, in order.
    QStringList shownNames() const;
    QString emptyText() const;
    QListView *view() const { return m_view; }
    // True while the species are being read.
    bool isLoading() const { return m_loading; }
    // Where a row's delete button sits in the view's viewport (list mode).
    QRect deleteButtonRect(int row) const;

public Q_SLOTS:
    void reload();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The species as the tabs show them, read on a worker thread.
    struct Lists
    {
        QList<Espece> all;                                      // in French order
        QList<Espece> used;                                     // those the trees use, in French order
        QHash<QString, std::optional<QString>> scientificNames; // by uuid, for the sheets that have one
    };
    static Lists readLists();
    void loadEspeces();
    void onSearchChanged(const QString &text);
    void toggleViewMode();
    void rebuild();
    void relayout();
    QList<Espece> filteredEspecesForTab(int tab) const;
    bool passesSearch(const Espece &espece) const;
    std::optional<QString> getNomScientifique(const Espece &espece) const;
    QString secondLine(const Espece &espece) const;
    void openDetail(const QString &uuid);
    void confirmDelete(const QString &uuid);
    void removeEspece(const QString &uuid);
    void addOrEditEspece();

    bool m_gridMode = true;
    QString m_search; // normalised
    QList<Espece> m_all;
    QList<Espece> m_used;
    mutable QHash<QString, std::optional<QString>> m_scientificNames;
    mutable QHash<QString, QString> m_searchKeys; // text → normalised form
    bool m_loading = false;
    int m_readSerial = 0;    // a read is shown only if none started after it
    int m_rowAfterRead = -1; // the row made current once the list is read again
    int m_columns = 2;
    int m_laidOutWidth = -1;
    bool m_relayingOut = false;

    QTabBar *m_tabs = nullptr;
    SearchBarField *m_searchField = nullptr;
    QListView *m_view = nullptr;
    QStandardItemModel *m_model = nullptr;
    EspecesDelegate *m_delegate = nullptr;
    QLabel *m_empty = nullptr;
    QToolButton *m_viewToggle = nullptr;
    FloatingButtonStack *m_fabs = nullptr;

    friend class EspecesDelegate;
};

} // namespace ormelune
