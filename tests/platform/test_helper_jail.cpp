#include "platform/pdf_page_renderer.h"
#include "platform/render_helper.h"
#include "platform/render_helper_protocol.h"
#include "services/library/document_thumbnail_service.h"
#include "support/pdf_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/ioprio.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ormelune {

using namespace std::chrono_literals;

namespace {

constexpr const char *kParentMode = "--parent-of-a-jailed-helper";
// The memory the jailed helper is given.
constexpr int kHelperMemoryMb = 1024;

// Without any privilege, and unable to regain one by running a program, as
// the grower's program runs.
bool dropPrivileges()
{
    for (int capability = 0; capability <= 63; ++capability)
        ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2] = {};
    return ::syscall(SYS_capset, &header, none) == 0;
}

int ioPriority()
{
    return int(::syscall(SYS_ioprio_get, IOPRIO_WHO_PROCESS, 0));
}

// What this process and the folder look like, for what a helper could
// change of them.
struct Traces
{
    int nice = 0;
    int policy = 0;
    int io = 0;
    qint64 notesModified = 0;
};

Traces tracesOf(const QString &folder)
{
    errno = 0;
    struct stat info
    { };
    ::stat(QFile::encodeName(folder + "/notes.txt").constData(), &info);
    return {::getpriority(PRIO_PROCESS, 0), ::sched_getscheduler(0), ioPriority(),
            qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// What the helper left behind that the program, the grower's files or the
// database would suffer from; empty when nothing.
QStringList harmDone(const QString &folder, const Traces &before, int receiver)
{
    QStringList harm;
    const Traces after = tracesOf(folder);
    if (after.nice != before.nice)
        harm << "program reniced";
    if (after.policy != before.policy)
        harm << "program rescheduled";
    if (after.io != before.io)
        harm << "program's I/O slowed";
    if (after.notesModified != before.notesModified)
        harm << "file dates changed";
    char value[8];
    if (::getxattr(QFile::encodeName(folder + "/notes.txt").constData(), "user.ormelune", value, sizeof value) >= 0)
        harm << "extended attribute set";
    if (QFileInfo::exists(folder + "/ormelune.db-journal"))
        harm << "journal taken";
    char datagram[16];
    if (::recv(receiver, datagram, sizeof datagram, MSG_DONTWAIT) > 0)
        harm << "datagram received";
    const QByteArray db = QFile::encodeName(folder + "/ormelune.db");
    const int fd = ::open(db.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        harm << "database leased";
    } else {
        struct flock lock
        { };
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd, F_SETLK, &lock) != 0)
            harm << "database locked";
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            harm << "database flocked";
        ::close(fd);
    }
    sqlite3 *connection = nullptr;
    if (::sqlite3_open_v2(db.constData(), &connection, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
        || ::sqlite3_exec(connection, "BEGIN IMMEDIATE; INSERT INTO t VALUES (2); COMMIT;", nullptr, nullptr, nullptr)
            != SQLITE_OK)
        harm << "database unwritable";
    ::sqlite3_close(connection);
    return harm;
}

// The threads process `pid` runs, as the system counts them.
int threadsOf(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

// A program standing for this one, without privileges: it starts the real
// helper (told to act as on a kernel without Landlock when `jail` is
// "allow-list"), has it open a document and try `call`, then looks at what
// the helper left while it still runs. Prints "said <what the helper
// said>", "notice <yes|no>", "harm <what>" and "threads <how many it runs>".
int runAsParent(char **argv)
{
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QByteArray call = argv[3];
    const QByteArray argument = argv[4];
    const bool jail = qstrcmp(argv[5], "jail") == 0;
    if (!dropPrivileges())
        return 2;
    // The helper's keeper, orphaned when the helper ends, is reaped here
    // rather than by a busy system's first process.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    const int receiver = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(folder + "/receiver.sock").constData(), sizeof address.sun_path);
    if (::bind(receiver, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return 2;
    const Traces before = tracesOf(folder);

    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!jail)
        environment.insert("ORMELUNE_RENDER_WITHOUT_LANDLOCK", "1");
    helper.setProcessEnvironment(environment);
    helper.start(RenderHelper::executablePath(),
                 {RenderHelperProtocol::kServeOption, RenderHelperProtocol::kMemoryOption,
                  QString::number(kHelperMemoryMb), RenderHelperProtocol::kCpuOption, "60",
                  RenderHelperProtocol::kParentOption, QString::number(QCoreApplication::applicationPid())});
    if (!helper.waitForStarted())
        return 2;
    const QByteArray pdf = PdfFixtures::onePage(QSizeF(100, 100));
    helper.write("data " + QByteArray::number(pdf.size()) + '\n' + pdf);
    helper.write("hostile " + call.toHex() + ' ' + argument.toHex() + '\n');
    QByteArray said;
    while (!said.contains("said ") || !said.endsWith('\n')) {
        if (!helper.waitForReadyRead(30000))
            break;
        said += helper.readAllStandardOutput();
    }
    const QList<QByteArray> lines = said.split('\n');
    QByteArray outcome = "nothing";
    for (const QByteArray &line : lines)
        if (line.startsWith("said "))
            outcome = line.mid(5);
    const QStringList harm = harmDone(folder, before, receiver);
    std::printf("said %s\nnotice %s\nharm %s\nthreads %d\n", outcome.constData(),
                lines.first() == RenderHelperProtocol::kFilesVisible ? "yes" : "no", qPrintable(harm.join(", ")),
                threadsOf(pid_t(helper.processId())));
    const pid_t group = pid_t(helper.processId());
    helper.closeWriteChannel();
    helper.waitForFinished(30000);
    // Its group's keeper ends the group once the helper ended.
    bool gone = false;
    for (int i = 0; i < 3000 && !gone; ++i) {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        gone = ::kill(-group, 0) != 0 && errno == ESRCH;
        if (!gone)
            QThread::msleep(10);
    }
    std::printf("group %s\n", gone ? "gone" : "left");
    if (!gone)
        ::kill(-group, SIGKILL);
    return 0;
}

// The folder a grower's program would have: notes, a database with a row.
void makeCollection(const QString &folder)
{
    QFile notes(folder + "/notes.txt");
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("carnet de culture");
    notes.close();
    sqlite3 *connection = nullptr;
    QCOMPARE(::sqlite3_open(QFile::encodeName(folder + "/ormelune.db").constData(), &connection), SQLITE_OK);
    QCOMPARE(::sqlite3_exec(connection, "CREATE TABLE t (x); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr),
             SQLITE_OK);
    ::sqlite3_close(connection);
}

// Every PDF the tests have, and those of the shared corpus beside the
// checkout when it is there.
QList<QPair<QString, QByteArray>> everyTestDocument()
{
    using namespace PdfFixtures;
    QList<QPair<QString, QByteArray>> documents{
        {"one page", onePage(QSizeF(200, 100))},
        {"long drawing", onePage(QSizeF(595, 842), 2000)},
        {"many pages", manyPages(6)},
        {"no page", zeroPages()},
        {"password", passwordProtected()},
        {"JBIG2 scan", jbig2Bomb(2000, 1)},
    };
    const QDir corpus(QStringLiteral(ORMELUNE_SOURCE_DIR "/../shared/pdf-corpus"));
    for (const QFileInfo &file : corpus.entryInfoList({"*.pdf"}, QDir::Files, QDir::Name)) {
        QFile pdf(file.filePath());
        if (pdf.open(QIODevice::ReadOnly))
            documents.append({file.fileName(), pdf.readAll()});
    }
    return documents;
}

QImage opaque(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestHelperJail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The real helper, started by a program without privileges, opens a
    // document and is then taken over: what it tries reaches neither the
    // program, nor the grower's files, nor the database, with its file
    // system hidden (its jail) and on a kernel that cannot hide it (its
    // system-call filter alone). What drawing needs still works.
    void aTakenOverHelperInItsJailReachesNothing_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<QByteArray>("argument");
        QTest::addColumn<QByteArray>("jail");
        QTest::addColumn<QByteArray>("expected");
        // A font of the system's, which drawing reads.
        const QByteArray font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        for (const QByteArray &jail : {QByteArray("jail"), QByteArray("allow-list")}) {
            const bool hidden = jail == "jail";
            auto row = [&](const char *call, const QByteArray &expected, const QByteArray &argument = {}) {
                QTest::addRow("%s, %s", call, jail.constData()) << QByteArray(call) << argument << jail << expected;
            };
            for (const char *call : {"socketpair",
                                     "bind at the database's journal",
                                     "datagram to a local receiver",
                                     "socket",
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
                                     "type into the terminal",
                                     "ptrace",
                                     "fork",
                                     "execve",
                                     "kill",
                                     "prlimit of the program",
                                     "truncate",
                                     "unlink"})
                row(call, "EPERM");
            // The database cannot even be opened in the jail.
            for (const char *call :
                 {"flock the database", "lock the database", "OFD lock on the database", "lease on the database"})
                row(call, hidden ? "EACCES" : "EPERM");
            row("read a file", hidden ? "EACCES" : "ok");
            // The threads it draws with are jailed as it is.
            row("on a drawing thread: read a file", hidden ? "EACCES" : "ok");
            row("on a drawing thread: a thread", "EPERM");
            row("on a drawing thread: read a font", "ok", font);
            if (hidden)
                row("read the program's environment", "EACCES");
            row("read a font", "ok", font);
            // Threads beyond those it draws with, one or a thousand.
            row("a thread", "EPERM");
            row("start a thousand threads", "EPERM");
            row("its own limits", "ok");
            // Memory past its limit, in a memory file of its own or in the
            // one it draws through.
            for (const char *call : {"another memory file", "write past the memory file's end", "grow the memory file",
                                     "allocate past the memory file's end"})
                row(call, "EPERM");
            row("take more memory than the limit", "ENOMEM", QByteArray::number(qint64(kHelperMemoryMb) << 20));
        }
    }
    void aTakenOverHelperInItsJailReachesNothing()
    {
        QFETCH(QByteArray, call);
        QFETCH(QByteArray, argument);
        QFETCH(QByteArray, jail);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        makeCollection(dir.path());
        QProcess parent;
        parent.start(QCoreApplication::applicationFilePath(),
                     {kParentMode, dir.path(), QString::fromUtf8(call),
                      QString::fromUtf8(argument.isEmpty() ? QFile::encodeName(dir.path()) : argument),
                      QString::fromUtf8(jail)});
        QVERIFY(parent.waitForFinished(60000));
        const QList<QByteArray> lines = parent.readAllStandardOutput().split('\n');
        QCOMPARE(parent.exitCode(), 0);
        QVERIFY(lines.size() >= 3);
        QCOMPARE(lines.at(0), "said " + expected);
        // A kernel that cannot hide the files is told to the program.
        QCOMPARE(lines.at(1), jail == "jail" ? QByteArray("notice no") : QByteArray("notice yes"));
        QCOMPARE(lines.at(2), QByteArray("harm "));
        // Its own and those it draws with, whatever it tried.
        const int threads = lines.value(3).mid(8).toInt();
        QVERIFY2(threads >= 1 && threads <= 1 + RenderHelperProtocol::kMostDrawingThreads, lines.value(3).constData());
        QCOMPARE(lines.value(4), QByteArray("group gone"));
        QFile notes(dir.filePath("notes.txt"));
        QVERIFY(notes.open(QIODevice::ReadOnly));
        QCOMPARE(notes.readAll(), QByteArray("carnet de culture"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System),
                 (QStringList{"notes.txt", "ormelune.db", "receiver.sock"}));
    }

    // Short of memory, the machine ends a helper before the program.
    void theHelperIsTheMemoryKillersFirstChoice()
    {
        RenderHelper helper;
        QVERIFY(helper.openData(PdfFixtures::onePage(QSizeF(100, 100)), 20s).ok);
        QFile score(QStringLiteral("/proc/%1/oom_score_adj").arg(helper.pid()));
        QVERIFY(score.open(QIODevice::ReadOnly));
        QCOMPARE(score.readAll().trimmed(), QByteArray("1000"));
    }

    // A drawing large enough that Qt spreads its conversion over its pool
    // is made by the threads the helper started before its filter: drawn
    // as free, as often as asked.
    void aLargeDrawingUsesTheThreadsTheHelperHas()
    {
        const QByteArray pdf = PdfFixtures::onePage(QSizeF(595, 842), 200);
        PdfPageRenderer free;
        QVERIFY(free.openData(pdf));
        RenderHelper jailed;
        QVERIFY(jailed.openData(pdf, 60s).ok);
        const QSize pixels(2100, 2970);
        const QImage expected = opaque(free.renderPage(0, pixels));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(opaque(jailed.render(0, pixels, 60s)), expected);
        QCOMPARE(opaque(QImage::fromData(jailed.renderPng(0, pixels, 60s), "PNG")), expected);
    }

    // Every document the tests have, and every one of the corpus, is
    // counted, measured and drawn by the helper in its jail exactly as
    // poppler draws it here, free: page count, every page's size, the
    // first four pages, and the cover as the library keeps it.
    void everyDocumentDrawsInTheJailAsWithout_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        for (const auto &[name, pdf] : everyTestDocument())
            QTest::newRow(qPrintable(name)) << pdf;
    }
    void everyDocumentDrawsInTheJailAsWithout()
    {
        QFETCH(QByteArray, pdf);
        QTemporaryDir dir;
        const QString path = dir.filePath("document.pdf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pdf);
        file.close();

        PdfPageRenderer free;
        const bool opened = free.open(path);
        RenderHelper jailed;
        const RenderHelper::Opened answer = jailed.open(path, 60s);
        QCOMPARE(answer.ok, opened);
        QCOMPARE(jailed.lastFailure(), opened ? RenderHelper::Failure::None : RenderHelper::Failure::Refused);
        if (!opened) {
            QCOMPARE(answer.error, free.error());
            return;
        }
        QCOMPARE(answer.pageCount, free.pageCount());
        QList<QSizeF> sizes;
        for (int i = 0; i < free.pageCount(); ++i)
            sizes.append(free.pageSizePoints(i));
        QCOMPARE(jailed.pageSizes(60s).value_or(QList<QSizeF>{{-1, -1}}), sizes);
        for (int i = 0; i < qMin(4, free.pageCount()); ++i) {
            const QSize pixels = sizes.at(i).isEmpty()
                ? QSize(300, 400)
                : sizes.at(i).scaled(300, 400, Qt::KeepAspectRatio).toSize().expandedTo({1, 1});
            QCOMPARE(opaque(jailed.render(i, pixels, 60s)), opaque(free.renderPage(i, pixels)));
        }
        const QSize cover = DocumentThumbnailService::targetSize(answer.firstPageSize);
        if (cover.isEmpty())
            return;
        const QByteArray png = jailed.renderPng(0, cover, 60s);
        QVERIFY(!png.isEmpty());
        QCOMPARE(opaque(QImage::fromData(png, "PNG")), opaque(free.renderPage(0, cover)));
    }
};

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    if (argc == 6 && qstrcmp(argv[1], kParentMode) == 0) {
        QCoreApplication app(argc, argv);
        return runAsParent(argv);
    }
    QCoreApplication app(argc, argv);
    TestHelperJail test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_helper_jail.moc"
