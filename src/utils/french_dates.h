#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace ormelune {

// The one way days and moments are written for the grower: "14/03/2026",
// "14/03", "14/03/2026 09:05", "14/03/2026 à 09:05". A QDateTime is written in its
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

} // namespace FrenchDates

} // namespace ormelune
