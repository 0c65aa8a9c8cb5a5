/*
 * Presents a view of painted cards to assistive technology as a tree of three levels: list, cards,
 * buttons. Cards and buttons are no widgets, so their items hold just the view, a row and, for a
 * button, an id, and read the rest from the model and the CardListShape when asked. The factory
 * finds the shape by class name and builds the list's interface, which makes card items on demand,
 * and these make their button items. An item whose row or button is gone reports itself invalid.
 */
#include "widgets/card_list_accessible.h"

#include "widgets/accessible_children.h"

#include <QAbstractItemView>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <optional>

namespace ormelune {

namespace {

QAccessibleInterface *listInterface(QAbstractItemView *list)
{
    return list ? QAccessible::queryAccessibleInterface(list) : nullptr;
}

// What every item here shares: no object, no text to set, the list's window.
class Item : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    Item(QAbstractItemView *list, const CardListShape *shape, int row) : m_list(list), m_shape(shape), m_row(row) { }

    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    void setText(QAccessible::Text, const QString &) override { }
    // The action interface is a second base at its own address, so the cast must come before the
    // pointer turns into void.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

protected:
    // Must hold before global() or data() is called: both use the view, and data() its model,
    // without a check.
    bool rowValid() const { return m_list && m_list->model() && m_row < m_list->model()->rowCount(); }
    // Shapes give viewport coordinates while accessibility wants screen ones; only the corner
    // needs mapping.
    QRect global(const QRect &r) const { return QRect(m_list->viewport()->mapToGlobal(r.topLeft()), r.size()); }
    QString data(int role) const { return m_list->model()->index(m_row, 0).data(role).toString(); }

    // Becomes null when the view is destroyed, which makes a surviving item invalid instead of
    // leaving it a dangling pointer.
    QPointer<QAbstractItemView> m_list;
    const CardListShape *m_shape;
    // A position, not an identity: after the rows change, the item speaks for whichever card now
    // stands here.
    int m_row;
};

class ButtonItem : public Item
{
public:
    ButtonItem(QAbstractItemView *list, const CardListShape *shape, int row, int id) : Item(list, shape, row), m_id(id)
    {
    }

    bool isValid() const override { return button().has_value(); }
    QAccessibleInterface *parent() const override
    {
        // The card is asked of the list each time instead of being stored, so a row past the end
        // simply gives null.
        QAccessibleInterface *list = listInterface(m_list.data());
        return list ? list->child(m_row) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        const std::optional<CardButton> b = button();
        return t == QAccessible::Name && b ? b->words : QString();
    }
    QRect rect() const override
    {
        const std::optional<CardButton> b = button();
        return b ? global(b->rect) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const std::optional<CardButton> b = button();
        if (!b) {
            s.invalid = true;
            return s;
        }
        s.disabled = !b->enabled;
        s.focusable = b->enabled;
        s.focused = b->focused;
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // The button may have gone since the reader last looked; the request is then dropped.
        if (name == pressAction() && isValid())
            m_shape->pressButton(m_list.data(), m_row, m_id);
    }

private:
    // Looks the button up again on each call, so its words, place and state follow the card.
    // Callers keep the result in a local to avoid building the list twice.
    std::optional<CardButton> button() const
    {
        if (!rowValid())
            return std::nullopt;
        for (const CardButton &b : m_shape->buttonsOf(m_list.data(), m_row))
            if (b.id == m_id)
                return b;
        return std::nullopt;
    }

    int m_id;
};

class CardItem : public Item
{
public:
    using Item::Item;
    bool isValid() const override { return rowValid(); }
    QAccessibleInterface *parent() const override { return listInterface(m_list.data()); }
    int childCount() const override { return isValid() ? int(m_shape->buttonsOf(m_list.data(), m_row).size()) : 0; }
    QAccessibleInterface *child(int index) const override
    {
        const QList<CardButton> buttons = isValid() ? m_shape->buttonsOf(m_list.data(), m_row) : QList<CardButton>();
        if (index < 0 || index >= buttons.size())
            return nullptr;
        // Items are kept by button id, not by index. With ids 5 and 7, index 1 asks for key 7;
        // once 5 is gone, index 0 asks for key 7 too.
        const int key = buttons.at(index).id;
        return m_buttons.at(key, [&] { return new ButtonItem(m_list.data(), m_shape, m_row, key); });
    }
    // Compares child by child, because the key in m_buttons is an id and not the index wanted
    // here.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface *button = child(i); button && button->rect().contains(x, y))
                return button;
        return nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return data(Qt::AccessibleTextRole);
        if (t == QAccessible::Description)
            return m_shape->cardDescription(m_list.data(), m_row);
        return {};
    }
    QRect rect() const override { return isValid() ? global(m_shape->cardRect(m_list.data(), m_row)) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        // Follows the current index, not the selection model, so it also works in a view that
        // allows no selection.
        s.selected = m_list->currentIndex().row() == m_row;
        // Comes last so that the shape can also override the flags set above.
        m_shape->addCardState(m_list.data(), m_row, s);
        return s;
    }
    QStringList actionNames() const override
    {
        return isValid() && m_shape->cardPresses(m_list.data(), m_row) ? QStringList{pressAction()} : QStringList();
    }
    void doAction(const QString &name) override
    {
        // Repeats the test of actionNames(), since the card may have changed after the action was
        // offered.
        if (name == pressAction() && isValid() && m_shape->cardPresses(m_list.data(), m_row))
            m_shape->pressCard(m_list.data(), m_row);
    }

private:
    AccessibleChildren m_buttons;
};

// The list is a real widget, so QAccessibleWidget answers for it; only the children are replaced
// by cards.
class ListAccessible : public QAccessibleWidget
{
public:
    ListAccessible(QAbstractItemView *list, const CardListShape *shape)
        : QAccessibleWidget(list, QAccessible::List), m_shape(shape)
    {
    }
    int childCount() const override { return list()->model() ? list()->model()->rowCount() : 0; }
    QAccessibleInterface *child(int row) const override
    {
        if (row < 0 || row >= childCount())
            return nullptr;
        return m_cards.at(row, [&] { return new CardItem(list(), m_shape, row); });
    }
    int indexOfChild(const QAccessibleInterface *child) const override { return m_cards.keyOf(child); }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The point comes in screen coordinates and indexAt() wants the viewport's. Between cards
        // the index is invalid and the answer null.
        const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

private:
    // Holds because the constructor accepts nothing but a QAbstractItemView.
    QAbstractItemView *list() const { return static_cast<QAbstractItemView *>(widget()); }

    const CardListShape *m_shape;
    AccessibleChildren m_cards;
};

// Built on first use, so install() does not depend on the order in which static objects are set
// up.
QHash<QString, const CardListShape *> &shapes()
{
    static QHash<QString, const CardListShape *> byClass;
    return byClass;
}

// Qt tries an object's own class name, then those of its base classes, so a subclass of a
// registered list is served too. Null lets Qt go on looking.
QAccessibleInterface *listFactory(const QString &className, QObject *object)
{
    const CardListShape *shape = shapes().value(className);
    auto *view = shape ? qobject_cast<QAbstractItemView *>(object) : nullptr;
    return view ? new ListAccessible(view, shape) : nullptr;
}

} // namespace

void CardListAccessible::install(const char *className, const CardListShape *shape)
{
    // Read before the insert fills the table: one factory serves all the classes and is installed
    // with the first. A class inserted again takes the new shape for interfaces built later.
    const bool first = shapes().isEmpty();
    shapes().insert(QString::fromLatin1(className), shape);
    if (first)
        QAccessible::installFactory(listFactory);
}

} // namespace ormelune
