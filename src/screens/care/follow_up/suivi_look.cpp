/*
 * Gives the follow-up's page, grid and sheets their common builders and the drawing behind their
 * month tables. Widgets made here belong to the parent passed in. tableHeight() and
 * paintRowGround() both start at kHeaderHeight and add GridRow::height() row by row, so a table's
 * size and its lines agree only while the two follow the same rule.
 */
#include "screens/care/follow_up/suivi_look.h"

#include "widgets/app_theme.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

namespace ormelune {

namespace SuiviLook {

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// QColor::name() leaves the alpha out, so tints made by withAlpha() go into style sheets through
// here.
QString cssColor(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

QLabel *label(const QString &text, QWidget *parent, const QString &style, const QString &name)
{
    auto *l = new QLabel(text, parent);
    // QLabel would otherwise guess the format and could read a name or a comment containing tags
    // as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(style);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

QFont pixelFont(int px, int weight, bool italic)
{
    QFont f;
    // In pixels, like the cells the text has to fit.
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    f.setItalic(italic);
    return f;
}

QWidget *dot(const QColor &color, int size, QWidget *parent, const QColor &border)
{
    auto *d = new QLabel(parent);
    d->setFixedSize(size, size);
    // Half the side as radius turns the square into a disc: 6 for a size of 12.
    QString style = QStringLiteral("background:%1; border-radius:%2px;").arg(cssColor(color)).arg(size / 2);
    if (border.isValid())
        style += QStringLiteral("border:1px solid %1;").arg(border.name());
    d->setStyleSheet(style);
    return d;
}

QPushButton *outlinedButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color:%1; border:1px solid %1;"
                                    "border-radius:16px; padding:6px 14px; }"
                                    "QPushButton:hover { background:%2; }")
                         .arg(AppTheme::primary.darker(130).name(), cssColor(withAlpha(AppTheme::primary, 0.1))));
    return b;
}

void seeThrough(QScrollArea *scroll)
{
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The viewport and the content paint grounds of their own, which the style sheet's rule for
    // the area does not cover. An area with no content yet has only its viewport cleared.
    scroll->viewport()->setAutoFillBackground(false);
    if (scroll->widget())
        scroll->widget()->setAutoFillBackground(false);
}

QColor GridRow::background() const
{
    if (kind == Manual)
        return withAlpha(AppTheme::warningBackground, 0.35);
    if (kind == Programme)
        return withAlpha(colour, 0.03);
    // A type row adds no tint and shows what was painted under it.
    return Qt::transparent;
}

// Identifiers for the tables' properties, apart from the labels shown to the user.
QString GridRow::kindName() const
{
    return kind == Type  ? QStringLiteral("type")
        : kind == Manual ? QStringLiteral("manual")
                         : QStringLiteral("programme");
}

// A type row with both its sub-rows gives 32 + 38 + 24 + 22 = 116; an empty list leaves the
// header's 32.
int tableHeight(const QList<GridRow> &rows)
{
    int h = kHeaderHeight;
    for (const GridRow &r : rows)
        h += r.height();
    return h;
}

void paintRowGround(QPainter &p, const QList<GridRow> &rows, int width)
{
    int y = kHeaderHeight;
    p.fillRect(QRect(0, 0, width, kHeaderHeight), AppTheme::background);
    p.setPen(QPen(kGridLine, 1));
    p.drawLine(0, kHeaderHeight - 1, width, kHeaderHeight - 1);
    for (const GridRow &r : rows) {
        p.fillRect(QRect(0, y, width, r.height()), r.background());
        y += r.height();
        p.setPen(QPen(kGridLine, 1));
        // `y` already stands at the next row, so y - 1 is the last pixel line of this one.
        p.drawLine(0, y - 1, width, y - 1);
    }
}

} // namespace SuiviLook

} // namespace ormelune
