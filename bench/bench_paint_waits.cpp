// Painting while pictures decode: the tree grid (2,000 trees, covers of
// several megabytes), group entry on every tree and group entry on a
// programme day of 1,300 trees (each line with its tree's cover) run down
// with the mouse wheel, a notch every 16 ms (250 notches, or to the end),
// while the covers they show decode in the background. Reported: the
// longest time the interface thread's event loop went without turning, and
// how many turns took over 50 and 100 ms. Qt's raster engine splits large
// fills and lines over Qt's global thread pool and waits for the pieces, and
// so does its smooth scaling of a picture drawn at another size: a pool full
// of the program's own decodes, or a paint that scales, makes the paint
// wait. With `busy`, a busy loop runs on every core meanwhile (as other
// programs would), in processes of their own.
// Each run in a process of its own, from a fresh collection; `seed` is the
// generator's (its own by default).
//
//   QT_QPA_PLATFORM=offscreen bench_paint_waits [runs=3] [seed] [width=4000] [height=3000] [busy]

#include "bench_home.h"
#include "collection_generator.h"
#include "freeze_probe.h"
#include "platform/sqlite_database.h"
#include "sample_picture.h"
#include "screens/catalogue/group_entry_screen.h"
#include "screens/catalogue/tree_check_list.h"
#include "screens/collection/collection_bonsai_screen.h"
#include "services/photos/app_image_provider.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "widgets/collection_grid_view.h"
#include "widgets/navigator.h"
#include "widgets/screen_page.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace ormelune {

namespace {

constexpr int kDistinct = 12;
const QString kDay = QStringLiteral("bench-da-20260315");
constexpr int kDayTrees = 1300;

// The generated collection, each tree's cover a file of its own (hard links
// to a dozen distinct photos).
void prepare(const QString &home, int w, int h, quint32 seed)
{
    useBenchHome(home);
    const QString root = AppPaths::getRoot();
    auto db = DatabaseCore::instance().database();
    db->transaction([&] { CollectionGenerator::generate(*db, {.travaux = 20000, .photos = 40000, .seed = seed}); });
    const QString sources = home + "/sources";
    QDir().mkpath(sources);
    for (int i = 0; i < kDistinct; ++i) {
        QFile f(QStringLiteral("%1/%2.jpg").arg(sources).arg(i));
        f.open(QIODevice::WriteOnly);
        f.write(samplePicture(i, w, h));
    }
    int n = 0;
    for (const Row &row : db->query(QStringLiteral("SELECT cover_photo_path FROM bonsai"))) {
        const QString abs = root + QLatin1Char('/') + row.value("cover_photo_path").toString();
        QDir().mkpath(QFileInfo(abs).absolutePath());
        const QByteArray from = QStringLiteral("%1/%2.jpg").arg(sources).arg(n++ % kDistinct).toLocal8Bit();
        if (::link(from.constData(), abs.toLocal8Bit().constData()) != 0)
            QFile::copy(QString::fromLocal8Bit(from), abs);
    }
    // A programme followed by most trees, its day not validated yet: one
    // pending work a tree on that day.
    db->transaction([&] {
        db->execute(QStringLiteral("INSERT INTO culture_template (uuid, nom, couleur) "
                                   "VALUES ('bench-day-programme', 'Printemps', '#4CAF50')"));
        db->execute(QStringLiteral("INSERT INTO culture_template_step (uuid, template_uuid, tache_type_uuid) "
                                   "SELECT 'bench-day-step', 'bench-day-programme', uuid FROM tache_type LIMIT 1"));
        db->execute(QStringLiteral("INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, done, planned_date, "
                                   "group_uuid, template_step_uuid) "
                                   "SELECT 'bench-day-' || b.uuid, b.uuid, s.tache_type_uuid, 0, ?, ?, s.uuid "
                                   "FROM (SELECT uuid FROM bonsai ORDER BY rowid LIMIT ?) b, culture_template_step s "
                                   "WHERE s.uuid = 'bench-day-step'"),
                    {QDateTime(QDate::currentDate(), QTime(9, 0)).toMSecsSinceEpoch(), kDay, kDayTrees});
    });
}

struct Run
{
    qint64 longest = 0;
    int over50 = 0;
    int over100 = 0;
    qint64 ms = 0;
    int notches = 0;
    int decodes = 0;
};

constexpr int kNotches = 250;

// The wheel turned down a notch every 16 ms over `viewport`, kNotches times
// or until `bar` is at its end; the event loop's gaps are noted by a 2 ms
// timer.
Run wheelDown(QWidget *viewport, QScrollBar *bar)
{
    Run run;
    QTimer wheel;
    wheel.setInterval(16);
    QObject::connect(&wheel, &QTimer::timeout, viewport, [&] {
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        QCoreApplication::postEvent(viewport,
                                    new QWheelEvent(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120),
                                                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
        ++run.notches;
    });
    // Gaps counted by a second timer of the same period as the probe's.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    QTimer tick;
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, viewport, [&] {
        const qint64 now = clock.elapsed();
        const qint64 gap = now - last;
        last = now;
        run.over50 += gap > 50;
        run.over100 += gap > 100;
    });
    const int decodesBefore = AppImageProvider::instance().decodeCount();
    FreezeProbe probe;
    run.longest = probe.run(
        [&] {
            clock.restart();
            last = 0;
            tick.start();
            wheel.start();
        },
        [&] { return run.notches >= kNotches || (bar->maximum() > 0 && bar->value() >= bar->maximum()); }, 300000);
    wheel.stop();
    tick.stop();
    run.ms = probe.elapsedMs();
    run.decodes = AppImageProvider::instance().decodeCount() - decodesBefore;
    return run;
}

void print(const char *what, const Run &r)
{
    std::printf("%s %lld %d %d %lld %d %d\n", what, (long long)r.longest, r.over50, r.over100, (long long)r.ms,
                r.notches, r.decodes);
}

int runOnce(quint32 seed, int w, int h)
{
    QTemporaryDir dir;
    prepare(dir.path(), w, h, seed);
    std::printf("ready\n");
    std::fflush(stdout);
    Navigator nav;
    nav.push(new ScreenPage(QStringLiteral("Accueil")));
    nav.resize(1280, 800);
    nav.show();
    QCoreApplication::processEvents();

    // The tree grid, two covers a row, opened and settled, then run down.
    auto *trees = new CollectionBonsaiScreen;
    nav.push(trees);
    auto *grid = trees->findChild<CollectionGridView *>();
    while (trees->isLoading() || !grid->isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    while (!grid->visibleCoversSettled())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    print("grid", wheelDown(grid->viewport(), grid->verticalScrollBar()));
    nav.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AppImageProvider::instance().clear();

    // Group entry on every tree, each line with its tree's cover.
    auto *entry = new GroupEntryScreen(QString());
    nav.push(entry);
    while (!entry->isLoaded())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    auto *scroll = entry->findChild<QScrollArea *>(QStringLiteral("groupEntryScroll"));
    print("entry", wheelDown(scroll->viewport(), scroll->verticalScrollBar()));
    nav.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AppImageProvider::instance().clear();

    // Group entry on the programme day, its 1,300 works open under its head.
    auto *day = new GroupEntryScreen(kDay);
    nav.push(day);
    while (!day->isLoaded())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    scroll = day->findChild<QScrollArea *>(QStringLiteral("groupEntryScroll"));
    print("day", wheelDown(scroll->viewport(), scroll->verticalScrollBar()));
    nav.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DatabaseCore::instance().close();
    return 0;
}

// A busy loop on one core, until killed.
int spin()
{
    volatile quint64 n = 0;
    for (;;)
        n = n + 1;
    return 0;
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    prepareBenchProcess();
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args.first() == QLatin1String("--spin"))
        return spin();
    const bool child = !args.isEmpty() && args.first() == QLatin1String("--child");
    if (child)
        args.removeFirst();
    const bool busy = args.value(4) == QLatin1String("busy");
    const int runs = std::max(1, args.value(0, QStringLiteral("3")).toInt());
    const quint32 seed = args.size() > 1 ? args.value(1).toUInt() : CollectionGenerator::Sizes().seed;
    const int w = args.value(2, QStringLiteral("4000")).toInt();
    const int h = args.value(3, QStringLiteral("3000")).toInt();
    if (child)
        return runOnce(seed, w, h);

    std::printf("covers of %dx%d, window 1280x800, seed %u, %d runs%s; per run: longest gap, turns over 50 / 100 ms, "
                "time to the end, notches, pictures decoded\n",
                w, h, seed, runs, busy ? ", a busy loop on every core" : "");
    for (int r = 0; r < runs; ++r) {
        // The busy loops start once the collection is made, with the first
        // screen: each a process of its own, ended with the run.
        QList<QProcess *> spinners;
        const auto startSpinners = [&] {
            for (int i = 0; busy && i < QThread::idealThreadCount(); ++i) {
                auto *spinner = new QProcess;
                spinner->start(app.applicationFilePath(), {QStringLiteral("--spin")});
                spinners.append(spinner);
            }
        };
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(app.applicationFilePath(),
                {QStringLiteral("--child"), QStringLiteral("1"), QString::number(seed), QString::number(w),
                 QString::number(h)});
        // The child says when its collection is ready; the busy loops start then.
        p.waitForReadyRead(-1);
        QByteArray out = p.readAllStandardOutput();
        startSpinners();
        p.waitForFinished(-1);
        out += p.readAllStandardOutput();
        for (QProcess *spinner : std::as_const(spinners)) {
            spinner->kill();
            spinner->waitForFinished(-1);
            delete spinner;
        }
        for (const QByteArray &line : out.split('\n')) {
            const QList<QByteArray> f = line.trimmed().split(' ');
            if (f.size() != 7 || (f[0] != "grid" && f[0] != "entry" && f[0] != "day"))
                continue;
            std::printf("  %-5s longest gap %5lld ms, over 50 ms %3d, over 100 ms %3d, to the end %6lld ms "
                        "(%d notches, %d pictures decoded)\n",
                        f[0].constData(), f[1].toLongLong(), f[2].toInt(), f[3].toInt(), f[4].toLongLong(),
                        f[5].toInt(), f[6].toInt());
        }
        std::fflush(stdout);
    }
    return 0;
}
