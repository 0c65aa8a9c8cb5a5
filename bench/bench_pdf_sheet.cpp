// The PDF sheet of one tree with 100 done works and 300 photos (plus its
// cover and faces): generation with an empty picture cache against decoding
// and narrowing the same pictures alone (the floor any sheet that shows them
// pays once); then again with the cache filled, against reading the
// prepared pictures from the cache and writing their bytes out in one file
// (the floor of a sheet made of them), the two alternating, medians of
// three. Peak memory shows that pictures reach the sheet narrowed, never at
// full size.
//
//   bench_pdf_sheet [works=100] [photos=300] [width=4000] [height=3000]

#include "bench_home.h"
#include "peak_memory.h"
#include "platform/sqlite_database.h"
#include "sample_picture.h"
#include "services/pdf/pdf_image_cache.h"
#include "services/pdf/pdf_service.h"
#include "services/photos/app_image_provider.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cstdio>

namespace ormelune {

namespace {

constexpr int kDistinct = 12; // distinct pictures, copied under every name

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    prepareBenchProcess();
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Must be at least 1 when there are photos, because they are dealt out with `i % works`.
    const int works = args.value(0, QStringLiteral("100")).toInt();
    const int photos = args.value(1, QStringLiteral("300")).toInt();
    const int w = args.value(2, QStringLiteral("4000")).toInt();
    const int h = args.value(3, QStringLiteral("3000")).toInt();

    QTemporaryDir home;
    // Apart from the home and empty at the start, which is what makes the first sheet a cold one.
    // The floor further down copies every file found in it.
    QTemporaryDir cache;
    // Set before the root and the database are asked for, so that both are those of the temporary
    // home.
    useBenchHome(home.path());
    PdfImageCache::setCacheDirForTesting(cache.path());
    const QString root = AppPaths::getRoot();
    auto db = DatabaseCore::instance().database();

    QList<QByteArray> pictures;
    for (int i = 0; i < kDistinct; ++i)
        pictures.append(samplePicture(i, w, h));
    QStringList paths;
    // Also notes the path, so the decoding passes cover the faces as well as the photos: 300
    // photos make 304 paths. The modulo reuses the pictures, number 12 being number 0 again under
    // another name.
    const auto store = [&](const QString &rel, int i) {
        QDir().mkpath(QFileInfo(root + "/" + rel).absolutePath());
        QFile f(root + "/" + rel);
        f.open(QIODevice::WriteOnly);
        f.write(pictures.at(i % kDistinct));
        paths.append(rel);
    };
    // Gets the uuid of every work inserted below, so the sheet is asked for all of them.
    PdfConfig config;
    db->transaction([&] {
        db->insert("bonsai",
                   Row{{"uuid", "t1"},
                       {"nom", "Érable du Japon"},
                       {"espece", "Acer palmatum"},
                       {"age", qint64(30)},
                       {"notes", "Sujet de concours, taille d'entretien chaque printemps."}});
        const QStringList faces = {"cover", "gauche", "droite", "arriere"};
        for (int i = 0; i < faces.size(); ++i) {
            const QString rel = QStringLiteral("photos/bonsai_t1/faces/%1.jpg").arg(faces[i]);
            store(rel, i);
            db->insert("photo",
                       Row{{"uuid", "f" + faces[i]},
                           {"path", rel},
                           {"type", faces[i]},
                           {"bonsai_uuid", "t1"},
                           {"created_at", qint64(1)}});
        }
        // Works are planned one day apart. The LL suffix matters: in 32 bits the product would
        // overflow from t = 25 on.
        for (int t = 0; t < works; ++t) {
            const QString uuid = QStringLiteral("w%1").arg(t);
            db->insert("travail",
                       Row{{"uuid", uuid},
                           {"bonsai_uuid", "t1"},
                           {"planned_date", qint64(1600000000000LL + t * 86400000LL)},
                           {"done", 1},
                           {"commentaire", QStringLiteral("Intervention %1 : pincement des pousses.").arg(t)}});
            config.selectedTravailUuids.append(uuid);
        }
        // Photos go round the works in turn: with 300 photos and 100 works, w0 gets photos 0, 100
        // and 200, and each work gets three.
        for (int i = 0; i < photos; ++i) {
            const QString rel = QStringLiteral("photos/bonsai_t1/travaux/photo_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            store(rel, i);
            db->insert("photo",
                       Row{{"uuid", QStringLiteral("p%1").arg(i)},
                           {"path", rel},
                           {"type", "travail"},
                           {"bonsai_uuid", "t1"},
                           {"travail_uuid", QStringLiteral("w%1").arg(i % works)},
                           {"created_at", qint64(i)}});
        }
    });
    // The encoded pictures are all on disk by now and not needed again, so their memory is given
    // back before the measures.
    pictures.clear();

    QElapsedTimer timer;
    timer.start();
    for (const QString &rel : paths) {
        // The height of 1 << 20 is in practice no bound, so the width alone decides: 4000 by 3000
        // in proportion becomes 1600 by 1200.
        const QImage image = AppImageProvider::decodeFile(root + "/" + rel, QSize(1600, 1 << 20));
        // A failed decode is printed but not counted out, so the time that follows then covers
        // less work than the sheet's.
        if (image.isNull())
            std::printf("decode failed: %s\n", qPrintable(rel));
    }
    const qint64 alone = timer.elapsed();
    // The same on four cores, as the sheet prepares its pictures.
    QThreadPool pool;
    // A pool of its own leaves the global one as it is. The clamp gives two threads on a two-core
    // machine, so the "four cores" of the output means at most four.
    pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 4));
    timer.restart();
    // Returns only when every path is done, so the elapsed time covers them all and the reference
    // to `root` stays valid throughout.
    QtConcurrent::blockingMap(&pool, paths, [&root](const QString &rel) {
        AppImageProvider::decodeFile(root + "/" + rel, QSize(1600, 1 << 20));
    });
    const qint64 aloneParallel = timer.elapsed();
    // Read before the first sheet. A peak never falls, so any rise in the figure printed at the
    // end came after this point.
    const qint64 rssAlone = peakRssKb();

    timer.restart();
    // Has to be the first sheet made: it meets the empty cache and leaves there the pictures that
    // the warm runs and the floor read.
    const QByteArray cold = PdfService::generateBonsaiPdfCustomBytes("t1", config, false);
    const qint64 coldMs = timer.elapsed();
    // Warm: ours and the floor alternating.
    QList<qint64> warmRuns, floorRuns;
    // Declared outside the loop because the last warm sheet decides the exit code.
    QByteArray warm;
    // Taking turns lets a change in the machine's load fall on both series rather than on one.
    for (int i = 0; i < 3; ++i) {
        timer.restart();
        warm = PdfService::generateBonsaiPdfCustomBytes("t1", config, false);
        warmRuns << timer.elapsed();
        timer.restart();
        // Truncated on each turn, so every floor run writes the same file afresh instead of a
        // growing one.
        QFile out(home.filePath("floor.bin"));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write the floor's file");
        for (const QFileInfo &f : QDir(PdfImageCache::cacheDir()).entryInfoList(QDir::Files)) {
            QFile in(f.filePath());
            if (in.open(QIODevice::ReadOnly))
                out.write(in.readAll());
        }
        // Closed before the clock is read, so that what QFile still buffers is handed to the
        // system within the measured time.
        out.close();
        floorRuns << timer.elapsed();
    }
    std::sort(warmRuns.begin(), warmRuns.end());
    std::sort(floorRuns.begin(), floorRuns.end());
    // Index 1 is the median only because the loop runs three times; another count needs another
    // index here and for the floor.
    const qint64 warmMs = warmRuns.at(1);
    const qint64 floorMs = floorRuns.at(1);

    std::printf("sheet of %d works and %d photos of %dx%d (plus cover and three faces)\n", works, photos, w, h);
    std::printf("  decode and narrow %d pictures, one core : %6lld ms\n", int(paths.size()), (long long)alone);
    std::printf("  the same on four cores                  : %6lld ms\n", (long long)aloneParallel);
    // The divisors are raised to at least 1, since a very short pass can measure 0 ms.
    std::printf("  sheet, empty picture cache              : %6lld ms  (x%.2f of one core, x%.2f of four)\n",
                (long long)coldMs, double(coldMs) / std::max<qint64>(1, alone),
                double(coldMs) / std::max<qint64>(1, aloneParallel));
    std::printf("  prepared pictures read and written out  : %6lld ms\n", (long long)floorMs);
    std::printf("  sheet, picture cache filled             : %6lld ms  (x%.2f of the prepared pictures)\n",
                (long long)warmMs, double(warmMs) / std::max<qint64>(1, floorMs));
    std::printf("  sheet size %.1f MiB, peak RSS %lld KiB (after decoding alone: %lld KiB)\n", cold.size() / 1048576.0,
                (long long)peakRssKb(), (long long)rssAlone);
    // Fails only on an empty last warm sheet; slow times and failed decodes still end with 0.
    return warm.isEmpty() ? 1 : 0;
}
