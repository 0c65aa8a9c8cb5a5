#include "platform/child_process.h"
#include "platform/external_opener.h"
#include "platform/render_helper.h"
#include "platform/termination_signals.h"
#include "services/transfer/archive_reader.h"
#include "support/fake_render_helper.h"
#include "support/pdf_fixtures.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <zip.h>

namespace ormelune {

using namespace std::chrono_literals;

namespace {

constexpr const char *kParentMode = "--parent-of-a-helper";

// Descriptors of this process that a child would inherit.
std::set<int> inheritable()
{
    std::set<int> fds;
    const QStringList names = QDir("/proc/self/fd").entryList(QDir::Files | QDir::System);
    for (const QString &name : names) {
        const int fd = name.toInt();
        const int flags = ::fcntl(fd, F_GETFD);
        if (fd > 2 && flags >= 0 && !(flags & FD_CLOEXEC))
            fds.insert(fd);
    }
    return fds;
}

// Those this process had before any test ran (the test runner's own).
std::set<int> &atStart()
{
    static std::set<int> fds;
    return fds;
}

// Gone, or a zombie nobody has reaped yet: either way it runs no more.
bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A program that starts a helper on a page that takes long to draw, says the
// helper's pid, and waits for the drawing: the test kills it meanwhile. With
// stand-in answers, the stand-in helper answers them instead.
int runAsParent(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::optional<FakeRenderHelper> fake;
    if (argc > 2)
        fake.emplace(argv[2]);
    RenderHelper helper;
    if (!helper.openData(PdfFixtures::jbig2Bomb(100000), 20s).ok)
        return 1;
    std::printf("%d\n", helper.pid());
    std::fflush(stdout);
    helper.render(0, QSize(600, 840), 600s);
    return 0;
}

// Running or ready to run, as a helper busy drawing a page is (one waiting
// for its next request sleeps).
bool drawing(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "R";
}

// The processes of a process group, its leader included.
QList<qint64> groupOf(qint64 leader)
{
    QList<qint64> members;
    for (const QString &name : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // After the name: state, parent, group.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields.at(2).toLongLong() == leader && fields.at(0) != "Z")
            members.append(pid);
    }
    return members;
}

// The children of this process not yet reaped.
QList<qint64> ownChildren()
{
    QList<qint64> children;
    for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QByteArray &pid : fileText(QStringLiteral("/proc/self/task/%1/children").arg(task)).split(' '))
            if (pid.toLongLong() > 0)
                children.append(pid.toLongLong());
    return children;
}

} // namespace

class TestChildProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        ExternalOpener::setOpenerProgramForTesting({});
        qunsetenv("ORMELUNE_FAKE_FDS");
    }

    // First of all: the threads that start and reap children start with
    // the first child, and this test needs them not started yet. A thread
    // the system cannot start (no memory or thread left under the process's
    // limits) fails the one start that needed it and ends nothing; the next
    // start that can have one runs, and a reap left waiting is done then.
    void aThreadThatCannotStartFailsOnlyWhatNeededIt()
    {
        auto restore = qScopeGuard([] { ChildProcess::refuseThreadStartsForTesting(false); });
        ChildProcess::refuseThreadStartsForTesting(true);
        errno = 0;
        QCOMPARE(ChildProcess::start("/bin/true", {"/bin/true"}, {}, ChildProcess::Group::Ours), -1);
        QCOMPARE(errno, EAGAIN);
        QCOMPARE(ChildProcess::startDetached("/bin/true", {"/bin/true"}), -1);
        // The reader shows why nothing is drawn.
        RenderHelper helper;
        QVERIFY(!helper.openData(PdfFixtures::onePage(QSizeF(200, 100)), 10s).ok);
        QCOMPARE(helper.lastFailure(), RenderHelper::Failure::NotStarted);
        QVERIFY2(helper.notStartedText().startsWith("❌ Mémoire insuffisante : "), qPrintable(helper.notStartedText()));
        QVERIFY(ownChildren().isEmpty());

        ChildProcess::refuseThreadStartsForTesting(false);
        const pid_t first = ChildProcess::start("/bin/sleep", {"/bin/sleep", "60"}, {}, ChildProcess::Group::Ours);
        QVERIFY(first > 0);
        ChildProcess::refuseThreadStartsForTesting(true);
        // The opener starts; only the thread that would wait for it does not.
        const pid_t opener = ChildProcess::startDetached("/bin/true", {"/bin/true"});
        QVERIFY(opener > 0);
        int status = 0;
        QCOMPARE(::waitpid(opener, &status, 0), opener);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        std::atomic<bool> reaped{false};
        ::kill(first, SIGKILL);
        ChildProcess::reapInBackground(first, [&] { reaped = true; });
        QVERIFY(!reaped); // no thread has run it
        ChildProcess::refuseThreadStartsForTesting(false);
        const pid_t second = ChildProcess::start("/bin/true", {"/bin/true"}, {}, ChildProcess::Group::Ours);
        QVERIFY(second > 0);
        ChildProcess::reapInBackground(second);
        QTRY_VERIFY_WITH_TIMEOUT(reaped, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(ownChildren().isEmpty(), 30000);
    }

    // Whatever a library of ours left open without close-on-exec, a child
    // starts with its three streams only: the helper's two are its channel.
    void aChildStartsWithItsStreamsOnly_data()
    {
        QTest::addColumn<bool>("helper");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("page helper") << true << QStringList{"0 socket:", "1 socket:", "2 /dev/null"};
        QTest::newRow("desktop opener") << false << QStringList{"0 /dev/null", "1 /dev/null", "2 /dev/null"};
    }
    void aChildStartsWithItsStreamsOnly()
    {
        QFETCH(bool, helper);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QString listing = dir.filePath("fds.txt");
        qputenv("ORMELUNE_FAKE_FDS", listing.toUtf8());
        FakeRenderHelper fake("ok 1\n100 100\n");
        const int leaked = ::open("/dev/null", O_RDONLY); // no close-on-exec
        QVERIFY(leaked > 2);
        if (helper) {
            RenderHelper process;
            QVERIFY(process.openData("%PDF-1.4", 20s).ok);
        } else {
            ExternalOpener::setOpenerProgramForTesting(FakeRenderHelper::path());
            QVERIFY(ExternalOpener::openFile(dir.filePath("notes.pdf")));
        }
        QTRY_VERIFY(fileText(listing).endsWith('\n'));
        ::close(leaked);
        const QList<QByteArray> lines = fileText(listing).trimmed().split('\n');
        QCOMPARE(lines.size(), expected.size());
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(lines.at(i).startsWith(expected.at(i).toUtf8()), lines.at(i).constData());
        if (helper)
            QCOMPARE(lines.at(0).mid(2), lines.at(1).mid(2)); // one socket for both
    }

    // A helper taken over by its file writes to every descriptor it may
    // have: none of ours takes it, the one that quits the program least.
    void aHelperTakenOverReachesNothingOfOurs()
    {
        TerminationSignals::quitApplicationOnSignal();
        QTemporaryDir dir;
        const QString count = dir.filePath("count.txt");
        int pipe[2];
        QVERIFY(::pipe(pipe) == 0); // no close-on-exec either
        ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
        FakeRenderHelper fake("!poke " + count.toUtf8());
        RenderHelper helper;
        QVERIFY(helper.openData("%PDF-1.4", 20s).ok);
        QCOMPARE(fileText(count), QByteArray("0"));
        char byte;
        QCOMPARE(::read(pipe[0], &byte, 1), ssize_t(-1));
        ::close(pipe[0]);
        ::close(pipe[1]);
        // A byte it had put into the socket that quits us would be waiting
        // there by now (its answer came after): this turn of the event loop
        // would read it.
        QCoreApplication::processEvents();
        QVERIFY(!TerminationSignals::requested());
    }

    // Descriptors of ours held while a child may be started: a page helper's
    // channel and its memory files, an archive's pictures read during an
    // import.
    void everyDescriptorOfOursIsCloseOnExec_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("page helper") << "helper";
        QTest::newRow("archive pictures") << "archive";
    }
    void everyDescriptorOfOursIsCloseOnExec()
    {
        QFETCH(QString, holder);
        TerminationSignals::quitApplicationOnSignal();
        TestEnv env;
        RenderHelper helper;
        ArchiveReader::Extracted extracted;
        if (holder == "helper") {
            QVERIFY(helper.openData(PdfFixtures::onePage(QSizeF(100, 100)), 20s).ok);
            QVERIFY(!helper.render(0, QSize(50, 50), 20s).isNull()); // its memory file received
        } else {
            const QString root = env.initRoot();
            const QString archive = root + "/exports/a.zip";
            QDir().mkpath(root + "/exports");
            int err = 0;
            zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
            QVERIFY(za);
            for (const char *name : {"ormelune.db", "photos/p.jpg"})
                zip_file_add(za, name, zip_source_buffer(za, name, qstrlen(name), 0), ZIP_FL_ENC_UTF_8);
            QCOMPARE(zip_close(za), 0);
            extracted = ArchiveReader().unzipToTemp(archive, true);
            QVERIFY(!extracted.pictures->unpack("p.jpg").isEmpty()); // the archive held open for the next
        }
        std::set<int> opened = inheritable();
        for (const int fd : atStart())
            opened.erase(fd);
        QVERIFY2(opened.empty(),
                 qPrintable(QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(*opened.begin()))));
    }

    // Killed outright, the program leaves no helper drawing behind, nor the
    // keeper of its process group.
    void aHelperDiesWithTheProgram()
    {
        QProcess parent;
        parent.start(QCoreApplication::applicationFilePath(), {kParentMode});
        QVERIFY(parent.waitForReadyRead(20000));
        const qint64 helper = parent.readLine().trimmed().toLongLong();
        QVERIFY(helper > 0);
        QTRY_VERIFY_WITH_TIMEOUT(drawing(helper), 20000);
        QCOMPARE(groupOf(helper).size(), 2);
        ::kill(pid_t(parent.processId()), SIGKILL);
        QVERIFY(parent.waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(ended(helper), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(groupOf(helper).isEmpty(), 30000);
    }

    // Nor whatever a helper forked: its group goes with it, even with the
    // program killed outright.
    void whatAHelperForkedDiesWithTheProgram()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath("child.txt");
        QProcess parent;
        parent.start(QCoreApplication::applicationFilePath(), {kParentMode, "!fork " + pidFile});
        QVERIFY(parent.waitForReadyRead(20000));
        const qint64 helper = parent.readLine().trimmed().toLongLong();
        QVERIFY(helper > 0);
        const qint64 child = fileText(pidFile).toLongLong();
        QVERIFY(child > 0);
        QVERIFY(!ended(child));
        ::kill(pid_t(parent.processId()), SIGKILL);
        QVERIFY(parent.waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(ended(helper), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(ended(child), 30000);
    }

    // A start held up behind another (a program on a disk that does not
    // answer) is given up at its limit: the caller, maybe the window, goes
    // on and closes the descriptors it gave, and the child started late is
    // killed at once.
    void aStartHeldUpIsGivenUpAndItsChildKilled()
    {
        ChildProcess::setStartTimeLimitForTesting(50ms);
        auto restore = qScopeGuard([] { ChildProcess::setStartTimeLimitForTesting({}); });
        QVERIFY(QTest::qWaitFor([] { return ownChildren().isEmpty(); }, 60000));
        QSemaphore entered, release, returned;
        ChildProcess::runOnStarterForTesting([&] {
            entered.release();
            release.acquire();
        });
        entered.acquire();
        // Should the start wait for the starter, it would wait for good: the
        // starter is let go a while later in any case.
        std::thread watchdog([&] {
            if (!returned.tryAcquire(1, 30000))
                release.release();
        });
        auto letGo = qScopeGuard([&] {
            returned.release();
            watchdog.join();
            release.release();
        });
        int pipe[2];
        QVERIFY(::pipe2(pipe, O_CLOEXEC) == 0);
        const QByteArray program = QFile::encodeName(FakeRenderHelper::path());
        const pid_t pid =
            ChildProcess::start(program, {program}, {pipe[0], pipe[1], -1}, ChildProcess::Group::OwnGroup);
        const int error = errno;
        ::close(pipe[0]);
        ::close(pipe[1]);
        letGo.dismiss();
        returned.release();
        watchdog.join();
        release.release();
        QCOMPARE(pid, -1);
        QCOMPARE(error, ETIMEDOUT);
        // The late child goes, and the next start works. Under load the
        // starter may take a while to get to it: the wait is for the event.
        QVERIFY(QTest::qWaitFor([] { return ownChildren().isEmpty(); }, 60000));
        ChildProcess::setStartTimeLimitForTesting({});
        const pid_t next = ChildProcess::start(program, {program}, {}, ChildProcess::Group::OwnGroup);
        QVERIFY(next > 0);
        ::kill(next, SIGKILL);
        ChildProcess::reapInBackground(next);
        QVERIFY(QTest::qWaitFor([] { return ownChildren().isEmpty(); }, 60000));
    }

    // What a helper forked is in its process group, killed with it.
    void whatAHelperForkedDiesWithIt()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath("child.txt");
        FakeRenderHelper fake("!fork " + pidFile.toUtf8());
        RenderHelper helper;
        QVERIFY(helper.openData("%PDF-1.4", 20s).ok);
        const qint64 child = fileText(pidFile).toLongLong();
        QVERIFY(child > 0);
        QVERIFY(!ended(child));
        helper.kill();
        QTRY_VERIFY_WITH_TIMEOUT(ended(child), 30000);
    }

    // Without its limits, or with a parent already gone, the helper draws
    // nothing at all.
    void aHelperRunsOnlyWithItsLimitsAndItsParent_data()
    {
        const QString parent = QString::number(QCoreApplication::applicationPid());
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("answers");
        QTest::newRow("all given") << QStringList{"--memory-mb", "512", "--cpu-seconds", "10", "--parent", parent}
                                   << true;
        QTest::newRow("no processor limit") << QStringList{"--memory-mb", "512", "--parent", parent} << false;
        QTest::newRow("no memory limit") << QStringList{"--cpu-seconds", "10", "--parent", parent} << false;
        QTest::newRow("no parent") << QStringList{"--memory-mb", "512", "--cpu-seconds", "10"} << false;
        QTest::newRow("parent already gone")
            << QStringList{"--memory-mb", "512", "--cpu-seconds", "10", "--parent", "1"} << false;
        QTest::newRow("zero") << QStringList{"--memory-mb", "512", "--cpu-seconds", "0", "--parent", parent} << false;
        QTest::newRow("not a number") << QStringList{"--memory-mb", "lots", "--cpu-seconds", "10", "--parent", parent}
                                      << false;
    }
    void aHelperRunsOnlyWithItsLimitsAndItsParent()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, answers);
        QProcess helper;
        helper.start(RenderHelper::executablePath(), QStringList{"--serve"} + options);
        QVERIFY(helper.waitForStarted());
        const QByteArray pdf = PdfFixtures::onePage(QSizeF(200, 100));
        helper.write("data " + QByteArray::number(pdf.size()) + '\n' + pdf);
        helper.closeWriteChannel();
        QVERIFY(helper.waitForFinished(20000));
        QCOMPARE(helper.readAllStandardOutput().startsWith("ok 1\n200 100\n"), answers);
        QCOMPARE(helper.exitCode() == 0, answers);
    }
};

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    if (argc >= 2 && qstrcmp(argv[1], kParentMode) == 0)
        return runAsParent(argc, argv);
    atStart() = inheritable();
    QCoreApplication app(argc, argv);
    TestChildProcess test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_child_process.moc"
