#pragma once

#include <QEvent>

class QObject;
class QWidget;

namespace ormelune {

// What the filters that hold a window, or the page under a dialog, still
// need to agree on: which events are the user's doing, and which widget
// answers for an object that is not one (a shortcut, an action).
namespace InputEvents {

// A key, a click, the wheel, a shortcut, a touch, a drop or typed input.
bool isUserInput(QEvent::Type type);
// `object` itself when it is a widget, else its nearest widget ancestor
// (null for an object of no widget).
QWidget *owningWidget(QObject *object);

} // namespace InputEvents

} // namespace ormelune
