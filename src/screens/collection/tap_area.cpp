/*
 * Accepts presses and, on a left release inside the area, queues the callback for the next turn of
 * the event loop.
 */
#include "screens/collection/tap_area.h"

#include "widgets/clickable_card.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace ormelune {

TapArea::TapArea(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    ClickableCard::install(this);
}

void TapArea::paintEvent(QPaintEvent *)
{
    if (!ground.isValid())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(rect()), radius, radius);
}

void TapArea::mouseReleaseEvent(QMouseEvent *event)
{
    // Deferred so that the callback may delete this area after its handler has returned; the
    // `this` context drops the call if the area goes first.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
        QTimer::singleShot(0, this, [this] {
            if (onTap)
                onTap();
        });
    event->accept();
}

void TapArea::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

} // namespace ormelune
