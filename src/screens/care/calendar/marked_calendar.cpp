/*
 * Draws a month grid whose cells take their state at paint time: the opened day and the marker
 * come from the screen, while the day under the arrows is the calendar widget's own
 * selectedDate(). Nothing is cached and nothing here listens for changes, so a cell shows new data
 * only once it is repainted. Focus changes and Space are caught by an event filter on the inner
 * table view.
 */
#include "screens/care/calendar/marked_calendar.h"

#include "platform/clock.h"
#include "screens/care/calendar/calendar_look.h"
#include "screens/care/calendar/calendrier_global_screen.h"
#include "utils/french_locale.h"
#include "widgets/app_theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTableView>
#include <algorithm>

namespace ormelune {

using namespace CalendarLook;

// The screen is both parent and data source, and paintCell reads it without a null check, so it
// must be a real one.
MarkedCalendar::MarkedCalendar(CalendrierGlobalScreen *screen) : QCalendarWidget(screen), m_screen(screen)
{
    setObjectName(QStringLiteral("monthCalendar"));
    setLocale(FrenchLocale::locale());
    setFirstDayOfWeek(Qt::Monday);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    setDateRange(CalendrierGlobalScreen::kFirstDay, CalendrierGlobalScreen::kLastDay);
    setGridVisible(false);
    setMinimumHeight(320);
    if (auto *view = findChild<QTableView *>()) {
        view->setStyleSheet(QStringLiteral("QTableView { selection-background-color: transparent; }"));
        // Keys and focus changes reach the inner table, not the calendar widget, so the filter has
        // to sit there.
        view->installEventFilter(this);
    }
}

bool MarkedCalendar::eventFilter(QObject *watched, QEvent *event)
{
    auto *view = qobject_cast<QTableView *>(watched);
    if (!view)
        return QCalendarWidget::eventFilter(watched, event);
    // The ring in paintCell depends on the table's focus, so gaining or losing it must repaint the
    // cells.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        view->viewport()->update();
    if (event->type() == QEvent::KeyPress) {
        // Qt's calendar opens a day on Return only; Space does the same here.
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is masked out first; Space with Ctrl, Shift or Alt still goes on to the
        // base class. Returning true keeps the table from handling the key as well.
        if (key->key() == Qt::Key_Space && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            Q_EMIT activated(selectedDate());
            return true;
        }
    }
    return QCalendarWidget::eventFilter(watched, event);
}

void MarkedCalendar::paintCell(QPainter *p, const QRect &rect, QDate date) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->fillRect(rect, Qt::white);
    const bool inMonth = date.month() == monthShown() && date.year() == yearShown();
    const bool selected = m_screen->selectedDay() && *m_screen->selectedDay() == date;
    const bool today = date == Clock::today();
    const auto *view = findChild<QTableView *>();
    const bool cursor = view && view->hasFocus() && date == selectedDate();
    // Twelve pixels of height are kept back for the pills: a 60 by 50 cell gives d = min(60, 38) =
    // 38, so a circle about 27 wide that ends near 30, above the pill row starting at 36.
    const int d = std::min(rect.width(), rect.height() - 12);
    const QRectF circle(rect.center().x() - d * 0.36, rect.top() + 3, d * 0.72, d * 0.72);
    QColor text = inMonth ? QColor(Qt::black) : AppTheme::border;
    if (selected) {
        p->setPen(Qt::NoPen);
        p->setBrush(kGreen);
        p->drawEllipse(circle);
        text = Qt::white;
    } else if (today) {
        p->setPen(Qt::NoPen);
        p->setBrush(AppTheme::successPale);
        p->drawEllipse(circle);
    }
    if (cursor) {
        // The day the arrows are on, ringed so it shows with or without a fill.
        p->setPen(QPen(selected ? AppTheme::textStrong : kGreen, 2));
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(circle.adjusted(-2, -2, 2, 2));
    }
    p->setPen(text);
    p->drawText(circle, Qt::AlignCenter, QString::number(date.day()));

    const CalendrierGlobalScreen::DayMarker m = m_screen->markerFor(date);
    if (m.dot.isValid()) {
        QFont f = p->font();
        f.setPixelSize(9);
        f.setBold(true);
        p->setFont(f);
        const QFontMetrics fm(f);
        struct Pill
        {
            QString text;
            QColor colour;
        };
        QList<Pill> pills;
        if (m.groups > 0)
            pills.append({QString::number(m.groups), kPurple});
        if (m.lone > 0)
            pills.append({QString::number(m.lone), kOrange});
        int width = 6;
        for (const Pill &pill : pills)
            width += fm.horizontalAdvance(pill.text) + 8 + 2;
        const int h = 11;
        // Two pills with 6-pixel texts need 6 + 16 + 16 = 38, so a cell 30 wide gives 28 / 38,
        // about 0.74. Widths, gaps and the dot shrink by it; pill height and font stay.
        const qreal scale = std::min(1.0, qreal(rect.width() - 2) / width);
        qreal x = rect.center().x() - width * scale / 2;
        const qreal y = rect.bottom() - h - 2;
        for (const Pill &pill : pills) {
            const qreal w = (fm.horizontalAdvance(pill.text) + 8) * scale;
            p->setPen(Qt::NoPen);
            p->setBrush(withAlpha(pill.colour, 0.15));
            p->drawRoundedRect(QRectF(x, y, w, h), 5, 5);
            p->setPen(pill.colour);
            p->drawText(QRectF(x, y, w, h), Qt::AlignCenter, pill.text);
            x += w + 2 * scale;
        }
        p->setPen(Qt::NoPen);
        p->setBrush(m.dot);
        p->drawEllipse(QRectF(x, y + h / 2.0 - 3 * scale, 6 * scale, 6 * scale));
    }
    p->restore();
}

} // namespace ormelune
