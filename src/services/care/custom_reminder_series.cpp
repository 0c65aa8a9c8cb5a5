/*
 * Works out the moments of a custom reminder, words them in French and stores them as reminder
 * rows. The same calculation in occurrences feeds both untilLabel and create, so the end date
 * announced and the rows written follow one rule. The period from repeatEveryMs is stored beside
 * each moment but never used here to compute one. Rows of a series are tied together only by their
 * group uuid, which create returns and remove needs.
 */
#include "services/care/custom_reminder_series.h"

#include "platform/sqlite_database.h"
#include "repositories/reminder_repository.h"
#include "repositories/reminder_writes.h"
#include "services/care/notification_service.h"
#include "storage/database_core.h"
#include "storage/text_bounds.h"
#include "utils/french_dates.h"

#include <QUuid>
#include <algorithm>

namespace ormelune {

namespace CustomReminderSeries {

namespace {

constexpr qint64 kDayMs = 86'400'000;

} // namespace

QList<QDateTime> occurrences(const QDateTime &first, Repeat repeat)
{
    // The first moment stays exactly as given, seconds included; only the later ones are cut to
    // the minute.
    QList<QDateTime> out{first};
    if (repeat == Repeat::None || !first.isValid())
        return out;
    const QDate day = first.date();
    const QTime time(first.time().hour(), first.time().minute());
    // Monthly also gets 15 here, but its branch below never reads the period.
    const int period = repeat == Repeat::Daily ? 1 : repeat == Repeat::Weekly ? 7 : 15;
    for (int i = 1; i <= 5; ++i) {
        QDate date;
        if (repeat == Repeat::Monthly) {
            // A day the month lacks carries into the next month, as a
            // calendar normalises 31 February into early March.
            const int months = day.month() - 1 + i;
            // Each month is counted from the first day, not from the previous occurrence, so an
            // overflow does not build up: 31 January gives 3 March for i = 1 (1 February + 30
            // days), then 31 March for i = 2. From November, i = 3 makes months 13, hence February
            // of the next year.
            date = QDate(day.year() + months / 12, months % 12 + 1, 1).addDays(day.day() - 1);
        } else {
            date = day.addDays(qint64(i) * period);
        }
        // Built from a calendar date and a local time, so 18:00 stays 18:00 across a clock change,
        // where adding milliseconds would shift it by an hour.
        out.append(QDateTime(date, time));
    }
    return out;
}

std::optional<qint64> repeatEveryMs(Repeat repeat)
{
    switch (repeat) {
    case Repeat::None: return std::nullopt;
    case Repeat::Daily: return kDayMs;
    case Repeat::Weekly: return 7 * kDayMs;
    case Repeat::Fortnightly: return 15 * kDayMs;
    // A nominal month: repeatLabel recognises these 30 days as "Chaque mois", while the real gaps
    // between occurrences vary.
    case Repeat::Monthly: return 30 * kDayMs;
    }
    return std::nullopt;
}

QString repeatChoiceLabel(Repeat repeat)
{
    switch (repeat) {
    case Repeat::None: return QStringLiteral("Aucune");
    case Repeat::Daily: return QStringLiteral("Tous les jours");
    case Repeat::Weekly: return QStringLiteral("Chaque semaine");
    case Repeat::Fortnightly: return QStringLiteral("Tous les 15 jours");
    case Repeat::Monthly: return QStringLiteral("Chaque mois");
    }
    return {};
}

QString repeatLabel(const std::optional<qint64> &ms)
{
    if (!ms)
        return {};
    const qint64 n = qRound64(double(*ms) / double(kDayMs));
    switch (n) {
    case 1: return QStringLiteral("🔁 Tous les jours");
    case 7: return QStringLiteral("🔁 Chaque semaine");
    case 15: return QStringLiteral("🔁 Tous les 15 jours");
    case 30: return QStringLiteral("🔁 Chaque mois");
    default: return QStringLiteral("🔁 Tous les %1 jours").arg(n);
    }
}

QString untilLabel(const QDateTime &first, Repeat repeat)
{
    if (repeat == Repeat::None || !first.isValid())
        return {};
    const QList<QDateTime> moments = occurrences(first, repeat);
    return QStringLiteral("Jusqu’au %1 (%2 occurrences)")
        .arg(FrenchDates::momentOfMs(moments.last().toMSecsSinceEpoch()))
        .arg(moments.size());
}

QString nextOccurrenceLabel(const QList<qint64> &moments, qint64 nowMs)
{
    if (moments.isEmpty())
        return {};
    QList<qint64> sorted = moments;
    std::sort(sorted.begin(), sorted.end());
    // A moment equal to nowMs still counts as to come: with 100, 200 and 300, a nowMs of 200 gives
    // 200, and 301 gives the finished label with 300.
    const auto next = std::lower_bound(sorted.cbegin(), sorted.cend(), nowMs);
    if (next == sorted.cend())
        return QStringLiteral("Série terminée le ") + FrenchDates::momentOfMs(sorted.last());
    return QStringLiteral("Prochaine occurrence : ") + FrenchDates::momentOfMs(*next);
}

QString create(const QString &title, const QString &body, const QDateTime &moment, Repeat repeat)
{
    TextBounds::require(QStringLiteral("Titre"), QStringLiteral("notifications"), QStringLiteral("title"), title);
    TextBounds::require(QStringLiteral("Commentaire"), QStringLiteral("notifications"), QStringLiteral("body"), body);
    const QString group = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const std::optional<qint64> period = repeatEveryMs(repeat);
    // A series is written whole or not at all: a half-written one, created
    // again, would leave two.
    DatabaseCore::instance().database()->transaction([&] {
        // No id or payload is given, so scheduleNotification derives both from the row's own new
        // uuid. It skips moments already past, so a late first moment can leave only the following
        // ones.
        for (const QDateTime &when : occurrences(moment, repeat))
            NotificationService::scheduleNotification({.title = title,
                                                       .body = body,
                                                       .dateTime = when,
                                                       .uuid = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                       .groupUuid = group,
                                                       .isCustom = true,
                                                       .repeatEveryMs = period});
    });
    return group;
}

} // namespace CustomReminderSeries

void CustomReminderSeries::remove(const QString &groupUuid)
{
    ReminderWrites::cancelNotificationsForGroup(groupUuid);
}

} // namespace ormelune
