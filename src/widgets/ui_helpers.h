#pragma once

#include <QString>

class QLabel;
class QLayout;
class QWidget;

// Small building blocks that many screens need alike.
namespace UiHelpers {

// A label that shows `text` as plain text (never as markup: names typed by the
// user may hold '<'), word-wrapped, with `style` when it is not empty.
QLabel *plainLabel(const QString &text, QWidget *parent = nullptr, const QString &style = {});
// The same on a single line.
QLabel *styledLabel(const QString &text, const QString &style, QWidget *parent = nullptr);

// Empties `layout`, deleting its items and, once control returns to the event
// loop, their widgets (a widget may be the sender of the signal being handled).
void clearLayout(QLayout *layout);

} // namespace UiHelpers
