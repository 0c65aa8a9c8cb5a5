#pragma once

#include <QAccessible>
#include <QList>
#include <QRect>
#include <QString>

class QAbstractItemView;
class QAccessibleInterface;
class QWidget;

namespace ormelune {

// A button a card holds, as a screen reader is told of it.
struct CardButton
{
    int id = 0;
    QString words;
    // In the viewport's coordinates.
    QRect rect;
    bool enabled = true;
    bool focused = false;
};

// What a list view of painted cards tells a screen reader of its cards: the
// buttons each card holds and how to press them, the card's description and
// place. The list itself, its cards and their buttons are then read the same
// way for every such list (CardListAccessible).
class CardListShape
{
public:
    virtual ~CardListShape() = default;

    // The buttons of `row`'s card, in the order they are read.
    virtual QList<CardButton> buttonsOf(QAbstractItemView *list, int row) const = 0;
    virtual void pressButton(QAbstractItemView *list, int row, int id) const = 0;
    // Read after the card's name (the row's Qt::AccessibleTextRole).
    virtual QString cardDescription(QAbstractItemView *list, int row) const = 0;
    // In the viewport's coordinates.
    virtual QRect cardRect(QAbstractItemView *list, int row) const = 0;
    // What the card's state adds to being selectable and selected.
    virtual void addCardState(QAbstractItemView *list, int row, QAccessible::State &state) const = 0;
    // Whether a press on the card itself does something, and that press.
    virtual bool cardPresses(QAbstractItemView *, int) const { return false; }
    virtual void pressCard(QAbstractItemView *, int) const { }
};

namespace CardListAccessible {

// Has every list of the class `className` (as its meta-object names it,
// "ormelune::WorkCardList") read by a screen reader through `shape`, which
// lives as long as the program: a list whose items are its cards, each
// holding its buttons. Called again for the same class, it changes nothing.
void install(const char *className, const CardListShape *shape);

} // namespace CardListAccessible

} // namespace ormelune
