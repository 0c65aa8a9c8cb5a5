// The library screen opened on a library whose PDFs have no thumbnails yet:
// time to show the grid, the first thumbnail pass (in the background, with
// the screen's own pool) until the last cover is recorded, and a search
// keystroke over every document; against poppler's pdftoppm
// (-r 150 -f 1 -l 1 -png) on the same files with as many processes at once
// as the screen draws at once.
//
// Then a JBIG2 decompression bomb (2.5 GB once decoded) is added and the
// library opened again: how long the interface is blocked when the grower
// leaves it while that cover is being drawn, and the program's peak memory.
//
//   bench_library_screen [count=300]

#include "bench_home.h"
#include "jbig2_bomb.h"
#include "models/biblio_document.h"
#include "peak_memory.h"
#include "platform/render_helper.h"
#include "platform/sqlite_database.h"
#include "repositories/biblio_document_repository.h"
#include "repositories/biblio_document_writes.h"
#include "screens/library/bibliotheque_screen.h"
#include "screens/library/document_grid_view.h"
#include "services/library/document_thumbnail_service.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "widgets/navigator.h"
#include "widgets/search_bar_field.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cstdio>

namespace ormelune {

namespace {

// Two pages like a scanned magazine article: a coloured band, a drawing, text.
void writeSamplePdf(const QString &path, int index)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(index % 4 == 0 ? QPageSize::Letter : QPageSize::A4));
    writer.setResolution(300);
    QPainter p(&writer);
    const QRect page = p.viewport();
    for (int n = 0; n < 2; ++n) {
        if (n > 0)
            writer.newPage();
        p.fillRect(QRect(0, 0, page.width(), page.height() / 7), QColor::fromHsv((index * 37) % 360, 120, 160));
        QFont title = p.font();
        title.setPointSize(26);
        p.setFont(title);
        p.setPen(Qt::white);
        p.drawText(QRect(60, 0, page.width(), page.height() / 7), Qt::AlignVCenter,
                   QStringLiteral("Revue du bonsaï n° %1").arg(index));
        p.setPen(QPen(QColor(0x4D, 0x60, 0x4B), 10));
        p.setBrush(QColor(0xF4, 0xF1, 0xEA));
        p.drawEllipse(QRect(page.width() / 4, page.height() / 5, page.width() / 2, page.width() / 3));
        QFont body = p.font();
        body.setPointSize(10);
        p.setFont(body);
        p.setPen(Qt::black);
        QString text;
        for (int i = 0; i < 40; ++i)
            text += QStringLiteral("Ligature à retirer avant qu'elle ne marque l'écorce, paragraphe %1. ").arg(i);
        p.drawText(QRect(120, page.height() / 2, page.width() - 240, page.height() / 2 - 120), Qt::TextWordWrap, text);
    }
}

double ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    prepareBenchProcess();
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 300;

    // A private data root: the user's folders are never touched.
    QTemporaryDir home;
    useBenchHome(home.path());
    const QString library = AppPaths::getBiblioDocumentsDir();
    auto db = DatabaseCore::instance().database();

    QList<int> indexes;
    for (int i = 0; i < count; ++i)
        indexes.append(i);
    QtConcurrent::blockingMap(indexes, [&](int i) {
        writeSamplePdf(library + QStringLiteral("/revue_%1.pdf").arg(i, 4, 10, QLatin1Char('0')), i);
    });
    QStringList files;
    db->transaction([&] {
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("revue_%1.pdf").arg(i, 4, 10, QLatin1Char('0'));
            files.append(library + QLatin1Char('/') + name);
            BiblioDocumentWrites::insert(BiblioDocument(
                QStringLiteral("Revue du bonsaï %1").arg(i), name, QStringLiteral("pdf"),
                QFileInfo(files.last()).size(), {.author = QStringLiteral("Auteur %1").arg(i % 17), .updatedAt = i}));
        }
    });

    Navigator nav;
    nav.resize(1280, 800);
    nav.show();
    QElapsedTimer timer;
    timer.start();
    auto *screen = new BibliothequeScreen;
    nav.push(screen);
    QCoreApplication::processEvents();
    const double shown = ms(timer);
    QEventLoop loop;
    QObject::connect(screen, &BibliothequeScreen::thumbnailsFinished, &loop, &QEventLoop::quit);
    if (screen->isScanning() || screen->thumbnailsPending() > 0)
        loop.exec();
    const double pass = ms(timer);
    const int made =
        int(db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE thumbnail_path IS NOT NULL")).toLongLong());
    const int threads = DocumentThumbnailService::maxParallelRenders();

    // One keystroke of the search, filtering and showing every document.
    QLineEdit *search = screen->findChild<SearchBarField *>(QStringLiteral("librarySearch"))->lineEdit();
    timer.restart();
    const int strokes = 20;
    for (int i = 0; i < strokes; ++i) {
        if (i % 2)
            search->backspace(); // both count as the user's edits
        else
            search->insert(QStringLiteral("1"));
        QCoreApplication::processEvents();
    }
    const double keystroke = ms(timer) / strokes;

    QTemporaryDir popplerOut;
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    timer.restart();
    QList<int> codes = QtConcurrent::blockingMapped<QList<int>>(&pool, files, [&](const QString &file) {
        QProcess proc;
        proc.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-f"), QStringLiteral("1"),
                    QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), file,
                    popplerOut.path() + QLatin1Char('/') + QFileInfo(file).completeBaseName()});
        proc.waitForFinished(-1);
        return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    });
    const double poppler = ms(timer);
    const int popplerOk = int(std::count(codes.begin(), codes.end(), 0));

    std::printf("library of %d PDFs, screen pool of %d threads\n", count, threads);
    std::printf("  grid shown after              %8.1f ms\n", shown);
    std::printf("  first thumbnail pass (screen) %8.1f ms  %d/%d covers (%.1f ms each)\n", pass, made, count,
                pass / count);
    std::printf("  pdftoppm, %d at once          %8.1f ms  %d/%d pages (%.1f ms each)\n", threads, poppler, popplerOk,
                count, poppler / count);
    std::printf("  ratio screen pass / pdftoppm  %8.2f\n", pass / poppler);
    std::printf("  search keystroke over %d docs %8.2f ms\n", count, keystroke);
    nav.pop();
    QCoreApplication::processEvents();

    // The bomb: leave while its cover is drawn, and time the longest the
    // interface then goes without handling its events.
    QFile bomb(library + QStringLiteral("/bombe.pdf"));
    if (bomb.open(QIODevice::WriteOnly))
        bomb.write(jbig2BombPdf());
    bomb.close();
    BiblioDocumentWrites::insert(
        BiblioDocument(QStringLiteral("Bombe"), QStringLiteral("bombe.pdf"), QStringLiteral("pdf"), bomb.size(), {}));
    QPointer<BibliothequeScreen> again = new BibliothequeScreen;
    nav.push(again);
    QElapsedTimer wait;
    wait.start();
    while (!(again->thumbnailsPending() > 0 && RenderHelper::runningCount() > 0) && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Into the decoding (the whole cover takes over ten seconds).
    const qint64 started = wait.elapsed();
    while (wait.elapsed() < started + 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    double blocked = 0;
    QElapsedTimer step;
    step.start();
    nav.pop(); // leaves the screen; it is deleted on the next turn of the loop
    blocked = ms(step);
    while (again) {
        step.restart();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        blocked = std::max(blocked, ms(step));
    }
    wait.restart();
    while (RenderHelper::runningCount() > 0 && wait.elapsed() < 20000)
        QThread::msleep(5);
    std::printf("  leaving during the bomb's cover: interface blocked %.1f ms at most; helper gone after %lld ms\n",
                blocked, wait.elapsed());
    std::printf("  program peak memory             %lld MB\n", peakRssKb() / 1024);
    db.reset();
    DatabaseCore::instance().close();
    return made == count && popplerOk == count ? 0 : 1;
}
