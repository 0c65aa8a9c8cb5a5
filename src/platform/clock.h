#pragma once

#include <QDate>
#include <QDateTime>

namespace ormelune {

// The one source of "now" and "today". Tests fix it so that every date rule
// runs on known dates; the program never reads the system time elsewhere.
class Clock
{
public:
    static QDateTime now(); // local date-time
    static qint64 nowMs();  // milliseconds since the epoch
    static QDate today();

    static void setNow(const QDateTime &fixed); // freezes the clock
    static void advanceMs(qint64 ms);           // moves a frozen clock on
    static void reset();                        // back to the system clock

    // The C library looks the system's time-zone file up again at every
    // conversion to local time through mktime, unless TZ names it: libzip
    // converts the date of every entry of an archive, 200,000 look-ups for
    // an archive of 200,000 pictures. Named once, first thing in main
    // (before any thread): a TZ the session sets is kept as it is. A zone
    // changed while the program runs is then seen at its next start.
    static void pinSystemTimeZone();
};

} // namespace ormelune
