// The global calendar on the generated large collection (2,000 trees,
// 100,000 works, 200,000 photo rows): opening it (every read, then the year
// view with its recap and twelve tiles), turning to the busiest month (its
// recap and day markers), selecting a day and a filter change. Against it,
// the sqlite3 shell reading the same lists and counting, per month of that
// year, the works and their groups (".timer" figures), one shell session
// after each opening. The memory the open calendar holds (heap in use with
// the screen shown, less before) is set against the works table's size on
// disk; the works read through generic rows shows what reading by position
// saves.
//
//   bench_calendar
#include "bench_home.h"
#include "sqlite_shell.h"
#include "collection_generator.h"
#include "models/travail.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/culture_template_repository.h"
#include "repositories/tache_type_repository.h"
#include "repositories/travail_repository.h"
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

namespace {

constexpr int kRuns = 5;

double medianMs(const std::function<void()> &fn, int runs = kRuns)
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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("QT_LOGGING_RULES", "ormelune.info=false");
    QApplication app(argc, argv);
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

    const double repoReads = medianMs([] {
        TravailRepository::instance().fetchCalendarTravaux();
        TacheTypeRepository::instance().fetchAllTacheTypes();
        BonsaiRepository::instance().fetchAllBonsais();
        CultureTemplateRepository::instance().fetchAllTemplates();
        CultureTemplateRepository::instance().fetchStepTemplateMap();
    });
    const double worksByPosition = medianMs([] { TravailRepository::instance().fetchAllTravaux(); });
    const double calendarWorks = medianMs([] { TravailRepository::instance().fetchCalendarTravaux(); });
    const double worksByName = medianMs([] {
        const QList<Row> rows =
            DatabaseCore::instance().database()->query(QStringLiteral("SELECT * FROM travail ORDER BY planned_date DESC"));
        QList<Travail> out;
        out.reserve(rows.size());
        for (const Row &r : rows)
            out.append(Travail::fromMap(r));
    });

    const QString y = QString::number(busiest.year());
    const QString reads = QStringLiteral(
        "SELECT uuid, bonsai_uuid, tache_type_uuid, planned_date, done_date, commentaire, done, reminders_json, "
        "group_uuid, template_step_uuid, created_at, updated_at FROM travail ORDER BY planned_date DESC;\n"
        "SELECT * FROM tache_type ORDER BY libelle;\n"
        "SELECT * FROM bonsai ORDER BY created_at DESC;\n"
        "SELECT * FROM culture_template ORDER BY nom;\n"
        "SELECT uuid, template_uuid FROM culture_template_step;\n");
    const QString counts = QStringLiteral(
        "SELECT strftime('%m', e / 1000, 'unixepoch', 'localtime') AS m, COUNT(*) - COUNT(group_uuid) AS lone, "
        "COUNT(DISTINCT group_uuid) AS groups, SUM(done) AS done FROM (SELECT CASE WHEN done = 1 AND done_date >= 1 "
        "THEN done_date ELSE planned_date END AS e, group_uuid, done FROM travail) "
        "WHERE strftime('%Y', e / 1000, 'unixepoch', 'localtime') = '") + y + QStringLiteral("' GROUP BY m;\n");

    // Ours and the shell alternate; the first opening also gives the memory
    // the open screen holds.
    CalendrierGlobalScreen *screen = nullptr;
    QList<double> opens, shellReadTimes, shellCountTimes;
    qint64 heldBytes = -1;
    for (int r = 0; r < kRuns; ++r) {
        if (screen) {
            nav.pop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        malloc_trim(0);
        const qint64 before = heapInUse();
        QElapsedTimer t;
        t.start();
        screen = new CalendrierGlobalScreen;
        nav.push(screen);
        screen->showYear(busiest.year());
        QCoreApplication::processEvents();
        opens.append(t.nsecsElapsed() / 1e6);
        if (r == 0)
            heldBytes = heapInUse() - before;
        shellReadTimes.append(shellMs(dbPath, reads));
        shellCountTimes.append(shellMs(dbPath, counts));
    }
    const double open = median(opens);
    const double shellReads = median(shellReadTimes);
    const double shellCounts = median(shellCountTimes);
    const double month = medianMs([&] {
        screen->showYear(busiest.year());
        screen->showMonth(busiest);
        QCoreApplication::processEvents();
    });
    const double day = medianMs([&] {
        screen->selectDay(busiest);
        QCoreApplication::processEvents();
    });
    const double filter = medianMs([&] {
        screen->setTypeFilter(screen->typeFilter() ? std::nullopt : std::optional<QString>(QStringLiteral("none")));
        QCoreApplication::processEvents();
    });

    std::printf("the five reads (repositories)   %8.1f ms\n", repoReads);
    std::printf("  the calendar's works          %8.1f ms\n", calendarWorks);
    std::printf("  every work whole, by position %8.1f ms\n", worksByPosition);
    std::printf("  every work whole, generic rows %7.1f ms\n", worksByName);
    std::printf("open, year view with 12 tiles   %8.1f ms\n", open);
    std::printf("busiest month with markers      %8.1f ms\n", month);
    std::printf("select a day                    %8.1f ms\n", day);
    std::printf("type filter on/off              %8.1f ms\n", filter);
    std::printf("sqlite3: the five reads         %8.1f ms\n", shellReads);
    std::printf("sqlite3: month counts of a year %8.1f ms\n", shellCounts);
    std::printf("  open / (reads + counts)       %8.2f\n",
                shellReads + shellCounts > 0 ? open / (shellReads + shellCounts) : 0.0);
    std::printf("memory held by the open calendar %7.1f MiB\n", heldBytes / 1048576.0);
    std::printf("  held / works table on disk    %8.2f\n", worksTableMb > 0 ? heldBytes / 1048576.0 / worksTableMb : 0.0);
    DatabaseCore::instance().close();
    return 0;
}
