/*
 * Turns a work's reminder days into notification rows and stores them. build() only computes: for
 * each day count it finds the due moment, drops the past ones and words the rest. record()
 * schedules what build() gives at the current time, and replace() deletes the work's stored
 * reminders before calling record(), whose transaction then runs inside its own.
 */
#include "services/care/work_reminder_builder.h"

#include "models/travail.h"
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/reminder_repository.h"
#include "repositories/reminder_writes.h"
#include "storage/database_core.h"
#include "storage/settings_service.h"
#include "utils/french_dates.h"
#include "utils/local_date_time.h"

namespace ormelune {

namespace {

QString plannedDayText(qint64 plannedDate)
{
    return FrenchDates::dayOfMs(plannedDate);
}

} // namespace

QDateTime WorkReminderBuilder::dueMoment(qint64 plannedDate, int days)
{
    // Only the calendar day of `plannedDate` counts, its hour is dropped: with `days` at 7, a work
    // planned on 31/03 at any hour falls due on 24/03 at the reminder time.
    const QDate plannedDay = QDateTime::fromMSecsSinceEpoch(plannedDate).date();
    return localDateTime(plannedDay.addDays(-days), SettingsService::getNotifTime());
}

QString WorkReminderBuilder::title(Wording wording, const Names &names)
{
    if (wording == Wording::Planned)
        return QStringLiteral("N’oublie pas ") + names.taskLabel + QStringLiteral(" – ") + names.treeName
            + QStringLiteral(" 🌱");
    return names.taskLabel + QStringLiteral(" — ") + names.treeName + QStringLiteral(" 🌱");
}

QString WorkReminderBuilder::body(Wording wording, int days, qint64 plannedDate, const std::optional<QString> &comment)
{
    const QString lead = QStringLiteral("J-") + QString::number(days) + QStringLiteral(" · ");
    const QString planned = QStringLiteral("Prévu le ") + plannedDayText(plannedDate);
    const QString note = comment.value_or(QString()).trimmed();
    // A comment made only of spaces was trimmed to nothing above, so it counts as none and the
    // planned day is shown.
    if (wording == Wording::Planned)
        return lead + (note.isEmpty() ? planned : note);
    return lead + planned + (note.isEmpty() ? QString() : QLatin1Char('\n') + note);
}

QList<ScheduledNotification> WorkReminderBuilder::build(const Travail &travail, const Names &names, Wording wording,
                                                        qint64 nowMs)
{
    QList<ScheduledNotification> out;
    // With nothing built for a done work, replace() comes down to a deletion;
    // WorkActions::markDone can therefore pass empty names.
    if (travail.done == 1)
        return out;
    for (const int days : NotificationService::reminderDays(travail.remindersJson)) {
        const QDateTime due = dueMoment(travail.plannedDate, days);
        // A reminder due exactly at `nowMs` is kept.
        if (!due.isValid() || due.toMSecsSinceEpoch() < nowMs)
            continue;
        // Work uuid plus day count, such as `<uuid>_7`: a rebuild gives the same day the same
        // uuid, from which the id is derived.
        const QString uuid = travail.uuid() + QLatin1Char('_') + QString::number(days);
        out.append({.title = title(wording, names),
                    .body = body(wording, days, travail.plannedDate, travail.commentaire()),
                    .dateTime = due,
                    .uuid = uuid,
                    .groupUuid = travail.uuid(),
                    .isCustom = false,
                    .id = NotificationService::idFromUuid(uuid),
                    .payload = travail.uuid(),
                    .bonsaiUuid = travail.bonsaiUuid(),
                    .travailUuid = travail.uuid()});
    }
    return out;
}

void WorkReminderBuilder::record(const Travail &travail, const Names &names, Wording wording)
{
    auto db = DatabaseCore::instance().database();
    db->transaction([&] {
        for (const ScheduledNotification &reminder : build(travail, names, wording, Clock::nowMs()))
            NotificationService::scheduleNotification(reminder);
    });
}

void WorkReminderBuilder::replace(const Travail &travail, const Names &names, Wording wording)
{
    auto db = DatabaseCore::instance().database();
    db->transaction([&] {
        // Deleting comes first: done after record(), it would also take the new rows, which name
        // the same work.
        ReminderWrites::removeNotificationsForTravailUuid(travail.uuid());
        record(travail, names, wording);
    });
}

} // namespace ormelune
