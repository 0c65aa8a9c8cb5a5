/*
 * Presents the painted cards of a grid to a screen reader as the items of a list. A factory
 * answers for the grid class with a list interface, which makes a card interface when one is asked
 * for and finds cards by screen position. Each card interface holds only the grid and an index,
 * and reads title, place and state from the grid at the time of the question. Moves of the current
 * card are announced by an event on the grid that carries the card's index.
 */
#include "widgets/collection_grid_accessible.h"

#include "widgets/accessible_children.h"
#include "widgets/collection_grid_view.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace ormelune {

namespace {

// One card as a list item. Cards are painted and have no widget or QObject of their own, hence the
// null object(). The index is not followed when the list changes: after a shrink to 4 cards, the
// item for index 5 is invalid, and its text, rectangle and press then answer with nothing.
class CardItem : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    CardItem(CollectionGridView *grid, int index) : m_grid(grid), m_index(index) { }

    bool isValid() const override { return m_grid && m_index < m_grid->count(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_grid.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const CollectionGridView::Item item = m_grid->item(m_index);
        switch (t) {
        case QAccessible::Name: return item.title;
        case QAccessible::Description: return item.subtitle;
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = m_grid->cellRect(m_index);
        // cellRect() is in viewport coordinates with the scroll already taken off, while a screen
        // reader expects screen coordinates.
        return QRect(m_grid->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        const bool current = m_grid->currentIndex() == m_index;
        s.selected = current;
        s.focused = current && m_grid->hasFocus();
        if (!m_grid->visibleIndexes().contains(m_index))
            s.offscreen = true;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // The press takes the same way as a click on the card: openCard() emits the grid's
        // activated signal.
        if (name == pressAction() && isValid())
            m_grid->openCard(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<CollectionGridView> m_grid;
    int m_index;
};

class GridAccessible : public QAccessibleWidget
{
public:
    explicit GridAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::List) { }
    int childCount() const override { return grid()->count(); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= grid()->count())
            return nullptr;
        // The card interface is built by the callback, from an index checked just above.
        return m_items.at(index, [&] { return new CardItem(grid(), index); });
    }
    int indexOfChild(const QAccessibleInterface *child) const override { return m_items.keyOf(child); }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const int index = grid()->indexAt(grid()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : nullptr;
    }

private:
    CollectionGridView *grid() const { return static_cast<CollectionGridView *>(widget()); }
    AccessibleChildren m_items;
};

QAccessibleInterface *gridFactory(const QString &className, QObject *object)
{
    // Qt asks its factories with the class name of the object; null leaves other classes to the
    // other factories.
    if (className == QLatin1String("ormelune::CollectionGridView") && object && object->isWidgetType())
        return new GridAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

namespace CollectionGridAccessible {

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(gridFactory);
}

void announceCurrent(QWidget *grid, int index)
{
    // A focus event for a grid without the keyboard would pull the reader away from the widget
    // that has it.
    if (!QAccessible::isActive() || !grid->hasFocus())
        return;
    QAccessibleEvent event(grid, QAccessible::Focus);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

} // namespace CollectionGridAccessible

} // namespace ormelune
