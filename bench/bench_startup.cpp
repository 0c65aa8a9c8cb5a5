// Time from process start to the first paint of the home page (offscreen
// platform) on a large generated collection whose 43 care programmes are
// applied to 1,090 trees, against a bare Qt window that does what any program
// must do with the same file before showing it, in the same run:
//
//   - second start of an unchanged collection: the bare window after
//     `PRAGMA quick_check` of the database;
//   - first start (no automatic backup yet) and start after a change: the
//     bare window after `PRAGMA quick_check` and `VACUUM INTO` of the file.
//
//   bench_startup [rounds=5]
//   bench_startup --deleted-works [rounds=5] [seed]
//
// The second form measures the second start of a collection of 2,000 trees
// whose deletion log holds a few deleted works (any grower's after a
// while), against the program's start on a small collection plus
// `PRAGMA quick_check` of the large file: what a start costs beyond reading
// the large file once is its own. Each round also starts the large
// collection without the mark of its one look through every picture folder,
// as a start did before deletions were noted.
//
// Each start is a fresh process; the parent measures from the moment it
// starts the process to the moment the child reports its first paint. Ours
// and the references are interleaved round by round; the figures are
// medians. Every first start finds every programme link due (the file is put
// back as it was saved two months after the programmes were applied), so its
// care refresh writes the next weeks' works before the home page shows; an
// unmeasured start then takes the backup of those rows, and the second start
// finds the collection unchanged, its refresh with nothing due.
#include "care_fixture.h"
#include "collection_generator.h"
#include "load_average.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "screens/shell/bonsai_app.h"
#include "screens/shell/startup.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/unfinished_removals.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

namespace ormelune {

namespace {

constexpr char kShown[] = "BENCH_SHOWN";

// Reports the first paint of `widget`, then leaves.
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            std::printf("%s\n", kShown);
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

QString rootOf(const QString &home)
{
    return home + QStringLiteral("/Documents/Ormelune");
}

void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("%s: %s", sql, error ? error : "?");
}

// The reference: the file checked (and copied) through the bare C API, then
// a bare window.
int runBareChild(int argc, char **argv, bool vacuum)
{
    QApplication app(argc, argv);
    const QByteArray root = QFile::encodeName(rootOf(qEnvironmentVariable("HOME")));
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2((root + "/ormelune.db").constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 1;
    exec(db, "PRAGMA quick_check");
    if (vacuum) {
        const QByteArray target = root + "/../reference_copy.db";
        ::unlink(target.constData());
        exec(db, ("VACUUM INTO '" + QByteArray(target).replace('\'', "''") + "'").constData());
    }
    sqlite3_close(db);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Ormelune"));
    window.resize(1180, 760);
    auto *label = new QLabel(QStringLiteral("Ormelune"));
    window.setCentralWidget(label);
    FirstPaint watcher;
    label->installEventFilter(&watcher);
    window.show();
    return app.exec();
}

int runHomeChild(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Ormelune"));
    QApplication app(argc, argv);
    // The reference of --deleted-works: another, larger file read whole first.
    if (const QByteArray other = qgetenv("BENCH_CHECK_FILE"); !other.isEmpty()) {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(other.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return 1;
        exec(db, "PRAGMA quick_check");
        sqlite3_close(db);
    }
    const std::unique_ptr<QMainWindow> window = Startup::launch();
    auto *shell = qobject_cast<BonsaiApp *>(window.get());
    if (!shell)
        return 1;
    QWidget *tile = shell->findChild<QWidget *>(QStringLiteral("potTile"));
    if (!tile)
        return 1;
    FirstPaint watcher;
    tile->installEventFilter(&watcher);
    const int rc = app.exec();
    // Whatever start-up left to finish after the first paint ends with the
    // process, as when the grower closes the window at once.
    return rc;
}

double runChild(const QString &mode, const QProcessEnvironment &env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {mode});
    QByteArray out;
    double ms = -1;
    while (child.waitForReadyRead(60000)) {
        out += child.readAllStandardOutput();
        if (out.contains(kShown)) {
            ms = timer.nsecsElapsed() / 1e6;
            break;
        }
    }
    child.waitForFinished(60000);
    if (ms < 0)
        qFatal("child %s did not show its window", qPrintable(mode));
    return ms;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// A change the grower could have made since the last start.
void touchCollection(const QString &dbPath, int round)
{
    SqliteDatabase db(dbPath);
    db.execute(QStringLiteral("UPDATE bonsai SET notes = ? WHERE rowid = 1"),
               {QStringLiteral("Note du passage %1").arg(round)});
}

QProcessEnvironment childEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("USERPROFILE"));
    env.remove(QStringLiteral("BONSAI_DATA_PATH"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// A collection of `sizes` under `home`'s data root; `deletedWorks` of its
// works deleted before notes existed: rows gone, tombstones written,
// pictures left in their folders.
void generateUnder(const QString &home, CollectionGenerator::Sizes sizes, int deletedWorks)
{
    const QString root = rootOf(home);
    qputenv("BONSAI_DATA_PATH", root.toUtf8());
    {
        auto db = DatabaseCore::instance().database();
        CollectionGenerator::generate(*db, sizes);
        CollectionGenerator::writePictureFiles(*db, root);
        const QList<Row> works =
            db->query(QStringLiteral("SELECT uuid FROM travail WHERE uuid IN (SELECT travail_uuid FROM photo) "
                                     "ORDER BY rowid LIMIT ?"),
                      {deletedWorks});
        for (const Row &work : works) {
            const QString uuid = work.value(QStringLiteral("uuid")).toString();
            db->execute(QStringLiteral("DELETE FROM photo WHERE travail_uuid = ?"), {uuid});
            db->execute(QStringLiteral("DELETE FROM travail WHERE uuid = ?"), {uuid});
            db->execute(QStringLiteral("INSERT INTO deletion_log (uuid, type, deleted_at) VALUES (?, 'travail', ?)"),
                        {uuid, Clock::nowMs()});
        }
    }
    DatabaseCore::instance().close();
    AppPaths::resetForTesting();
    qunsetenv("BONSAI_DATA_PATH");
}

int runDeletedWorks(int rounds, quint32 seed)
{
    QTemporaryDir large, small;
    CollectionGenerator::Sizes sizes;
    sizes.seed = seed;
    QElapsedTimer gen;
    gen.start();
    generateUnder(large.path(), sizes, 12);
    CollectionGenerator::Sizes few;
    few.seed = seed + 1;
    few.especes = 20;
    few.bonsais = 20;
    few.pots = 10;
    few.travaux = 300;
    few.photos = 600;
    generateUnder(small.path(), few, 0);
    const QString largeDb = rootOf(large.path()) + QStringLiteral("/ormelune.db");
    std::printf("%d trees, %d works (12 deleted), seed %u, file %.1f MiB; small: %d trees; generated in %.1f s\n",
                sizes.bonsais, sizes.travaux, seed, QFileInfo(largeDb).size() / 1048576.0, few.bonsais,
                gen.elapsed() / 1000.0);

    const QProcessEnvironment largeEnv = childEnvironment(large.path());
    QProcessEnvironment smallEnv = childEnvironment(small.path());
    smallEnv.insert(QStringLiteral("BENCH_CHECK_FILE"), largeDb);
    // First starts: profiles, backups, the one look through every folder.
    runChild(QStringLiteral("--home"), largeEnv);
    runChild(QStringLiteral("--home"), largeEnv);
    runChild(QStringLiteral("--home"), smallEnv);
    runChild(QStringLiteral("--home"), smallEnv);
    const QString mark = rootOf(large.path()) + QLatin1Char('/') + UnfinishedRemovals::sweepMarkName();
    QList<double> second, reference, unmarked;
    for (int i = 0; i < rounds; ++i) {
        second.append(runChild(QStringLiteral("--home"), largeEnv));
        reference.append(runChild(QStringLiteral("--home"), smallEnv));
        QFile::remove(mark);
        unmarked.append(runChild(QStringLiteral("--home"), largeEnv));
        std::printf("round %d: second start %.0f, small start + quick_check %.0f, without the mark %.0f ms "
                    "(load %s)\n",
                    i + 1, second.last(), reference.last(), unmarked.last(), qPrintable(loadAverage()));
        std::fflush(stdout);
    }
    const double ref = median(reference);
    std::printf("second start of the large collection, offscreen, %d rounds (median)\n", rounds);
    std::printf("  small collection + quick_check of the large file %8.1f ms\n", ref);
    std::printf("  large collection, second start                   %8.1f ms  ratio %.2f\n", median(second),
                median(second) / ref);
    std::printf("  large collection, every folder looked through    %8.1f ms  ratio %.2f\n", median(unmarked),
                median(unmarked) / ref);
    return 0;
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    if (argc > 1 && QByteArray(argv[1]) == "--bare")
        return runBareChild(argc, argv, false);
    if (argc > 1 && QByteArray(argv[1]) == "--bare-vacuum")
        return runBareChild(argc, argv, true);
    if (argc > 1 && QByteArray(argv[1]) == "--home")
        return runHomeChild(argc, argv);

    qputenv("QT_LOGGING_RULES", "ormelune.info=false");
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--deleted-works")
        return runDeletedWorks(argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 5,
                               argc > 3 ? QByteArray(argv[3]).toUInt() : 20261218u);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;

    // The children run on a throw-away profile, never the user's.
    QTemporaryDir profile;
    const QString root = rootOf(profile.path());
    const QString dbPath = root + QStringLiteral("/ormelune.db");
    qputenv("BONSAI_DATA_PATH", root.toUtf8());
    CollectionGenerator::Sizes sizes;
    QElapsedTimer gen;
    gen.start();
    int files = 0;
    int links = 0;
    {
        auto db = DatabaseCore::instance().database();
        CollectionGenerator::generate(*db, sizes);
        files = CollectionGenerator::writePictureFiles(*db, root);
        // Applied two months ago: every link's window ends within weeks.
        Clock::setNow(QDateTime::currentDateTime().addDays(-62));
        links = CareFixture::applyProgrammes(43, 1090);
        Clock::reset();
    }
    DatabaseCore::instance().close();
    const QString due = root + QStringLiteral("/../programmes_due.db");
    QFile::remove(due);
    QFile::copy(dbPath, due);
    std::printf("%d trees, %d works, %d photo rows (%d picture files), %d programme links; file %.1f MiB; "
                "generated in %.1f s\n",
                sizes.bonsais, sizes.travaux, sizes.photos, files, links, QFileInfo(dbPath).size() / 1048576.0,
                gen.elapsed() / 1000.0);

    const QProcessEnvironment env = childEnvironment(profile.path());

    // The very first start also creates the profile's folders and pictures.
    const double veryFirst = runChild(QStringLiteral("--home"), env);
    QList<double> bare, bareVacuum, second, first, changed;
    for (int i = 0; i < rounds; ++i) {
        // First start: no automatic backup yet, every programme link due.
        QDir(root + QStringLiteral("/backup_auto")).removeRecursively();
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(dbPath + QLatin1String(suffix));
        QFile::copy(due, dbPath);
        bareVacuum.append(runChild(QStringLiteral("--bare-vacuum"), env));
        first.append(runChild(QStringLiteral("--home"), env));
        // The rows the refresh wrote go into a backup.
        runChild(QStringLiteral("--home"), env);
        // Second start, nothing changed since.
        bare.append(runChild(QStringLiteral("--bare"), env));
        second.append(runChild(QStringLiteral("--home"), env));
        // Start after a change.
        touchCollection(dbPath, i);
        bareVacuum.append(runChild(QStringLiteral("--bare-vacuum"), env));
        changed.append(runChild(QStringLiteral("--home"), env));
        std::printf("round %d: bare %.0f, bare+copy %.0f | first %.0f, second %.0f, after a change %.0f ms\n", i + 1,
                    bare.last(), bareVacuum.last(), first.last(), second.last(), changed.last());
        std::fflush(stdout);
    }

    const double bareMs = median(bare);
    const double copyMs = median(bareVacuum);
    std::printf("start-up to first frame, offscreen, %d rounds (median)\n", rounds);
    std::printf("  bare window + quick_check              %8.1f ms\n", bareMs);
    std::printf("  bare window + quick_check + VACUUM INTO %8.1f ms\n", copyMs);
    std::printf("  home page, very first start (profile)  %8.1f ms\n", veryFirst);
    std::printf("  home page, first start (no backup)     %8.1f ms  ratio %.2f\n", median(first),
                median(first) / copyMs);
    std::printf("  home page, second start (unchanged)    %8.1f ms  ratio %.2f\n", median(second),
                median(second) / bareMs);
    std::printf("  home page, start after a change        %8.1f ms  ratio %.2f\n", median(changed),
                median(changed) / copyMs);
    return 0;
}
