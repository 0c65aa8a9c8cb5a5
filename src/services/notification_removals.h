#pragma once

#include <QString>

// Removal of the reminder rows of a deleted tree or work. Database errors
// reach the caller (the repositories call these after their commit).
class NotificationRemovals
{
public:
    // Every `notifications` row whose `bonsai_uuid` is the tree's.
    static void removeNotificationsForBonsaiUuid(const QString &bonsaiUuid);
    // The work's own reminders (`isCustom` = 0); reminders the user wrote
    // that name the work stay.
    static void removeNotificationsForTravailUuid(const QString &travailUuid);
};
