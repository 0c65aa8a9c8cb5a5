#pragma once

#include "models/reminder.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace ormelune {

class Travail;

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

// The rules of reminders: when they fall, what they say, which are kept.
// The desktop shows no operating-system notification (SystemNotifications):
// reminders live in the database (ReminderRepository) and are listed in the
// application (where opening one leads: NotificationRouter).
class NotificationService
{
public:
    // Records the reminder unless it is already due (then nothing is written
    // and the given id, or -1, comes back). Returns the id of the row that
    // stands for it: the new row's, or the existing row's when the same
    // reminder is already recorded (ReminderRepository::insertReminder).
    static int scheduleNotification(const ScheduledNotification &n);
    // Integer id of a reminder uuid, 0 … 2,147,483,647: the first 32 bits of
    // a standard uuid, else the exclusive-or of the text's hexadecimal digits
    // taken 8 at a time, else a fixed hash of the text.
    static int idFromUuid(const QString &uuid);

    // Deletes the rows already due, except those of a repeating custom
    // series, then returns every reminder by due moment.
    static QList<Reminder> loadSavedNotifications();

    // Rebuilds the work's own reminders from its `reminders_json` after an
    // edit: the old ones go; a done work, or days that do not read as a JSON
    // array, get none; each day count N gives a reminder N calendar days
    // before the planned day at the reminder time, unless already due.
    static void rescheduleTravailReminders(const QString &bonsaiNom, const std::optional<QString> &commentaire,
                                           const Travail &travail, const QString &tacheLabel);
    // When the reminder `days` calendar days before a work planned at
    // `plannedDate` falls: that day at the reminder time (a time the clock
    // skips that day gives the end of the skipped hour).
    static QDateTime travailReminderMoment(qint64 plannedDate, int days);
    // The title of the reminder of a work planned from a tree's page or the
    // calendar: "N'oubliez pas : Taille – Pin 🌱".
    static QString plannedWorkReminderTitle(const QString &tacheLabel, const QString &bonsaiNom);
    // The texts of a work reminder: {body, title}.
    static QPair<QString, QString> buildTravailNotificationText(const QString &bonsaiNom,
                                                                const std::optional<QString> &commentaire, int days,
                                                                const QDateTime &planned, const QString &tacheLabel);
    // The day counts a `reminders_json` text holds, in stored order: its
    // numbers cut to whole ones, anything else left out. Not a JSON array:
    // none.
    static QList<int> storedReminderDays(const std::optional<QString> &remindersJson);
    // The same as the rebuild uses them: above 0, no repeats, ascending.
    static QList<int> reminderDays(const std::optional<QString> &remindersJson);
};

} // namespace ormelune
