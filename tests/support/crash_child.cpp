/*
 * Passes the parent's folders to a child process through three environment variables and turns the
 * way that child ended back into a result. run() sets the variables; in the child,
 * adoptParentRoot() reads them and must do so before the database is opened. runChild() keeps that
 * order, then hands the work its kill counter.
 */
#include "support/crash_child.h"

#include "platform/known_folders.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QProcess>
#include <csignal>
#include <memory>
#include <unistd.h>

namespace ormelune {

namespace {

const char *const kHome = "ORMELUNE_CHILD_HOME";
const char *const kAppSupport = "ORMELUNE_CHILD_APPSUPPORT";
const char *const kExe = "ORMELUNE_CHILD_EXE";

} // namespace

std::optional<int> CrashChild::run(const TestEnv &env, const QStringList &args)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kHome, env.home());
    environment.insert(kAppSupport, env.appSupport());
    environment.insert(kExe, env.exeDir());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(120000)) {
        // kill() only sends the signal; the second wait lets the child end before the QProcess is
        // destroyed.
        child.kill();
        child.waitForFinished();
        return -1;
    }
    // SIGKILL counts as a crash exit, so the planned kill gives nullopt, while work that ended
    // before its killAt-th step gives 0.
    if (child.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return child.exitCode();
}

void CrashChild::adoptParentRoot()
{
    const QString home = qEnvironmentVariable(kHome);
    qputenv("HOME", home.toUtf8());
    KnownFolders::setOverride(KnownFolders::Kind::AppSupport, qEnvironmentVariable(kAppSupport));
    KnownFolders::setOverride(KnownFolders::Kind::Executable, qEnvironmentVariable(kExe));
    KnownFolders::setOverride(KnownFolders::Kind::Documents, home + "/Documents");
    AppPaths::init();
}

std::function<void()> CrashChild::killAtStep(int killAt)
{
    // Copies of the returned function share this count: with killAt 3 the third call overall
    // kills, and with 0 none does, as the first call already makes it 1.
    auto reached = std::make_shared<int>(0);
    return [reached, killAt] {
        if (++*reached == killAt)
            ::kill(::getpid(), SIGKILL);
    };
}

int CrashChild::runChild(int killAt, const std::function<void(const std::function<void()> &boundary)> &work)
{
    adoptParentRoot();
    DatabaseCore::instance().database();
    try {
        work(killAtStep(killAt));
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
        return 2;
    }
    return 0;
}

} // namespace ormelune
