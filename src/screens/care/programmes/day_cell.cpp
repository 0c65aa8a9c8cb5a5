/*
 * Draws one day of a month grid as a button and moves the focus between weeks with the arrow keys.
 * A cell starts plain; setStep gives it a fill and a caption, and a valid fill switches paintEvent
 * to the filled look. Cells find each other by an object name built from the day number, so they
 * must be direct children of the same parent.
 */
#include "screens/care/programmes/day_cell.h"
#include "widgets/clickable_card.h"
#include "widgets/shown_text.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>

namespace ormelune {

namespace {

constexpr int kRowHeight = 48;
const QColor kDayGrey(0x61, 0x61, 0x61);

} // namespace

DayCell::DayCell(int day, bool weekend, bool today, const QColor &programme, QWidget *parent)
    : QAbstractButton(parent), m_day(day), m_weekend(weekend), m_today(today), m_programme(programme)
{
    // keyPressEvent looks up the neighbour by this name, so both places must keep the same
    // pattern.
    setObjectName(QStringLiteral("day_%1").arg(day));
    setCursor(Qt::PointingHandCursor);
    ClickableCard::install(this);
    setMinimumHeight(kRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DayCell::setStep(const QColor &fill, const QString &caption)
{
    m_fill = fill;
    m_caption = caption;
    setToolTip(ShownText::head(caption, ShownText::kMostOnOneLine));
}

void DayCell::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Arrows on a keypad carry KeypadModifier, which is let through; with Shift, Ctrl or Alt held
    // the key goes to the base class.
    if ((key != Qt::Key_Up && key != Qt::Key_Down) || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    // From day 10, Up looks for day_3 and Down for day_17. From day 3, Up looks for day_-4, finds
    // nothing, and the focus stays.
    const int day = m_day + (key == Qt::Key_Up ? -7 : 7);
    QWidget *grid = parentWidget();
    auto *target = grid
        ? grid->findChild<QAbstractButton *>(QStringLiteral("day_%1").arg(day), Qt::FindDirectChildrenOnly)
        : nullptr;
    if (!target)
        return;
    target->setFocus(key == Qt::Key_Up ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    // Return then places a step on a day the grower sees: the page scrolls
    // to it, as it does for Tab.
    for (QWidget *w = grid; w; w = w->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            scroll->ensureWidgetVisible(target);
            break;
        }
}

QSize DayCell::sizeHint() const
{
    return QSize(40, kRowHeight);
}

void DayCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    QFont f = font();
    if (hasStep()) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawRoundedRect(box, 8, 8);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        const QRectF top(box.left(), box.top() + 2, box.width(), box.height() / 2);
        p.drawText(top, Qt::AlignHCenter | Qt::AlignBottom, QString::number(m_day));
        QFont small = font();
        // The caption is 2.5 points smaller than the number but at least 6: 10 gives 7.5, 8 gives
        // 6.
        small.setPointSizeF(qMax(6.0, font().pointSizeF() - 2.5));
        p.setFont(small);
        const QRectF bottom(box.left() + 3, box.center().y() + 1, box.width() - 6, box.height() / 2 - 2);
        p.drawText(bottom, Qt::AlignHCenter | Qt::AlignTop,
                   ShownText::elided(QFontMetrics(small), m_caption, int(bottom.width())));
        return;
    }
    // Reached only without a step, so a filled day shows no sign of being today.
    if (m_today) {
        QColor ground = m_programme;
        ground.setAlphaF(0.08);
        QColor border = m_programme;
        border.setAlphaF(0.40);
        p.setPen(QPen(border, 1));
        p.setBrush(ground);
        p.drawRoundedRect(box, 8, 8);
        f.setBold(true);
    }
    QColor text = kDayGrey;
    if (m_weekend) {
        text = m_programme;
        text.setAlphaF(0.70);
    }
    p.setFont(f);
    p.setPen(text);
    p.drawText(box, Qt::AlignCenter, QString::number(m_day));
}

} // namespace ormelune
