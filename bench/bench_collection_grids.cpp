// The tree grid and the pot grid on a generated large collection whose covers
// are real photos of several megabytes: time until every card on screen shows
// its cover, scrolling page by page to the end (the whole run, and the paint
// of a screenful on the interface thread), and the memory each adds, against
// decoding the same visible covers at card size alone on as many threads:
// Qt's QImageReader told the size to decode to (setScaledSize), none of the
// program's code.
// Each measure runs in its own process, the grid and the covers alone
// alternating `rounds` times (the scroll to the end in the first round
// only); the ratio of each pair and their median are reported. `seed` is
// the generator's (its own by default), so that figures can come from a
// collection the benchmark was not tuned on.
//
//   bench_collection_grids [width=4000] [height=3000] [rounds=3] [seed]

#include "bench_home.h"
#include "collection_generator.h"
#include "platform/sqlite_database.h"
#include "sample_picture.h"
#include "screens/collection/collection_bonsai_screen.h"
#include "screens/collection/collection_pot_screen.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "widgets/collection_grid_view.h"
#include "widgets/navigator.h"
#include "widgets/screen_page.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <array>
#include <cstdio>
#include <unistd.h>

namespace ormelune {

namespace {

constexpr int kDistinct = 12; // distinct pictures, linked under every cover path

qint64 statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name(field);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}
// Memory in use now: what a step adds is told by the difference, since the
// generation of the collection sets the peak of the whole process.
qint64 rssKb()
{
    return statusKb("VmRSS:");
}

// A data root holding the generated collection, every tree and pot cover a
// file (hard links to a dozen distinct photos, so the disk is spared while
// every path is its own file to decode).
void prepare(const QString &home, int w, int h, quint32 seed)
{
    qputenv("HOME", home.toUtf8());
    qunsetenv("USERPROFILE");
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    QDir().mkpath(home + "/Documents");
    AppPaths::init();
    const QString root = AppPaths::getRoot();
    auto db = DatabaseCore::instance().database();
    db->transaction([&] { CollectionGenerator::generate(*db, {.travaux = 20000, .photos = 40000, .seed = seed}); });
    db->execute(QStringLiteral("UPDATE pot SET cover_photo_path = 'photos/pot_' || uuid || '_bench/cover.jpg'"));

    const QString sources = home + "/sources";
    QDir().mkpath(sources);
    for (int i = 0; i < kDistinct; ++i) {
        QFile f(QStringLiteral("%1/%2.jpg").arg(sources).arg(i));
        f.open(QIODevice::WriteOnly);
        f.write(samplePicture(i, w, h));
    }
    int n = 0;
    for (const char *sql : {"SELECT cover_photo_path FROM bonsai", "SELECT cover_photo_path FROM pot"})
        for (const Row &row : db->query(QString::fromLatin1(sql))) {
            const QString abs = root + QLatin1Char('/') + row.value("cover_photo_path").toString();
            QDir().mkpath(QFileInfo(abs).absolutePath());
            const QByteArray from = QStringLiteral("%1/%2.jpg").arg(sources).arg(n++ % kDistinct).toLocal8Bit();
            if (::link(from.constData(), abs.toLocal8Bit().constData()) != 0)
                QFile::copy(QString::fromLocal8Bit(from), abs);
        }
}

// Sleeps in the event loop until `done` holds. processEvents with a time
// limit never sleeps (it drops WaitForMoreEvents): looping on it kept a core
// busy that the program's workers need and the reference has to itself. A
// timer wakes the loop now and then in case nothing else does.
template <typename Done>
void waitUntil(Done done)
{
    QTimer wake;
    wake.start(5);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void waitSettled(CollectionGridView *grid)
{
    // Settled only once the grid has its size: before its layout, a grid
    // just shown may count fewer cards on screen than it will draw.
    waitUntil([grid] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return grid->visibleCoversSettled();
    });
    QCoreApplication::processEvents();
}

// first paint ms, scroll ms, longest paint us, KiB added at the end, cards on screen, cards in all, KiB
// added at the first paint, mean paint us, ms until the first cards show
int runGrid(const QString &home, const QString &kind, int w, int h, quint32 seed, bool toTheEnd)
{
    prepare(home, w, h, seed);
    Navigator nav;
    nav.push(new ScreenPage(QStringLiteral("Accueil")));
    nav.resize(1280, 800);
    nav.show();
    QCoreApplication::processEvents();
    const qint64 before = rssKb();
    QElapsedTimer timer;
    timer.start();
    ScreenPage *screen = kind == QLatin1String("trees") ? static_cast<ScreenPage *>(new CollectionBonsaiScreen)
                                                        : new CollectionPotScreen;
    nav.push(screen);
    auto *grid = screen->findChild<CollectionGridView *>();
    QCoreApplication::processEvents();
    // The trees are read on a worker thread: the first screenful's cards
    // show from a read of their own while the whole list is read.
    auto *trees = qobject_cast<CollectionBonsaiScreen *>(screen);
    if (trees)
        waitUntil([trees, grid] { return !trees->isLoading() || (grid->isVisible() && grid->count() > 0); });
    // The cards on screen, their covers still decoding.
    const qint64 cards = timer.elapsed();
    waitSettled(grid);
    const qint64 first = timer.elapsed();
    if (trees)
        waitUntil([trees] { return !trees->isLoading(); });
    const qint64 firstPeak = rssKb() - before;
    const int visible = int(grid->visibleIndexes().size());

    // Page by page to the end, each page drawn at once (the paint never waits
    // for a decode) and then waited for until its covers show.
    timer.restart();
    qint64 longestPaint = 0;
    qint64 allPaints = 0;
    QScrollBar *bar = grid->verticalScrollBar();
    while (toTheEnd && bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        grid->viewport()->repaint();
        waitSettled(grid);
    }
    const qint64 scroll = timer.elapsed();
    // Paints alone, at the end, with every cover on screen cached.
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer paint;
        paint.start();
        grid->viewport()->repaint();
        const qint64 spent = paint.nsecsElapsed() / 1000;
        longestPaint = qMax(longestPaint, spent);
        allPaints += spent;
    }
    std::printf("%lld %lld %lld %lld %d %d %lld %lld %lld\n", (long long)first, (long long)scroll,
                (long long)longestPaint, (long long)(rssKb() - before), visible, grid->count(), (long long)firstPeak,
                (long long)(allPaints / 50), (long long)cards);
    return 0;
}

// The covers of the first `visible` cards decoded at card size on worker
// threads (as many as the grid's decoder has: the global pool), without any
// screen and without the program's decoder.
int runAlone(const QString &home, const QString &kind, int w, int h, int visible, quint32 seed)
{
    prepare(home, w, h, seed);
    const QString root = AppPaths::getRoot();
    auto db = DatabaseCore::instance().database();
    const QString sql = kind == QLatin1String("trees")
        ? QStringLiteral("SELECT cover_photo_path FROM bonsai ORDER BY created_at DESC LIMIT ?")
        : QStringLiteral("SELECT cover_photo_path FROM pot ORDER BY nom COLLATE NOCASE LIMIT ?");
    QStringList paths;
    for (const Row &row : db->query(sql, {visible}))
        paths.append(root + QLatin1Char('/') + row.value("cover_photo_path").toString());
    // The box the grid asks at 1280 px and 2 per row.
    const double cw = CollectionGridView::cellWidthFor(1280, 2);
    const QSize box(int(std::ceil(cw / 64.0)) * 64, int(std::ceil(cw * 0.75 / 64.0)) * 64);
    const qint64 before = rssKb();
    QElapsedTimer timer;
    timer.start();
    const QList<QImage> images = QtConcurrent::blockingMapped(paths, [box](const QString &path) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        // The largest size of the picture's shape that fits the card.
        const QSize stored = reader.size();
        if (stored.isValid() && (stored.width() > box.width() || stored.height() > box.height()))
            reader.setScaledSize(stored.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        return reader.read();
    });
    const qint64 ms = timer.elapsed();
    const qint64 added = rssKb() - before;
    std::printf("%lld 0 0 %lld %d %d %lld 0\n", (long long)ms, (long long)added, int(images.size()), int(images.size()),
                (long long)added);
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
    QString mode, kind;
    if (!args.isEmpty() && args.first().startsWith("--mode=")) {
        mode = args.takeFirst().mid(7);
        kind = args.takeFirst();
    }
    const int w = args.value(0, QStringLiteral("4000")).toInt();
    const int h = args.value(1, QStringLiteral("3000")).toInt();
    if (!mode.isEmpty()) {
        // Children: width, height, cards on screen, seed, scroll.
        const int visible = args.value(2).toInt();
        const quint32 seed = args.value(3).toUInt();
        QTemporaryDir dir;
        return mode == QLatin1String("grid")
            ? runGrid(dir.path(), kind, w, h, seed, args.value(4) == QLatin1String("1"))
            : runAlone(dir.path(), kind, w, h, visible, seed);
    }
    const int rounds = std::max(1, args.value(2, QStringLiteral("3")).toInt());
    const quint32 seed = args.size() > 3 ? args.value(3).toUInt() : CollectionGenerator::Sizes().seed;

    auto run = [&](const QString &m, const QString &k, int shown, bool scroll) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(app.applicationFilePath(),
                {QStringLiteral("--mode=") + m, k, QString::number(w), QString::number(h), QString::number(shown),
                 QString::number(seed), scroll ? QStringLiteral("1") : QStringLiteral("0")});
        p.waitForFinished(-1);
        // The program's console lines come first; the figures are the last line.
        const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        std::array<qint64, 9> out{};
        for (int i = 0; i < 9; ++i)
            out[i] = f.value(i).toLongLong();
        return out;
    };
    std::printf("covers of %dx%d, window 1280x800, 2 per row, seed %u, %d rounds\n", w, h, seed, rounds);
    for (const QString &kind : {QStringLiteral("trees"), QStringLiteral("pots")}) {
        QList<double> ratios;
        QString pairs;
        for (int r = 0; r < rounds; ++r) {
            const auto grid = run(QStringLiteral("grid"), kind, 0, r == 0);
            const auto alone = run(QStringLiteral("alone"), kind, int(grid[4]), false);
            const double ratio = double(grid[0]) / qMax<qint64>(1, alone[0]);
            ratios.append(ratio);
            pairs += QStringLiteral(" %1/%2").arg(grid[0]).arg(alone[0]);
            if (r > 0)
                continue;
            std::printf("%s grid (%lld cards, %lld on screen)\n", qPrintable(kind), (long long)grid[5],
                        (long long)grid[4]);
            std::printf("  first cards shown %6lld ms, first paint with covers %6lld ms, memory added %7lld KiB\n",
                        (long long)grid[8], (long long)grid[0], (long long)grid[6]);
            std::printf("  scroll to the end page by page %7lld ms (%lld ms a card), memory added %7lld KiB\n",
                        (long long)grid[1], (long long)(grid[1] / qMax<qint64>(1, grid[5])), (long long)grid[3]);
            std::printf("  paint of a screenful of cards: mean %lld us, longest %lld us\n", (long long)grid[7],
                        (long long)grid[2]);
            std::printf("  same covers decoded alone %4lld ms, memory added %7lld KiB\n", (long long)alone[0],
                        (long long)alone[3]);
            std::printf("  memory at first paint x%.2f of the covers alone\n",
                        double(grid[6]) / qMax<qint64>(1, alone[3]));
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("  first paint / covers alone, ms by pair:%s -> ratios", qPrintable(pairs));
        for (const double ratio : std::as_const(ratios))
            std::printf(" %.2f", ratio);
        std::printf(", median x%.2f\n", ratios.at(ratios.size() / 2));
    }
    return 0;
}
