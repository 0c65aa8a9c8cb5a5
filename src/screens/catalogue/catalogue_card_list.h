#pragma once

#include "screens/catalogue/sheet_widgets.h"
#include "widgets/card_rows_model.h"

#include <QObject>
#include <QString>
#include <functional>

class QPushButton;
class QVBoxLayout;

namespace ormelune {

class ActionCardDelegate;
class ActionCardList;
class ScreenPage;

// A catalogue tab's list of cards with its add button under the last one,
// or in its place the words of an empty list (with the add button under
// them) or of a failed read. The view is made the first time there is a
// row; the page's Ctrl+N follows whichever add button is shown.
class CatalogueCardList : public QObject
{
public:
    struct Setup
    {
        QString viewName;
        QString accessibleName;
        QString columnName; // the scrolling column's content
        SheetWidgets::ListStateTexts state;
        // The view's delegate, made with the view.
        std::function<ActionCardDelegate *()> delegate;
        // An add button, for the column or for the empty list's words.
        std::function<QPushButton *(QWidget *parent)> addButton;
        // What the add buttons do.
        std::function<void()> add;
        // Connects the view's signals once it is made.
        std::function<void(ActionCardList *list)> wire;
    };

    // The list stands in `layout`, on `page`, over `rows`.
    CatalogueCardList(ScreenPage *page, QVBoxLayout *layout, CardRowsModel *rows, Setup setup);

    // Shows `cards`, the empty list's words when there are none, or `error`'s
    // reason when it is not empty.
    void show(const QString &error, QList<CardRowsModel::Card> cards);

    // Null until there has been a row.
    ActionCardList *list() const { return m_list; }
    QPushButton *addButton() const { return m_addButton; }

private:
    void buildList();

    ScreenPage *m_page;
    QVBoxLayout *m_layout;
    CardRowsModel *m_rows;
    Setup m_setup;
    QWidget *m_listScroll = nullptr;
    ActionCardList *m_list = nullptr;
    QPushButton *m_addButton = nullptr;
    // The empty list's words, or why it could not be read.
    QWidget *m_state = nullptr;
};

} // namespace ormelune
