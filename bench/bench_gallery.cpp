// The gallery of one tree holding many photos: time until every tile on
// screen shows its thumbnail, and the peak memory of the process, against
// the bare work of the same screenful: decoding the same visible pictures at
// the size their tiles show, on as many threads. The fixture (database and
// pictures) is written once by the parent; each measured side runs in a
// process of its own that only reads it, so that each peak is its own.
// Ours and the reference alternate; the figures are medians.
//
//   bench_gallery [count=500] [width=4000] [height=3000] [rounds=3]

#include "bench_home.h"
#include "peak_memory.h"
#include "platform/sqlite_database.h"
#include "sample_picture.h"
#include "screens/collection/bonsai_gallery_screen.h"
#include "services/photos/app_image_provider.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "widgets/navigator.h"
#include "widgets/photo_grid_view.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <array>
#include <cstdio>

namespace ormelune {

namespace {

constexpr int kDistinct = 12; // distinct pictures, copied to fill the gallery

// A photo-like picture: gradients and shapes, so that JPEG has real work.

// Points the program at the profile `home`.
QString useProfile(const QString &home)
{
    qputenv("HOME", home.toUtf8());
    qunsetenv("USERPROFILE");
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    QDir().mkpath(home + "/Documents");
    AppPaths::init();
    return AppPaths::getRoot();
}

// Sets up a data root holding `count` photos of one tree; returns their paths.
QStringList prepare(const QString &home, int count, int w, int h)
{
    const QString root = useProfile(home);
    auto db = DatabaseCore::instance().database();
    db->insert("bonsai", Row{{"uuid", "t1"}, {"nom", "Érable"}});
    QList<QByteArray> pictures;
    for (int i = 0; i < kDistinct; ++i)
        pictures.append(samplePicture(i, w, h));
    QStringList paths;
    db->transaction([&] {
        for (int i = 0; i < count; ++i) {
            const QString rel =
                QStringLiteral("photos/bonsai_t1_Erable/travaux/photo_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            QDir().mkpath(QFileInfo(root + "/" + rel).absolutePath());
            QFile f(root + "/" + rel);
            f.open(QIODevice::WriteOnly);
            f.write(pictures.at(i % kDistinct));
            db->insert("photo",
                       Row{{"uuid", QStringLiteral("p%1").arg(i)},
                           {"path", rel},
                           {"type", "travail"},
                           {"bonsai_uuid", "t1"},
                           {"created_at", qint64(1700000000000LL + i * 60000LL)}});
            paths.append(rel);
        }
    });
    return paths;
}

// Rows whose tile is on screen.
QList<int> visibleTiles(PhotoGridView *grid)
{
    QList<int> out;
    const QRect view = grid->viewport()->rect();
    for (int i = 0; i < grid->tileCount(); ++i)
        if (grid->visualRect(grid->model()->index(i, 0)).intersects(view))
            out.append(i);
    return out;
}

int runOurs(const QString &home)
{
    useProfile(home);
    Navigator nav;
    nav.resize(1280, 800);
    nav.show();
    QElapsedTimer timer;
    timer.start();
    auto *screen = new BonsaiGalleryScreen(QStringLiteral("t1"));
    nav.push(screen);
    int loaded = 0;
    int visible = 0;
    QEventLoop loop;
    QObject::connect(&AppImageProvider::instance(), &AppImageProvider::imageLoaded, [&] {
        if (++loaded >= visible)
            loop.quit();
    });
    QCoreApplication::processEvents();
    visible = int(visibleTiles(screen->grid()).size());
    if (loaded < visible)
        loop.exec();
    QCoreApplication::processEvents();
    const qint64 ms = timer.elapsed();
    const QSize cell = screen->grid()->cellSize();
    std::printf("%lld %lld %d %d %d\n", (long long)ms, (long long)peakRssKb(), visible, cell.width(), cell.height());
    return 0;
}

// The same visible pictures (the newest first, as the gallery orders them),
// decoded at the size of the tile that shows them and kept, on as many
// threads as ours uses.
int runScaled(const QString &home, int visible, const QSize &cell)
{
    const QString root = useProfile(home);
    QStringList shown;
    {
        auto db = DatabaseCore::instance().database();
        for (const Row &row :
             db->query(QStringLiteral("SELECT path FROM photo ORDER BY created_at DESC LIMIT ?"), {visible}))
            shown << row.value(QStringLiteral("path")).toString();
    }
    QElapsedTimer timer;
    timer.start();
    const QList<QImage> images = QtConcurrent::blockingMapped(shown, [root, cell](const QString &rel) {
        QImageReader reader(root + "/" + rel);
        reader.setAutoTransform(true);
        reader.setScaledSize(reader.size().scaled(cell, Qt::KeepAspectRatio));
        return reader.read();
    });
    const qint64 ms = timer.elapsed();
    std::printf("%lld %lld %d 0 0\n", (long long)ms, (long long)peakRssKb(), int(images.size()));
    return 0;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    prepareBenchProcess();
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args.first() == QLatin1String("--ours"))
        return runOurs(args.value(1));
    if (!args.isEmpty() && args.first() == QLatin1String("--scaled"))
        return runScaled(args.value(1), args.value(2).toInt(), QSize(args.value(3).toInt(), args.value(4).toInt()));

    const int count = args.value(0, QStringLiteral("500")).toInt();
    const int w = args.value(1, QStringLiteral("4000")).toInt();
    const int h = args.value(2, QStringLiteral("3000")).toInt();
    const int rounds = std::max(3, args.value(3, QStringLiteral("3")).toInt());

    QTemporaryDir home;
    prepare(home.path(), count, w, h);
    DatabaseCore::instance().close();

    auto run = [&](const QStringList &childArgs) {
        QProcess p;
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(app.applicationFilePath(), childArgs);
        p.waitForFinished(-1);
        // The program's console lines come first; the figures are the last line.
        const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        std::array<qint64, 5> out{};
        for (int i = 0; i < 5; ++i)
            out[i] = f.value(i).toLongLong();
        return out;
    };
    QList<double> oursMs, oursKb, refMs, refKb;
    qint64 visible = 0, cellW = 0, cellH = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto ours = run({QStringLiteral("--ours"), home.path()});
        visible = ours[2];
        cellW = ours[3];
        cellH = ours[4];
        const auto ref = run({QStringLiteral("--scaled"), home.path(), QString::number(visible), QString::number(cellW),
                              QString::number(cellH)});
        oursMs << ours[0];
        oursKb << ours[1];
        refMs << ref[0];
        refKb << ref[1];
    }
    std::printf("gallery of %d photos of %dx%d, %lld tiles of %lldx%lld on screen (1280x800), median of %d\n", count, w,
                h, (long long)visible, (long long)cellW, (long long)cellH, rounds);
    std::printf("  gallery screen               : all tiles shown %7.0f ms, peak RSS %8.0f KiB\n", median(oursMs),
                median(oursKb));
    std::printf("  same tiles decoded at size    : %7.0f ms, peak RSS %8.0f KiB\n", median(refMs), median(refKb));
    std::printf("  ratio gallery / reference     : time %.2f, memory %.2f\n", median(oursMs) / qMax(1.0, median(refMs)),
                median(oursKb) / qMax(1.0, median(refKb)));
    return 0;
}
