/*
 * Builds labels, empties layouts, writes key names into tooltips and configures tile views,
 * keeping no state between calls. The four label functions all end in the styledLabel() that takes
 * a style sheet, where the label is made and fixed to plain text; the plainLabel() pair adds word
 * wrap and the role overload applies a theme role. The remaining functions alter the object they
 * are handed.
 */
#include "widgets/ui_helpers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>

namespace ormelune {

namespace UiHelpers {

QLabel *plainLabel(const QString &text, QWidget *parent, const QString &style)
{
    QLabel *label = styledLabel(text, style, parent);
    label->setWordWrap(true);
    return label;
}

QLabel *styledLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}

QLabel *plainLabel(const QString &text, QWidget *parent, AppTheme::Role role)
{
    QLabel *label = styledLabel(text, role, parent);
    label->setWordWrap(true);
    return label;
}

QLabel *styledLabel(const QString &text, AppTheme::Role role, QWidget *parent)
{
    QLabel *label = styledLabel(text, QString(), parent);
    AppTheme::setRole(label, role);
    return label;
}

void clearLayout(QLayout *layout, LayoutWidgets widgets)
{
    // takeAt() hands over the item but not its widget, so the widget needs its own treatment
    // below. A nested layout is itself the item: it is emptied first, then goes with `delete
    // item`.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QLayout *nested = item->layout())
            clearLayout(nested, widgets);
        if (QWidget *widget = item->widget()) {
            switch (widgets) {
            case LayoutWidgets::DeleteLater:
                widget->hide();
                widget->deleteLater();
                break;
            case LayoutWidgets::DetachThenDeleteLater:
                widget->hide();
                widget->setParent(nullptr);
                widget->deleteLater();
                break;
            case LayoutWidgets::DeleteNow: delete widget; break;
            case LayoutWidgets::Keep: break;
            }
        }
        delete item;
    }
}

void nameKeyInToolTip(QWidget *control, const QKeySequence &key)
{
    if (!control || key.isEmpty())
        return;
    const QString shortcut = key.toString(QKeySequence::NativeText);
    QString tip = control->toolTip();
    // A second call with the same key leaves the tooltip as it is, rather than naming the key
    // twice.
    if (tip.contains(shortcut))
        return;
    if (tip.isEmpty()) {
        if (const auto *button = qobject_cast<const QAbstractButton *>(control))
            tip = button->text();
        else if (const auto *line = qobject_cast<const QLineEdit *>(control))
            tip = line->placeholderText();
    }
    tip = tip.trimmed();
    // With F5, a button without tooltip whose text is "Actualiser" gets "Actualiser (F5)"; a
    // control that yields no words gets "F5" alone.
    control->setToolTip(tip.isEmpty() ? shortcut : tip + QStringLiteral(" (") + shortcut + QLatin1Char(')'));
}

void setUpTileGrid(QListView *view)
{
    view->setViewMode(QListView::IconMode);
    view->setFlow(QListView::LeftToRight);
    view->setWrapping(true);
    // Icon mode lets items be dragged about by default; Static holds the tiles in the grid.
    view->setMovement(QListView::Static);
    view->setResizeMode(QListView::Adjust);
    view->setUniformItemSizes(true);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

} // namespace UiHelpers

} // namespace ormelune
