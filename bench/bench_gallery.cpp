// The gallery of one tree holding many photos: time until every tile on
// screen shows its thumbnail, and the peak memory of the process, against
// decoding the same pictures at full size (what a view without scaled
// decoding pays for the same tiles). Each side runs in its own process so
// that each peak is its own.
//
//   bench_gallery [count=500] [width=4000] [height=3000]

#include "platform/sqlite_database.h"
#include "screens/bonsai_gallery_screen.h"
#include "services/app_image_provider.h"
#include "services/app_paths.h"
#include "services/database_core.h"
#include "widgets/navigator.h"
#include "widgets/photo_grid_view.h"

#include <QApplication>
#include <QEventLoop>
#include <array>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtConcurrent/QtConcurrentMap>
#include <cstdio>

namespace {

constexpr int kDistinct = 12;   // distinct pictures, copied to fill the gallery

qint64 peakRssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// A photo-like picture: gradients and shapes, so that JPEG has real work.
QByteArray samplePicture(int index, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor::fromHsv((index * 37) % 360, 90, 230));
    sky.setColorAt(1, QColor(0x4D, 0x60, 0x4B));
    p.fillRect(image.rect(), sky);
    QRandomGenerator rng(index);
    for (int i = 0; i < 400; ++i) {
        p.setBrush(QColor::fromHsv(rng.bounded(60, 140), 160, rng.bounded(80, 220)));
        p.setPen(Qt::NoPen);
        const int r = rng.bounded(w / 60, w / 12);
        p.drawEllipse(QPoint(rng.bounded(w), rng.bounded(h / 2, h)), r, r);
    }
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Sets up a data root holding `count` photos of one tree; returns their paths.
QStringList prepare(const QString &home, int count, int w, int h)
{
    qputenv("HOME", home.toUtf8());
    qunsetenv("USERPROFILE");
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    QDir().mkpath(home + "/Documents");
    AppPaths::init();
    const QString root = AppPaths::getRoot();
    auto db = DatabaseCore::instance().database();
    db->insert("bonsai", Row{{"uuid", "t1"}, {"nom", "Érable"}});
    QList<QByteArray> pictures;
    for (int i = 0; i < kDistinct; ++i)
        pictures.append(samplePicture(i, w, h));
    QStringList paths;
    db->transaction([&] {
        for (int i = 0; i < count; ++i) {
            const QString rel = QStringLiteral("photos/bonsai_t1_Erable/travaux/photo_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            QDir().mkpath(QFileInfo(root + "/" + rel).absolutePath());
            QFile f(root + "/" + rel);
            f.open(QIODevice::WriteOnly);
            f.write(pictures.at(i % kDistinct));
            db->insert("photo", Row{{"uuid", QStringLiteral("p%1").arg(i)}, {"path", rel}, {"type", "travail"},
                                    {"bonsai_uuid", "t1"}, {"created_at", qint64(1700000000000LL + i * 60000LL)}});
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

int runOurs(const QString &home, int count, int w, int h)
{
    prepare(home, count, w, h);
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
    std::printf("%lld %lld %d\n", (long long)ms, (long long)peakRssKb(), visible);
    return 0;
}

int runFull(const QString &home, int count, int w, int h, int visible)
{
    const QStringList paths = prepare(home, count, w, h);
    const QString root = AppPaths::getRoot();
    QElapsedTimer timer;
    timer.start();
    // Full-size decodes of the tiles on screen, kept as an image cache keeps
    // them, on as many threads as ours uses.
    const QStringList shown = paths.mid(0, visible);
    const QList<QImage> images = QtConcurrent::blockingMapped(shown, [root](const QString &rel) {
        QImageReader reader(root + "/" + rel);
        reader.setAutoTransform(true);
        return reader.read();
    });
    const qint64 ms = timer.elapsed();
    std::printf("%lld %lld %d\n", (long long)ms, (long long)peakRssKb(), int(images.size()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString mode;
    if (!args.isEmpty() && args.first().startsWith("--mode=")) {
        mode = args.takeFirst().mid(7);
    }
    const int count = args.value(0, QStringLiteral("500")).toInt();
    const int w = args.value(1, QStringLiteral("4000")).toInt();
    const int h = args.value(2, QStringLiteral("3000")).toInt();
    const int visible = args.value(3, QStringLiteral("0")).toInt();

    if (mode == QLatin1String("ours") || mode == QLatin1String("full")) {
        QTemporaryDir dir;
        return mode == QLatin1String("ours") ? runOurs(dir.path(), count, w, h)
                                             : runFull(dir.path(), count, w, h, visible);
    }

    auto run = [&](const QString &m, int shown) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(app.applicationFilePath(), {QStringLiteral("--mode=") + m, QString::number(count), QString::number(w),
                                            QString::number(h), QString::number(shown)});
        p.waitForFinished(-1);
        // The program's console lines come first; the figures are the last line.
        const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        return std::array<qint64, 3>{f.value(0).toLongLong(), f.value(1).toLongLong(), f.value(2).toLongLong()};
    };
    const auto ours = run(QStringLiteral("ours"), 0);
    const auto full = run(QStringLiteral("full"), int(ours[2]));
    std::printf("gallery of %d photos of %dx%d, %lld tiles on screen (1280x800)\n", count, w, h, (long long)ours[2]);
    std::printf("  scaled decoding (gallery): first paint %6lld ms, peak RSS %7lld KiB\n", (long long)ours[0],
                (long long)ours[1]);
    std::printf("  full-size decoding       : same tiles %6lld ms, peak RSS %7lld KiB\n", (long long)full[0],
                (long long)full[1]);
    std::printf("  ratio full / scaled      : time x%.1f, memory x%.1f\n", double(full[0]) / qMax<qint64>(1, ours[0]),
                double(full[1]) / qMax<qint64>(1, ours[1]));
    return 0;
}
