#pragma once

#include "models/bonsai_culture_template.h"
#include "models/culture_template.h"
#include "widgets/card_rows_model.h"
#include "widgets/screen_page.h"

#include <QIcon>
#include <QList>
#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QStackedWidget;

namespace ormelune {

class ActionCardList;
class OverlayDialog;

// The care programmes, one card each: the way to create, edit, apply and
// delete a programme and to see and unlink the trees that follow it. The
// programmes are read on a worker and drawn as cards by one view
// (ActionCardList); a card opens its programme, its "⋮" the menu of the rest.
class CultureTemplatesScreen : public ScreenPage
{
    Q_OBJECT

public:
    // What a programme's card draws, besides its name.
    enum Role
    {
        ColorRole = CardRowsModel::FirstValueRole,
        PillsRole,       // "Calendrier", then its reminder
        DescriptionRole, // drawn on one line
    };
    // The button of a programme's card.
    enum RowPart
    {
        MenuPart,
    };

    explicit CultureTemplatesScreen(QWidget *parent = nullptr);

    const QList<CultureTemplate> &templates() const { return m_templates; }
    // The linked-trees sheet shown now, if any.
    OverlayDialog *linkedSheet() const;

    // Reads the programmes again, off the interface thread.
    void loadTemplates();
    bool isLoading() const { return m_loading; }
    ActionCardList *templatesList() const { return m_list; }
    // The one menu of the cards, made to act on the programme `uuid`.
    QMenu *menuFor(const QString &uuid);
    void openEditor(const std::optional<CultureTemplate> &programme);
    void applyTemplate(const CultureTemplate &programme);
    void showLinkedBonsais(const CultureTemplate &programme);
    void deleteTemplate(const CultureTemplate &programme);
    void deleteTemplateConfirmed(const CultureTemplate &programme);

private:
    class MenuInWindow;
    QWidget *buildEmpty();
    void buildMenu();
    std::optional<CultureTemplate> programmeAt(int row) const;
    void confirmUnlinkFromTemplate(OverlayDialog *sheet, const BonsaiCultureTemplate &link, const QString &name);
    void unlinkFromTemplate(const BonsaiCultureTemplate &link, const QString &name,
                            const QPointer<OverlayDialog> &guard);

    QList<CultureTemplate> m_templates;
    QList<QIcon> m_menuMarks;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_status = nullptr;
    ActionCardList *m_list = nullptr;
    CardRowsModel *m_rows = nullptr;
    QMenu *m_menu = nullptr;
    MenuInWindow *m_menuPlace = nullptr;
    QString m_menuUuid;
    bool m_loading = true;
    int m_loads = 0;
    // Where the keyboard goes once the next reading is shown.
    std::function<void()> m_focusAfterLoad;
};

} // namespace ormelune
