/*
 * Draws the twelve month columns of a care table on one widget and turns clicks and keys into taps
 * on its cells. paintEvent(), hit() and cellRect() each walk down from kHeaderHeight adding the
 * row heights, so a change of geometry must reach the three of them. The rows are fixed by the
 * constructor; what changes later is the current cell, set by a click, by the first focus or by
 * the arrows. Mouse and keyboard both end in m_onTap with the row and the month.
 */
#include "screens/care/follow_up/month_grid.h"

#include "utils/french_dates.h"
#include "widgets/app_theme.h"
#include "widgets/focus_ring.h"
#include "widgets/line_icons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

namespace ormelune {

using namespace SuiviLook;

MonthGrid::MonthGrid(QList<GridRow> rows, int highlightedMonth, Tap onTap, QWidget *parent)
    : QWidget(parent), m_rows(std::move(rows)), m_highlighted(highlightedMonth), m_onTap(std::move(onTap))
{
    // Fixed once, as the rows do not change afterwards. Twelve columns of 40 make 480 pixels; a
    // single type row makes a height of 32 + 38 = 70.
    setFixedSize(12 * kMonthColumn, tableHeight(m_rows));
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // on hover.
    setMouseTracking(true);
    // What each cell shows, for whoever inspects the table.
    QStringList cells;
    // One string for each enabled cell: a type row with uuid "abc" and 2 works in March gives
    // "type:abc:3=2".
    for (const GridRow &r : m_rows)
        for (int m = 1; m <= 12; ++m)
            if (r.enabled[m - 1])
                cells.append(QStringLiteral("%1:%2:%3=%4").arg(r.kindName(), r.typeUuid).arg(m).arg(r.counts[m - 1]));
    setProperty("cells", cells);
    // A table without an enabled cell refuses the focus, so Tab does not stop on it.
    if (!cells.isEmpty()) {
        setFocusPolicy(Qt::StrongFocus);
        FocusRing::setMarkedInside(this);
    }
}

void MonthGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    // The grounds come first, since the headers, counts, lines and ring are painted over them.
    paintRowGround(p, m_rows, width());
    for (int m = 1; m <= 12; ++m) {
        // One pixel short of the header band, so the line drawn under the band stays visible.
        const QRect cell((m - 1) * kMonthColumn, 0, kMonthColumn, kHeaderHeight - 1);
        // A highlighted month of 0 matches no column.
        const bool current = m == m_highlighted;
        if (current)
            p.fillRect(cell, AppTheme::infoBackground);
        p.setFont(pixelFont(11, current ? QFont::Bold : QFont::Normal));
        p.setPen(current ? AppTheme::info : AppTheme::textMuted);
        p.drawText(cell, Qt::AlignCenter, FrenchDates::monthShortName(m));
    }
    int y = kHeaderHeight;
    for (const GridRow &r : m_rows) {
        for (int m = 1; m <= 12; ++m) {
            // Here too the last pixel row is left to the line under the row.
            const QRect cell((m - 1) * kMonthColumn, y, kMonthColumn, r.height() - 1);
            paintCell(p, r, cell, r.counts[m - 1]);
        }
        y += r.height();
    }
    // Drawn after the headers, because the fill of the highlighted month would cover the line on
    // its left edge.
    p.setPen(QPen(kGridLine, 1));
    for (int m = 1; m < 12; ++m)
        p.drawLine(m * kMonthColumn, 0, m * kMonthColumn, height());
    // The ring needs the focus, but the current cell is remembered without it.
    if (hasFocus() && m_currentRow >= 0)
        FocusRing::paint(p, QRectF(cellRect(m_currentRow, m_currentMonth)).adjusted(1, 1, -1, -1), 8);
}

void MonthGrid::mouseMoveEvent(QMouseEvent *event)
{
    // hit() gives a null row away from the enabled cells, so the hand appears only where a click
    // would tap.
    setCursor(hit(event->position().toPoint()).first ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The cell tapped is the one under the pointer at release; where the button went down is not
// recorded.
void MonthGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const auto [row, month] = hit(event->position().toPoint());
    if (!row)
        return;
    // hit() returns a pointer into m_rows, so its distance from the first element is the row's
    // index.
    m_currentRow = int(row - m_rows.constData());
    m_currentMonth = month;
    update();
    if (m_onTap)
        m_onTap(*row, month);
}

void MonthGrid::keyPressEvent(QKeyEvent *event)
{
    // Without a current cell there is nothing to move from or to tap.
    if (m_currentRow < 0)
        return QWidget::keyPressEvent(event);
    // The nearest enabled cell that way; none: the current one stays.
    const auto move = [this](int dRow, int dMonth) {
        // Jumps over disabled cells without wrapping. With months 2 and 6 enabled, Right from 2
        // tests 3, 4 and 5 and stops at 6; a further Right runs out past 12 and changes nothing.
        int row = m_currentRow + dRow;
        int month = m_currentMonth + dMonth;
        while (row >= 0 && row < m_rows.size() && month >= 1 && month <= 12) {
            if (enabled(row, month))
                return setCurrent(row, month);
            row += dRow;
            month += dMonth;
        }
    };
    switch (event->key()) {
    case Qt::Key_Left: move(0, -1); return;
    case Qt::Key_Right: move(0, 1); return;
    case Qt::Key_Up: move(-1, 0); return;
    case Qt::Key_Down: move(1, 0); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A key held down taps once.
        if (!event->isAutoRepeat() && m_onTap)
            m_onTap(m_rows.at(m_currentRow), m_currentMonth);
        return;
    // The base class leaves other keys unhandled, so they can travel on to the parent widgets.
    default: QWidget::keyPressEvent(event);
    }
}

// setCurrent() makes m_currentRow 0 or more, which ends both loops. On a later focus they do not
// run, and the former cell is current again.
void MonthGrid::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Arriving by the keyboard: the first enabled cell, in reading order.
    for (int row = 0; row < m_rows.size() && m_currentRow < 0; ++row)
        for (int month = 1; month <= 12 && m_currentRow < 0; ++month)
            if (enabled(row, month))
                setCurrent(row, month);
    update();
}

void MonthGrid::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Repaints without the ring.
    update();
}

// `row` must be a valid index and `month` lie from 1 to 12. Below a type row, row 1 in month 3
// starts at x = 80 and y = 32 + 38 = 70.
QRect MonthGrid::cellRect(int row, int month) const
{
    int y = kHeaderHeight;
    for (int i = 0; i < row; ++i)
        y += m_rows.at(i).height();
    return QRect((month - 1) * kMonthColumn, y, kMonthColumn, m_rows.at(row).height() - 1);
}

// Months count from 1 and the array from 0. The range is not tested here; callers stay within it.
bool MonthGrid::enabled(int row, int month) const
{
    return m_rows.at(row).enabled[month - 1];
}

void MonthGrid::setCurrent(int row, int month)
{
    m_currentRow = row;
    m_currentMonth = month;
    // The cell comes whole into view, with room for its ring, in every area
    // around it, innermost first: the months scroll sideways on a narrow
    // window, and the page may have scrolled away from the table.
    const QRect cell = cellRect(row, month);
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w); area && area->widget()) {
            // mapTo() expects an ancestor, so the area that holds the grid directly takes the
            // cell's centre as it is.
            const QPoint centre = area->widget() == this ? cell.center() : mapTo(area->widget(), cell.center());
            // Half the cell plus 4 on each side of the centre: 24 by 22 for a type cell of 40 by
            // 37.
            area->ensureVisible(centre.x(), centre.y(), cell.width() / 2 + 4, cell.height() / 2 + 4);
        }
    update();
}

std::pair<const GridRow *, int> MonthGrid::hit(const QPoint &pos) const
{
    // Tested before the division, which rounds towards zero and would put x = -10 in the first
    // month.
    if (pos.x() < 0 || pos.y() < kHeaderHeight)
        return {nullptr, 0};
    // For x = 85, 85 / 40 + 1 gives month 3.
    const int month = pos.x() / kMonthColumn + 1;
    if (month > 12)
        return {nullptr, 0};
    int y = kHeaderHeight;
    for (const GridRow &r : m_rows) {
        // The first row whose bottom lies below the point holds it. With rows of 38 and 24, y = 75
        // is past 70 but above 94: the second row. A disabled cell there ends the search with a
        // null row.
        if (pos.y() < y + r.height())
            return r.enabled[month - 1] ? std::pair{&r, month} : std::pair<const GridRow *, int>{nullptr, 0};
        y += r.height();
    }
    return {nullptr, 0};
}

void MonthGrid::paintCell(QPainter &p, const GridRow &r, const QRect &cell, int count)
{
    const QPointF c = QRectF(cell).center();
    const QString n = QString::number(count);
    if (r.kind == GridRow::Type) {
        // The dash depends on the count alone; such a cell may still be enabled and answer a tap.
        // The two other kinds leave a count of 0 blank.
        if (count == 0) {
            p.setFont(pixelFont(12));
            p.setPen(kGridLine);
            p.drawText(cell, Qt::AlignCenter, QStringLiteral("—"));
            return;
        }
        p.setPen(QPen(withAlpha(r.colour, 0.55), 1.5));
        p.setBrush(withAlpha(r.colour, 0.12));
        p.drawEllipse(c, 13, 13);
        p.setFont(pixelFont(11, QFont::Bold));
        p.setPen(r.colour);
        p.drawText(cell, Qt::AlignCenter, n);
    } else if (r.kind == GridRow::Manual) {
        if (count == 0)
            return;
        const QRectF pill(c.x() - 17, c.y() - 10, 34, 20);
        p.setPen(QPen(AppTheme::warningBorder, 1.2));
        p.setBrush(AppTheme::warningBackground);
        p.drawRoundedRect(pill, 10, 10);
        // The icon covers pixels 4 to 14 of the 34-pixel pill, and the number is centred in what
        // remains, from 14 to 31.
        LineIcons::calendar(kOrange).paint(&p, QRect(int(pill.left()) + 4, int(c.y()) - 5, 10, 10));
        p.setFont(pixelFont(10, QFont::Bold));
        p.setPen(kOrange);
        p.drawText(pill.adjusted(14, 0, -3, 0), Qt::AlignCenter, n);
    } else {
        if (count == 0)
            return;
        p.setPen(QPen(withAlpha(r.colour, 0.35), 1.5));
        p.setBrush(withAlpha(r.colour, 0.06));
        p.drawEllipse(c, 9, 9);
        p.setFont(pixelFont(11, QFont::Medium));
        p.setPen(withAlpha(r.colour, 0.7));
        p.drawText(cell, Qt::AlignCenter, n);
    }
}

} // namespace ormelune
