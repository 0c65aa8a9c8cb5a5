#pragma once

#include "models/substrat.h"
#include "screens/catalogue/catalogue_card_list.h"
#include "widgets/card_rows_model.h"
#include "widgets/screen_page.h"

#include <QList>
#include <optional>

class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace ormelune {

class ActionCardList;
class EntryDialog;

// The grower's substrates ("Mes substrats": add, rename, delete) and the
// reference sheets of substrate materials shipped with the program ("Infos
// substrats"). Two substrates may not share a name compared trimmed and
// lower-cased (accents count). The substrates are read on a worker and
// drawn as cards by one view (ActionCardList).
class SubstratsScreen : public ScreenPage
{
    Q_OBJECT

public:
    // What a substrate's row draws, besides its name.
    enum Role
    {
        DescriptionRole = CardRowsModel::FirstValueRole,
    };
    // The buttons of a substrate's row.
    enum RowPart
    {
        EditPart,
        DeletePart,
    };

    explicit SubstratsScreen(QWidget *parent = nullptr);

    // Chip texts of a material sheet.
    static QString phLabel(std::optional<double> phMin, std::optional<double> phMax);
    static QString cecLabel(const QString &niveau);

    // Reads the substrates again, off the interface thread.
    void loadSubstrats();
    bool isLoading() const { return m_loading; }
    // Opens the add dialog, or the edit dialog of `substrat`.
    EntryDialog *openEditDialog(const std::optional<Substrat> &substrat = std::nullopt);
    void confirmDelete(const Substrat &substrat);
    void removeSubstrat(const Substrat &substrat);

    QTabWidget *tabs() const { return m_tabs; }
    ActionCardList *substratsList() const { return m_cards->list(); }
    const QList<Substrat> &substrats() const { return m_substrats; }

private:
    void buildMesSubstrats(const QString &error);
    void buildInfos();
    std::optional<Substrat> substratAt(int row) const;
    void handKeyboardOn();

    QTabWidget *m_tabs = nullptr;
    QWidget *m_mesTab = nullptr;
    QVBoxLayout *m_mesLayout = nullptr;
    QList<Substrat> m_substrats;
    CardRowsModel *m_rows = nullptr;
    CatalogueCardList *m_cards = nullptr;
    bool m_loading = true;
    int m_loads = 0;
    // The row of a substrate just deleted, whose place the keyboard takes.
    int m_handOnRow = -1;
};

} // namespace ormelune
