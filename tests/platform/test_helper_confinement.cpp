#include "platform/process_privacy.h"
#include "platform/render_helper.h"
#include "support/fake_render_helper.h"
#include "support/pdf_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ormelune {

using namespace std::chrono_literals;

namespace {

constexpr const char *kHelperParentMode = "--parent-of-a-helper";

// What the stand-in helper of a test child reports.
QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A byte of this process that a helper of it may try to read.
volatile char g_private = 'p';

// A program standing for this one: it keeps itself closed or not, starts a
// stand-in helper with the answers given, asks it to open a document, and
// ends. The helper, reaching for this process, cannot harm the test's.
int runAsParent(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Without privileges, as the grower's program runs.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2] = {};
    if (::syscall(SYS_capset, &header, none) != 0)
        return 2;
    if (qstrcmp(argv[2], "closed") == 0)
        ProcessPrivacy::apply();
    qputenv("ORMELUNE_FAKE_PEEK", QByteArray::number(quintptr(&g_private), 16));
    FakeRenderHelper fake(argv[3]);
    RenderHelper helper;
    const bool opened = helper.openData("%PDF-1.4", 20s).ok;
    return opened ? 0 : 1;
}

// Runs such a program until its helper answered, and gives what the helper
// put in `report`.
QByteArray reportOf(const QString &report, const QByteArray &privacy, const QByteArray &answers)
{
    QProcess parent;
    parent.start(QCoreApplication::applicationFilePath(),
                 {kHelperParentMode, QString::fromUtf8(privacy), QString::fromUtf8(answers)});
    if (!parent.waitForFinished(30000)) {
        // A helper that could trace its parent may have stopped it.
        parent.kill();
        parent.waitForFinished();
    }
    return fileText(report);
}

// The limits of a running process, by name: "Max address space" → "943718400 943718400".
QString limitOf(qint64 pid, const QString &name)
{
    const QString text = QString::fromUtf8(fileText(QStringLiteral("/proc/%1/limits").arg(pid)));
    for (const QString &line : text.split('\n')) {
        if (line.startsWith(name)) {
            const QStringList words = line.mid(name.size()).split(' ', Qt::SkipEmptyParts);
            return words.value(0) + ' ' + words.value(1);
        }
    }
    return {};
}

} // namespace

class TestHelperConfinement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A helper taken over by the file it reads tries what would reach the
    // program, the grower's files or the machine: the system refuses each,
    // after the helper confined itself as the real one does. What a helper
    // must still do keeps working.
    void aTakenOverHelperReachesNothing_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("expected");
        for (const char *call : {"ptrace",
                                 "open the program's memory",
                                 "process_vm_readv",
                                 "process_vm_writev",
                                 "pidfd_open",
                                 "pidfd_getfd",
                                 "kill",
                                 "kill every process",
                                 "tgkill",
                                 "tkill",
                                 "rt_sigqueueinfo",
                                 "prlimit of the program",
                                 "signal owner",
                                 "fork",
                                 "vfork",
                                 "setsid",
                                 "setpgid",
                                 "execve",
                                 "drop the parent-death signal",
                                 "create a file",
                                 "open a file for writing",
                                 "openat for writing",
                                 "truncate",
                                 "rename",
                                 "unlink",
                                 "chmod",
                                 "socket",
                                 "io_uring",
                                 "type into the terminal",
                                 "socketpair",
                                 "bind at the database's journal",
                                 "datagram to a local receiver",
                                 "flock the database",
                                 "lock the database",
                                 "OFD lock on the database",
                                 "lease on the database",
                                 "renice the program",
                                 "idle scheduling for the program",
                                 "idle I/O for the program",
                                 "utimensat",
                                 "setxattr",
                                 "unshare a user namespace",
                                 "System V message queue",
                                 "POSIX message queue",
                                 "take the terminal's foreground",
                                 "tcsetattr",
                                 "another memory file",
                                 "a thread",
                                 "start a thousand threads"})
            QTest::newRow(call) << call << "EPERM";
        // Its flags out of a filter's sight: the C library falls back on clone.
        QTest::newRow("clone3") << "clone3"
                                << "ENOSYS";
        for (const char *call : {"read a file", "signal itself", "its own limits"})
            QTest::newRow(call) << call << "ok";
    }
    void aTakenOverHelperReachesNothing()
    {
        QFETCH(QString, call);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString report = dir.filePath("report.txt");
        QFile notes(dir.filePath("notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("carnet de culture");
        notes.close();
        QFile database(dir.filePath("ormelune.db"));
        QVERIFY(database.open(QIODevice::WriteOnly));
        database.close();
        const QByteArray said = reportOf(report, "open", "!takeover " + report.toUtf8() + ' ' + call.toUtf8());
        QCOMPARE(QString::fromUtf8(said).trimmed(), call + ' ' + expected);
        // The grower's file is as it was.
        QVERIFY(notes.open(QIODevice::ReadOnly));
        QCOMPARE(notes.readAll(), QByteArray("carnet de culture"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System),
                 (QStringList{"notes.txt", "ormelune.db", "report.txt"}));
    }

    // The program keeps its memory and descriptors from any process of the
    // same user without privileges, its own helpers first. Left open, it is
    // reached: the helper's attempts are real.
    void theProgramKeepsItsMemoryAndDescriptorsToItself_data()
    {
        QTest::addColumn<QByteArray>("privacy");
        QTest::addColumn<bool>("reached");
        QTest::newRow("as the program starts") << QByteArray("closed") << false;
        QTest::newRow("left open") << QByteArray("open") << true;
    }
    void theProgramKeepsItsMemoryAndDescriptorsToItself()
    {
        QFETCH(QByteArray, privacy);
        QFETCH(bool, reached);
        QTemporaryDir dir;
        const QString report = dir.filePath("report.txt");
        const QList<QByteArray> lines = reportOf(report, privacy, "!reach " + report.toUtf8()).trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        for (const QByteArray &line : lines)
            QVERIFY2(line.endsWith(" ok") == reached, line.constData());
    }

    // The real helper runs under its filter from its first answer on.
    void theHelperFiltersItsSystemCalls()
    {
        RenderHelper helper;
        QVERIFY(helper.openData(PdfFixtures::onePage(QSizeF(100, 100)), 20s).ok);
        const QString status = QString::fromUtf8(fileText(QStringLiteral("/proc/%1/status").arg(helper.pid())));
        QVERIFY2(status.contains(QRegularExpression("\nSeccomp:\\s+2\n")), qPrintable(status));
        QVERIFY(status.contains(QRegularExpression("\nNoNewPrivs:\\s+1\n")));
        QVERIFY(!helper.render(0, QSize(50, 50), 20s).isNull());
    }

    // A machine, a session or a service that already holds the program to
    // stricter limits than the helper asks for: the helper keeps them and
    // draws, rather than refusing every PDF. Run without privileges, as a
    // grower's program is, so that the helper cannot raise them back.
    void theHelperKeepsAStricterLimitInPlace_data()
    {
        QTest::addColumn<QStringList>("prlimit");
        QTest::addColumn<QString>("memory");
        QTest::addColumn<QString>("processor");
        // The memory it keeps to holds its address space and the memory
        // file it draws through (144,000,000 bytes, the largest drawing).
        QTest::newRow("address space of 900 MB") << QStringList{"--as=943718400"} << "799718400 799718400"
                                                 << "900 900";
        QTest::newRow("processor time of 600 s") << QStringList{"--cpu=600"} << "929741824 929741824"
                                                 << "600 600";
        QTest::newRow("both") << QStringList{"--as=943718400", "--cpu=600"} << "799718400 799718400"
                              << "600 600";
        QTest::newRow("looser ones") << QStringList{"--as=4294967296", "--cpu=3600"} << "929741824 929741824"
                                     << "900 900";
    }
    void theHelperKeepsAStricterLimitInPlace()
    {
        QFETCH(QStringList, prlimit);
        QFETCH(QString, memory);
        QFETCH(QString, processor);
        QStringList command;
        if (::geteuid() == 0)
            command << "setpriv"
                    << "--inh-caps=-all"
                    << "--bounding-set=-all";
        command << "prlimit" << prlimit << RenderHelper::executablePath() << "--serve"
                << "--memory-mb"
                << "1024"
                << "--cpu-seconds"
                << "900"
                << "--parent" << QString::number(QCoreApplication::applicationPid());
        QProcess helper;
        helper.start(command.takeFirst(), command);
        QVERIFY(helper.waitForStarted());
        const QByteArray pdf = PdfFixtures::onePage(QSizeF(200, 100));
        helper.write("data " + QByteArray::number(pdf.size()) + '\n' + pdf);
        QByteArray said;
        while (said.count('\n') < 2 && helper.waitForReadyRead(20000))
            said += helper.readAllStandardOutput();
        QCOMPARE(said, QByteArray("ok 1\n200 100\n"));
        QCOMPARE(limitOf(helper.processId(), "Max address space"), memory);
        QCOMPARE(limitOf(helper.processId(), "Max cpu time"), processor);
        helper.closeWriteChannel();
        QVERIFY(helper.waitForFinished(20000));
        QCOMPARE(helper.exitCode(), 0);
    }
};

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    if (argc == 4 && qstrcmp(argv[1], kHelperParentMode) == 0)
        return runAsParent(argc, argv);
    QCoreApplication app(argc, argv);
    TestHelperConfinement test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_helper_confinement.moc"
