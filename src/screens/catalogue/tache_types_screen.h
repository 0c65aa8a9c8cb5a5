#pragma once

#include "models/tache_type.h"
#include "screens/catalogue/catalogue_card_list.h"
#include "widgets/card_rows_model.h"
#include "widgets/screen_page.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <functional>
#include <optional>

class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace ormelune {

class ActionCardList;
class EntryDialog;

// The vocabulary of interventions: the task types with their category,
// substrate mode and colour, how many works use each, and the technical
// sheets shipped with the program ("Infos techniques").
//
// The types and their counts are read on a worker (counting a large
// collection's works takes a while); the rows shown stay until the new ones
// replace them. The rows are cards drawn by one view (ActionCardList): typing
// a type's first letters brings the keyboard to its row, and Delete asks to
// delete the type of the row that holds it.
class TacheTypesScreen : public ScreenPage
{
    Q_OBJECT

public:
    // What a type's row draws, besides its name.
    enum Role
    {
        ColorRole = CardRowsModel::FirstValueRole,
        CountRole,    // the works of the type
        SubtitleRole, // category and colour, then its use, on two lines
    };
    // The buttons of a type's row.
    enum RowPart
    {
        EditPart,
        WorksPart,
        DeletePart,
    };

    explicit TacheTypesScreen(QWidget *parent = nullptr);

    // The 20 colours the type dialog offers, in order.
    static const QList<QColor> &palette();
    // A stored colour, green when it is not "#RRGGBB".
    static QColor colorOf(const QString &stored);
    // "#RRGGBB" in capitals.
    static QString colorText(const QColor &color);
    // The list label of a category value; an unknown value is shown as stored.
    static QString prettyCategorie(const QString &value);

    // Reads the types and their counts again, off the interface thread.
    void loadTypes();
    bool isLoading() const { return m_loading; }
    // Test seam: runs on the thread that reads, before it reads.
    static void setReadHookForTesting(std::function<void()> hook);
    EntryDialog *openTypeDialog(const std::optional<TacheType> &type = std::nullopt);
    EntryDialog *confirmDeleteType(const TacheType &type);
    void openWorksOfType(const TacheType &type);

    QTabWidget *tabs() const { return m_tabs; }
    ActionCardList *typesList() const { return m_cards->list(); }
    const QList<TacheType> &types() const { return m_types; }
    // Shows the sheets of one tree kind ("coniferes", "feuillus", "tropicaux"), or all.
    void setInfoFilter(const std::optional<QString> &filter);

private:
    void buildTypes(const QString &error);
    std::optional<TacheType> typeAt(int row) const;
    void buildInfos();
    void fillInfos(QWidget *tab);
    void showSheets();

    QTabWidget *m_tabs = nullptr;
    QWidget *m_typesTab = nullptr;
    QVBoxLayout *m_typesLayout = nullptr;
    CardRowsModel *m_rows = nullptr;
    CatalogueCardList *m_cards = nullptr;
    QList<TacheType> m_types;
    QHash<QString, qint64> m_counts;
    bool m_loading = true;
    int m_loads = 0;
    QWidget *m_sheetsList = nullptr;
    QVBoxLayout *m_sheetsLayout = nullptr;
    std::optional<QString> m_filter;
    bool m_infosFilled = false;
};

} // namespace ormelune
