#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace ormelune {

// The one way days, moments and months are written for the grower:
// "14/03/2026", "14/03", "14/03/2026 09:05", "14/03/2026 à 09:05", "Mars". A QDateTime is written in its
// own time (local for one read from the clock, a file or the database); a
// count of milliseconds since the epoch is written in local time.
namespace FrenchDates {

// The pattern of a day, as QDate::toString and QDate::fromString read it.
QString dayFormat();

// "14/03/2026"
QString day(const QDate &date);
QString day(const QDateTime &at);
QString dayOfMs(qint64 ms);

// "14/03", where the year goes without saying.
QString dayMonth(const QDate &date);

// "14/03/2026 09:05"
QString moment(const QDateTime &at);
QString momentOfMs(qint64 ms);

// "14/03/2026 à 09:05"
QString momentAt(const QDateTime &at);
QString momentAtOfMs(qint64 ms);

// "samedi 14 mars 2026"
QString longDay(const QDate &date);

// "Janvier" … "Décembre" for 1 to 12; empty otherwise.
QString monthName(qint64 month);
// "Jan" … "Déc" for 1 to 12; empty otherwise.
QString monthShortName(qint64 month);

} // namespace FrenchDates

} // namespace ormelune
