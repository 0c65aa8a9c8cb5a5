/*
 * Turns stored colour texts into colours and supplies small widget helpers for the programme
 * screens. The two colour readers differ only in their fallback, and an Avatar takes a colour
 * already read.
 */
#include "screens/care/programmes/programme_look.h"

#include "utils/color_text.h"
#include "widgets/line_icons.h"
#include "widgets/shown_text.h"

#include <QPainter>
#include <QPainterPath>

namespace ormelune {

namespace ProgrammeLook {

QColor programmeColor(const QString &text)
{
    return colorFromText(text, kDefaultColor);
}

QColor typeColor(const QString &text)
{
    return colorFromText(text, kGrey);
}

QString css(const QColor &color, qreal opacity)
{
    // Alpha is written from 0 to 255: an opacity of 0.15 gives 38, and values outside 0 to 1 are
    // clamped.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(qBound(0, qRound(255 * opacity), 255));
}

void discard(QWidget *widget)
{
    if (!widget)
        return;
    // Hidden before it loses its parent, since a widget without one is a window of its own.
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

ElidedLabel *elidedLabel(const QString &text, const QString &style)
{
    // The text is cut before simplified() turns line breaks and runs of spaces into single spaces.
    auto *label = new ElidedLabel(ShownText::head(text, ShownText::kMostOnOneLine).simplified());
    label->setStyleSheet(style);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

Avatar::Avatar(const QColor &color, int side, QWidget *parent, bool leaf)
    : QWidget(parent), m_color(color), m_leaf(leaf)
{
    setObjectName(QStringLiteral("programmeAvatar"));
    setProperty("avatarColor", color);
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Avatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ground = m_color;
    ground.setAlphaF(0.15);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawEllipse(rect());
    // The mark takes half the side, centred: a 40 px disc holds a 20 px mark at 10, 10.
    const int side = width() / 2;
    const QRect mark((width() - side) / 2, (height() - side) / 2, side, side);
    (m_leaf ? LineIcons::flower(m_color) : LineIcons::calendar(m_color)).paint(&p, mark);
}

} // namespace ProgrammeLook

} // namespace ormelune
