/*
 * Draws the line icons of the reminder pages in code, in whatever colour the caller asks for. Each
 * mark is a few strokes placed by coordinates on a transparent pixmap with a shared round pen.
 */
#include "screens/care/reminders/reminder_marks.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ormelune {

QIcon ReminderMarks::icon(Mark mark, const QColor &color)
{
    // The coordinates below are written for this size; another one would need them scaled.
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Shown at 20 pixels, the stroke comes out at 3.6 × 20 / 48 = 1.5 pixels. The round cap makes
    // drawPoint leave a round dot.
    QPen pen(color, 3.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (mark) {
    case Mark::List:
        for (int y : {14, 24, 34}) {
            p.drawPoint(QPointF(9, y));
            p.drawLine(QPointF(16, y), QPointF(40, y));
        }
        break;
    case Mark::Refresh: {
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock: going
        // from 60 to 340 leaves a gap of 80 degrees, with the arrow head at the 60 degree end.
        p.drawArc(QRectF(9, 9, 30, 30), 60 * 16, 280 * 16);
        QPainterPath head;
        head.moveTo(30, 5);
        head.lineTo(38, 12);
        head.lineTo(28, 16);
        p.drawPath(head);
        break;
    }
    case Mark::Clock:
        p.drawEllipse(QRectF(7, 7, 34, 34));
        p.drawLine(QPointF(24, 24), QPointF(24, 13));
        p.drawLine(QPointF(24, 24), QPointF(31, 28));
        break;
    case Mark::Timer:
        p.drawEllipse(QRectF(9, 12, 30, 30));
        p.drawLine(QPointF(19, 5), QPointF(29, 5));
        p.drawLine(QPointF(24, 27), QPointF(30, 20));
        break;
    case Mark::Info:
        p.drawEllipse(QRectF(6, 6, 36, 36));
        p.drawLine(QPointF(24, 22), QPointF(24, 34));
        // The heavier pen is for the dot alone, so the dot is drawn last.
        p.setPen(QPen(color, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(QPointF(24, 15));
        break;
    case Mark::Trash:
        p.drawLine(QPointF(9, 13), QPointF(39, 13));
        p.drawLine(QPointF(19, 13), QPointF(20, 7));
        p.drawLine(QPointF(20, 7), QPointF(28, 7));
        p.drawLine(QPointF(28, 7), QPointF(29, 13));
        p.drawRoundedRect(QRectF(13, 13, 22, 28), 3, 3);
        p.drawLine(QPointF(21, 20), QPointF(21, 34));
        p.drawLine(QPointF(27, 20), QPointF(27, 34));
        break;
    }
    return QIcon(pm);
}

} // namespace ormelune
