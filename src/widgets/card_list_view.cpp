/*
 * Turns mouse events into presses, clicks, hover and tool tips on stops, leaving hit tests and
 * reactions to the subclass. m_pressed carries a stop from press to release, and m_hover keeps the
 * one under the pointer for painting.
 */
#include "widgets/card_list_view.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace ormelune {

CardListView::CardListView(int noStop, QWidget *parent)
    : QListView(parent), m_noStop(noStop), m_pressed(noHit()), m_hover(noHit())
{
}

int CardListView::hoveredStop(int row) const
{
    return m_hover.row == row ? m_hover.stop : m_noStop;
}

void CardListView::forgetPointer()
{
    // Without this, a release after new rows arrive could click another card that took the same
    // row.
    m_hover = noHit();
    m_pressed = noHit();
}

void CardListView::mousePressEvent(QMouseEvent *event)
{
    const Hit hit = hitAt(event->position().toPoint());
    m_pressed = event->button() == Qt::LeftButton ? hit : noHit();
    QListView::mousePressEvent(event);
    // Tests `hit`, not m_pressed: any mouse button reaches stopPressed(), but only the left one
    // can lead to a click.
    if (hit.row >= 0 && hit.stop != m_noStop)
        stopPressed(hit.row, hit.stop);
    viewport()->update();
}

void CardListView::mouseReleaseEvent(QMouseEvent *event)
{
    // Copied and cleared first, so that nothing run below meets an old press.
    const Hit pressed = m_pressed;
    m_pressed = noHit();
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || pressed.stop == m_noStop)
        return;
    if (hitAt(event->position().toPoint()) == pressed)
        stopClicked(pressed.row, pressed.stop);
}

void CardListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click presses nothing again.
    m_pressed = noHit();
    // The base class is not called, so the view emits no doubleClicked() either.
    event->accept();
}

void CardListView::mouseMoveEvent(QMouseEvent *event)
{
    const Hit hit = hitAt(event->position().toPoint());
    // Moves come often; the repaint waits for a change of row or stop.
    if (!(hit == m_hover)) {
        m_hover = hit;
        viewport()->setCursor(hit.stop != m_noStop ? Qt::PointingHandCursor : Qt::ArrowCursor);
        viewport()->update();
    }
    QListView::mouseMoveEvent(event);
}

void CardListView::leaveEvent(QEvent *event)
{
    m_hover = noHit();
    viewport()->update();
    QListView::leaveEvent(event);
}

bool CardListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        // Handled even without a tip, which keeps the delegate from showing its own.
        return true;
    }
    return QListView::viewportEvent(event);
}

} // namespace ormelune
