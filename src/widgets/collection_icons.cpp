/*
 * Builds line icons that hold a drawing function instead of pixels, so they stay sharp at whatever
 * size a widget asks for. The icon functions below wrap a lambda in an icon engine and hand it to
 * a QIcon. When Qt needs the icon, the engine maps a 24-unit square onto the requested rectangle
 * and runs the lambda, so the shapes are written in design units only. The lambdas hold their
 * colour by value because they run long after the function that made them has returned.
 */
#include "widgets/collection_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

// Draws on demand at the size asked, in a 24 × 24 design box.
class Engine : public QIconEngine
{
public:
    using Draw = std::function<void(QPainter &)>;
    explicit Engine(Draw draw) : m_draw(std::move(draw)) {}

    // The unnamed state means on and off icons look the same.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The painter belongs to the caller: without the save and restore, the scale, pen and
        // opacity would leak into what it draws next.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The largest centred square keeps the proportions: a 48 × 32 rectangle gives side 32, an
        // offset of 8 from its left edge and a scale of 32 / 24.
        const qreal side = qMin(rect.width(), rect.height());
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        // Comes after the translation, whose offsets are in the rectangle's units. Pen widths
        // scale too: a 2.0 stroke is 4 px wide at side 48.
        painter->scale(side / 24.0, side / 24.0);
        // Active and selected icons are drawn like normal ones.
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.4);
        m_draw(*painter);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        // A new QPixmap holds undefined pixels, and the drawings leave most of the square
        // untouched.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    // Copies the drawing function with its captured colour, so both engines draw the same icon
    // independently.
    QIconEngine *clone() const override { return new Engine(m_draw); }

private:
    Draw m_draw;
};

// The QIcon takes ownership of the engine.
QIcon drawn(Engine::Draw draw) { return QIcon(new Engine(std::move(draw))); }

// Round caps reach half the width past each end: a line from 4 to 20 at width 2 covers 3 to 21, so
// shapes need that margin inside the 24 units.
QPen stroke(const QColor &color, qreal width = 2.0)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

} // namespace

namespace CollectionIcons {

QIcon sortLines(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color));
        p.drawLine(QPointF(4, 7), QPointF(20, 7));
        p.drawLine(QPointF(4, 12), QPointF(15, 12));
        p.drawLine(QPointF(4, 17), QPointF(10, 17));
    });
}

QIcon sortArrows(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color));
        p.drawLine(QPointF(8, 4), QPointF(8, 20));
        // The two heads sit at opposite ends of their shafts, so they don't collide although both
        // reach x = 12.
        p.drawPolyline(QPolygonF({QPointF(4, 8), QPointF(8, 4), QPointF(12, 8)}));
        p.drawLine(QPointF(16, 4), QPointF(16, 20));
        p.drawPolyline(QPolygonF({QPointF(12, 16), QPointF(16, 20), QPointF(20, 16)}));
    });
}

QIcon plant(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        QPainterPath crown;
        crown.addEllipse(QRectF(4, 3, 10, 6));
        crown.addEllipse(QRectF(10, 5, 10, 6));
        // Merges the two overlapping ellipses into one outline; otherwise their arcs would cross
        // inside the crown.
        p.drawPath(crown.simplified());
        p.drawLine(QPointF(12, 11), QPointF(12, 16));
        p.drawLine(QPointF(12, 13), QPointF(9, 10));
        // A polygon closes itself, which draws the pot's left side from (7, 21) back to (5, 16).
        p.drawPolygon(QPolygonF({QPointF(5, 16), QPointF(19, 16), QPointF(17, 21), QPointF(7, 21)}));
    });
}

QIcon storageBox(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        p.drawRect(QRectF(3, 5, 18, 5));
        // Starts at y = 10, where the lid ends (5 + 5), so the two share that edge.
        p.drawRect(QRectF(4.5, 10, 15, 10));
        p.drawLine(QPointF(10, 13.5), QPointF(14, 13.5));
    });
}

QIcon camera(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        QPainterPath body;
        body.moveTo(3, 8);
        body.lineTo(8, 8);
        body.lineTo(9.5, 5.5);
        body.lineTo(14.5, 5.5);
        body.lineTo(16, 8);
        body.lineTo(21, 8);
        body.lineTo(21, 19);
        body.lineTo(3, 19);
        body.closeSubpath();
        p.drawPath(body);
        // Given by centre and radii: the lens spans y 10 to 16.6, inside the body's 8 to 19.
        p.drawEllipse(QPointF(12, 13.3), 3.3, 3.3);
    });
}

QIcon addPhoto(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        // Left open at the top right corner, which the plus fills.
        p.drawPolyline(QPolygonF({QPointF(14, 5), QPointF(3, 5), QPointF(3, 19), QPointF(18, 19), QPointF(18, 12)}));
        p.drawPolyline(QPolygonF({QPointF(3, 16), QPointF(8, 11), QPointF(12, 15), QPointF(14, 13), QPointF(18, 17)}));
        p.drawLine(QPointF(19, 2.5), QPointF(19, 9.5));
        // The arm ends at 22.5; with half the 1.8 stroke it reaches 23.4, still inside the square.
        p.drawLine(QPointF(15.5, 6), QPointF(22.5, 6));
    });
}

QIcon trash(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawPolyline(QPolygonF({QPointF(9, 6.5), QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(15, 6.5)}));
        // Open at the top, where the lid's line at y = 6.5 closes it.
        p.drawPolyline(QPolygonF({QPointF(6, 6.5), QPointF(7, 20.5), QPointF(17, 20.5), QPointF(18, 6.5)}));
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
    });
}

QIcon gallery(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        p.drawRect(QRectF(7, 3, 14, 12));
        // Only the left and bottom edges of the rear frame are drawn, so it seems hidden behind
        // the front one.
        p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(3, 21), QPointF(17, 21)}));
        p.drawPolyline(QPolygonF({QPointF(7, 13), QPointF(11, 9), QPointF(14, 12), QPointF(16, 10), QPointF(21, 14)}));
    });
}

} // namespace CollectionIcons
