#pragma once

#include <QList>

class QWidget;

namespace ormelune {

// The keyboard order of a page or a dialog, the same for both: Tab stops
// on the controls in reading order (rows from top to bottom, each from left
// to right, whatever order they were created in), and the keyboard starts
// where typing belongs.
namespace TabChain {

// The controls of `root` that Tab stops on, in reading order. A scrolling
// area around other stops (a form) is no stop of its own: Tab goes to what
// it holds.
QList<QWidget *> controls(const QWidget *root);

// Where the keyboard goes when `root` is shown: the control marked with the
// "initialFocus" property, else its first text field, else its first
// control; only controls inside `within` (root itself when null) count.
// Null when there is none.
QWidget *initialFocus(const QWidget *root, const QWidget *within = nullptr);

// Gives the focus to the next (or previous) stop of `root` after `from`,
// going round, and scrolls it into view. False when `root` has no stop.
bool walk(const QWidget *root, QWidget *from, bool forward);

// A control that takes typed text.
bool isTextEntry(const QWidget *widget);

} // namespace TabChain

} // namespace ormelune
