#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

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
