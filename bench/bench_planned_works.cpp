// The planned works (every work not done) on the grower-shaped collection
// (grower_collection.h), opened until their cards are drawn, against the
// sqlite3 shell reading the same rows, each a process of its own,
// alternating: the load average is printed beside each pair, and the
// medians of the times and of the ratios pair by pair at the end.
//
//   bench_planned_works [pairs=5] [seed=20260315] [order=random|date]
//   bench_planned_works --ours <home>   (one open, on BENCH_HOME's collection)
//
// Ours: a process that opens the collection, then pushes the screen and
// waits (sleeping in its event loop) until the list's viewport is painted
// with cards (the earliest works, read before the whole list), then until
// the whole list is in; the times from the push. The reference: the sqlite3
// shell started on the same database, its rows to /dev/null, from its start
// to its exit.
#include "bench_home.h"
#include "grower_collection.h"
#include "paint_watch.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "screens/care/planned_works/travaux_planifies_screen.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "widgets/navigator.h"
#include "widgets/screen_page.h"
#include "widgets/work_card_list.h"
#include "widgets/work_card_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <tuple>

namespace ormelune {

namespace {

// What the screen reads before it shows (the cards on screen read their
// photos afterwards).
const char *const kReads = "SELECT * FROM travail WHERE done IS NOT 1;\n"
                           "SELECT * FROM tache_type;\nSELECT * FROM bonsai;\n";

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll().split(' ').first());
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Ours, in this process: milliseconds from the push until drawn.
int runOurs(const QString &home)
{
    useBenchHome(home);
    DatabaseCore::instance().database();
    Navigator nav;
    nav.resize(1280, 900);
    nav.show();
    nav.push(new ScreenPage(QStringLiteral("Accueil")));
    QCoreApplication::processEvents();
    PaintWatch watch;
    TravauxPlanifiesScreen *screen = nullptr;
    QElapsedTimer timer;
    timer.start();
    nav.push(screen = new TravauxPlanifiesScreen);
    // A timer wakes the loop now and then in case nothing else does; the
    // loop sleeps otherwise, leaving the cores to the workers.
    QTimer wake;
    wake.start(5);
    while (!(screen->workList()->isVisible() && screen->workModel()->shownCount() > 0
             && watch.painted(screen->workList()->viewport())))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 ms = timer.elapsed();
    const int drawn = screen->workModel()->shownCount();
    while (screen->isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("%lld %d %lld %d\n", (long long)ms, drawn, (long long)timer.elapsed(),
                screen->workModel()->shownCount());
    nav.pop();
    DatabaseCore::instance().close();
    return 0;
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    prepareBenchProcess();
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--ours") == 0)
        return runOurs(QString::fromLocal8Bit(argv[2]));
    const int pairs = countArg(argc, argv, 1, 5);
    const quint32 seed = seedArg(argc, argv, 2, 20260315);
    const auto order = orderArg(argc, argv, 3);
    if (!order)
        return 2;
    // BENCH_HOME: a folder kept between runs (made on the first), so that
    // `--ours <folder>` can be run alone, under a profiler.
    QTemporaryDir temporary;
    const QString home =
        qEnvironmentVariableIsEmpty("BENCH_HOME") ? temporary.path() : qEnvironmentVariable("BENCH_HOME");
    const bool made = QFile::exists(home + QStringLiteral("/Documents"));
    useBenchHome(home);
    if (!made) {
        auto db = DatabaseCore::instance().database();
        GrowerCollection::make(*db, seed, *order);
        Clock::reset();
        GrowerCollection::print(GrowerCollection::shapeOf(*db), seed, *order);
    }
    {
        auto db = DatabaseCore::instance().database();
        std::printf("works not done %lld\n",
                    db->scalar(QStringLiteral("SELECT COUNT(*) FROM travail WHERE done IS NOT 1")).toLongLong());
    }
    DatabaseCore::instance().close();
    const QString dbPath = AppPaths::getRoot() + QStringLiteral("/ormelune.db");

    const auto ours = [&] {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(app.applicationFilePath(), {QStringLiteral("--ours"), home});
        p.waitForFinished(-1);
        const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        return std::tuple<double, int, double, int>(f.value(0).toDouble(), f.value(1).toInt(), f.value(2).toDouble(),
                                                    f.value(3).toInt());
    };
    const auto shell = [&] {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {dbPath});
        if (!p.waitForStarted())
            return -1.0;
        p.write(QByteArray(".output /dev/null\n") + kReads);
        p.closeWriteChannel();
        p.waitForFinished(-1);
        return t.nsecsElapsed() / 1e6;
    };
    // One of each first, not counted: the database's pages in the file cache.
    ours();
    shell();
    QList<double> oursMs, shellMs, ratios;
    for (int i = 0; i < pairs; ++i) {
        const QString loadBefore = loadAverage();
        const auto [a, shown, whole, all] = ours();
        const double b = shell();
        oursMs.append(a);
        shellMs.append(b);
        ratios.append(a / std::max(1.0, b));
        std::printf("pair %d: drawn after %6.0f ms (%d cards; all %d after %.0f ms), sqlite3 %6.0f ms, ratio %5.2f, "
                    "load %s -> %s\n",
                    i + 1, a, shown, all, whole, b, a / std::max(1.0, b), qPrintable(loadBefore),
                    qPrintable(loadAverage()));
        std::fflush(stdout);
    }
    std::printf("medians: drawn after %.0f ms, sqlite3 %.0f ms, ratio of the medians %.2f, median of the ratios %.2f\n",
                median(oursMs), median(shellMs), median(oursMs) / std::max(1.0, median(shellMs)), median(ratios));
    return 0;
}
