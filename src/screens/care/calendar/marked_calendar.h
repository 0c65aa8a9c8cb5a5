#pragma once

#include <QCalendarWidget>

namespace ormelune {

class CalendrierGlobalScreen;

// The month calendar: French, weeks from Monday, each day with its marker;
// today in a light green circle and the selected day in a green one. By
// keys, the arrows move a ringed day (Up and Down by a week) and Return,
// Enter or Space open it as a click does: `activated` tells it.
class MarkedCalendar : public QCalendarWidget
{
public:
    explicit MarkedCalendar(CalendrierGlobalScreen *screen);

protected:
    void paintCell(QPainter *p, const QRect &rect, QDate date) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CalendrierGlobalScreen *m_screen;
};

} // namespace ormelune
