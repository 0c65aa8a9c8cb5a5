class QAbstractButton;
class QKeyEvent;
class QWidget;

namespace ormelune {

#pragma once

// Return on a button, the same on pages and in dialogs: Return or Enter
// presses the button that holds the keyboard, as Space does, whatever kind
// of button it is (push, tool, a card or tile made a button, a choice among
// others). A check box is left to its dialog, whose main action Return
// presses, and so is a choice in a dialog that has a main action.
namespace ButtonKeys {

// Return, or Enter on the keypad, without a modifier.
bool isReturn(const QKeyEvent *key);
// The button Return presses when `focused` holds the keyboard, or null.
QAbstractButton *pressable(QWidget *focused, bool dialogHasMainAction);
// Presses it as a click does (a button that opens its menu at once shows it).
void press(QAbstractButton *button);

} // namespace ButtonKeys

} // namespace ormelune
