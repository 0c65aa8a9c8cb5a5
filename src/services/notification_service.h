#pragma once

#include <QString>
#include <functional>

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

    // Every reminder row of a deleted tree. Database errors reach the caller
    // (the repositories call these after their commit).
    static void removeNotificationsForBonsaiUuid(const QString &bonsaiUuid);
    // The work's own reminders (`isCustom` = 0); reminders the user wrote
    // that name the work stay.
    static void removeNotificationsForTravailUuid(const QString &travailUuid);
};
