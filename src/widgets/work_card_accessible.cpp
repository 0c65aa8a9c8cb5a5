/*
 * Describes the cards of a WorkCardList to the accessibility code shared by card lists. The class
 * below holds no data: each answer is read from the view and its model when asked, for the row
 * given. A button's id is its Part as an integer, which buttonsOf() gives out and pressButton()
 * turns back into a Part.
 */
#include "widgets/work_card_accessible.h"

#include "widgets/card_list_accessible.h"
#include "widgets/work_card_list.h"
#include "widgets/work_card_model.h"

#include <QAccessible>

namespace ormelune {

namespace {

class WorkCardShape : public CardListShape
{
public:
    QList<CardButton> buttonsOf(QAbstractItemView *view, int row) const override
    {
        // The cast is unchecked: it relies on install() tying this shape to the class name
        // "ormelune::WorkCardList".
        auto *list = static_cast<WorkCardList *>(view);
        QList<CardButton> buttons;
        for (const WorkCardList::Part part : list->partsOf(row))
            buttons.append({int(part), list->partWords(part), list->partRect(row, part), true,
                            list->hasFocus() && list->currentIndex().row() == row && list->currentPart() == part});
        return buttons;
    }
    void pressButton(QAbstractItemView *view, int row, int id) const override
    {
        static_cast<WorkCardList *>(view)->pressPart(row, WorkCardList::Part(id));
    }
    QString cardDescription(QAbstractItemView *view, int row) const override
    {
        const QModelIndex index = view->model()->index(row, 0);
        return QStringList{index.data(WorkCardModel::TypeRole).toString(),
                           index.data(WorkCardModel::StatusRole).toString(),
                           index.data(WorkCardModel::DateRole).toString()}
            .join(QStringLiteral(", "));
    }
    QRect cardRect(QAbstractItemView *view, int row) const override
    {
        return view->visualRect(view->model()->index(row, 0));
    }
    void addCardState(QAbstractItemView *view, int row, QAccessible::State &state) const override
    {
        // Both rectangles are in viewport coordinates; a card showing even in part is not off
        // screen.
        if (!cardRect(view, row).intersects(view->viewport()->rect()))
            state.offscreen = true;
    }
};

} // namespace

namespace WorkCardAccessible {

void install()
{
    // Static, since its address is handed over and must stay valid after install() returns.
    static const WorkCardShape shape;
    CardListAccessible::install("ormelune::WorkCardList", &shape);
}

} // namespace WorkCardAccessible

} // namespace ormelune
