#pragma once

#include <QString>
#include <functional>

namespace ormelune {

// Where opening a reminder leads: which screen, with which argument, once
// `delayMs` has passed. `screen` None opens nothing.
struct NotificationRoute
{
    enum class Screen
    {
        None,
        GroupEntry,
        TravauxPlanifies,
        Notifications
    };
    Screen screen = Screen::None;
    // The programme day group, the tree uuid of the planned works list, or
    // the reminder uuid to highlight.
    QString argument;
    int delayMs = 0;
    // Logged when the route is taken; `noNavigatorLog` when the navigator is
    // gone by the time the delay has passed (empty: nothing logged).
    QString log;
    QString noNavigatorLog;
};

// What opening a reminder does: the screen its payload leads to, reached
// after a short delay through the shell's navigator. The desktop shows no
// operating-system notification, so only a payload left pending at launch
// (nothing sets one here) takes this way; the reminder rows themselves are
// read and written by ReminderRepository.
class NotificationRouter
{
public:
    // When a non-empty payload is pending: keeps it while the navigator is
    // not ready, else clears it and hands it to the payload handler.
    static void tryConsumePendingLaunchPayload();

    static void setPendingLaunchPayload(const QString &payload);
    static QString pendingLaunchPayload();

    // The shell says whether its navigator exists (the core sees no widget).
    static void setNavigatorReadyCheck(std::function<bool()> check);
    // Replaces what consuming a launch payload does (handleNotificationTap);
    // an empty function restores it.
    static void setPayloadHandler(std::function<void(const QString &payload)> handler);
    // How the shell opens a route once its delay has passed.
    static void setRouteOpener(std::function<void(const NotificationRoute &route)> opener);

    // Reads the reminder row and the work the payload names and says where
    // it leads. Database errors, and a programme payload whose uuid is empty,
    // throw.
    static NotificationRoute routeForPayload(const QString &payload);
    // Logs the route and opens it after its delay (returns at once); an error
    // on the way is logged and opens nothing.
    static void handleNotificationTap(const QString &payload);
};

} // namespace ormelune
