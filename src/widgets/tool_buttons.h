#pragma once

#include <QString>

class QIcon;
class QToolButton;
class QWidget;

namespace ormelune {

namespace ToolButtons {

// An icon-only button of a card or a list row: flat until hovered, a pointing
// hand, the tip as tooltip and accessible name. `iconSide` in pixels.
QToolButton *iconButton(const QString &objectName, const QIcon &icon, const QString &tip, QWidget *parent,
                        int iconSide = 22);

// An icon button of a page's app bar (styled by the app bar itself), without
// the arrow Qt draws for a button that opens a menu.
QToolButton *barButton(const QString &objectName, const QIcon &icon, const QString &tip, QWidget *parent);

} // namespace ToolButtons

} // namespace ormelune
