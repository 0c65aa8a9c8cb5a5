// The global calendar on generated collections of 100,000 and 200,000 works
// (2,000 trees and 200,000 photo rows, then twice each), each stored two
// ways: works in the order of their dates, as a grower who enters them as
// they come keeps them, and in random order, as years of edits, deletions
// and imports leave them.
//
// Opening it, the way a grower meets it: the first open of a program just
// started, each in a process of its own (start-up's open of the database
// done, the home page shown), from the click until the year view is laid out
// with what was read, with the longest time the window went without
// answering meanwhile (the event loop's longest gap). Against it, the
// sqlite3 shell as a process of its own running the statements the calendar
// runs (start to exit, rows written to /dev/null), ours and the shell
// alternating. The growth from 100,000 to 200,000 works is printed for both.
//
// Then, in this process on the first collection: the busiest month with its
// day markers, a day, a filter change; the memory the open calendar holds
// against the works table's size on disk; the works read by position against
// the same rows through generic rows.
//
//   bench_calendar [runs=5] [seed=20260315]
#include "bench_home.h"
#include "collection_generator.h"
#include "freeze_probe.h"
#include "models/travail.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/travail_repository.h"
#include "screens/care/calendar/calendar_work_index.h"
#include "screens/care/calendar/calendrier_global_screen.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "widgets/navigator.h"
#include "widgets/screen_page.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>

namespace ormelune {

namespace {

// The statements the calendar's open runs, as its repositories write them
// (the task types are ordered by the program's French collation, which the
// shell does not know: by plain text order there, on fourteen rows).
const char kReads[] =
    "SELECT COUNT(*) FROM travail;\n"
    "SELECT rowid AS _rowid, bonsai_uuid, tache_type_uuid, done, planned_date, done_date, group_uuid, "
    "template_step_uuid FROM travail ORDER BY rowid DESC;\n"
    "SELECT * FROM tache_type ORDER BY libelle ASC;\n"
    "SELECT b.*, e.type AS espece_type FROM bonsai b LEFT JOIN espece e ON e.uuid = b.espece_uuid "
    "ORDER BY b.created_at DESC;\n"
    "SELECT * FROM culture_template ORDER BY nom ASC;\n"
    "SELECT uuid, template_uuid FROM culture_template_step;\n";

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v.at(v.size() / 2);
}

double medianMs(const std::function<void()> &fn, int runs)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        times.append(t.nsecsElapsed() / 1e6);
    }
    return median(times);
}

// Heap bytes in use (allocated and not freed), large blocks mapped on
// their own included.
qint64 heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

QString dbPathOf(const QString &home)
{
    return home + QStringLiteral("/Documents/Ormelune/ormelune.db");
}

// The sqlite3 shell as a process of its own running the calendar's reads on
// `dbPath`, its rows written to /dev/null: milliseconds from start to exit.
double shellOpenMs(const QString &dbPath)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("sqlite3"), {dbPath});
    if (!p.waitForStarted())
        qFatal("sqlite3 is missing");
    p.write(kReads);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return t.nsecsElapsed() / 1e6;
}

// Every work rewritten in random order, as rows land in a file over years
// of edits, deletions and imports; the file then packed again.
void shuffleWorks(SqliteDatabase &db)
{
    db.execute(QStringLiteral("CREATE TEMP TABLE shuffled AS SELECT * FROM travail ORDER BY random()"));
    db.execute(QStringLiteral("DELETE FROM travail"));
    db.execute(QStringLiteral("INSERT INTO travail SELECT * FROM shuffled ORDER BY rowid"));
    db.execute(QStringLiteral("DROP TABLE shuffled"));
    db.execute(QStringLiteral("VACUUM"));
}

// The month with the most works, as "yyyy-MM".
QString busiestMonth(SqliteDatabase &db)
{
    return db
        .scalar(QStringLiteral("SELECT strftime('%Y-%m', planned_date / 1000, 'unixepoch', 'localtime') AS m "
                               "FROM travail GROUP BY m ORDER BY COUNT(*) DESC LIMIT 1"))
        .toString();
}

struct Opened
{
    double ms = 0;
    qint64 longestGapMs = 0;
};

Opened openCalendar(Navigator &nav, CalendrierGlobalScreen *&screen)
{
    if (screen) {
        nav.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    FreezeProbe probe;
    probe.run(
        [&] {
            screen = new CalendrierGlobalScreen;
            nav.push(screen);
        },
        [&] { return screen && !screen->isLoading(); });
    return {double(probe.elapsedMs()), probe.longestMs()};
}

// A program just started on `home`'s collection (its database opened as at
// start-up, the home page shown) opens the calendar once.
int runFirstOpen(const QString &home, const QDate &today)
{
    useBenchHome(home);
    DatabaseCore::instance().init();
    Clock::setNow(QDateTime(today, QTime(10, 0)));
    Navigator nav;
    nav.resize(1280, 900);
    nav.show();
    nav.push(new ScreenPage(QStringLiteral("Accueil")));
    QCoreApplication::processEvents();
    CalendrierGlobalScreen *screen = nullptr;
    const Opened o = openCalendar(nav, screen);
    std::printf("open=%.3f gap=%lld works=%lld\n", o.ms, o.longestGapMs, qint64(screen->workCount()));
    DatabaseCore::instance().close();
    return 0;
}

struct Case
{
    QString label;
    QString home;
    QDate busiest;
    QList<double> ours, gaps, shell;
    int works = 0;
};

// One first open in a process of its own; false when it failed.
bool childOpen(Case &c)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--first-open"), c.home, c.busiest.toString(Qt::ISODate)});
    p.waitForFinished(-1);
    static const QRegularExpression re(QStringLiteral("open=([0-9.]+) gap=([0-9]+) works=([0-9]+)"));
    const auto m = re.match(QString::fromUtf8(p.readAllStandardOutput()));
    if (!m.hasMatch())
        return false;
    c.ours.append(m.captured(1).toDouble());
    c.gaps.append(m.captured(2).toDouble());
    c.works = m.captured(3).toInt();
    return true;
}

// A collection of `scale` times the large one, its works in date order,
// under `home`; its copy with the works in random order under `shuffled`.
void makeCollections(int scale, quint32 seed, const QString &home, const QString &shuffled, QDate *busiest)
{
    useBenchHome(home);
    CollectionGenerator::Sizes sizes;
    sizes.bonsais *= scale;
    sizes.pots *= scale;
    sizes.travaux *= scale;
    sizes.photos *= scale;
    sizes.seed = seed;
    sizes.worksInDateOrder = true;
    {
        auto db = DatabaseCore::instance().database();
        CollectionGenerator::generate(*db, sizes);
        // Programme days: every tenth work shares its day's group.
        db->execute(QStringLiteral("UPDATE travail SET group_uuid = 'grp-' || strftime('%Y%m%d', planned_date / 1000, "
                                   "'unixepoch', 'localtime') WHERE rowid % 10 = 0"));
        *busiest = QDate::fromString(busiestMonth(*db) + QStringLiteral("-15"), QStringLiteral("yyyy-MM-dd"));
    }
    DatabaseCore::instance().close();
    QDir().mkpath(QFileInfo(dbPathOf(shuffled)).path());
    QFile::remove(dbPathOf(shuffled));
    if (!QFile::copy(dbPathOf(home), dbPathOf(shuffled)))
        qFatal("cannot copy %s", qPrintable(dbPathOf(home)));
    SqliteDatabase db(dbPathOf(shuffled));
    shuffleWorks(db);
}

void printCase(const Case &c)
{
    const double ours = median(c.ours);
    const double shell = median(c.shell);
    std::printf("%s (%d works)\n", qPrintable(c.label), c.works);
    std::printf("  first open, click to year view laid out %7.1f ms   (runs:", ours);
    for (const double v : c.ours)
        std::printf(" %.0f", v);
    std::printf(")\n  longest gap of the event loop           %7.1f ms   (worst %.0f)\n", median(c.gaps),
                c.gaps.isEmpty() ? 0.0 : *std::max_element(c.gaps.begin(), c.gaps.end()));
    std::printf("  sqlite3 process, the same statements     %7.1f ms   (runs:", shell);
    for (const double v : c.shell)
        std::printf(" %.0f", v);
    std::printf(")\n  first open / sqlite3 process             %7.2f\n", shell > 0 ? ours / shell : 0.0);
}

// The finer figures, in this process, on the collection under `home`.
void measureInProcess(const QString &home, const QDate &busiest, int runs)
{
    useBenchHome(home);
    Clock::setNow(QDateTime(busiest, QTime(10, 0)));
    double worksTableMb = -1;
    try {
        worksTableMb = DatabaseCore::instance()
                           .database()
                           ->scalar(QStringLiteral("SELECT SUM(pgsize) FROM dbstat WHERE name = 'travail'"))
                           .toLongLong()
            / 1048576.0;
    } catch (const DatabaseError &) {
        // SQLite built without its dbstat table: the size stays unknown.
    }
    Navigator nav;
    nav.resize(1280, 900);
    nav.show();
    nav.push(new ScreenPage(QStringLiteral("Accueil")));
    QCoreApplication::processEvents();

    CalendrierGlobalScreen *screen = nullptr;
    malloc_trim(0);
    const qint64 before = heapInUse();
    openCalendar(nav, screen);
    const qint64 heldBytes = heapInUse() - before;

    const double reads = medianMs([] { CalendarWorkIndex::read(); }, runs);
    const double worksByPosition = medianMs([] { TravailRepository::instance().fetchAllTravaux(); }, runs);
    const double calendarWorks = medianMs([] { TravailRepository::instance().fetchCalendarTravaux(); }, runs);
    const double worksByName = medianMs(
        [] {
            const QList<Row> rows = DatabaseCore::instance().database()->query(
                QStringLiteral("SELECT * FROM travail ORDER BY planned_date DESC"));
            QList<Travail> out;
            out.reserve(rows.size());
            for (const Row &r : rows)
                out.append(Travail::fromMap(r));
        },
        runs);
    const double trees = medianMs([] { BonsaiRepository::instance().fetchAllBonsais(); }, runs);
    const double treesByName = medianMs(
        [] {
            const QList<Row> rows = DatabaseCore::instance().database()->query(QStringLiteral(
                "SELECT b.*, e.type AS espece_type FROM bonsai b LEFT JOIN espece e ON e.uuid = b.espece_uuid "
                "ORDER BY b.created_at DESC"));
            QList<Bonsai> out;
            for (const Row &r : rows)
                out.append(Bonsai::fromMap(r));
        },
        runs);
    const double month = medianMs(
        [&] {
            screen->showYear(busiest.year());
            screen->showMonth(busiest);
            QCoreApplication::processEvents();
        },
        runs);
    const double day = medianMs(
        [&] {
            screen->selectDay(busiest);
            QCoreApplication::processEvents();
        },
        runs);
    const double filter = medianMs(
        [&] {
            screen->setTypeFilter(screen->typeFilter() ? std::nullopt : std::optional<QString>(QStringLiteral("none")));
            QCoreApplication::processEvents();
        },
        runs);
    nav.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    std::printf("\nin this process, works in date order\n");
    std::printf("  the reads and the index (this thread) %8.1f ms\n", reads);
    std::printf("  the calendar's works          %8.1f ms\n", calendarWorks);
    std::printf("  every work whole, by position %8.1f ms\n", worksByPosition);
    std::printf("  every work whole, generic rows %7.1f ms\n", worksByName);
    std::printf("  every tree, by position       %8.1f ms, generic rows %.1f ms\n", trees, treesByName);
    std::printf("  busiest month with markers    %8.1f ms\n", month);
    std::printf("  select a day                  %8.1f ms\n", day);
    std::printf("  type filter on/off            %8.1f ms\n", filter);
    std::printf("  memory held by the open calendar %5.1f MiB\n", heldBytes / 1048576.0);
    std::printf("  held / works table on disk    %8.2f\n",
                worksTableMb > 0 ? heldBytes / 1048576.0 / worksTableMb : 0.0);
    DatabaseCore::instance().close();
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    prepareBenchProcess();
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--first-open") == 0)
        return runFirstOpen(QString::fromLocal8Bit(argv[2]),
                            QDate::fromString(QString::fromLatin1(argv[3]), Qt::ISODate));

    const int runs = countArg(argc, argv, 1, 5);
    const quint32 seed = seedArg(argc, argv, 2, CollectionGenerator::Sizes().seed);
    QTemporaryDir dir;
    std::printf("seed %u, %d runs\n", seed, runs);

    QList<Case> cases;
    for (const int scale : {1, 2}) {
        const QString dated = dir.path() + QStringLiteral("/dated_%1").arg(scale);
        const QString shuffled = dir.path() + QStringLiteral("/random_%1").arg(scale);
        QDate busiest;
        makeCollections(scale, seed, dated, shuffled, &busiest);
        cases.append({QStringLiteral("%1 works in date order").arg(100000 * scale), dated, busiest});
        cases.append({QStringLiteral("%1 works in random order").arg(100000 * scale), shuffled, busiest});
    }
    std::printf("collections made\n\n");
    for (int r = 0; r < runs; ++r) {
        for (Case &c : cases) {
            if (!childOpen(c))
                qFatal("the first open of %s failed", qPrintable(c.label));
            c.shell.append(shellOpenMs(dbPathOf(c.home)));
        }
    }
    for (const Case &c : std::as_const(cases))
        printCase(c);
    std::printf("\ngrowth from 100,000 to 200,000 works (first open; sqlite3 process)\n");
    for (int i = 0; i < 2; ++i)
        std::printf("  %-14s %5.2f; %5.2f\n", i == 0 ? "date order" : "random order",
                    median(cases[i + 2].ours) / median(cases[i].ours),
                    median(cases[i + 2].shell) / median(cases[i].shell));

    measureInProcess(cases[0].home, cases[0].busiest, runs);
    return 0;
}
