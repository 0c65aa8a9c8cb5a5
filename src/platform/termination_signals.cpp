#include "platform/termination_signals.h"

#include "utils/log.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace ormelune {

namespace {

int g_pipe[2] = {-1, -1};
bool g_requested = false;

// Only async-signal-safe work here: the byte wakes the event loop. The
// interrupted code finds errno as it left it, and a full socket (signals
// coming faster than the loop reads them) drops the byte rather than
// blocking the thread that took the signal.
void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

namespace TerminationSignals {

void quitApplicationOnSignal()
{
    // Close-on-exec: no child of ours may hold the end that quits us.
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[64];
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        LOG_CONSOLE(Info, QStringLiteral("👋 Signal de fin reçu : fermeture d’Ormelune."));
        g_requested = true;
        // exit() also ends a start-up question's own loop, which runs before
        // the main loop (where quit() would do nothing).
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

bool requested()
{
    return g_requested;
}

} // namespace TerminationSignals

} // namespace ormelune
