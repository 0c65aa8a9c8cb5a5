#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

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

class Travail;

// Reminders. The desktop shows no operating-system notification: reminders
// live in the database and are listed in the application. A payload left
// pending at launch (nothing sets one on the desktop) is handed to the
// navigator once it exists.
class NotificationService
{
public:
    static void init();

    // When a non-empty payload is pending: keeps it while the navigator is
    // not ready, else clears it and hands it to the payload handler.
    static void tryConsumePendingLaunchPayload();

    static void setPendingLaunchPayload(const QString &payload);
    static QString pendingLaunchPayload();

    // The shell says whether its navigator exists (the core sees no widget).
    static void setNavigatorReadyCheck(std::function<bool()> check);
    // What opening a reminder's payload does.
    static void setPayloadHandler(std::function<void(const QString &payload)> handler);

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

    // The reminder days stored in a work's `reminders_json`: the numbers of a
    // JSON array, cut to whole numbers toward zero, distinct and ascending.
    // Anything that is not such an array gives no day.
    static QList<int> reminderDaysFromJson(const std::optional<QString> &json);
    // Replaces the work's own reminders: all removed, then, for a work not
    // done, one per stored day whose moment (planned moment minus the days)
    // is still to come. Titles and bodies name the task, the tree and the day.
    static void rescheduleTravailReminders(const QString &bonsaiNom, const QString &commentaire,
                                           const Travail &travail, const QString &tacheLibelle);
};
