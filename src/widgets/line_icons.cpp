/*
 * Turns small drawing functions into icons that are painted when a size is asked for. Each icon
 * function hands `drawn` a lambda holding its colour and options by value, since it runs long
 * after the function has returned. `DrawnIconEngine` maps the 24-unit box onto the rectangle
 * asked, calls the lambda and keeps the resulting pixmaps. Pens come from `stroke`, so their
 * widths are in design units and grow with the icon.
 */
#include "widgets/line_icons.h"

#include <QIconEngine>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>
#include <functional>
#include <utility>

namespace ormelune {

namespace {

// Draws on demand at the size asked, in a 24 × 24 design box.
class DrawnIconEngine : public QIconEngine
{
public:
    using Draw = std::function<void(QPainter &)>;
    explicit DrawnIconEngine(Draw draw) : m_draw(std::move(draw)) { }

    // Fits the design box into `rect` as a centred square, so that a drawing is never stretched.
    // In a rectangle 40 wide and 24 high the side is 24, the box starts 8 to the right of the edge
    // and the scale is 1. The state is not used: on and off look alike.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const qreal side = qMin(rect.width(), rect.height());
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / 24.0, side / 24.0);
        // Only the disabled mode is faded; active and selected icons are drawn as normal ones.
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.4);
        // A drawing may change the pen, the brush, the font and the transformation without putting
        // them back, because the `restore` that follows undoes it all for the caller's painter.
        m_draw(*painter);
        painter->restore();
    }

    // Drawn once for each size and mode: a button paints its icon at every
    // repaint, and a list of cards repaints its buttons at every step of a
    // scroll.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // Everything that was asked goes into the key, the state included, so on and off keep
        // separate pixmaps although `paint` draws them the same.
        const Key key{size.width(), size.height(), int(mode), int(state)};
        // A plain search from the start: the list has one entry for each different request made of
        // this engine. Returning a pixmap is cheap, as QPixmap shares its pixels between copies.
        for (const auto &[k, pm] : m_drawn)
            if (k == key)
                return pm;
        QPixmap pm(size);
        // A new pixmap has undefined contents, so it must be cleared before a drawing that covers
        // only part of it.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        // The painter has to let go of the pixmap before it is shared with the list and the
        // caller.
        p.end();
        m_drawn.append({key, pm});
        return pm;
    }

    // QIcon asks for a clone when a shared icon is about to be changed, and owns what it gets. The
    // clone takes the drawing but starts with no pixmaps and draws its own on demand.
    QIconEngine *clone() const override { return new DrawnIconEngine(m_draw); }

private:
    using Key = std::array<int, 4>;
    // Called with a painter already scaled to the design box, once for each `paint`. What it
    // captures must stay valid as long as the engine or a clone of it.
    Draw m_draw;
    // Filled by `pixmap` only. The entries stay right because neither the drawing nor its colours
    // change once the engine is made.
    QList<std::pair<Key, QPixmap>> m_drawn;
};

} // namespace

namespace LineIcons {

// The icon takes ownership of the engine, and copies of the icon share it along with its pixmaps.
// `draw` must not be empty: calling an empty std::function throws when the icon is first painted.
QIcon drawn(std::function<void(QPainter &)> draw)
{
    return QIcon(new DrawnIconEngine(std::move(draw)));
}

// The width is scaled with the drawing: 2.0 gives 4 pixels in an icon of 48 and about 1.3 in one
// of 16. A width of 0 would not scale, as Qt draws such a pen one pixel wide at any size.
QPen stroke(const QColor &color, qreal width)
{
    QPen pen(color, width);
    // A round cap reaches half the pen's width past the end of a line. Keep that much room to the
    // edge of the box: a line ending at 21 with a pen of 1.8 is seen up to 21.9.
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QIcon magnifier(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 2.2));
        p.drawEllipse(QPointF(10, 10), 6, 6);
        // The handle starts about 6.4 from the centre of the lens, inside the ring's stroke (4.9
        // to 7.1), so the two join without a gap and nothing shows inside the glass.
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
    });
}

QIcon cross(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 2.2));
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    });
}

QIcon check(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 2.6));
        // One polyline rather than two lines, so that the corner gets the pen's round join.
        p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19.5, 7)}));
    });
}

QIcon pencil(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 2.0));
        QPainterPath body;
        body.moveTo(5, 19);
        body.lineTo(6, 15);
        body.lineTo(16, 5);
        body.lineTo(19, 8);
        body.lineTo(9, 18);
        body.closeSubpath();
        p.drawPath(body);
        // Runs parallel to the blunt end of the body, from (16, 5) to (19, 8), moved 2 left and 2
        // down, to mark off the tip opposite the point.
        p.drawLine(QPointF(14, 7), QPointF(17, 10));
    });
}

QIcon plus(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 2.4));
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
    });
}

// The two shapes mirror each other about x = 12 (15 becomes 9, 8 becomes 16). Change both
// together, or a pair of previous and next buttons will no longer match.
QIcon chevron(bool pointsLeft, const QColor &color)
{
    return drawn([pointsLeft, color](QPainter &p) {
        p.setPen(stroke(color, 2.4));
        if (pointsLeft)
            p.drawPolyline(QPolygonF({QPointF(15, 5), QPointF(8, 12), QPointF(15, 19)}));
        else
            p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
    });
}

QIcon calendar(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        p.drawRoundedRect(QRectF(4, 6, 16, 14), 2, 2);
        p.drawLine(QPointF(4, 10.5), QPointF(20, 10.5));
        p.drawLine(QPointF(8.5, 4), QPointF(8.5, 7.5));
        p.drawLine(QPointF(15.5, 4), QPointF(15.5, 7.5));
        // The day squares are filled without an outline: a pen of 1.8 would widen them from 2 to
        // 3.8 units and all but close the gaps between columns 4 apart.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Columns start at 7, 11 and 15 and rows at 13 and 16.5, which leaves 3 units between the
        // squares and the frame on the left and on the right.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                p.drawRect(QRectF(7 + c * 4, 13 + r * 3.5, 2, 2));
    });
}

// Three lines of the same length, 12 units, each starting 2 further right than the one above.
QIcon clearAll(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 2.0));
        p.drawLine(QPointF(4, 7), QPointF(16, 7));
        p.drawLine(QPointF(6, 12), QPointF(18, 12));
        p.drawLine(QPointF(8, 17), QPointF(20, 17));
    });
}

QIcon notePencil(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        // The sheet's outline is left open between (17, 9) and (13, 20), where the pencil lies, so
        // that their strokes do not cross.
        p.drawPolyline(QPolygonF({QPointF(13, 20), QPointF(5, 20), QPointF(5, 4), QPointF(17, 4), QPointF(17, 9)}));
        p.drawLine(QPointF(8, 8.5), QPointF(14, 8.5));
        p.drawLine(QPointF(8, 12.5), QPointF(12, 12.5));
        QPainterPath pen;
        pen.moveTo(14, 20.5);
        pen.lineTo(14.6, 17.6);
        pen.lineTo(20.2, 12);
        pen.lineTo(22.4, 14.2);
        pen.lineTo(16.8, 19.8);
        pen.closeSubpath();
        p.drawPath(pen);
    });
}

QIcon flower(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.7));
        const QPointF c(12, 10);
        // Five petals, 72° apart, make the full turn. Each is drawn above the centre and then
        // turned around it; save and restore bring the painter back, so that the angles do not add
        // up from one petal to the next.
        for (int i = 0; i < 5; ++i) {
            p.save();
            p.translate(c);
            p.rotate(i * 72);
            p.drawEllipse(QPointF(0, -4.6), 2.6, 3.6);
            p.restore();
        }
        p.drawEllipse(c, 1.6, 1.6);
        // With the first petal straight up, the lower two point to 144° and 216°, and the stem
        // comes down between them.
        p.drawLine(QPointF(12, 15.5), QPointF(12, 22));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This
        // one goes from the top of its rectangle, (15, 16), to its left side, (12, 18.5), and so
        // ends on the stem.
        p.drawArc(QRectF(12, 16, 6, 5), 90 * 16, 90 * 16);
    });
}

// The right page is the left one mirrored about x = 12, so each x on one side is 24 less that of
// the other. Closing each page draws the spine from (12, 20) back to (12, 7).
QIcon openBook(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        QPainterPath left;
        left.moveTo(12, 7);
        left.cubicTo(9.5, 5.2, 6, 5, 3, 5.6);
        left.lineTo(3, 18.6);
        left.cubicTo(6, 18, 9.5, 18.2, 12, 20);
        left.closeSubpath();
        QPainterPath right;
        right.moveTo(12, 7);
        right.cubicTo(14.5, 5.2, 18, 5, 21, 5.6);
        right.lineTo(21, 18.6);
        right.cubicTo(18, 18, 14.5, 18.2, 12, 20);
        right.closeSubpath();
        p.drawPath(left);
        p.drawPath(right);
    });
}

QIcon gear(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        QPolygonF outline;
        const QPointF c(12, 12);
        // Each of the eight teeth, 45° apart, adds four points: a foot, the two corners of its tip
        // and the other foot. For the first tooth the feet are at about ±25.7° on radius 6.8 and
        // the corners at ±12.9° on radius 9.
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            const qreal half = M_PI / 14;
            for (const auto &[angle, radius] : {std::pair{a - 2 * half, 6.8}, std::pair{a - half, 9.0},
                                                std::pair{a + half, 9.0}, std::pair{a + 2 * half, 6.8}})
                outline << c + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        }
        // A polyline does not close itself, so the first point is repeated at the end.
        outline << outline.first();
        p.drawPolyline(outline);
        p.drawEllipse(c, 2.8, 2.8);
    });
}

QIcon brokenPicture(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        p.drawRoundedRect(QRectF(4, 5, 16, 14), 2, 2);
        p.drawPolyline(
            QPolygonF({QPointF(6, 16), QPointF(10, 11.5), QPointF(13, 14), QPointF(15, 12.5), QPointF(18, 15.5)}));
        p.drawEllipse(QPointF(15.5, 8.8), 1.3, 1.3);
        // Drawn last, so that the strike lies over the frame and the hills. It runs from corner to
        // corner and past the frame at both ends.
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
    });
}

QIcon grid(int cellsPerSide, const QColor &color)
{
    // Zero or a negative count gives one cell rather than an empty icon, and more than six are
    // drawn as six, while there is still room for a cell between the gaps.
    const int n = qBound(1, cellsPerSide, 6);
    return drawn([color, n](QPainter &p) {
        // The stroke spreads half its width to each side of a cell's edge, so a gap of 1.5 needs
        // the thinner pen: 1.4 leaves 0.1 between neighbours where 1.8 would make them overlap.
        p.setPen(stroke(color, n > 2 ? 1.4 : 1.8));
        const qreal gap = n > 2 ? 1.5 : 2.5;
        // The cells and the gaps between them fill exactly 16 units, from 4 to 20. For n = 3 a
        // cell is (16 - 3) / 3, about 4.33, and the columns start at 4, 9.83 and 15.67; for n = 2
        // a cell is 6.75.
        const qreal cell = (16.0 - (n - 1) * gap) / n;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                p.drawRoundedRect(QRectF(4 + c * (cell + gap), 4 + r * (cell + gap), cell, cell), 1, 1);
    });
}

QIcon disc(const QColor &fill)
{
    return drawn([fill](QPainter &p) {
        // Without an outline the disc keeps its exact size, 18 of the 24 units: 12 pixels in an
        // icon of 16.
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QPointF(12, 12), 9, 9);
    });
}

QIcon camera(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        p.drawRoundedRect(QRectF(3, 7, 18, 13), 2, 2);
        // The hump starts and ends on the top edge of the body, y = 7, so it needs no line of its
        // own there.
        p.drawPolyline(QPolygonF({QPointF(8, 7), QPointF(9.5, 4.5), QPointF(14.5, 4.5), QPointF(16, 7)}));
        p.drawEllipse(QPointF(12, 13.5), 3.6, 3.6);
    });
}

QIcon picture(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        p.drawPolyline(
            QPolygonF({QPointF(5, 17), QPointF(10, 11.5), QPointF(13, 14.5), QPointF(15, 12.5), QPointF(19, 17)}));
        p.drawEllipse(QPointF(15.5, 8.5), 1.4, 1.4);
    });
}

QIcon addPhoto(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        // The frame is open at its top right corner, from (14, 5) to (19, 11), to leave room for
        // the plus centred on (19, 5.5).
        p.drawPolyline(QPolygonF({QPointF(14, 5), QPointF(3, 5), QPointF(3, 20), QPointF(19, 20), QPointF(19, 11)}));
        p.drawPolyline(
            QPolygonF({QPointF(5, 17), QPointF(9, 12.5), QPointF(12, 15.5), QPointF(14, 13.5), QPointF(17, 17)}));
        p.drawLine(QPointF(19, 2.5), QPointF(19, 8.5));
        p.drawLine(QPointF(16, 5.5), QPointF(22, 5.5));
    });
}

QIcon photoLibrary(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        p.drawRoundedRect(QRectF(7, 3, 14, 14), 2, 2);
        // The frame behind is the front one moved 4 left and 4 down; only its left and bottom
        // edges are drawn, as the front one would hide the rest.
        p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(3, 21), QPointF(17, 21)}));
        p.drawPolyline(
            QPolygonF({QPointF(9, 14), QPointF(12, 10.5), QPointF(14.5, 13), QPointF(16, 11.5), QPointF(19, 14.5)}));
    });
}

QIcon arrow(Qt::ArrowType direction, const QColor &color)
{
    return drawn([color, direction](QPainter &p) {
        p.setPen(stroke(color, 2.2));
        // The origin moves to the middle first, so that the rotation turns the arrow about its own
        // centre and not about the corner of the box.
        p.translate(12, 12);
        // The arrow below is drawn pointing up, and positive angles turn clockwise on screen: 90
        // brings the tip from (0, -8) to (8, 0), to the right. Any other direction, Qt::NoArrow
        // included, points up.
        const qreal turn = direction == Qt::DownArrow ? 180
            : direction == Qt::LeftArrow              ? -90
            : direction == Qt::RightArrow             ? 90
                                                      : 0;
        p.rotate(turn);
        p.drawLine(QPointF(0, 8), QPointF(0, -8));
        p.drawPolyline(QPolygonF({QPointF(-6, -2), QPointF(0, -8), QPointF(6, -2)}));
    });
}

QIcon barChart(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 2.6));
        p.drawLine(QPointF(6, 20), QPointF(6, 13));
        p.drawLine(QPointF(12, 20), QPointF(12, 5));
        p.drawLine(QPointF(18, 20), QPointF(18, 10));
    });
}

QIcon diagram(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        p.drawRect(QRectF(9, 3, 6, 5));
        p.drawRect(QRectF(3, 16, 6, 5));
        p.drawRect(QRectF(15, 16, 6, 5));
        // The branches rise from the middle of each lower box to y = 12, where the line from the
        // upper box meets them.
        p.drawPolyline(QPolygonF({QPointF(6, 16), QPointF(6, 12), QPointF(18, 12), QPointF(18, 16)}));
        p.drawLine(QPointF(12, 8), QPointF(12, 12));
    });
}

QIcon dustbin(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawPolyline(QPolygonF({QPointF(9, 6.5), QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(15, 6.5)}));
        // The sides lean inwards, from 12 units wide under the lid to 10 at the bottom.
        p.drawPolyline(QPolygonF({QPointF(6, 6.5), QPointF(7, 21), QPointF(17, 21), QPointF(18, 6.5)}));
        p.drawLine(QPointF(10, 10), QPointF(10, 17.5));
        p.drawLine(QPointF(14, 10), QPointF(14, 17.5));
    });
}

// The lower arrow is the upper one given a half turn about (12, 12): (4, 8) becomes (20, 16).
QIcon swap(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 2.0));
        p.drawLine(QPointF(4, 8), QPointF(19, 8));
        p.drawPolyline(QPolygonF({QPointF(15, 4), QPointF(19, 8), QPointF(15, 12)}));
        p.drawLine(QPointF(20, 16), QPointF(5, 16));
        p.drawPolyline(QPolygonF({QPointF(9, 12), QPointF(5, 16), QPointF(9, 20)}));
    });
}

// The second half of the link and its two dashes are the first ones given a half turn about (12,
// 12), so a point (x, y) moved on one side goes with (24 - x, 24 - y) on the other.
QIcon unlink(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 2.0));
        p.drawPolyline(QPolygonF(
            {QPointF(10, 7), QPointF(7.5, 4.5), QPointF(4.5, 4.5), QPointF(3, 6), QPointF(3, 9), QPointF(6, 12)}));
        p.drawPolyline(QPolygonF({QPointF(14, 17), QPointF(16.5, 19.5), QPointF(19.5, 19.5), QPointF(21, 18),
                                  QPointF(21, 15), QPointF(18, 12)}));
        p.drawLine(QPointF(15, 3), QPointF(15, 6));
        p.drawLine(QPointF(18, 6), QPointF(20, 4));
        p.drawLine(QPointF(9, 21), QPointF(9, 18));
        p.drawLine(QPointF(6, 18), QPointF(4, 20));
    });
}

QIcon openInNew(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        // The box stays open at its top right, between (11, 4) and (20, 13), for the arrow to
        // pass.
        p.drawPolyline(QPolygonF({QPointF(11, 4), QPointF(4, 4), QPointF(4, 20), QPointF(20, 20), QPointF(20, 13)}));
        p.drawLine(QPointF(11, 13), QPointF(20, 4));
        p.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(20, 4), QPointF(20, 10)}));
    });
}

QIcon tuning(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        for (const auto &[y, knob] : {std::pair{6.0, 15.0}, std::pair{12.0, 8.0}, std::pair{18.0, 13.0}}) {
            p.drawLine(QPointF(3, y), QPointF(21, y));
            p.setBrush(color);
            // Drawn after its line, so that the filled knob covers it.
            p.drawEllipse(QPointF(knob, y), 2.2, 2.2);
            p.setBrush(Qt::NoBrush);
        }
    });
}

QIcon grass(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        p.drawLine(QPointF(3, 21), QPointF(21, 21));
        // Each `moveTo` starts a new blade in the same path, so one call draws all five without
        // joining them to each other.
        QPainterPath blades;
        blades.moveTo(6, 21);
        blades.quadTo(6, 13, 3, 8);
        blades.moveTo(12, 21);
        blades.quadTo(11, 11, 12, 3);
        blades.moveTo(18, 21);
        blades.quadTo(18, 13, 21, 9);
        blades.moveTo(9, 21);
        blades.quadTo(9, 16, 7, 13);
        blades.moveTo(15, 21);
        blades.quadTo(15, 15, 17, 12);
        p.drawPath(blades);
    });
}

QIcon save(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        QPainterPath body;
        body.moveTo(4, 5);
        body.lineTo(16.5, 5);
        body.lineTo(20, 8.5);
        body.lineTo(20, 19);
        body.lineTo(4, 19);
        body.closeSubpath();
        p.drawPath(body);
        p.drawRect(QRectF(8, 5, 7, 4.5));
        p.drawRoundedRect(QRectF(7.5, 13, 9, 6), 1, 1);
    });
}

QIcon info(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        // The dot is filled without an outline and stays at radius 1.2. It ends at 8.8 and the
        // stem's round cap starts at 10.1, which keeps the two apart at small sizes.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 7.6), 1.2, 1.2);
    });
}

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
        p.drawPath(crown.simplified());
        p.drawLine(QPointF(12, 11), QPointF(12, 16));
        p.drawLine(QPointF(12, 13), QPointF(9, 10));
        // Unlike a polyline, a polygon closes itself, so the rim needs no repeated point. The pot
        // narrows from 14 units at the rim to 10 at the base.
        p.drawPolygon(QPolygonF({QPointF(5, 16), QPointF(19, 16), QPointF(17, 21), QPointF(7, 21)}));
    });
}

QIcon storageBox(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        p.drawRect(QRectF(3, 5, 18, 5));
        p.drawRect(QRectF(4.5, 10, 15, 10));
        p.drawLine(QPointF(10, 13.5), QPointF(14, 13.5));
    });
}

QIcon bulletList(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color));
        for (int y : {6, 12, 18}) {
            // With the round cap of `stroke`, a single point is drawn as a disc as wide as the
            // pen, here 2 units.
            p.drawPoint(QPointF(4, y));
            p.drawLine(QPointF(8, y), QPointF(20, y));
        }
    });
}

QIcon leaf(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color));
        QPainterPath leaf;
        leaf.moveTo(4, 20);
        leaf.cubicTo(4, 9, 11, 4, 20, 4);
        leaf.cubicTo(20, 13, 15, 20, 4, 20);
        // A light tint of the outline's colour: 60 of 255 is about 24 % opaque. It is built from
        // red, green and blue alone, so the alpha of the colour given does not carry over to the
        // fill.
        p.setBrush(QColor(color.red(), color.green(), color.blue(), 60));
        p.drawPath(leaf);
        p.drawLine(QPointF(4, 20), QPointF(14, 10));
    });
}

QIcon landscape(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color));
        p.setBrush(QColor(color.red(), color.green(), color.blue(), 60));
        QPainterPath hills;
        hills.moveTo(2, 19);
        hills.lineTo(9, 8);
        hills.lineTo(13, 14);
        hills.lineTo(16, 10);
        hills.lineTo(22, 19);
        hills.closeSubpath();
        p.drawPath(hills);
    });
}

QIcon wrench(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 2.4));
        p.drawLine(QPointF(5, 19), QPointF(14, 10));
        p.setBrush(Qt::NoBrush);
        // Starts at 200° and turns 290° anticlockwise, ending at 130°. The 70° left out are the
        // jaw's opening, on the left; the handle meets the ring at 225°, on the drawn part.
        p.drawArc(QRectF(12, 3, 9, 9), 200 * 16, 290 * 16);
    });
}

QIcon tree(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.75));
        // An ellipse is filled with whatever brush the painter holds, so it is cleared to leave
        // the crown an outline.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(5, 3, 14, 11));
        p.drawLine(QPointF(12, 14), QPointF(12, 21));
        p.drawLine(QPointF(12, 18), QPointF(8.5, 15));
        p.drawLine(QPointF(7, 21), QPointF(17, 21));
    });
}

QIcon document(const QColor &color, const QString &tag, bool filled)
{
    return drawn([color, tag, filled](QPainter &p) {
        QPainterPath page;
        page.moveTo(5.5, 2);
        page.lineTo(14.5, 2);
        page.lineTo(19, 6.5);
        page.lineTo(19, 22);
        page.lineTo(5.5, 22);
        page.closeSubpath();
        p.setPen(stroke(color, 1.5));
        if (filled)
            p.setBrush(color);
        p.drawPath(page);
        // These two lines and the cut corner of the page make the triangle of the fold.
        p.drawLine(QPointF(14.5, 2), QPointF(14.5, 6.5));
        p.drawLine(QPointF(14.5, 6.5), QPointF(19, 6.5));
        if (!tag.isEmpty()) {
            // Laid out at twice the design size so that small fonts keep their shape.
            p.save();
            p.scale(0.5, 0.5);
            QFont f = p.font();
            f.setPixelSize(10);
            f.setBold(true);
            p.setFont(f);
            p.setPen(filled ? QColor(Qt::white) : color);
            // Halved by the scale, this rectangle is 5.5 to 19 across and 10 to 19 down: the full
            // width of the page, below the fold. The 10-pixel font likewise comes out 5 units
            // high.
            p.drawText(QRect(11, 20, 27, 18), Qt::AlignCenter, tag);
            p.restore();
        } else {
            for (qreal y : {11.0, 14.5, 18.0})
                p.drawLine(QPointF(8.5, y), QPointF(16, y));
        }
    });
}

} // namespace LineIcons

} // namespace ormelune
