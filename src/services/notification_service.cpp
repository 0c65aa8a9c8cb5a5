#include "services/notification_service.h"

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
