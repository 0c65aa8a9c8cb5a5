/*
 * Formats dates for display through a few shared patterns. The functions taking milliseconds first
 * build a local QDateTime, then call their QDateTime counterpart, so both forms give the same
 * text. An invalid date comes out as an empty string.
 */
#include "utils/french_dates.h"

#include "utils/french_locale.h"

namespace ormelune {

namespace FrenchDates {

namespace {

// Built on the first call and handed out by reference afterwards.
const QString &momentFormat()
{
    static const QString format = QStringLiteral("dd/MM/yyyy HH:mm");
    return format;
}

const QString &momentAtFormat()
{
    static const QString format = QStringLiteral("dd/MM/yyyy à HH:mm");
    return format;
}

} // namespace

QString dayFormat()
{
    return QStringLiteral("dd/MM/yyyy");
}

QString day(const QDate &date)
{
    return date.toString(dayFormat());
}

QString day(const QDateTime &at)
{
    return at.toString(dayFormat());
}

QString dayOfMs(qint64 ms)
{
    return day(QDateTime::fromMSecsSinceEpoch(ms));
}

QString dayMonth(const QDate &date)
{
    return date.toString(QStringLiteral("dd/MM"));
}

QString moment(const QDateTime &at)
{
    return at.toString(momentFormat());
}

QString momentOfMs(qint64 ms)
{
    return moment(QDateTime::fromMSecsSinceEpoch(ms));
}

QString momentAt(const QDateTime &at)
{
    return at.toString(momentAtFormat());
}

QString momentAtOfMs(qint64 ms)
{
    return momentAt(QDateTime::fromMSecsSinceEpoch(ms));
}

// Day and month names come from the locale given here, so they are French even before
// makeDefault() has run.
QString longDay(const QDate &date)
{
    return FrenchLocale::locale().toString(date, QStringLiteral("dddd d MMMM yyyy"));
}

QString monthName(qint64 month)
{
    static const char *const names[] = {"Janvier", "Février", "Mars",      "Avril",   "Mai",      "Juin",
                                        "Juillet", "Août",    "Septembre", "Octobre", "Novembre", "Décembre"};
    // The range is tested before the index is used: 3 reads names[2], "Mars", while 0 and 13 never
    // reach the table.
    return month >= 1 && month <= 12 ? QString::fromUtf8(names[month - 1]) : QString();
}

QString monthShortName(qint64 month)
{
    static const char *const names[] = {"Jan", "Fév", "Mar", "Avr", "Mai", "Jun",
                                        "Jul", "Aoû", "Sep", "Oct", "Nov", "Déc"};
    // "Jun" and "Jul" keep apart two months that both begin with "Jui".
    return month >= 1 && month <= 12 ? QString::fromUtf8(names[month - 1]) : QString();
}

} // namespace FrenchDates

} // namespace ormelune
