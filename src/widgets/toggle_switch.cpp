/*
 * Draws a check box as a sliding switch by replacing its painting, its sizes and its hit area,
 * while QCheckBox still keeps the checked state and emits the signals. sizeHint and paintEvent lay
 * out the row from the same constants, so a change to one layout must be matched in the other.
 */
#include "widgets/toggle_switch.h"

#include "widgets/app_theme.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

namespace ormelune {

namespace {

constexpr int kTrackWidth = 40;
constexpr int kTrackHeight = 22;
constexpr int kKnob = 18;
constexpr int kGap = 12;
// Room kept all round, inside the control's edge, for the keyboard's ring.
constexpr int kTextInset = 8;

} // namespace

ToggleSwitch::ToggleSwitch(const QString &text, QWidget *parent) : QCheckBox(text, parent), m_accent(AppTheme::switchOn)
{
    setCursor(Qt::PointingHandCursor);
}

void ToggleSwitch::setAccent(const QColor &color)
{
    m_accent = color;
    update();
}

QSize ToggleSwitch::sizeHint() const
{
    const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text()) + kGap;
    // Without text the width is 8 + 0 + 40 + 8 = 56, and the height is at least 22 + 16 = 38.
    return {kTextInset + textWidth + kTrackWidth + kTextInset,
            qMax(kTrackHeight + 2 * kTextInset, fontMetrics().height() + 2 * kTextInset)};
}

QSize ToggleSwitch::minimumSizeHint() const
{
    return {kTrackWidth + 2 * kTextInset, sizeHint().height()};
}

bool ToggleSwitch::hitButton(const QPoint &pos) const
{
    // The track is painted at the right edge, not where the style places a check box's indicator,
    // so the whole rectangle has to count as a hit.
    return rect().contains(pos);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // In a 200 by 38 widget the track starts at x = 152, y = 8, which leaves the text 152 - 12 - 8
    // = 132 pixels.
    const QRectF track(width() - kTrackWidth - kTextInset, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
    if (!text().isEmpty()) {
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        const QRect textRect(kTextInset, 0, int(track.left()) - kGap - kTextInset, height());
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
    }
    QColor ground = isChecked() ? m_accent : AppTheme::switchOff;
    if (!isEnabled())
        ground.setAlphaF(0.4);
    // The keyboard's ring around the row shows the focus.
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);
    // With the track running from 152 to 192, the 18-pixel knob starts at 172 when on and 154 when
    // off, 2 pixels from the end either way.
    const qreal x = isChecked() ? track.right() - kKnob - 2 : track.left() + 2;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, kKnob, kKnob));
}

} // namespace ormelune
