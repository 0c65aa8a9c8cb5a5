#pragma once

#include "utils/row.h"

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

// A reminder waiting in the operating system's own notification service.
struct PendingNotification
{
    int id = 0;
    QString title;
    QString body;
    QString payload;
};

// Reminders. The desktop shows no operating-system notification: reminders
// live in the database and are listed in the application (where opening one
// leads: NotificationRouter).
class NotificationService
{
public:
    static void init();

    // The reminder row a payload names (uuid, isCustom, travail_uuid), if any.
    static std::optional<Row> reminderForPayload(const QString &payload);

    // Always empty here: the desktop hands nothing to the operating system.
    static QList<PendingNotification> pendingNotifications();

    // Records the reminder unless it is already due (then nothing is written
    // and the given id, or -1, comes back). Returns the id of the row that
    // stands for it: the new row's, or the existing row's when the same
    // reminder is already recorded.
    static int scheduleNotification(const ScheduledNotification &n);
    // The insert behind scheduleNotification. A row with the same non-empty
    // uuid makes it a duplicate: nothing is written and the existing row is
    // kept as it is. An id already held by a row with another uuid moves the
    // new row to the next free id, so two different reminders whose uuids
    // give the same id are both kept.
    static int saveNotificationToDb(const ScheduledNotification &n);
    // Integer id of a reminder uuid, 0 … 2,147,483,647: the first 32 bits of
    // a standard uuid, else the exclusive-or of the text's hexadecimal digits
    // taken 8 at a time, else a fixed hash of the text.
    static int idFromUuid(const QString &uuid);

    // Deletes the rows already due, except those of a repeating custom
    // series, then returns every row by due moment.
    static QList<Row> loadSavedNotifications();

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

    // Every row of the set (`groupUuid`), of any kind.
    static void cancelNotificationsForGroup(const QString &groupUuid);
    // Every row with exactly this payload.
    static void cancelNotificationByPayload(const QString &payload);

    // Every reminder row of a deleted tree. Database errors reach the caller
    // (the repositories call these after their commit).
    static void removeNotificationsForBonsaiUuid(const QString &bonsaiUuid);
    // The work's own reminders (`isCustom` = 0); reminders the user wrote
    // that name the work stay.
    static void removeNotificationsForTravailUuid(const QString &travailUuid);
    static void removeNotificationsForTravail(const Travail &travail);
    static void removeNotificationFromDb(qint64 id);
};

} // namespace ormelune
