#pragma once

#include <QList>
#include <QString>

namespace ormelune {

// A reminder waiting in the operating system's own notification service.
struct PendingNotification
{
    int id = 0;
    QString title;
    QString body;
    QString payload;
};

// The operating system's notification service. The desktop shows none:
// reminders live in the database and are listed in the application.
class SystemNotifications
{
public:
    // Says once at start-up that no system notification will be shown.
    static void init();
    // Always empty here: the desktop hands nothing to the operating system.
    static QList<PendingNotification> pendingNotifications();
};

} // namespace ormelune
