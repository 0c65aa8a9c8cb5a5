#pragma once

#include "screens/care/calendar/calendar_work_index.h"

#include <QSet>
#include <QWidget>
#include <optional>

namespace ormelune {

// The lines of the calendar's selected day: a group line per group, whose
// works open beneath it, and a line per lone work, each with its actions.
// Open groups stay open while the list is drawn again. The works a line
// shows whole are read when it is drawn; one changed since the calendar's
// last read waits for the next.
class CalendarDayList : public QWidget
{
    Q_OBJECT

public:
    // `index` holds the works the lines show; it outlives the list.
    CalendarDayList(const CalendarWorkIndex &index, QWidget *parent);

    // Draws the day's lines again, or asks for a day when there is none.
    void showDay(const std::optional<QDate> &day);

Q_SIGNALS:
    void editRemindersClicked(const Travail &travail);
    void markDoneClicked(const Travail &travail);
    void deleteClicked(const Travail &travail);
    void openBonsaiClicked(const QString &bonsaiUuid);

private:
    using TravailGroup = CalendarWorkIndex::TravailGroup;

    void buildDayEvents();
    QWidget *groupLine(const TravailGroup &group, QWidget *parent);
    QWidget *buildTravailTile(const Travail &t, bool isInGroup, QWidget *parent);

    const CalendarWorkIndex &m_index;
    std::optional<QDate> m_day;
    QSet<QString> m_expanded;
};

} // namespace ormelune
