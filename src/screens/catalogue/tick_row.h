#pragma once

#include <QModelIndex>

class QAbstractItemModel;
class QEvent;
class QRect;

namespace ormelune {

// The lists whose lines carry a tick box ticked by the whole line.
namespace TickRow {

// How an event given to a line's delegate presses it.
enum class Press
{
    None,
    Click,       // a left click released on the line
    SecondClick, // the second press of a double click: it ticks again, as a click does
    Key,         // Space or Select
};
Press pressOf(const QEvent *event, const QRect &line);

// Flips the line's tick; false when the model refuses it.
bool toggle(QAbstractItemModel *model, const QModelIndex &index);

} // namespace TickRow

} // namespace ormelune
