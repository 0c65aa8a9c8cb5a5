#pragma once

#include <QDateTime>

namespace ormelune {

// Milliseconds since the epoch of a local date and time, the form dates are
// stored in. Local time, as the grower's dates are: a test run in another
// time zone sees the same days.
inline qint64 localMs(int year, int month, int day, int hour = 9, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute)).toMSecsSinceEpoch();
}

} // namespace ormelune
