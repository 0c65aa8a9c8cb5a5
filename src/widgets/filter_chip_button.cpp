/*
 * Paints a pill-shaped filter button by hand: background, border, magnifier and elided label, with
 * a real QToolButton laid over its right end for clearing. The label lives in the base button's
 * text and the state in m_active; both feed the size hints and the painting, so their setters ask
 * for a new layout and a repaint. The cross is in no layout, so placeClear positions it after each
 * resize or change of state.
 */
#include "widgets/filter_chip_button.h"

#include "widgets/app_theme.h"
#include "widgets/line_icons.h"
#include "widgets/shown_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace ormelune {

namespace {

constexpr int kHeight = 36;
constexpr int kPad = 12;
constexpr int kIcon = 18;
// Half of this side is the 13px radius written in the cross's style sheet, which makes its hover
// background a circle; the two change together.
constexpr int kClear = 26;

const QColor kIdleFill(0xEE, 0xEE, 0xEE);
const QColor kIdleBorder(0xD6, 0xD6, 0xD6);
const QColor kIdleText(0x42, 0x42, 0x42);
const QColor kActiveFill(0xE6, 0xEA, 0xD9);

QFont labelFont(const QFont &base, bool active)
{
    QFont f = base;
    f.setWeight(active ? QFont::DemiBold : QFont::Normal);
    return f;
}

} // namespace

FilterChipButton::FilterChipButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("filterChipClear"));
    m_clear->setIcon(LineIcons::cross(AppTheme::secondary));
    m_clear->setIconSize(QSize(16, 16));
    m_clear->setToolTip(QStringLiteral("Effacer le filtre"));
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 13px; background: transparent; }"
                                          "QToolButton:hover { background: rgba(77, 96, 75, 0.15); }"));
    // Hidden to match m_active, which starts false; setActive keeps the two in step from then on.
    m_clear->setVisible(false);
    connect(m_clear, &QToolButton::clicked, this, &FilterChipButton::clearRequested);
}

void FilterChipButton::setLabel(const QString &label)
{
    setText(label);
    // The painted label may be elided, so the tooltip carries it whole.
    setToolTip(label);
    updateGeometry();
    update();
}

void FilterChipButton::setActive(bool active)
{
    m_active = active;
    m_clear->setVisible(active);
    placeClear();
    // The hints include the cross only while active, so the parent layout has to ask for them
    // again.
    updateGeometry();
    update();
}

QSize FilterChipButton::sizeHint() const
{
    // Measured in the heavier active font whatever the state, so the room kept for the text does
    // not change when the filter is set. A text 100 wide gives 12 + 18 + 8 + 100 + 12 = 150, or
    // 180 with the cross; the hint stops at 320 and a longer text is elided.
    const QFontMetrics fm(labelFont(font(), true));
    const int width = kPad + kIcon + 8 + fm.horizontalAdvance(text()) + (m_active ? 4 + kClear : 0) + kPad;
    return {qMin(width, 320), kHeight};
}

QSize FilterChipButton::minimumSizeHint() const
{
    // Leaves 40 pixels for the label: 90 wide when idle, 120 when active.
    return {kPad + kIcon + 8 + 40 + (m_active ? 4 + kClear : 0) + kPad, kHeight};
}

void FilterChipButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    placeClear();
}

void FilterChipButton::placeClear()
{
    // On a chip 200 wide and 36 high the cross starts at x = 168, y = 5, and ends 6 pixels before
    // the right edge.
    m_clear->setGeometry(width() - kPad / 2 - kClear, (height() - kClear) / 2, kClear, kClear);
}

void FilterChipButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the centre of the one-pixel border on pixel centres, so it is
    // drawn sharp and not cut at the widget's edge.
    const QRectF chip = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(chip, chip.height() / 2, chip.height() / 2);
    QColor fill = m_active ? kActiveFill : kIdleFill;
    // Pressed is tested before hovered, as the pointer is usually over the chip in both cases.
    if (isDown())
        fill = fill.darker(108);
    else if (underMouse())
        fill = fill.darker(103);
    p.fillPath(shape, fill);
    p.setPen(QPen(m_active ? AppTheme::primary : kIdleBorder, hasFocus() ? 2 : 1));
    p.drawPath(shape);

    const QColor ink = m_active ? AppTheme::secondary : kIdleText;
    LineIcons::magnifier(ink).paint(&p, QRect(kPad, (height() - kIcon) / 2, kIcon, kIcon));
    const int left = kPad + kIcon + 8;
    // While active the text stops 4 pixels before the cross placed by placeClear: at 164 on a chip
    // 200 wide, against 188 when idle.
    const int right = m_active ? width() - kPad / 2 - kClear - 4 : width() - kPad;
    const QFont f = labelFont(font(), m_active);
    p.setFont(f);
    p.setPen(ink);
    const QFontMetrics fm(f);
    // On a very narrow chip the right limit can fall left of the text's start, so the width is
    // held at zero.
    p.drawText(QRect(left, 0, qMax(0, right - left), height()), Qt::AlignVCenter | Qt::AlignLeft,
               ShownText::elided(fm, text(), qMax(0, right - left)));
}

} // namespace ormelune
