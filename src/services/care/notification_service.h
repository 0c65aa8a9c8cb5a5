#pragma once

#include "models/reminder.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace ormelune {

// One reminder row to record. `id` none derives it from the uuid; `payload`
// none stores the uuid; `repeatEveryMs` is the period of a repeating custom
// series.
struct ScheduledNotification
{
    QString title;
    QString body;
    QDateTime dateTime;
    QString uuid;
    QString groupUuid;
    bool isCustom = false;
    std::optional<int> id;
    std::optional<QString> payload;
    std::optional<QString> bonsaiUuid;
    std::optional<QString> travailUuid;
    std::optional<qint64> repeatEveryMs;
};

// The rules of reminders: how they are recorded and which are kept (what a
// work's own reminders say and when they fall: WorkReminderBuilder). The
// desktop shows no operating-system notification (SystemNotifications):
// reminders live in the database (ReminderRepository) and are listed in the
// application (where opening one leads: NotificationRouter).
namespace NotificationService {

// Records the reminder unless it is already due (then nothing is written
// and the given id, or -1, comes back). Returns the id of the row that
// stands for it: the new row's, or the existing row's when the same
// reminder is already recorded (ReminderRepository::insertReminder).
int scheduleNotification(const ScheduledNotification &n);
// The reminder the grower deletes from the reminders screen: its row.
void cancelNotification(qint64 id);
// Integer id of a reminder uuid, 0 … 2,147,483,647: the first 32 bits of
// a standard uuid, else the exclusive-or of the text's hexadecimal digits
// taken 8 at a time, else a fixed hash of the text.
int idFromUuid(const QString &uuid);

// Deletes the rows already due, except those of a repeating custom
// series, then returns every reminder by due moment.
QList<Reminder> loadSavedNotifications();

// The day counts a `reminders_json` text holds, in stored order: its
// numbers cut to whole ones, anything else left out. Not a JSON array:
// none.
QList<int> storedReminderDays(const std::optional<QString> &remindersJson);
// The days a work's reminders are made of: above 0, no repeats, ascending.
QList<int> reminderDays(const std::optional<QString> &remindersJson);

} // namespace NotificationService

} // namespace ormelune
