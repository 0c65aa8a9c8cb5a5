#include "widgets/work_card_accessible.h"

#include "widgets/work_card_list.h"
#include "widgets/work_card_model.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace ormelune {

namespace {

QAccessibleInterface *listInterface(WorkCardList *list)
{
    return list ? QAccessible::queryAccessibleInterface(list) : nullptr;
}

// What every item here shares: no object, no text to set, the list's window.
class Item : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    Item(WorkCardList *list, int row) : m_list(list), m_row(row) { }

    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    void setText(QAccessible::Text, const QString &) override { }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

protected:
    bool rowValid() const { return m_list && m_row < m_list->model()->rowCount(); }
    QRect global(const QRect &r) const { return QRect(m_list->viewport()->mapToGlobal(r.topLeft()), r.size()); }
    QString data(int role) const { return m_list->model()->index(m_row, 0).data(role).toString(); }

    QPointer<WorkCardList> m_list;
    int m_row;
};

class PartItem : public Item
{
public:
    PartItem(WorkCardList *list, int row, WorkCardList::Part part) : Item(list, row), m_part(part) { }

    bool isValid() const override { return rowValid() && m_list->partsOf(m_row).contains(m_part); }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? m_list->partWords(m_part) : QString();
    }
    QRect rect() const override { return isValid() ? global(m_list->partRect(m_row, m_part)) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.focused = m_list->hasFocus() && m_list->currentIndex().row() == m_row && m_list->currentPart() == m_part;
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && isValid())
            m_list->pressPart(m_row, m_part);
    }

private:
    WorkCardList::Part m_part;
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
        const QList<WorkCardList::Part> parts = isValid() ? m_list->partsOf(m_row) : QList<WorkCardList::Part>();
        if (index < 0 || index >= parts.size())
            return nullptr;
        const int key = int(parts.at(index));
        if (const auto found = m_parts.constFind(key); found != m_parts.cend())
            return QAccessible::accessibleInterface(*found);
        auto *part = new PartItem(m_list.data(), m_row, parts.at(index));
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
            return QStringList{data(WorkCardModel::TypeRole), data(WorkCardModel::StatusRole),
                               data(WorkCardModel::DateRole)}
                .join(QStringLiteral(", "));
        return {};
    }
    QRect rect() const override
    {
        return isValid() ? global(m_list->visualRect(m_list->model()->index(m_row, 0))) : QRect();
    }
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
        if (!rect().intersects(QRect(m_list->viewport()->mapToGlobal(QPoint(0, 0)), m_list->viewport()->size())))
            s.offscreen = true;
        return s;
    }
    QStringList actionNames() const override { return {}; }
    void doAction(const QString &) override { }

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

    int childCount() const override { return list()->model()->rowCount(); }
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
    WorkCardList *list() const { return static_cast<WorkCardList *>(widget()); }
    mutable QHash<int, QAccessible::Id> m_cards;
};

QAccessibleInterface *PartItem::parent() const
{
    QAccessibleInterface *list = listInterface(m_list.data());
    return list ? list->child(m_row) : nullptr;
}

QAccessibleInterface *listFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ormelune::WorkCardList") && object && object->isWidgetType())
        return new ListAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

namespace WorkCardAccessible {

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(listFactory);
}

} // namespace WorkCardAccessible

} // namespace ormelune
