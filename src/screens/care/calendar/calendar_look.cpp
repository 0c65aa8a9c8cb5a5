/*
 * Builds the colours and style sheet texts that the calendar's widgets share, holding no state.
 * Colours stored as text pass through colourOf, which falls back rather than fails.
 */
#include "screens/care/calendar/calendar_look.h"
#include "widgets/app_theme.h"

#include <QLabel>
#include <QLayout>
#include <QToolButton>

namespace ormelune {

namespace CalendarLook {

namespace {

// The background is the text colour at alpha 38 of 255. A font of 13 gives a radius of 13 and a
// side padding of 13 / 2 + 2 = 8.
QString pillStyle(const QColor &c, int fontPx)
{
    return QStringLiteral("color:%1; background:rgba(%2,%3,%4,38); border-radius:%5px; padding:1px %6px;"
                          " font-weight:bold; font-size:%7px;")
        .arg(c.name())
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(fontPx)
        .arg(fontPx / 2 + 2)
        .arg(fontPx);
}

} // namespace

// "#8A9A5B" becomes "FF8A9A5B", hence opaque. Text that is not hexadecimal, or exceeds eight
// digits after that step, gives the fallback.
QColor colourOf(const QString &text, const QColor &fallback)
{
    QString hex = text.trimmed();
    if (hex.startsWith(QLatin1Char('#')))
        hex = QStringLiteral("FF") + hex.mid(1);
    bool ok = false;
    const qulonglong value = hex.toULongLong(&ok, 16);
    if (!ok || hex.isEmpty() || hex.size() > 8)
        return fallback;
    return QColor::fromRgba(QRgb(value & 0xFFFFFFFFu));
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

QLabel *tileCounter(int count, const QColor &c, QWidget *parent, int fontPx)
{
    auto *l = new QLabel(QString::number(count), parent);
    l->setStyleSheet(pillStyle(c, fontPx));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QString textButtonStyle()
{
    return AppTheme::css(
        QStringLiteral("QPushButton { background:transparent; color:@secondary; border:none; padding:6px 10px; }"
                       " QPushButton:hover { background:rgba(138,154,91,40); }"));
}

} // namespace CalendarLook

} // namespace ormelune
