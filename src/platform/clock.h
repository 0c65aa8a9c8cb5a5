#pragma once

#include <QDate>
#include <QDateTime>

// The one source of "now" and "today". Tests fix it so that every date rule
// runs on known dates; the program never reads the system time elsewhere.
class Clock
{
public:
    static QDateTime now();          // local date-time
    static qint64 nowMs();           // milliseconds since the epoch
    static QDate today();

    static void setNow(const QDateTime &fixed);  // freezes the clock
    static void advanceMs(qint64 ms);            // moves a frozen clock on
    static void reset();                         // back to the system clock
};
