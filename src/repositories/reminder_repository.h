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
// Its writes are in ReminderWrites (repositories/reminder_writes.h), which only the core includes.
class ReminderRepository
{
public:
    static ReminderRepository &instance();

    // The reminder row a payload names, if any.
    std::optional<Reminder> fetchReminderByPayload(const QString &payload);
    // Every row by due moment.
    QList<Reminder> fetchAllReminders();

private:
    ReminderRepository() = default;
    std::shared_ptr<SqliteDatabase> database();
};

} // namespace ormelune
