#include "support/accessible_tree.h"

#include "widgets/accessible_names.h"
#include "widgets/collection_grid_view.h"
#include "widgets/screen_page.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QScrollArea>
#include <QWidget>

namespace ormelune {

namespace {

// The roles a grower acts on or reads as one thing: each must have words.
bool needsName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::Dialog:
    case QAccessible::ListItem: return true;
    default: return false;
    }
}

QString roleName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button: return QStringLiteral("push button");
    case QAccessible::CheckBox: return QStringLiteral("check box");
    case QAccessible::RadioButton: return QStringLiteral("radio button");
    case QAccessible::ComboBox: return QStringLiteral("combo box");
    case QAccessible::EditableText: return QStringLiteral("text");
    case QAccessible::SpinBox: return QStringLiteral("spin box");
    case QAccessible::Dialog: return QStringLiteral("dialog");
    case QAccessible::ListItem: return QStringLiteral("list item");
    case QAccessible::List: return QStringLiteral("list");
    case QAccessible::Table: return QStringLiteral("table");
    case QAccessible::PageTab: return QStringLiteral("page tab");
    default: return QStringLiteral("role %1").arg(int(role));
    }
}

// Its name, or the words of what labels it (a drop-down list on this
// desktop reads its value as its name and its label through a relation).
bool named(QAccessibleInterface *iface)
{
    if (AccessibleNames::isWords(iface->text(QAccessible::Name)))
        return true;
    const auto labels = iface->relations(QAccessible::Labelled);
    for (const auto &[other, relation] : labels)
        if (other && AccessibleNames::isWords(other->text(QAccessible::Name)))
            return true;
    return false;
}

int itemsExpected(QObject *object)
{
    if (auto *grid = qobject_cast<CollectionGridView *>(object))
        return grid->count();
    if (auto *view = qobject_cast<QAbstractItemView *>(object))
        return view->model() ? view->model()->rowCount(view->rootIndex()) : 0;
    return 0;
}

void walk(QAccessibleInterface *iface, QStringList &faults, int depth)
{
    if (!iface || !iface->isValid() || depth > 60)
        return;
    const QAccessible::State state = iface->state();
    if (state.invisible)
        return;
    QObject *object = iface->object();
    const QAccessible::Role role = iface->role();
    // A plain widget the keyboard reaches counts as a control too (a
    // drawn card, a frame that opens a picker).
    // (A list or grid is read by its items, checked below.)
    const bool list = role == QAccessible::List || role == QAccessible::Table || role == QAccessible::Tree;
    // (Nor is a scrolling column or a page: what they hold is.)
    const bool container = qobject_cast<QScrollArea *>(object) || qobject_cast<ScreenPage *>(object);
    const bool control =
        needsName(role) || (state.focusable && object && object->isWidgetType() && !list && !container);
    const QString where = object
        ? QStringLiteral("%1, %2").arg(object->objectName(), QString::fromLatin1(object->metaObject()->className()))
        : QStringLiteral("item");
    if (control && !named(iface))
        faults << QStringLiteral("%1 « %2 » (%3)").arg(roleName(role), iface->text(QAccessible::Name), where);
    const int expected = itemsExpected(object);
    const int children = iface->childCount();
    if (expected > 0 && children == 0)
        faults << QStringLiteral("%1 sans éléments, %2 attendus (%3)").arg(roleName(role)).arg(expected).arg(where);
    // The first rows of a long list say enough.
    for (int i = 0; i < qMin(children, 120); ++i)
        walk(iface->child(i), faults, depth + 1);
}

} // namespace

QString accessibleNameOf(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QStringList accessibleItemsOf(QWidget *view)
{
    QStringList names;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(view);
    if (!iface)
        return names;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        if (child && child->object() == nullptr)
            names << child->text(QAccessible::Name);
    }
    return names;
}

QStringList unnamedControls(QWidget *root)
{
    QStringList faults;
    walk(QAccessible::queryAccessibleInterface(root), faults, 0);
    faults.removeDuplicates();
    return faults;
}

} // namespace ormelune
