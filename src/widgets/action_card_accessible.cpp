/*
 * Forwards the questions of an accessibility client to the list that is asked, so a screen reader
 * meets the same buttons, places and keyboard stop as the mouse and the painting. The shape holds
 * no state: view and row come with each call. Presses go through pressStop(), which ignores a stop
 * the card does not have.
 */
#include "widgets/action_card_accessible.h"

#include "widgets/action_card_list.h"
#include "widgets/card_list_accessible.h"

#include <QAccessible>

namespace ormelune {

namespace {

class ActionCardShape : public CardListShape
{
public:
    QList<CardButton> buttonsOf(QAbstractItemView *view, int row) const override
    {
        // The cast is unchecked: this shape is registered under the class name ActionCardList and
        // must serve no other view.
        auto *list = static_cast<ActionCardList *>(view);
        QList<CardButton> buttons;
        // Disabled buttons are given too, marked as such, though stopsOf() leaves them out.
        for (const ActionCardPart &part : list->partsOf(row))
            buttons.append({part.id, part.words, part.rect, part.enabled, list->holdsKeyboard(row, part.id)});
        return buttons;
    }
    void pressButton(QAbstractItemView *view, int row, int id) const override
    {
        static_cast<ActionCardList *>(view)->pressStop(row, id);
    }
    QString cardDescription(QAbstractItemView *view, int row) const override
    {
        return view->model()->index(row, 0).data(Qt::AccessibleDescriptionRole).toString();
    }
    QRect cardRect(QAbstractItemView *view, int row) const override
    {
        return static_cast<ActionCardList *>(view)->cardRect(row);
    }
    void addCardState(QAbstractItemView *view, int row, QAccessible::State &state) const override
    {
        auto *list = static_cast<ActionCardList *>(view);
        state.focusable = list->cardActivates();
        state.focused = list->holdsKeyboard(row, ActionCardList::kCard);
    }
    bool cardPresses(QAbstractItemView *view, int) const override
    {
        return static_cast<ActionCardList *>(view)->cardActivates();
    }
    void pressCard(QAbstractItemView *view, int row) const override
    {
        static_cast<ActionCardList *>(view)->pressStop(row, ActionCardList::kCard);
    }
};

} // namespace

namespace ActionCardAccessible {

void install()
{
    // Static because install() hands over its address, which must outlive this call.
    static const ActionCardShape shape;
    CardListAccessible::install("ormelune::ActionCardList", &shape);
}

} // namespace ActionCardAccessible

} // namespace ormelune
