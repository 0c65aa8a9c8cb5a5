// First-page thumbnails of a library of generated PDFs, each drawn by a
// helper process of its own, as many at once as the service allows, against
// poppler's pdftoppm (-r 150 -f 1 -l 1 -png) run on the same files with the
// same number of processes at once. Ours runs in a process of its own on a
// fresh profile each round, alternating with the reference; the figures are
// medians.
//
// Then a JBIG2 decompression bomb (2.5 GB once decoded): the time and peak
// memory of its cover drawn in the helper, against the same page drawn in
// this program's own process as before the helper, each in a process of
// its own.
//
//   bench_thumbnails [count=200] [rounds=3]

#include "bench_home.h"
#include "jbig2_bomb.h"
#include "peak_memory.h"
#include "platform/pdf_page_renderer.h"
#include "platform/render_helper.h"
#include "services/library/document_thumbnail_service.h"
#include "storage/app_paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cstdio>

namespace ormelune {

namespace {

// A three-page document that looks like a grower's handout: a title, a
// coloured band, a drawing and text.
void writeSamplePdf(const QString &path, int index)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(index % 5 == 0 ? QPageSize::Letter : QPageSize::A4));
    writer.setResolution(300);
    writer.setTitle(QStringLiteral("Fiche %1").arg(index));
    QPainter p(&writer);
    const QRect page = p.viewport();
    for (int n = 0; n < 3; ++n) {
        if (n > 0)
            writer.newPage();
        QLinearGradient band(page.topLeft(), page.topRight());
        band.setColorAt(0, QColor(0x8A, 0x9A, 0x5B));
        band.setColorAt(1, QColor(0x4D, 0x60, 0x4B));
        p.fillRect(QRect(0, 0, page.width(), page.height() / 8), band);
        QFont title = p.font();
        title.setPointSize(28);
        p.setFont(title);
        p.setPen(Qt::white);
        p.drawText(QRect(60, 0, page.width(), page.height() / 8), Qt::AlignVCenter,
                   QStringLiteral("Érable du Japon n° %1 — taille d'été").arg(index));
        p.setPen(QPen(QColor(0x4D, 0x60, 0x4B), 12));
        p.setBrush(QColor(0xF4, 0xF1, 0xEA));
        p.drawEllipse(QRect(page.width() / 4, page.height() / 5, page.width() / 2, page.width() / 3));
        QFont body = p.font();
        body.setPointSize(10);
        p.setFont(body);
        p.setPen(Qt::black);
        QString text;
        for (int i = 0; i < 40; ++i)
            text += QStringLiteral("Pincer les nouvelles pousses à deux paires de feuilles, ligne %1. ").arg(i);
        p.drawText(QRect(120, page.height() / 2, page.width() - 240, page.height() / 2 - 120), Qt::TextWordWrap, text);
    }
}

double seconds(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e9;
}

// A private data root under `home`: the user's folders are never touched.
QString useProfile(const QString &home)
{
    useBenchHome(home);
    return AppPaths::getBiblioDocumentsDir();
}

// Ours, in this process: the library's PDFs linked into a fresh profile,
// then one batch; prints the seconds and the count made.
int runOurs(const QString &source)
{
    QTemporaryDir home;
    const QString library = useProfile(home.path());
    QList<DocumentThumbnailService::Request> requests;
    for (const QString &name : QDir(source).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name)) {
        QFile::copy(source + QLatin1Char('/') + name, library + QLatin1Char('/') + name);
        requests.append({QStringLiteral("biblio_documents/") + name, QStringLiteral("uuid-") + name});
    }
    QElapsedTimer timer;
    timer.start();
    auto future = DocumentThumbnailService::generateBatch(requests);
    future.waitForFinished();
    const double ours = seconds(timer);
    int made = 0;
    for (const auto &r : future.results())
        made += r.thumbnailPath.has_value();
    std::printf("%.4f %d\n", ours, made);
    return 0;
}

// The bomb's cover, drawn as the thumbnails are now (in a helper) or as
// they were (in this process, with the old 10 s limit poppler does not
// keep); prints seconds, this process's peak and the helper's, in KiB.
int runBomb(const QString &file, bool inHelper)
{
    QElapsedTimer timer;
    timer.start();
    qint64 helperPeak = 0;
    if (inHelper) {
        RenderHelper helper;
        if (helper.open(file, DocumentThumbnailService::kRenderTimeLimit).ok)
            helper.renderPng(0, QSize(1239, 1754), DocumentThumbnailService::kRenderTimeLimit);
        helper.kill();
        helperPeak = helper.peakMemoryKb();
    } else {
        PdfPageRenderer renderer;
        renderer.setTimeLimit(std::chrono::seconds(10));
        if (renderer.open(file))
            renderer.renderPage(0, QSize(1239, 1754));
    }
    std::printf("%.3f %lld %lld\n", seconds(timer), peakRssKb(), helperPeak);
    return 0;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    prepareBenchProcess();
    QGuiApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--ours")
        return runOurs(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && QByteArray(argv[1]).startsWith("--bomb-"))
        return runBomb(QString::fromLocal8Bit(argv[2]), QByteArray(argv[1]) == "--bomb-helper");
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    const int rounds = std::max(3, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3);

    QTemporaryDir work;
    const QString library = work.path() + QStringLiteral("/library");
    QDir().mkpath(library);
    QList<int> indexes;
    for (int i = 0; i < count; ++i)
        indexes.append(i);
    QElapsedTimer timer;
    timer.start();
    QtConcurrent::blockingMap(indexes, [&](int i) {
        writeSamplePdf(library + QStringLiteral("/doc_%1.pdf").arg(i, 3, 10, QLatin1Char('0')), i);
    });
    std::printf("generated %d PDFs in %.2f s\n", count, seconds(timer));
    QStringList files;
    for (int i = 0; i < count; ++i)
        files.append(library + QStringLiteral("/doc_%1.pdf").arg(i, 3, 10, QLatin1Char('0')));
    // The reference runs as many at once as the service does.
    const int cores = DocumentThumbnailService::maxParallelRenders();
    QThreadPool popplerPool;
    popplerPool.setMaxThreadCount(cores);

    QList<double> ours, poppler;
    bool complete = true;
    for (int round = 0; round < rounds; ++round) {
        QProcess child;
        child.setStandardErrorFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--ours"), library});
        child.waitForFinished(-1);
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        ours << figures.value(0).toDouble();
        complete = complete && figures.value(1).toInt() == count;

        QTemporaryDir popplerOut;
        timer.restart();
        QList<int> codes = QtConcurrent::blockingMapped<QList<int>>(&popplerPool, files, [&](const QString &file) {
            QProcess proc;
            proc.start(QStringLiteral("pdftoppm"),
                       {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-f"), QStringLiteral("1"),
                        QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), file,
                        popplerOut.path() + QLatin1Char('/') + QFileInfo(file).completeBaseName()});
            proc.waitForFinished(-1);
            return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
        });
        poppler << seconds(timer);
        complete = complete && std::count(codes.begin(), codes.end(), 0) == count;
        std::printf("round %d: ours %.2f s, pdftoppm %.2f s\n", round + 1, ours.last(), poppler.last());
    }

    std::printf("renders at once: %d, median of %d rounds\n", cores, rounds);
    std::printf("DocumentThumbnailService::generateBatch: %d thumbnails in %.2f s (%.1f ms each)\n", count,
                median(ours), 1000 * median(ours) / count);
    std::printf("pdftoppm -r 150 -f 1 -l 1 -png, %d at once:  %d pages in %.2f s (%.1f ms each)\n", cores, count,
                median(poppler), 1000 * median(poppler) / count);
    std::printf("ratio ours / pdftoppm: %.2f\n", median(ours) / median(poppler));

    const QString bomb = work.path() + QStringLiteral("/bomb.pdf");
    QFile out(bomb);
    if (out.open(QIODevice::WriteOnly))
        out.write(jbig2BombPdf());
    out.close();
    for (const char *mode : {"--bomb-helper", "--bomb-inprocess"}) {
        QProcess child;
        child.setStandardErrorFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode), bomb});
        child.waitForFinished(-1);
        const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        std::printf("bomb (%lld bytes, 2.5 GB decoded) %s: %.1f s, program peak %lld MB, helper peak %lld MB\n",
                    QFileInfo(bomb).size(), mode + 7, f.value(0).toDouble(), f.value(1).toLongLong() / 1024,
                    f.value(2).toLongLong() / 1024);
    }
    return complete ? 0 : 1;
}
