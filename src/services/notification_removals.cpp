/*
 * Deletes the reminder rows that name a given tree or work, and logs each removal after the delete
 * has returned.
 */
#include "services/notification_removals.h"

#include "services/database_core.h"
#include "utils/log.h"

void NotificationRemovals::removeNotificationsForBonsaiUuid(const QString &bonsaiUuid)
{
    auto db = DatabaseCore::instance().database();
    // Rows without a tree are untouched, since SQL equality never matches NULL.
    db->remove(QStringLiteral("notifications"), QStringLiteral("bonsai_uuid = ?"), {bonsaiUuid});
    Log::console(QStringLiteral("🗑 Notifications DB du bonsaï ") + bonsaiUuid + QStringLiteral(" supprimées (desktop/web)"));
}

void NotificationRemovals::removeNotificationsForTravailUuid(const QString &travailUuid)
{
    auto db = DatabaseCore::instance().database();
    // Both conditions must hold, so a custom reminder survives even when it names this work.
    db->remove(QStringLiteral("notifications"), QStringLiteral("travail_uuid = ? AND isCustom = 0"), {travailUuid});
    Log::console(QStringLiteral("🗑 Notifications DB du travail ") + travailUuid + QStringLiteral(" supprimées (desktop/web)"));
}
