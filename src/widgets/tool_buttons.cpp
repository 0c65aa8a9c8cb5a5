/*
 * Creates icon-only tool buttons that share a look; the parent owns each button, and the caller
 * connects its click or menu. With no text on the button, the tip is also what a screen reader
 * announces.
 */
#include "widgets/tool_buttons.h"

#include <QIcon>
#include <QToolButton>

namespace ormelune {

namespace ToolButtons {

QToolButton *iconButton(const QString &objectName, const QIcon &icon, const QString &tip, QWidget *parent, int iconSide)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setIcon(icon);
    b->setIconSize(QSize(iconSide, iconSide));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QToolButton *barButton(const QString &objectName, const QIcon &icon, const QString &tip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setIcon(icon);
    b->setIconSize(QSize(22, 22));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setCursor(Qt::PointingHandCursor);
    // The zero width matters as well as the missing image: it keeps the indicator from taking room
    // beside the icon.
    b->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    return b;
}

} // namespace ToolButtons

} // namespace ormelune
