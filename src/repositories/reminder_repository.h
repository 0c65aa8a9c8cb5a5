#pragma once

#include "models/reminder.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace ormelune {

class SqliteDatabase;
class Travail;

// Reads and writes the table `notifications`: the reminders recorded in the
// database (the rules that make them: NotificationService). Holds no rows;
// every call asks DatabaseCore for the open database. Database errors reach
// the caller.
class ReminderRepository
{
public:
    static ReminderRepository &instance();

    // The reminder row a payload names, if any.
    std::optional<Reminder> fetchReminderByPayload(const QString &payload);
    // Every row by due moment.
    QList<Reminder> fetchAllReminders();
    // Deletes the rows due before `nowMs`, except those of a repeating
    // custom series; returns how many went.
    int purgeExpiredReminders(qint64 nowMs);

    // Records the reminder under `reminder.id`. A row with the same
    // non-empty uuid makes it a duplicate: nothing is written and the
    // existing row is kept as it is. An id already held by a row with
    // another uuid moves the new row to the next free id, so two different
    // reminders whose uuids give the same id are both kept. Returns the id
    // of the row that stands for it.
    int insertReminder(const Reminder &reminder);

    // Every row of the set (`groupUuid`), of any kind.
    void cancelNotificationsForGroup(const QString &groupUuid);
    // Every row with exactly this payload.
    void cancelNotificationByPayload(const QString &payload);
    // Every reminder row of a deleted tree.
    void removeNotificationsForBonsaiUuid(const QString &bonsaiUuid);
    // The work's own reminders (`isCustom` = 0); reminders the user wrote
    // that name the work stay.
    void removeNotificationsForTravailUuid(const QString &travailUuid);
    void removeNotificationsForTravail(const Travail &travail);
    // The own reminders of each of these works, as above; on `db`, in the
    // caller's transaction, for a removal that takes the works too.
    void removeNotificationsForTravaux(const QStringList &travailUuids);
    void removeNotificationsForTravaux(SqliteDatabase &db, const QStringList &travailUuids);
    void removeNotificationFromDb(qint64 id);

private:
    ReminderRepository() = default;
    std::shared_ptr<SqliteDatabase> database();
};

} // namespace ormelune
