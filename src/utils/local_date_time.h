#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QPair>
#include <QTime>

namespace ormelune {

// The local moment at which the clock shows `time` on `day`, whatever the
// daylight-saving changes of the local time zone. A time the clock skips
// (the spring change) gives the first instant after the gap, so a reminder
// set inside the skipped hour still rings, as soon as the hour is over; a
// time the clock shows twice (the autumn change) gives the first of the
// two. Invalid only for an invalid day or time.
//
// Every moment built from a calendar day and an hour goes through here:
// `QDateTime(day, time)` is invalid inside the gap.
QDateTime localDateTime(const QDate &day, const QTime &time);

// The local conversions of one operation that meets the same few days again
// and again (thousands of works and reminders over a 90-day window), each
// made once. Every conversion by the C library checks the time zone again,
// which cost more than the statements of such an operation. Keep one only for
// the length of an operation: a change of time zone meanwhile is not seen.
class LocalMoments
{
public:
    // day.startOfDay().toMSecsSinceEpoch()
    qint64 startOfDay(const QDate &day);
    // localDateTime(day, time)
    QDateTime at(const QDate &day, const QTime &time);
    // localDateTime(day, time).toMSecsSinceEpoch(): a local QDateTime asks
    // the C library again each time it is read as an instant.
    qint64 msAt(const QDate &day, const QTime &time);
    // The local date of the instant, QDateTime::fromMSecsSinceEpoch(ms).date()
    QDate dateOf(qint64 ms);

private:
    QHash<QDate, qint64> m_starts;
    struct Moment
    {
        QDateTime local;
        qint64 ms;
    };
    const Moment &moment(const QDate &day, const QTime &time);

    QHash<QPair<QDate, QTime>, Moment> m_moments;
    QHash<qint64, QDate> m_dates;
};

} // namespace ormelune
