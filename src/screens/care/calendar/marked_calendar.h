#pragma once

#include <QCalendarWidget>

namespace ormelune {

class CalendrierGlobalScreen;

// The month calendar: French, weeks from Monday, each day with its marker;
// today in a light green circle and the selected day in a green one.
class MarkedCalendar : public QCalendarWidget
{
public:
    explicit MarkedCalendar(CalendrierGlobalScreen *screen);

protected:
    void paintCell(QPainter *p, const QRect &rect, QDate date) const override;

private:
    CalendrierGlobalScreen *m_screen;
};

} // namespace ormelune
