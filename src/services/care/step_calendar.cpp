#include "services/care/step_calendar.h"

namespace ormelune {

std::optional<QDate> StepCalendar::nthWeekdayOfMonth(int year, int month, int weekday, int nth)
{
    // Values the editor never writes have no date; refusing them here also
    // keeps the day-by-day walks below finite.
    if (weekday < 1 || weekday > 7 || !((nth >= 1 && nth <= 5) || nth == -1))
        return std::nullopt;
    const QDate first(year, month, 1);
    if (!first.isValid())
        return std::nullopt;
    if (nth == -1) {
        QDate day = first.addMonths(1).addDays(-1);
        while (day.dayOfWeek() != weekday)
            day = day.addDays(-1);
        return day;
    }
    QDate day = first;
    while (day.dayOfWeek() != weekday)
        day = day.addDays(1);
    const QDate wanted = day.addDays(qint64(nth - 1) * 7);
    // A fifth occurrence the month does not have falls back to the fourth.
    return wanted.month() == month ? wanted : wanted.addDays(-7);
}

std::optional<QDate> StepCalendar::dateInYear(const CultureTemplateStep &step, int year)
{
    const auto mois = step.mois();
    if (!mois || *mois < 1 || *mois > 12)
        return std::nullopt;
    if (step.anchorMode() == QLatin1String("weekday") && step.weekday() && step.weekdayNth()) {
        const qint64 weekday = *step.weekday();
        const qint64 nth = *step.weekdayNth();
        if (weekday < 1 || weekday > 7 || nth < -1 || nth > 5)
            return std::nullopt;
        return nthWeekdayOfMonth(year, int(*mois), int(weekday), int(nth));
    }
    // Counted from the 1st like a calendar: day 31 of a 30-day month is the
    // 1st of the next one.
    const QDate first(year, int(*mois), 1);
    const qint64 jour = step.jour().value_or(kDefaultDay);
    if (!first.isValid() || jour < -400 || jour > 400)
        return std::nullopt;
    const QDate date = first.addDays(jour - 1);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

} // namespace ormelune
