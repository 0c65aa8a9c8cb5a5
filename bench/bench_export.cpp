// The full export of a large generated collection with its pictures, against
// Info-ZIP `zip -r` of the same files doing what the export does: the
// pictures stored as they are and the rest deflated at the same level
// (`zip -6 -n .jpg:.jpeg:.png:.webp`), and everything stored (`zip -0`), in
// the same run. The export runs in a process of its own so that its peak
// memory is its own, next to the peak of a process that only opens the same
// database.
//
//   bench_export [pictures=40000] [kilobytes per picture=60] [base folder] [rounds=3]
//
// Each time is the median of `rounds` runs, ours and the references
// alternating.
//
// The pictures are real JPEG files (photo-like scenes with sensor noise,
// quality 90), so that the figures say what deflate does to such files.

#include "bench_home.h"
#include "collection_generator.h"

#include "peak_memory.h"
#include "platform/sqlite_database.h"
#include "services/transfer/import_export_service.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace ormelune {

namespace {

constexpr int kDistinct = 16;

QByteArray jpegOf(int index, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor::fromHsv((index * 37) % 360, 90, 230));
    sky.setColorAt(1, QColor(0x4D, 0x60, 0x4B));
    p.fillRect(image.rect(), sky);
    QRandomGenerator rng(index);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 300; ++i) {
        p.setBrush(QColor::fromHsv(rng.bounded(60, 140), 160, rng.bounded(80, 220)));
        const int r = rng.bounded(qMax(2, w / 60), qMax(3, w / 12));
        p.drawEllipse(QPoint(rng.bounded(w), rng.bounded(h / 3, h)), r, r);
    }
    p.end();
    // Sensor grain: what makes a camera's JPEG dense.
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = int(rng.bounded(17)) - 8;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255), qBound(0, qBlue(c) + n, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Pictures of about `kb` kilobytes: one trial decides the size in pixels.
QList<QByteArray> samplePictures(int kb)
{
    const QByteArray trial = jpegOf(0, 400, 300);
    const double scale = std::sqrt(double(kb) * 1024 / qMax<qsizetype>(1, trial.size()));
    const int w = qMax(16, int(400 * scale)), h = qMax(12, int(300 * scale));
    QList<QByteArray> pictures;
    for (int i = 0; i < kDistinct; ++i)
        pictures.append(jpegOf(i, w, h));
    return pictures;
}

void useHome(const QString &home)
{
    qputenv("HOME", QFile::encodeName(home));
    qunsetenv("USERPROFILE");
    qunsetenv("BONSAI_DATA_PATH");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/.local/share"));
    QDir().mkpath(home + "/Documents");
}

qint64 generate(const QString &home, int pictures, int kb)
{
    useHome(home);
    AppPaths::init();
    AppPaths::ensureAllFoldersExist();
    const QString root = AppPaths::getRoot();
    auto db = DatabaseCore::instance().database();
    CollectionGenerator::Sizes sizes;
    sizes.especes = 150;
    sizes.bonsais = qMax(10, pictures / 40);
    sizes.pots = sizes.bonsais / 3 + 1;
    sizes.travaux = qMax(10, pictures / 4);
    sizes.photos = pictures;
    CollectionGenerator::generate(*db, sizes);

    const QList<QByteArray> samples = samplePictures(kb);
    qint64 bytes = 0;
    int n = 0;
    for (const Row &r : db->query(QStringLiteral("SELECT path FROM photo ORDER BY rowid"))) {
        const QString path = root + QLatin1Char('/') + r.value(QStringLiteral("path")).toString();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        const QByteArray &picture = samples.at(n++ % kDistinct);
        f.write(picture);
        bytes += picture.size();
    }
    for (int i = 0; i < 40; ++i) {
        const QString path = QStringLiteral("%1/espece_documents/e%2/fiche.pdf").arg(root).arg(i);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray("%PDF-1.4 fiche de culture ").repeated(4000));
        bytes += f.size();
    }
    db.reset();
    DatabaseCore::instance().close();
    std::printf("collection: %d pictures of %.0f KiB on average, %.1f MiB in all\n", n, n ? bytes / 1024.0 / n : 0.0,
                bytes / 1048576.0);
    return bytes;
}

// Child process: one export (or only the database opening), then the figures.
int runChild(const QString &mode, const QString &home)
{
    useHome(home);
    AppPaths::init();
    DatabaseCore::instance().database();
    QElapsedTimer t;
    t.start();
    QString path;
    if (mode == QLatin1String("export"))
        path = ImportExportService().exportAll();
    const qint64 ms = t.elapsed();
    std::printf("\n%lld %lld %lld %s\n", (long long)ms, (long long)peakRssKb(), (long long)QFileInfo(path).size(),
                qPrintable(path));
    return 0;
}

struct Figures
{
    double seconds = 0;
    qint64 rssKb = 0;
    qint64 bytes = 0;
    QString path;
};

Figures child(const QString &self, const QString &mode, const QString &home)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(self, {QStringLiteral("--mode=") + mode, home});
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        qFatal("%s failed", qPrintable(mode));
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    return {f.value(0).toLongLong() / 1000.0, f.value(1).toLongLong(), f.value(2).toLongLong(),
            QString::fromUtf8(f.value(3))};
}

// Info-ZIP over the same files, `options` before the archive name.
Figures infoZip(const QString &root, const QStringList &options, const QString &out)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setWorkingDirectory(root);
    p.start(QStringLiteral("zip"),
            QStringList{QStringLiteral("-r"), QStringLiteral("-q")} + options
                + QStringList{out, QStringLiteral("ormelune.db"), QStringLiteral("photos"),
                              QStringLiteral("espece_documents")});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("zip failed: %s", p.readAllStandardError().constData());
    const Figures f{t.nsecsElapsed() / 1e9, 0, QFileInfo(out).size(), out};
    QFile::remove(out);
    return f;
}

// The run of median time, its size and memory with it.
Figures median(QList<Figures> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Figures &a, const Figures &b) { return a.seconds < b.seconds; });
    return runs.at(runs.size() / 2);
}

void line(const char *what, const Figures &f, const Figures &stored, const Figures &zip0, qint64 input)
{
    std::printf("  %-44s %8.2f s  %10.1f MiB  (%6.2f %% of the input)  time x%.2f of zip -6 -n, x%.2f of zip -0\n",
                what, f.seconds, f.bytes / 1048576.0, 100.0 * f.bytes / qMax<qint64>(1, input),
                f.seconds / qMax(1e-9, stored.seconds), f.seconds / qMax(1e-9, zip0.seconds));
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    prepareBenchProcess();
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args.first().startsWith(QLatin1String("--mode=")))
        return runChild(args.first().mid(7), args.value(1));

    const int pictures = args.value(0, QStringLiteral("40000")).toInt();
    const int kb = args.value(1, QStringLiteral("60")).toInt();
    const QString base = args.value(2, QDir::tempPath());
    QTemporaryDir dir(base + QStringLiteral("/bench_export_XXXXXX"));
    const QString home = dir.path() + QStringLiteral("/home");
    const qint64 input = generate(home, pictures, kb);
    const QString root = home + QStringLiteral("/Documents/Ormelune");
    const QString self = app.applicationFilePath();

    const int rounds = qMax(1, args.value(3, QStringLiteral("3")).toInt());
    const Figures opened = child(self, QStringLiteral("open"), home);
    // The pictures are stored as the export stores them; the rest deflated.
    const QStringList likeOurs{QStringLiteral("-6"), QStringLiteral("-n"), QStringLiteral(".jpg:.jpeg:.png:.webp")};
    QList<Figures> oursRuns, storedRuns, zip0Runs;
    for (int i = 0; i < rounds; ++i) {
        const Figures o = child(self, QStringLiteral("export"), home);
        QFile::remove(o.path);
        oursRuns << o;
        storedRuns << infoZip(root, likeOurs, dir.path() + QStringLiteral("/zip6n.zip"));
        zip0Runs << infoZip(root, {QStringLiteral("-0")}, dir.path() + QStringLiteral("/zip0.zip"));
    }
    const Figures ours = median(oursRuns), stored = median(storedRuns), zip0 = median(zip0Runs);

    std::printf("full export, %d pictures (%.1f MiB of files), medians of %d runs\n", pictures, input / 1048576.0,
                rounds);
    line("exportAll (pictures stored, rest -6)", ours, stored, zip0, input);
    line("zip -r -6 -n .jpg:.jpeg:.png:.webp (same)", stored, stored, zip0, input);
    line("zip -r -0 (same files, all stored)", zip0, stored, zip0, input);
    std::printf("  peak memory: export %lld KiB, opening the database alone %lld KiB\n", (long long)ours.rssKb,
                (long long)opened.rssKb);
    return 0;
}
