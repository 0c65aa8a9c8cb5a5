#include "ormelune_version.h"
#include "platform/clock.h"
#include "platform/french_environment.h"
#include "platform/known_folders.h"
#include "platform/process_privacy.h"
#include "platform/termination_signals.h"
#include "screens/shell/command_line.h"
#include "screens/shell/guarded_application.h"
#include "screens/shell/startup.h"
#include "widgets/dialog_pickers.h"

#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QTextStream>
#include <cstdio>
#include <malloc.h>
#include <pthread.h>

int main(int argc, char **argv)
{
    using namespace ormelune;
    // The C library gives each thread that allocates an arena of its own,
    // each reserving 64 MB of address space: under an address-space limit
    // (ulimit -v) the program's and Qt's threads took it all, and Qt and the
    // libraries it draws with then failed to start a thread or to allocate
    // and ended the program. Two arenas serve the program's pools well
    // enough. Set before any thread starts.
    mallopt(M_ARENA_MAX, 2);
    // Likewise every thread reserves a stack as large as the main thread's
    // limit (8 MB as a rule); none of ours nor Qt's needs more than 2 MB,
    // and under such a limit Qt's image pool, short of a thread, waited
    // forever with the window frozen.
    {
        constexpr size_t kThreadStack = 2 * 1024 * 1024;
        pthread_attr_t defaults;
        size_t stack = 0;
        if (pthread_getattr_default_np(&defaults) == 0) {
            if (pthread_attr_getstacksize(&defaults, &stack) == 0 && (stack == 0 || stack > kThreadStack)
                && pthread_attr_setstacksize(&defaults, kThreadStack) == 0)
                pthread_setattr_default_np(&defaults);
            pthread_attr_destroy(&defaults);
        }
    }
    ProcessPrivacy::apply();
    {
        QStringList args;
        for (int i = 0; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        QTextStream out(stdout), err(stderr);
        if (const auto exitCode = CommandLine::handle(args, out, err))
            return *exitCode;
    }
    Clock::pinSystemTimeZone();
    FrenchEnvironment::apply();
    // Names the per-user application folder that holds config.json, and the
    // window class the launcher entry matches.
    QCoreApplication::setApplicationName(QStringLiteral("Ormelune"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORMELUNE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("fr.ormelune.Ormelune"));
    GuardedApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(KnownFolders::assetsDir() + QStringLiteral("/icons/ormelune.svg")));
    TerminationSignals::quitApplicationOnSignal();
    installDialogPickers();
    const std::unique_ptr<QMainWindow> window = Startup::launch();
    if (!window || TerminationSignals::requested())
        return 0; // the grower chose to quit at a start-up question, or the session ends
    return app.exec();
}
