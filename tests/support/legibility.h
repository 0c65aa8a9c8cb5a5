#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <cmath>

namespace ormelune {

// Checks on what a grower can read: text that fits its button, and text
// that stands out from its ground.
//
// contrastRatio: relative luminance contrast of two colours (1 to 21), as
// the usual accessibility guidelines define it.
// shownTextContrast: the contrast of the text a widget shows on screen; its
// ground is the most frequent colour of the window under it, its text the
// colour farthest from that ground. The window must be shown.
// paintedTextContrast: the same on the widget painted alone, for a widget
// that a scroll area or a closed section keeps out of sight; it must paint
// its own ground (a button with a filled style does).
// textFitsInWeight: whether the text of `button`, written in `weight` (the
// weight its style sheet gives when checked), fits the room its style leaves
// for contents; `why` tells the shortfall when it does not.
namespace Legibility {

namespace Detail {

inline double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace Detail

inline double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = Detail::luminance(a);
    const double lb = Detail::luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

namespace Detail {

inline double imageContrast(const QImage &image)
{
    // Pixels left see-through (the corners of a rounded button painted
    // alone) belong to no ground.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QRgb pixel = image.pixel(x, y); qAlpha(pixel) == 255)
                ++counts[pixel];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = qMax(best, contrastRatio(QColor(ground), QColor(it.key())));
    return best;
}

} // namespace Detail

inline double shownTextContrast(QWidget *widget)
{
    QWidget *window = widget->window();
    return Detail::imageContrast(window->grab(QRect(widget->mapTo(window, QPoint()), widget->size())).toImage());
}

inline double paintedTextContrast(QWidget *widget)
{
    return Detail::imageContrast(widget->grab().toImage());
}

inline bool textFitsInWeight(QAbstractButton *button, QFont::Weight weight, QString *why = nullptr)
{
    button->ensurePolished();
    QFont font = button->font();
    font.setWeight(weight);
    const int needed = QFontMetrics(font).horizontalAdvance(button->text());
    int room = 0;
    if (auto *push = qobject_cast<QPushButton *>(button)) {
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = push->text();
        option.state |= QStyle::State_On;
        room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push).width();
    } else {
        room = button->contentsRect().width();
        if (!button->icon().isNull())
            room -= button->iconSize().width() + 4;
    }
    if (needed <= room)
        return true;
    if (why)
        *why = QStringLiteral("« %1 » needs %2 px, has %3 px").arg(button->text()).arg(needed).arg(room);
    return false;
}

} // namespace Legibility

} // namespace ormelune
