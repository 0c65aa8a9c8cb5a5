#include "services/notification_service.h"

#include "services/database_core.h"

#include "utils/log.h"

namespace {

struct LaunchState
{
    QString pendingPayload;
    std::function<bool()> navigatorReady;
    std::function<void(const QString &)> handler;
};

LaunchState &state()
{
    static LaunchState s;
    return s;
}

} // namespace

void NotificationService::init()
{
    Log::console(QStringLiteral("🔕 Notifications locales uniquement sur Android / iOS. Init ignorée sur windows."));
}

void NotificationService::tryConsumePendingLaunchPayload()
{
    LaunchState &s = state();
    if (s.pendingPayload.isEmpty())
        return;
    if (!s.navigatorReady || !s.navigatorReady()) {
        Log::console(QStringLiteral("⏳ Navigator pas encore prêt, payload conservé"));
        return;
    }
    const QString payload = s.pendingPayload;
    s.pendingPayload.clear();
    Log::console(QStringLiteral("🧭 Consommation payload notification → ") + payload);
    if (s.handler)
        s.handler(payload);
}

void NotificationService::setPendingLaunchPayload(const QString &payload) { state().pendingPayload = payload; }
QString NotificationService::pendingLaunchPayload() { return state().pendingPayload; }

void NotificationService::setNavigatorReadyCheck(std::function<bool()> check)
{
    state().navigatorReady = std::move(check);
}

void NotificationService::setPayloadHandler(std::function<void(const QString &)> handler)
{
    state().handler = std::move(handler);
}

void NotificationService::removeNotificationsForBonsaiUuid(const QString &bonsaiUuid)
{
    auto db = DatabaseCore::instance().database();
    db->remove(QStringLiteral("notifications"), QStringLiteral("bonsai_uuid = ?"), {bonsaiUuid});
    Log::console(QStringLiteral("🗑 Notifications DB du bonsaï ") + bonsaiUuid + QStringLiteral(" supprimées (desktop/web)"));
}

void NotificationService::removeNotificationsForTravailUuid(const QString &travailUuid)
{
    auto db = DatabaseCore::instance().database();
    db->remove(QStringLiteral("notifications"), QStringLiteral("travail_uuid = ? AND isCustom = 0"), {travailUuid});
    Log::console(QStringLiteral("🗑 Notifications DB du travail ") + travailUuid + QStringLiteral(" supprimées (desktop/web)"));
}
