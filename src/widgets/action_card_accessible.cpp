#include "widgets/action_card_accessible.h"

#include "widgets/action_card_list.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace ormelune {

namespace {

QAccessibleInterface *listInterface(ActionCardList *list)
{
    return list ? QAccessible::queryAccessibleInterface(list) : nullptr;
}

// What every item here shares: no object, no text to set, the list's window.
class Item : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    Item(ActionCardList *list, int row) : m_list(list), m_row(row) { }

    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    void setText(QAccessible::Text, const QString &) override { }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

protected:
    bool rowValid() const { return m_list && m_list->model() && m_row < m_list->model()->rowCount(); }
    QRect global(const QRect &r) const { return QRect(m_list->viewport()->mapToGlobal(r.topLeft()), r.size()); }
    QString data(int role) const { return m_list->model()->index(m_row, 0).data(role).toString(); }

    QPointer<ActionCardList> m_list;
    int m_row;
};

class PartItem : public Item
{
public:
    PartItem(ActionCardList *list, int row, int id) : Item(list, row), m_id(id) { }

    bool isValid() const override { return rowValid() && part().has_value(); }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        const std::optional<ActionCardPart> p = rowValid() ? part() : std::nullopt;
        return t == QAccessible::Name && p ? p->words : QString();
    }
    QRect rect() const override
    {
        const std::optional<ActionCardPart> p = rowValid() ? part() : std::nullopt;
        return p ? global(p->rect) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const std::optional<ActionCardPart> p = rowValid() ? part() : std::nullopt;
        if (!p) {
            s.invalid = true;
            return s;
        }
        s.disabled = !p->enabled;
        s.focusable = p->enabled;
        s.focused = m_list->holdsKeyboard(m_row, m_id);
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && isValid())
            m_list->pressStop(m_row, m_id);
    }

private:
    std::optional<ActionCardPart> part() const
    {
        for (const ActionCardPart &p : m_list->partsOf(m_row))
            if (p.id == m_id)
                return p;
        return std::nullopt;
    }

    int m_id;
};

class CardItem : public Item
{
public:
    using Item::Item;
    ~CardItem() override
    {
        for (QAccessible::Id id : std::as_const(m_parts))
            QAccessible::deleteAccessibleInterface(id);
    }

    bool isValid() const override { return rowValid(); }
    QAccessibleInterface *parent() const override { return listInterface(m_list.data()); }
    int childCount() const override { return isValid() ? int(m_list->partsOf(m_row).size()) : 0; }
    QAccessibleInterface *child(int index) const override
    {
        const QList<ActionCardPart> parts = isValid() ? m_list->partsOf(m_row) : QList<ActionCardPart>();
        if (index < 0 || index >= parts.size())
            return nullptr;
        const int key = parts.at(index).id;
        if (const auto found = m_parts.constFind(key); found != m_parts.cend())
            return QAccessible::accessibleInterface(*found);
        auto *part = new PartItem(m_list.data(), m_row, key);
        m_parts.insert(key, QAccessible::registerAccessibleInterface(part));
        return part;
    }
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
            if (QAccessibleInterface *part = child(i); part && part->rect().contains(x, y))
                return part;
        return nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return data(Qt::AccessibleTextRole);
        if (t == QAccessible::Description)
            return data(Qt::AccessibleDescriptionRole);
        return {};
    }
    QRect rect() const override { return isValid() ? global(m_list->cardRect(m_row)) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.selected = m_list->currentIndex().row() == m_row;
        s.focusable = m_list->cardActivates();
        s.focused = m_list->holdsKeyboard(m_row, ActionCardList::kCard);
        return s;
    }
    QStringList actionNames() const override
    {
        return isValid() && m_list->cardActivates() ? QStringList{pressAction()} : QStringList();
    }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && isValid())
            m_list->pressStop(m_row, ActionCardList::kCard);
    }

private:
    mutable QHash<int, QAccessible::Id> m_parts;
};

class ListAccessible : public QAccessibleWidget
{
public:
    explicit ListAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::List) { }
    ~ListAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_cards))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return list()->model() ? list()->model()->rowCount() : 0; }
    QAccessibleInterface *child(int row) const override
    {
        if (row < 0 || row >= childCount())
            return nullptr;
        if (const auto found = m_cards.constFind(row); found != m_cards.cend())
            return QAccessible::accessibleInterface(*found);
        auto *card = new CardItem(list(), row);
        m_cards.insert(row, QAccessible::registerAccessibleInterface(card));
        return card;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

private:
    ActionCardList *list() const { return static_cast<ActionCardList *>(widget()); }
    mutable QHash<int, QAccessible::Id> m_cards;
};

QAccessibleInterface *PartItem::parent() const
{
    QAccessibleInterface *list = listInterface(m_list.data());
    return list ? list->child(m_row) : nullptr;
}

QAccessibleInterface *listFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ormelune::ActionCardList") && object && object->isWidgetType())
        return new ListAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

namespace ActionCardAccessible {

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(listFactory);
}

} // namespace ActionCardAccessible

} // namespace ormelune
