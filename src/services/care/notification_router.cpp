/*
 * Turns a reminder's payload into a screen to open and opens it after a short delay. A launch
 * payload waits in shared state until tryConsumePendingLaunchPayload finds the navigator ready,
 * then goes to the installed handler or to handleNotificationTap. That method asks routeForPayload
 * for the route and passes it to the opener from a single-shot timer. The readiness check and the
 * opener come from outside and must be installed first: without either, no screen opens.
 */
#include "services/care/notification_router.h"

#include "repositories/reminder_repository.h"
#include "repositories/travail_repository.h"
#include "services/care/culture_template_service.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDateTime>
#include <QStringList>
#include <QTimer>
#include <optional>

namespace ormelune {

namespace {

// One instance serves the whole process. Any of the functions may be empty: no readiness check
// counts as not ready, no handler means handleNotificationTap, and no opener means the route is
// dropped.
struct LaunchState
{
    QString pendingPayload;
    std::function<bool()> navigatorReady;
    std::function<void(const QString &)> handler;
    std::function<void(const NotificationRoute &)> opener;
};

LaunchState &state()
{
    static LaunchState s;
    return s;
}

bool navigatorReady()
{
    const LaunchState &s = state();
    return s.navigatorReady && s.navigatorReady();
}

} // namespace

void NotificationRouter::tryConsumePendingLaunchPayload()
{
    LaunchState &s = state();
    if (s.pendingPayload.isEmpty())
        return;
    // Nothing here tries again, so the shell has to call this method once more when its navigator
    // exists.
    if (!s.navigatorReady || !s.navigatorReady()) {
        LOG_CONSOLE(Info, QStringLiteral("⏳ Navigator pas encore prêt, payload conservé"));
        return;
    }
    const QString payload = s.pendingPayload;
    // Cleared before the hand-over, so a handler that calls back into this method finds nothing
    // pending and the payload is not opened twice. The copy above must therefore come first.
    s.pendingPayload.clear();
    LOG_CONSOLE(Info, QStringLiteral("🧭 Consommation payload notification → ") + payload);
    if (s.handler)
        s.handler(payload);
    else
        handleNotificationTap(payload);
}

void NotificationRouter::setPendingLaunchPayload(const QString &payload)
{
    // Holds a single payload: a second one replaces the first, and an empty one cancels what was
    // pending.
    state().pendingPayload = payload;
}
QString NotificationRouter::pendingLaunchPayload()
{
    return state().pendingPayload;
}

void NotificationRouter::setNavigatorReadyCheck(std::function<bool()> check)
{
    state().navigatorReady = std::move(check);
}

void NotificationRouter::setPayloadHandler(std::function<void(const QString &)> handler)
{
    state().handler = std::move(handler);
}

void NotificationRouter::setRouteOpener(std::function<void(const NotificationRoute &)> opener)
{
    state().opener = std::move(opener);
}

NotificationRoute NotificationRouter::routeForPayload(const QString &payload)
{
    using Screen = NotificationRoute::Screen;

    if (payload.startsWith(QLatin1String("template:"))) {
        const QStringList parts = payload.split(QLatin1Char(':'));
        bool ok = false;
        // With fewer than three parts, or a third part that is not a number, ok stays false and
        // the payload goes on to the lookups below instead of failing.
        const qint64 ms = parts.size() >= 3 ? parts.at(2).toLongLong(&ok) : 0;
        if (ok) {
            const QString programme = parts.at(1);
            // Read back in local time, as the payload holds a local day start. Programme
            // "1a2b3c4d-…" on 5 March 2027 then gives the group "1a2b3c4d-20270305".
            const QDate day = QDateTime::fromMSecsSinceEpoch(ms).date();
            if (programme.isEmpty())
                throw StateError(QStringLiteral("programme sans uuid dans ") + payload);
            if (!day.isValid())
                throw StateError(QStringLiteral("jour illisible dans ") + payload);
            // The group_uuid of the works of that day.
            const QString group = CultureTemplateService::groupUuidFor(programme, day);
            return {Screen::GroupEntry, group, 400,
                    QStringLiteral("📋 Notification template → GroupEntryScreen groupUuid=") + group, QString()};
        }
    }

    // Gives no route when no tree is found for the work, so the caller can try the next
    // possibility. The fallback flag changes only the logged texts.
    auto workRoute = [&](const QString &travailUuid, bool fallback) -> std::optional<NotificationRoute> {
        const std::optional<QString> found = TravailRepository::instance().fetchBonsaiUuidOfTravail(travailUuid);
        if (!found)
            return std::nullopt;
        const QString tree = *found;
        return NotificationRoute{Screen::TravauxPlanifies, tree, 700,
                                 (fallback ? QStringLiteral("📅 Fallback travail → ouverture TravauxPlanifiesScreen "
                                                            "pour bonsaiUuid=")
                                           : QStringLiteral("📅 Notification travail → ouverture "
                                                            "TravauxPlanifiesScreen pour bonsaiUuid="))
                                     + tree,
                                 fallback ? QStringLiteral("⚠️ Navigator non prêt (travail fallback)")
                                          : QStringLiteral("⚠️ Navigator non prêt (travail)")};
    };

    if (const std::optional<Reminder> reminder = ReminderRepository::instance().fetchReminderByPayload(payload)) {
        const QString travailUuid = reminder->travailUuid.value_or(QString());
        // A custom reminder goes to the notifications screen even if its row names a work. A row
        // that is not custom and has no work uuid, or whose work is no longer found, leaves this
        // block without a route and reaches the last attempt below.
        if (!reminder->isCustom && !travailUuid.isEmpty()) {
            if (auto route = workRoute(travailUuid, false))
                return *route;
        } else if (reminder->isCustom) {
            const QString &uuid = reminder->uuid;
            return {Screen::Notifications, uuid.isEmpty() ? payload : uuid, 300,
                    QStringLiteral("🪴 Rappel personnalisé détecté pour payload=") + payload,
                    QStringLiteral("⚠️ Navigator non prêt (notifications)")};
        }
    }
    // Last attempt: the payload itself is taken as a work uuid, which covers a work whose reminder
    // row is gone.
    if (auto route = workRoute(payload, true))
        return *route;
    return {Screen::None, QString(), 0,
            QStringLiteral("⚠️ Aucun travail ni rappel trouvé pour payload=") + payload, QString()};
}

void NotificationRouter::handleNotificationTap(const QString &payload)
{
    NotificationRoute route;
    try {
        route = routeForPayload(payload);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Critical, QStringLiteral("❌ Erreur handleNotificationTap: ") + errorText(e));
        return;
    }
    LOG_CONSOLE(Info, route.log);
    if (route.screen == NotificationRoute::Screen::None)
        return;
    // The route is captured by copy because the timer fires after this method has returned.
    // Readiness is tested again at that point, since the navigator may have closed during the
    // delay, and the opener used is the one installed by then.
    QTimer::singleShot(route.delayMs, [route] {
        if (!navigatorReady()) {
            if (!route.noNavigatorLog.isEmpty())
                LOG_CONSOLE(Warning, route.noNavigatorLog);
            return;
        }
        if (state().opener)
            state().opener(route);
    });
}

} // namespace ormelune
