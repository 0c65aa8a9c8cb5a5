/*
 * Reads an event as a press on a line and flips that line's check state in the model. pressOf
 * changes nothing, so a delegate can test its answer against None before it calls toggle.
 */
#include "screens/catalogue/tick_row.h"

#include <QAbstractItemModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRect>

namespace ormelune {

namespace TickRow {

Press pressOf(const QEvent *event, const QRect &line)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !line.contains(mouse->position().toPoint()))
            return Press::None;
        return Press::Click;
    }
    case QEvent::MouseButtonDblClick: return Press::SecondClick;
    case QEvent::KeyPress: {
        const int key = static_cast<const QKeyEvent *>(event)->key();
        return key == Qt::Key_Space || key == Qt::Key_Select ? Press::Key : Press::None;
    }
    default: return Press::None;
    }
}

bool toggle(QAbstractItemModel *model, const QModelIndex &index)
{
    // A partly checked line counts as not ticked, so it goes to Checked and not to Unchecked.
    const bool on = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

} // namespace TickRow

} // namespace ormelune
