/*
 * Adds up the upward wheel turns that reach a scroll area's viewport while its bar is at zero, and
 * calls a function once they reach a threshold. The events are only counted: each goes on to the
 * viewport, so scrolling works as before.
 */
#include "widgets/wheel_pull_refresh.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace ormelune {

void WheelPullRefresh::install(QAbstractScrollArea *scroll, std::function<void()> refresh)
{
    scroll->viewport()->installEventFilter(new WheelPullRefresh(scroll, std::move(refresh)));
}

WheelPullRefresh::WheelPullRefresh(QAbstractScrollArea *scroll, std::function<void()> refresh)
    : QObject(scroll->viewport()), m_scroll(scroll), m_refresh(std::move(refresh))
{
}

bool WheelPullRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel)
        return QObject::eventFilter(watched, event);
    const int dy = static_cast<QWheelEvent *>(event)->angleDelta().y();
    if (dy > 0 && m_scroll->verticalScrollBar()->value() == 0) {
        // The second runs from the first turn, not the last: notches of 120 at 0, 400 and 800 ms
        // reach 360 and refresh, while at 0, 600 and 1200 ms the third starts a new count at 120.
        if (!m_pullTimer.isValid() || m_pullTimer.elapsed() > 1000) {
            m_pull = 0;
            m_pullTimer.start();
        }
        m_pull += dy;
        if (m_pull >= kPullDelta) {
            m_pull = 0;
            m_refresh();
        }
    } else {
        m_pull = 0;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ormelune
