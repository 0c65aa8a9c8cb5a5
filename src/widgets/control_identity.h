#pragma once

#include <QStringList>

class QWidget;

namespace ormelune {

// What a control is on its page, in words that outlive the widget itself: a
// page drawn again after an action (a list reloaded, a month laid out anew)
// makes new widgets for the same controls, and the keyboard should come back
// to the one that started the action. Each level from the control up to the
// page is its class, object name and text properties (a work's uuid on its
// card); of controls alike, the last one made is taken.
namespace ControlIdentity {

// Empty when `control` is not inside `root`.
QStringList of(const QWidget *control, const QWidget *root);
// The visible, enabled control of `root` with this identity, or null.
QWidget *find(const QWidget *root, const QStringList &identity);
// Whether `control` inside `root` has this identity.
bool matches(const QWidget *control, const QWidget *root, const QStringList &identity);

} // namespace ControlIdentity

} // namespace ormelune
