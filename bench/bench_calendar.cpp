// The global calendar on the generated large collection (2,000 trees,
// 100,000 works, 200,000 photo rows), twice: works stored in the order they
// were generated, then stored in random order as a collection grown over
// years keeps them. Opening it: every read on a worker, then the year view
// with its recap and twelve tiles, timed until the year view is laid out
// with the data, with the longest time the window went without answering
// (the event loop's longest gap). Against it, the sqlite3 shell process
// running the same five reads (start to exit, rows written to /dev/null),
// ours and the shell alternating. Then the busiest month with its day
// markers, a day, a filter change; the memory the open calendar holds
// against the works table's size on disk; the works read by position
// against the same rows through generic rows.
//
//   bench_calendar [runs=5]
#include "bench_home.h"
#include "sqlite_shell.h"
#include "collection_generator.h"
#include "freeze_probe.h"
#include "models/travail.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/culture_template_repository.h"
#include "repositories/tache_type_repository.h"
#include "repositories/travail_repository.h"
#include "screens/care/calendar_work_index.h"
#include "screens/care/calendrier_global_screen.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "widgets/navigator.h"
#include "widgets/screen_page.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>

namespace ormelune {

namespace {

double medianMs(const std::function<void()> &fn, int runs)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        times.append(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v.at(v.size() / 2);
}

// Heap bytes in use (allocated and not freed), large blocks mapped on
// their own included.
qint64 heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

// The sqlite3 shell as a process of its own running `sql` on `dbPath`, its
// rows written to /dev/null: milliseconds from start to exit, and the sum of
// its ".timer" figures in `timed`.
double shellProcessMs(const QString &dbPath, const QString &sql, double *timed)
{
    QElapsedTimer t;
    t.start();
    *timed = shellMs(dbPath, sql);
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

void measureOpen(const char *label, Navigator &nav, CalendrierGlobalScreen *&screen, const QString &dbPath,
                 const QString &reads, int runs)
{
    QList<double> opens, gaps, shells, shellTimed;
    for (int r = 0; r < runs; ++r) {
        const Opened o = openCalendar(nav, screen);
        opens.append(o.ms);
        gaps.append(double(o.longestGapMs));
        double timed = 0;
        shells.append(shellProcessMs(dbPath, reads, &timed));
        shellTimed.append(timed);
    }
    const double open = median(opens);
    const double shell = median(shells);
    std::printf("%s\n", label);
    std::printf("  open, reads to year view laid out %7.1f ms   (runs:", open);
    for (const double v : std::as_const(opens))
        std::printf(" %.0f", v);
    std::printf(")\n  longest gap of the event loop     %7.1f ms   (worst %.0f)\n", median(gaps),
                *std::max_element(gaps.begin(), gaps.end()));
    std::printf("  sqlite3 process, the five reads   %7.1f ms   (.timer %.1f ms)\n", shell, median(shellTimed));
    std::printf("  open / sqlite3 process            %7.2f\n", shell > 0 ? open / shell : 0.0);
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("QT_LOGGING_RULES", "ormelune.info=false");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const QString home = dir.path();
    useBenchHome(home);
    const QString dbPath = AppPaths::getRoot() + QStringLiteral("/ormelune.db");

    // Photo rows give works their covers, which the works table holds.
    const CollectionGenerator::Sizes sizes;
    QDate busiest;
    double worksTableMb = -1;
    {
        auto db = DatabaseCore::instance().database();
        CollectionGenerator::generate(*db, sizes);
        // Programme days: every tenth work shares its day's group.
        db->execute(QStringLiteral("UPDATE travail SET group_uuid = 'grp-' || strftime('%Y%m%d', planned_date / 1000, "
                                   "'unixepoch', 'localtime') WHERE rowid % 10 = 0"));
        const Row top = db->query(QStringLiteral(
            "SELECT strftime('%Y-%m', planned_date / 1000, 'unixepoch', 'localtime') AS m, COUNT(*) AS n FROM travail "
            "GROUP BY m ORDER BY n DESC LIMIT 1")).value(0);
        busiest = QDate::fromString(top.value(QStringLiteral("m")).toString() + QStringLiteral("-15"),
                                    QStringLiteral("yyyy-MM-dd"));
        try {
            worksTableMb = db->scalar(QStringLiteral("SELECT SUM(pgsize) FROM dbstat WHERE name = 'travail'"))
                               .toLongLong() / 1048576.0;
        } catch (const DatabaseError &) {
            // SQLite built without its dbstat table: the size stays unknown.
        }
        std::printf("\n%d works; busiest month %s with %lld works; works table %.1f MiB on disk\n\n", sizes.travaux,
                    qPrintable(top.value(QStringLiteral("m")).toString()), top.value(QStringLiteral("n")).toLongLong(),
                    worksTableMb);
    }
    Clock::setNow(QDateTime(busiest, QTime(10, 0)));

    Navigator nav;
    nav.resize(1280, 900);
    nav.show();
    nav.push(new ScreenPage(QStringLiteral("Accueil")));
    QCoreApplication::processEvents();

    // The five reads the calendar makes, as its repositories write them.
    const QString reads = QStringLiteral(
        "SELECT uuid, bonsai_uuid, tache_type_uuid, planned_date, done_date, commentaire, done, reminders_json, "
        "group_uuid, template_step_uuid, created_at, updated_at FROM travail ORDER BY planned_date DESC;\n"
        "SELECT * FROM tache_type ORDER BY libelle;\n"
        "SELECT b.*, e.type AS espece_type FROM bonsai b LEFT JOIN espece e ON e.uuid = b.espece_uuid "
        "ORDER BY b.created_at DESC;\n"
        "SELECT * FROM culture_template ORDER BY nom;\n"
        "SELECT uuid, template_uuid FROM culture_template_step;\n");

    CalendrierGlobalScreen *screen = nullptr;
    // The first opening also gives the memory the open screen holds.
    malloc_trim(0);
    const qint64 before = heapInUse();
    openCalendar(nav, screen);
    const qint64 heldBytes = heapInUse() - before;
    measureOpen("works in the order they were generated", nav, screen, dbPath, reads, runs);

    const double repoReads = medianMs([] { CalendarWorkIndex::read(); }, runs);
    const double worksByPosition = medianMs([] { TravailRepository::instance().fetchAllTravaux(); }, runs);
    const double calendarWorks = medianMs([] { TravailRepository::instance().fetchCalendarTravaux(); }, runs);
    const double worksByName = medianMs([] {
        const QList<Row> rows =
            DatabaseCore::instance().database()->query(QStringLiteral("SELECT * FROM travail ORDER BY planned_date DESC"));
        QList<Travail> out;
        out.reserve(rows.size());
        for (const Row &r : rows)
            out.append(Travail::fromMap(r));
    }, runs);
    const double trees = medianMs([] { BonsaiRepository::instance().fetchAllBonsais(); }, runs);
    const double treesByName = medianMs([] {
        const QList<Row> rows = DatabaseCore::instance().database()->query(QStringLiteral(
            "SELECT b.*, e.type AS espece_type FROM bonsai b LEFT JOIN espece e ON e.uuid = b.espece_uuid "
            "ORDER BY b.created_at DESC"));
        QList<Bonsai> out;
        for (const Row &r : rows)
            out.append(Bonsai::fromMap(r));
    }, runs);

    const double month = medianMs([&] {
        screen->showYear(busiest.year());
        screen->showMonth(busiest);
        QCoreApplication::processEvents();
    }, runs);
    const double day = medianMs([&] {
        screen->selectDay(busiest);
        QCoreApplication::processEvents();
    }, runs);
    const double filter = medianMs([&] {
        screen->setTypeFilter(screen->typeFilter() ? std::nullopt : std::optional<QString>(QStringLiteral("none")));
        QCoreApplication::processEvents();
    }, runs);
    screen->setTypeFilter(std::nullopt);
    screen->showYear(busiest.year());

    {
        auto db = DatabaseCore::instance().database();
        shuffleWorks(*db);
    }
    measureOpen("works stored in random order", nav, screen, dbPath, reads, runs);
    const double repoReadsShuffled = medianMs([] { CalendarWorkIndex::read(); }, runs);

    std::printf("\nthe five reads and the index (repositories, this thread)\n");
    std::printf("  generated order %8.1f ms, random order %8.1f ms\n", repoReads, repoReadsShuffled);
    std::printf("  the calendar's works          %8.1f ms\n", calendarWorks);
    std::printf("  every work whole, by position %8.1f ms\n", worksByPosition);
    std::printf("  every work whole, generic rows %7.1f ms\n", worksByName);
    std::printf("  every tree, by position       %8.1f ms, generic rows %.1f ms\n", trees, treesByName);
    std::printf("busiest month with markers      %8.1f ms\n", month);
    std::printf("select a day                    %8.1f ms\n", day);
    std::printf("type filter on/off              %8.1f ms\n", filter);
    std::printf("memory held by the open calendar %7.1f MiB\n", heldBytes / 1048576.0);
    std::printf("  held / works table on disk    %8.2f\n", worksTableMb > 0 ? heldBytes / 1048576.0 / worksTableMb : 0.0);
    DatabaseCore::instance().close();
    return 0;
}
