#pragma once

#ifndef ORMELUNE_CORE_BUILD
#error "A repository's writes are the core library's: a screen or a widget writes through a service."
#endif

#include "platform/sqlite_database.h"
#include "repositories/reminder_repository.h"

namespace ormelune {

// ReminderRepository's writes, declared apart from the reads the interface includes: only
// the core compiles a call to them, and a use case reaches them through its service.
namespace ReminderWrites {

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

} // namespace ReminderWrites

} // namespace ormelune
