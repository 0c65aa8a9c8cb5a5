/*
 * Gives a test a throwaway set of folders and puts the process back afterwards. TestEnv points the
 * environment and KnownFolders into a temporary folder, resets the cached paths and configuration
 * and freezes the clock; its destructor lets background work finish before undoing this.
 * LogCapture collects log lines through the process-wide sink, under a mutex because workers may
 * log too. The environment, overrides and sink are shared by the whole process, so two TestEnv
 * must not overlap.
 */
#include "support/test_env.h"

#include "support/background_work.h"

#include "platform/clock.h"
#include "platform/known_folders.h"
#include "storage/app_config_service.h"
#include "storage/app_paths.h"
#include "utils/seam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QtTest>

namespace ormelune {

LogCapture::LogCapture()
{
    Log::setSink([this](Log::Channel c, const QString &line) {
        QMutexLocker lock(&m_mutex);
        m_lines.append({c, line});
    });
}

LogCapture::~LogCapture()
{
    // The sink holds `this`, so it is taken off before the lines and the mutex go.
    Log::setSink({});
}

QStringList LogCapture::lines(Log::Channel channel) const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const auto &l : m_lines)
        if (l.first == channel)
            out.append(l.second);
    return out;
}

QStringList LogCapture::all() const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const auto &l : m_lines)
        out.append(l.second);
    return out;
}

bool LogCapture::has(Log::Channel channel, const QString &text) const
{
    // Takes no lock here: lines() locks for itself, and QMutex is not recursive, so holding it
    // across the call would deadlock. The loop runs on a copy, which later logging cannot change.
    for (const QString &l : lines(channel))
        if (l.contains(text))
            return true;
    return false;
}

bool LogCapture::hasAnywhere(const QString &text) const
{
    for (const QString &l : all())
        if (l.contains(text))
            return true;
    return false;
}

void LogCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}

// The old values are read before the body replaces them. m_log is the last member, so it is
// destroyed first, but only after the destructor's body: lines logged during the teardown are
// still captured.
TestEnv::TestEnv(const QDateTime &now)
    : m_oldHome(qgetenv("HOME")),
      m_oldUserProfile(qgetenv("USERPROFILE")),
      m_oldDataPath(qgetenv("BONSAI_DATA_PATH")),
      m_oldXdgConfig(qgetenv("XDG_CONFIG_HOME")),
      m_oldXdgData(qgetenv("XDG_DATA_HOME")),
      m_log(std::make_unique<LogCapture>())
{
    QVERIFY2(m_dir.isValid(), "temporary folder");
    QDir().mkpath(home() + "/Documents");
    QDir().mkpath(appSupport());
    QDir().mkpath(exeDir());
    qputenv("HOME", home().toUtf8());
    qunsetenv("USERPROFILE");
    qunsetenv("BONSAI_DATA_PATH");
    qputenv("XDG_CONFIG_HOME", (home() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home() + "/.local/share").toUtf8());
    KnownFolders::setOverride(KnownFolders::Kind::AppSupport, appSupport());
    KnownFolders::setOverride(KnownFolders::Kind::Executable, exeDir());
    KnownFolders::setOverride(KnownFolders::Kind::Documents, home() + "/Documents");
    // Reset once the folders are in place, so that the next lookup starts from the temporary ones.
    AppPaths::resetForTesting();
    AppConfigService::resetCacheForTesting();
    Clock::setNow(now);
}

TestEnv::~TestEnv()
{
    // A read a screen left running on a worker ends before the data root goes.
    waitForBackgroundWork();
    // Whatever the test stood in for (hooks, faults, limits) is the
    // program's own again for the next test function.
    Seams::resetAll();
    Clock::reset();
    AppPaths::resetForTesting();
    AppConfigService::resetCacheForTesting();
    KnownFolders::clearOverrides();
    auto restore = [](const char *name, const QByteArray &v) {
        // qgetenv gives a null array for a variable that was not set, and an empty one for a
        // variable set to nothing. The first is unset again, the second put back as empty.
        if (v.isNull())
            qunsetenv(name);
        else
            qputenv(name, v);
    };
    restore("HOME", m_oldHome);
    restore("USERPROFILE", m_oldUserProfile);
    restore("BONSAI_DATA_PATH", m_oldDataPath);
    restore("XDG_CONFIG_HOME", m_oldXdgConfig);
    restore("XDG_DATA_HOME", m_oldXdgData);
}

QString TestEnv::home() const
{
    return m_dir.path() + "/home";
}
QString TestEnv::appSupport() const
{
    return m_dir.path() + "/appsupport";
}
QString TestEnv::exeDir() const
{
    return m_dir.path() + "/exe";
}
QString TestEnv::defaultRoot() const
{
    return home() + "/Documents/Ormelune";
}

void TestEnv::installShippedAssets()
{
    const QString shipped = QCoreApplication::applicationDirPath() + "/assets";
    QVERIFY2(QFileInfo(shipped + "/data").isDir(), qPrintable("no assets beside the test: " + shipped));
    // A link rather than a copy, so a test that writes under assets would change the build's own.
    // QFile::link fails when the name is taken: call this once per TestEnv.
    QVERIFY(QFile::link(shipped, exeDir() + "/assets"));
}

QString TestEnv::initRoot()
{
    AppPaths::init();
    return AppPaths::getRoot();
}

QString TestEnv::writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // WriteOnly empties an existing file first, so it ends up with exactly `bytes`. A short write
    // counts as a failure, and qFatal stops the run because QVERIFY cannot be used in a function
    // that returns a value.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write test file %s", qPrintable(path));
    return path;
}

} // namespace ormelune
