/*
 * Supplies the drawing shared by the library's views: status wording and colours, two painters for
 * use inside a caller's paint code, four icons, and a busy arc. The two painters save and restore
 * the QPainter, so the caller's font, pen and transform survive. Icons are described by lambdas in
 * coordinates from 0 to 24 and handed to LineIcons::drawn. BusySpinner is separate: a timer
 * advances its angle and requests a repaint, and it runs between the show and hide events.
 */
#include "widgets/library_look.h"

#include "widgets/app_theme.h"
#include "widgets/line_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>
#include <functional>

namespace ormelune {

namespace {

using LineIcons::drawn;

QPen stroke(const QColor &color, qreal width = 1.8)
{
    return LineIcons::stroke(color, width);
}

// A page with a folded corner and "PDF" across it, in a 24 × 24 box.
void drawPdfMark(QPainter &p, const QColor &color)
{
    QPainterPath page;
    page.moveTo(5, 2);
    page.lineTo(14.5, 2);
    page.lineTo(19.5, 7);
    page.lineTo(19.5, 22);
    page.lineTo(5, 22);
    page.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(page);
    p.setBrush(color.lighter(130));
    // The fold is painted over the page's cut corner in a lighter shade, so it must come after the
    // page.
    p.drawPolygon(QPolygonF({QPointF(14.5, 2), QPointF(19.5, 7), QPointF(14.5, 7)}));
    QFont f;
    f.setPixelSize(6);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(5, 10, 14.5, 9), Qt::AlignCenter, QStringLiteral("PDF"));
}

} // namespace

namespace LibraryLook {

QString statusText(ReadStatus status)
{
    switch (status) {
    case ReadStatus::reading: return QStringLiteral("En cours");
    case ReadStatus::done: return QStringLiteral("Lu");
    // Leaves the switch for the return below, which also serves as the result for a value outside
    // the enum.
    case ReadStatus::toRead: break;
    }
    return QStringLiteral("À lire");
}

QColor statusColor(ReadStatus status)
{
    // Deep shades: the chosen status chip writes white on them, the badges
    // write them on their own pale tint.
    switch (status) {
    case ReadStatus::reading: return AppTheme::warningDark;
    case ReadStatus::done: return AppTheme::success;
    case ReadStatus::toRead: break;
    }
    return AppTheme::color(QStringLiteral("slateDark"));
}

void paintPdfPlaceholder(QPainter &p, const QRectF &box, qreal iconSize, qreal cornerRadius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kPlaceholderGround);
    p.drawRoundedRect(box, cornerRadius, cornerRadius);
    // The mark takes at most 80 % of the box's shorter side. With a 40 × 60 box at the origin and
    // iconSize 48, side is 32, the origin moves to (4, 14) and the scale is 32 / 24, which centres
    // the mark.
    const qreal side = qMin(iconSize, qMin(box.width(), box.height()) * 0.8);
    p.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    p.scale(side / 24.0, side / 24.0);
    drawPdfMark(p, kPdfRed);
    p.restore();
}

qreal paintStatusBadge(QPainter &p, const QPointF &topLeft, ReadStatus status)
{
    p.save();
    QFont f = p.font();
    f.setPixelSize(9);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    const QString text = statusText(status);
    const QColor color = statusColor(status);
    const QFontMetricsF fm(f);
    // The badge is sized from its text: 5 px of room left and right, 2 px above and below. A text
    // 40 px wide gives a badge of 50, the value returned so that a caller can place what follows.
    const QRectF box(topLeft, QSizeF(fm.horizontalAdvance(text) + 10, fm.height() + 4));
    QColor fill = color;
    fill.setAlphaF(0.15f);
    QColor border = color;
    border.setAlphaF(0.4f);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // Half a pixel inwards, the 1 px border falls on whole pixels and stays inside the box.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    // The small text is written a shade deeper than the tint it sits on.
    p.setPen(color.darker(130));
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
    return box.width();
}

QIcon star(const QColor &color, bool filled)
{
    return drawn([color, filled](QPainter &p) {
        QPolygonF shape;
        // Ten corners, 36° apart, alternate between the outer and inner radius, which makes five
        // points. The angle starts at -90°, upwards since y grows downwards: i = 0 gives (12,
        // 3.3). The lower tips reach about y = 20.5, so the centre at 12.8 rather than 12 leaves
        // similar margins above and below.
        for (int i = 0; i < 10; ++i) {
            const qreal r = i % 2 == 0 ? 9.5 : 4.2;
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            shape << QPointF(12 + r * std::cos(a), 12.8 + r * std::sin(a));
        }
        p.setPen(stroke(color, 1.6));
        p.setBrush(filled ? QBrush(color) : Qt::NoBrush);
        p.drawPolygon(shape);
    });
}

QIcon bin(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawLine(QPointF(9.5, 6.5), QPointF(10, 3.5));
        p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
        p.drawLine(QPointF(14, 3.5), QPointF(14.5, 6.5));
        QPainterPath can;
        can.moveTo(6, 6.5);
        can.lineTo(7.2, 20.5);
        can.lineTo(16.8, 20.5);
        can.lineTo(18, 6.5);
        p.drawPath(can);
        p.drawLine(QPointF(10, 10), QPointF(10.3, 17));
        p.drawLine(QPointF(14, 10), QPointF(13.7, 17));
    });
}

QIcon folder(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(stroke(color, 1.8));
        QPainterPath f;
        f.moveTo(3, 6);
        f.lineTo(9.5, 6);
        f.lineTo(11.5, 8.5);
        f.lineTo(21, 8.5);
        f.lineTo(21, 19);
        f.lineTo(3, 19);
        f.closeSubpath();
        p.drawPath(f);
    });
}

QIcon moreVertical(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (qreal y : {5.5, 12.0, 18.5})
            p.drawEllipse(QPointF(12, y), 2, 2);
    });
}

} // namespace LibraryLook

BusySpinner::BusySpinner(int side, QWidget *parent) : QWidget(parent)
{
    setFixedSize(side, side);
    m_timer = new QTimer(this);
    m_timer->setInterval(60);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // One twelfth of a turn per tick: at 60 ms a tick, a full turn takes about 720 ms.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke follows the widget's size but never drops under 1.5: a side of 28 gives 4, a side
    // of 7 would give 1 and is raised.
    const qreal w = qMax(1.5, width() / 7.0);
    p.setPen(QPen(palette().color(QPalette::Highlight), w, Qt::SolidLine, Qt::RoundCap));
    // A stroke reaches half its width beyond the arc, so an inset of one full width keeps it from
    // being clipped.
    const QRectF r = QRectF(rect()).adjusted(w, w, -w, -w);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise; the minus sign makes the
    // arc turn clockwise. The span of 270° leaves a quarter open.
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

void BusySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer starts here, not in the constructor, so a spinner not yet shown causes no
    // wake-ups.
    m_timer->start();
}

void BusySpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The angle is kept, so the arc resumes where it stopped when shown again.
    m_timer->stop();
}

} // namespace ormelune
