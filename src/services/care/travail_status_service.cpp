/*
 * Works out a work's status from its `done` flag and stored dates at each call, keeping no state;
 * isLate() asks isDone() first, then compares local days.
 */
#include "services/care/travail_status_service.h"

#include "platform/clock.h"

namespace ormelune {

bool TravailStatusService::isDone(const Travail &t)
{
    return t.done == 1;
}

bool TravailStatusService::isLate(const Travail &t)
{
    if (isDone(t))
        return false;
    // Both sides are cut to the start of their day, so a work planned today at 08:00 is still on
    // time at 20:00.
    return startOfDay(plannedDateTime(t)) < startOfDay(Clock::now());
}

QDateTime TravailStatusService::plannedDateTime(const Travail &t)
{
    return QDateTime::fromMSecsSinceEpoch(t.plannedDate);
}

QDateTime TravailStatusService::effectiveDoneDateTime(const Travail &t)
{
    if (t.doneDate && *t.doneDate > 0)
        return QDateTime::fromMSecsSinceEpoch(*t.doneDate);
    return plannedDateTime(t);
}

QDateTime TravailStatusService::startOfDay(const QDateTime &dt)
{
    // QDate::startOfDay copes with a day whose midnight does not exist.
    return dt.toLocalTime().date().startOfDay();
}

} // namespace ormelune
