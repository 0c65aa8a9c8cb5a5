/*
 * Swaps one place in a tab's layout between a scrolling column of cards and a message widget.
 * show() picks one on each call: the column is built once, then hidden and shown again, while the
 * message is built afresh each time. Both ways use the same row model, emptied for a message and
 * filled for the column.
 */
#include "screens/catalogue/catalogue_card_list.h"

#include "widgets/action_card_list.h"
#include "widgets/screen_page.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ormelune {

CatalogueCardList::CatalogueCardList(ScreenPage *page, QVBoxLayout *layout, CardRowsModel *rows, Setup setup)
    : QObject(page), m_page(page), m_layout(layout), m_rows(rows), m_setup(std::move(setup))
{
}

void CatalogueCardList::buildList()
{
    if (m_listScroll)
        return;
    QWidget *tab = m_layout->parentWidget();
    // The rows are drawn by one view, whatever their number; the add button
    // follows the last one.
    m_list = new ActionCardList(m_setup.delegate());
    m_list->setObjectName(m_setup.viewName);
    m_list->setAccessibleName(m_setup.accessibleName);
    m_list->setModel(m_rows);
    if (m_setup.wire)
        m_setup.wire(m_list);
    m_addButton = m_setup.addButton(nullptr);
    connect(m_addButton, &QPushButton::clicked, this, [this] { m_setup.add(); });
    m_listScroll = SheetWidgets::cardColumn(m_list, m_addButton, m_setup.columnName, tab);
    m_layout->addWidget(m_listScroll);
}

void CatalogueCardList::show(const QString &error, QList<CardRowsModel::Card> cards)
{
    // An error wins over cards: when both are given, the cards are not shown.
    if (!error.isEmpty() || cards.isEmpty()) {
        if (m_listScroll) {
            // Emptied as well as hidden, so the model keeps no cards of an earlier list.
            m_rows->setRows({});
            m_listScroll->hide();
        }
        delete m_state;
        QWidget *tab = m_layout->parentWidget();
        QPushButton *add = nullptr;
        if (error.isEmpty()) {
            add = m_setup.addButton(tab);
            m_page->setKeyAction(ScreenPage::KeyAction::New, add);
            connect(add, &QPushButton::clicked, this, [this] { m_setup.add(); });
        }
        m_state = SheetWidgets::listState(m_setup.state, error, add, tab);
        m_layout->addWidget(m_state);
        return;
    }
    if (m_state) {
        // It may hold the button being clicked.
        m_state->hide();
        m_state->deleteLater();
        m_state = nullptr;
    }
    // Must come before the steps below: the first call with cards makes m_addButton and
    // m_listScroll here, later calls return at once.
    buildList();
    m_page->setKeyAction(ScreenPage::KeyAction::New, m_addButton);
    m_rows->setRows(std::move(cards));
    m_listScroll->show();
}

} // namespace ormelune
