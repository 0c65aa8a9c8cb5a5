// Draws the two default pictures of the home page: a tree in its pot and an
// empty pot, in the colours of the application, as JPEG files.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <cstdio>

namespace ormelune {

namespace {

// Scales with the size it is given, unlike the fixed coordinates the drawing functions use for
// everything else.
void paintBackground(QPainter &p, const QSize &size)
{
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0.0, QColor("#F4F1EA"));
    sky.setColorAt(1.0, QColor("#DDD6C6"));
    p.fillRect(QRect(QPoint(0, 0), size), sky);
    // A wooden bench the pot stands on.
    const int benchTop = size.height() * 80 / 100;
    QLinearGradient wood(0, benchTop, 0, size.height());
    wood.setColorAt(0.0, QColor("#8B6B4A"));
    wood.setColorAt(1.0, QColor("#5E4630"));
    p.fillRect(QRect(0, benchTop, size.width(), size.height() - benchTop), wood);
}

void paintPot(QPainter &p, const QRectF &r, const QColor &glaze)
{
    QPainterPath body;
    body.moveTo(r.left(), r.top());
    body.lineTo(r.right(), r.top());
    // Each side leans in by 6% of the width, so a pot 540 wide at the top is 475.2 wide at the
    // bottom.
    body.lineTo(r.right() - r.width() * 0.06, r.bottom());
    body.lineTo(r.left() + r.width() * 0.06, r.bottom());
    body.closeSubpath();
    // The gradient runs left to right with its light stop at 40%, which makes the flat outline
    // look rounded.
    QLinearGradient g(r.left(), 0, r.right(), 0);
    g.setColorAt(0.0, glaze.darker(140));
    g.setColorAt(0.4, glaze.lighter(115));
    g.setColorAt(1.0, glaze.darker(160));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(body);
    // Rim and feet.
    p.setBrush(glaze.darker(125));
    // The rim reaches slightly below the top of the body so no gap shows: for a height of 220 and
    // a top of 480 it spans 453.6 to 484.4.
    p.drawRoundedRect(
        QRectF(r.left() - r.width() * 0.02, r.top() - r.height() * 0.12, r.width() * 1.04, r.height() * 0.14), 4, 4);
    p.setBrush(glaze.darker(170));
    const qreal footW = r.width() * 0.12;
    p.drawRect(QRectF(r.left() + r.width() * 0.1, r.bottom(), footW, r.height() * 0.08));
    p.drawRect(QRectF(r.right() - r.width() * 0.1 - footW, r.bottom(), footW, r.height() * 0.08));
}

// Expects the caller to have set Qt::NoPen, or every blob would get an outline. It advances the
// shared generator, so changing the order or number of pads changes the later ones.
void paintFoliagePad(QPainter &p, QPointF centre, qreal rx, qreal ry, QRandomGenerator &rng)
{
    for (int i = 0; i < 90; ++i) {
        const qreal dx = (rng.generateDouble() * 2 - 1) * rx;
        // Narrows the vertical spread towards the sides: at |dx| = rx the factor is 1 - 1/1.6 =
        // 0.375, so an ry of 55 shrinks to about 20.6.
        const qreal dy = (rng.generateDouble() * 2 - 1) * ry * (1 - std::abs(dx) / (rx * 1.6));
        const qreal radius = 10 + rng.generateDouble() * rx * 0.22;
        QRadialGradient leaf(centre + QPointF(dx, dy), radius);
        leaf.setColorAt(0.0, QColor("#9DB06A"));
        leaf.setColorAt(0.7, QColor("#6E7F45"));
        // Zero alpha at the outer stop lets overlapping blobs melt into each other.
        leaf.setColorAt(1.0, QColor(0x4D, 0x60, 0x4B, 0));
        p.setBrush(leaf);
        p.drawEllipse(centre + QPointF(dx, dy), radius, radius * 0.8);
    }
}

QImage drawBonsai()
{
    QImage img(1200, 900, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    paintBackground(p, img.size());
    // The fixed seed gives the same foliage on every run.
    QRandomGenerator rng(21);

    // Trunk: a tapering S-curve with two branches.
    QPainterPath trunk;
    trunk.moveTo(560, 640);
    trunk.cubicTo(520, 540, 680, 470, 600, 360);
    trunk.cubicTo(560, 300, 620, 250, 640, 210);
    QPen bark(QColor("#5B4636"), 46, Qt::SolidLine, Qt::RoundCap);
    p.setPen(bark);
    p.setBrush(Qt::NoBrush);
    p.drawPath(trunk);
    bark.setWidth(22);
    // The painter holds its own copy of the pen, so the new width counts only once it is set
    // again.
    p.setPen(bark);
    p.drawLine(QPointF(590, 430), QPointF(390, 390));
    p.drawLine(QPointF(610, 330), QPointF(820, 300));
    p.setPen(Qt::NoPen);

    paintFoliagePad(p, {380, 360}, 150, 55, rng);
    paintFoliagePad(p, {830, 275}, 150, 55, rng);
    paintFoliagePad(p, {640, 170}, 170, 70, rng);

    // Painted last so that the pot hides the foot of the trunk, which starts at y = 640, below the
    // rim's top edge at 619.2.
    paintPot(p, QRectF(380, 630, 440, 90), QColor("#3F5A6B"));
    return img;
}

QImage drawPot()
{
    QImage img(1200, 900, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    paintBackground(p, img.size());
    paintPot(p, QRectF(330, 480, 540, 220), QColor("#8A5A3C"));
    // A line of glaze across the belly.
    p.setPen(QPen(QColor("#C9A27E"), 6));
    // At this height the tapered body spans about 342 to 858, so the line stays inside it.
    p.drawLine(QPointF(350, 560), QPointF(850, 560));
    return img;
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_home_pictures <dossier>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // The || stops at the first failure, so the pot is not drawn if the tree cannot be saved.
    if (!drawBonsai().save(dir + "/bonsai.jpg", "JPG", 90) || !drawPot().save(dir + "/pot.jpg", "JPG", 90)) {
        std::fprintf(stderr, "cannot write pictures into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
