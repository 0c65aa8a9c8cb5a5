#pragma once

#include "screens/care/calendar/calendar_work_index.h"

#include <QWidget>

class QGridLayout;
class QLabel;

namespace ormelune {

// The year of the calendar: the year between its arrows, a place for the
// year's counts, and twelve month tiles each with its own counts in pills.
class CalendarYearPage : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarYearPage(QWidget *parent = nullptr);

    void setYear(int year);
    // Where the year's counts go, above the tiles.
    QWidget *recapHost() const { return m_recapHost; }
    void setMonthCounts(int month, const CalendarWorkIndex::Counts &counts);

Q_SIGNALS:
    void previousYearClicked();
    void nextYearClicked();
    void monthClicked(int month);

private:
    QLabel *m_yearLabel = nullptr;
    QWidget *m_recapHost = nullptr;
    QGridLayout *m_tiles = nullptr;
};

} // namespace ormelune
