/*
 * Gives the audit screen its look: a colour set and an icon for each severity, a few action icons,
 * and the labels, cards and section headers built from them. The icons are line drawings handed to
 * LineIcons::drawn, with coordinates laid out around the centre (12, 12) and the colour captured
 * by value. The widget builders style themselves through style sheets and return a widget owned by
 * the parent given; sectionHeader combines iconLabel and boldLabel.
 */
#include "screens/audit/audit_look.h"

#include "utils/count_text.h"
#include "widgets/line_icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace ormelune {

namespace AuditLook {

const SeverityLook &lookOf(AuditSeverity severity)
{
    // Info leaves the switch and shares the final return, so a value outside the enumeration also
    // gets the info look. Without a default case, compilers that check enum switches can point out
    // a severity added later.
    switch (severity) {
    case AuditSeverity::error: return kError;
    case AuditSeverity::warning: return kWarning;
    case AuditSeverity::info: break;
    }
    return kInfo;
}

QIcon errorOutline(const QColor &color)
{
    return LineIcons::drawn([color](QPainter &p) {
        p.setPen(LineIcons::stroke(color, 1.8));
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7), QPointF(12, 13));
        // The dot is filled without a pen: a 1.8 stroke would add 0.9 all round and take its
        // radius from 1.2 to 2.1. The brush is set only now, since set earlier it would fill the
        // circle too.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 16.6), 1.2, 1.2);
    });
}

QIcon warningOutline(const QColor &color)
{
    return LineIcons::drawn([color](QPainter &p) {
        p.setPen(LineIcons::stroke(color, 1.8));
        // drawPolygon closes the triangle itself, from the last point back to the first. The mark
        // inside ends at 17 + 1.1 = 18.1, clear of the base at 20.
        p.drawPolygon(QPolygonF({QPointF(12, 3.5), QPointF(21.5, 20), QPointF(2.5, 20)}));
        p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 17), 1.1, 1.1);
    });
}

QIcon severityIcon(AuditSeverity severity, const QColor &color)
{
    switch (severity) {
    case AuditSeverity::error: return errorOutline(color);
    case AuditSeverity::warning: return warningOutline(color);
    case AuditSeverity::info: break;
    }
    return LineIcons::info(color);
}

QIcon deleteForever(const QColor &color)
{
    return LineIcons::drawn([color](QPainter &p) {
        p.setPen(LineIcons::stroke(color, 1.8));
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawPolyline(QPolygonF({QPointF(9, 6.5), QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(15, 6.5)}));
        // An open line, not a polygon: the lid drawn at the same height, 6.5, already closes the
        // top of the bin.
        p.drawPolyline(QPolygonF({QPointF(6, 6.5), QPointF(7, 21), QPointF(17, 21), QPointF(18, 6.5)}));
        p.drawLine(QPointF(9.5, 10.5), QPointF(14.5, 16.5));
        p.drawLine(QPointF(14.5, 10.5), QPointF(9.5, 16.5));
    });
}

QIcon magicWand(const QColor &color)
{
    return LineIcons::drawn([color](QPainter &p) {
        p.setPen(LineIcons::stroke(color, 2.0));
        p.drawLine(QPointF(4, 20), QPointF(15, 9));
        p.setPen(LineIcons::stroke(color, 1.5));
        // Each pair is the centre of a small cross reaching 1.8 each way: the one at (17, 4) runs
        // from 15.2 to 18.8 across and from 2.2 to 5.8 down.
        for (const auto &[x, y] : {std::pair{17.0, 4.0}, std::pair{20.0, 9.0}, std::pair{12.0, 4.5}}) {
            p.drawLine(QPointF(x - 1.8, y), QPointF(x + 1.8, y));
            p.drawLine(QPointF(x, y - 1.8), QPointF(x, y + 1.8));
        }
    });
}

QIcon copyIcon(const QColor &color)
{
    return LineIcons::drawn([color](QPainter &p) {
        p.setPen(LineIcons::stroke(color, 1.8));
        p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
        // The sheet behind is left open where the front one, starting at (8, 8), would cover it,
        // so no line shows through.
        p.drawPolyline(QPolygonF({QPointF(5, 16), QPointF(4, 16), QPointF(4, 4), QPointF(15, 4), QPointF(15, 5)}));
    });
}

QIcon refreshIcon(const QColor &color)
{
    return LineIcons::drawn([color](QPainter &p) {
        p.setPen(LineIcons::stroke(color, 2.0));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc starts at 60° and sweeps 300° back to three o'clock, leaving the gap at the upper
        // right; its start, near (15.8, 5.5), is where the arrowhead sits.
        p.drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 300 * 16);
        p.drawPolyline(QPolygonF({QPointF(13.5, 2.5), QPointF(16.5, 5.8), QPointF(13, 8.5)}));
    });
}

QIcon broom(const QColor &color)
{
    return LineIcons::drawn([color](QPainter &p) {
        p.setPen(LineIcons::stroke(color, 1.8));
        p.drawLine(QPointF(19, 2.5), QPointF(13, 11));
        p.drawPolygon(QPolygonF({QPointF(9.5, 10), QPointF(15.5, 13.5), QPointF(11, 21.5), QPointF(3.5, 17)}));
        p.drawLine(QPointF(7.5, 19.8), QPointF(11.5, 12.5));
        p.drawLine(QPointF(5.5, 18.2), QPointF(9.8, 11.5));
    });
}

QLabel *iconLabel(const QIcon &icon, int side, QWidget *parent)
{
    auto *l = new QLabel(parent);
    // The picture is drawn at the parent's pixel ratio, so a side of 22 at ratio 2 gives 44 pixels
    // shown in 22. Without a parent the ratio is 1.
    l->setPixmap(icon.pixmap(QSize(side, side), parent ? parent->devicePixelRatioF() : 1.0));
    l->setFixedSize(side, side);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

QLabel *boldLabel(const QString &text, const QColor &color, int pixelSize, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Plain text keeps Qt from reading markup in the text: a title holding "<b>" shows those
    // characters.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; font-size: %2px; background: transparent;")
                         .arg(color.name())
                         .arg(pixelSize));
    return l;
}

QFrame *cardFrame(const QString &name, const QColor &background, const QColor &border, QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    // The selector names this one frame because QLabel is a QFrame too: a bare QFrame rule would
    // put the border on every label inside. A child must therefore not reuse `name`.
    // QColor::name() drops the alpha, so a translucent colour comes out opaque.
    f->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                         .arg(name, background.name(), border.name()));
    return f;
}

QWidget *sectionHeader(const QString &name, const QString &title, const QColor &color, const QIcon &icon,
                       QWidget *parent)
{
    auto *header = new QWidget(parent);
    header->setObjectName(name);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 10, 0, 2);
    row->setSpacing(AppTheme::kGap);
    row->addWidget(iconLabel(icon, 22, header));
    QLabel *text = boldLabel(title, color, 16, header);
    text->setObjectName(QStringLiteral("sectionTitle"));
    // The stretch gives the title all the width the icon leaves, which its word wrap needs to
    // break long titles late.
    row->addWidget(text, 1);
    return header;
}

QString treeCount(int n)
{
    return countText(n, QStringLiteral("bonsaï"));
}

} // namespace AuditLook

} // namespace ormelune
