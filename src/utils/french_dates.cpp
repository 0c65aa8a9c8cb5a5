#include "utils/french_dates.h"

namespace ormelune {

namespace FrenchDates {

namespace {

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

} // namespace FrenchDates

} // namespace ormelune
