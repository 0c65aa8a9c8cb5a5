/*
 * Keeps no state: one function logs a line, the other returns an empty list, whichever is called
 * first.
 */
#include "platform/system_notifications.h"

#include "utils/log.h"

namespace ormelune {

void SystemNotifications::init()
{
    LOG_CONSOLE(Info,
                QStringLiteral("🔕 Pas de notification système sur ce bureau : les rappels restent dans la base."));
}

QList<PendingNotification> SystemNotifications::pendingNotifications()
{
    return {};
}

} // namespace ormelune
