// The audit's screen when the audit finds thousands of stray pictures:
// `strays` folders under photos/, each holding one picture that no row names
// (hard links to one picture of `side` × 3/4 `side` pixels), in a collection
// otherwise empty. The audit tells the strays of one folder as one finding,
// so each folder is two findings (the folder without a reference, its
// picture): 5,000 folders make 10,000 findings. From the click that opens "Audit de la base de données" until its
// report is shown and drawn, then for "Relancer" likewise: the longest
// interval without the interface thread's event loop turning (a 2 ms
// timer's longest gap), the time until drawn, the widgets the screen holds
// and the process's resident memory before and after, and at its peak
// (VmHWM). Then the report run down to its end, page by page, a page every
// turn of the event loop, with its pictures decoded as they come in sight.
//
//   bench_audit_screen [strays=5000] [runs=3] [side=1600]
//
// Goals: no gap over 100 ms, under 100 MB.
#include "bench_home.h"
#include "freeze_probe.h"
#include "paint_watch.h"
#include "peak_memory.h"

#include "screens/audit/db_audit_screen.h"
#include "screens/audit/finding_list.h"
#include "services/photos/photo_service.h"
#include "storage/database_core.h"
#include "utils/background_pools.h"
#include "widgets/navigator.h"
#include "widgets/screen_page.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace ormelune {

namespace {

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

QString joined(const QList<qint64> &values)
{
    QStringList out;
    for (const qint64 v : values)
        out << QString::number(v);
    return out.join(QStringLiteral(", "));
}

bool drawnReport(DbAuditScreen *screen, const PaintWatch &watch)
{
    if (screen->isRunning() || !screen->report())
        return false;
    const QList<FindingList *> lists = screen->findChildren<FindingList *>();
    return !lists.isEmpty() && watch.painted(lists.first()->viewport());
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    prepareBenchProcess();
    QApplication app(argc, argv);
    const int strays = countArg(argc, argv, 1, 5000);
    const int runs = countArg(argc, argv, 2, 3);
    const int side = countArg(argc, argv, 3, 1600);
    QTemporaryDir dir;
    useBenchHome(dir.path());
    DatabaseCore::instance().database();

    QImage picture(side, side * 3 / 4, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256));
    const QString seed = dir.path() + QStringLiteral("/seed.jpg");
    picture.save(seed, "JPEG", 90);
    for (int i = 0; i < strays; ++i) {
        const QString folder =
            PhotoService::basePhotoDirectory() + QStringLiteral("/vrac_%1").arg(i, 5, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        if (::link(QFile::encodeName(seed).constData(), QFile::encodeName(path).constData()) != 0) {
            std::fprintf(stderr, "cannot link %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf("%d stray pictures of %d x %d, one a folder, %d runs\n", strays, picture.width(), picture.height(),
                runs);

    Navigator nav;
    nav.resize(1280, 900);
    nav.show();
    nav.push(new ScreenPage(QStringLiteral("Réglages")));
    QCoreApplication::processEvents();
    PaintWatch watch;

    QList<qint64> openGaps, openTimes, rerunGaps, rerunTimes, endGaps, widgets, openKb, heldKb;
    int findings = 0;
    const qint64 startKb = rssKb();
    for (int r = 0; r < runs; ++r) {
        const qint64 before = rssKb();
        DbAuditScreen *screen = nullptr;
        watch.clear();
        FreezeProbe open;
        open.run([&] { nav.push(screen = new DbAuditScreen); }, [&] { return screen && drawnReport(screen, watch); });
        openGaps << open.longestMs();
        openTimes << open.elapsedMs();
        if (open.timedOut())
            std::fprintf(stderr, "open: timed out\n");
        findings = screen->report() ? int(screen->report()->issues.size()) : -1;
        widgets << screen->findChildren<QWidget *>().size();
        openKb << rssKb() - before;

        watch.clear();
        FreezeProbe rerun;
        rerun.run([&] { screen->findChild<QToolButton *>(QStringLiteral("rerunButton"))->click(); },
                  [&] { return drawnReport(screen, watch); });
        rerunGaps << rerun.longestMs();
        rerunTimes << rerun.elapsedMs();

        // Down to the end a page at a time, as a grower holding Page Down.
        auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("auditScroll"));
        FreezeProbe end;
        QScrollBar *bar = scroll->verticalScrollBar();
        end.run([] {},
                [&] {
                    bar->setValue(bar->value() + bar->pageStep());
                    return bar->value() >= bar->maximum();
                },
                600000);
        endGaps << end.longestMs();
        BackgroundPools::waitForDone();
        QCoreApplication::processEvents();
        heldKb << rssKb() - before;

        nav.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    std::printf("findings %d; the screen open holds %lld widgets\n", findings, (long long)median(widgets));
    std::printf("opened, report drawn:    longest gap %5lld ms (runs: %s), /100 ms %.2f, drawn after %lld ms\n",
                (long long)median(openGaps), qPrintable(joined(openGaps)), median(openGaps) / 100.0,
                (long long)median(openTimes));
    std::printf("\"Relancer\", drawn:        longest gap %5lld ms (runs: %s), /100 ms %.2f, drawn after %lld ms\n",
                (long long)median(rerunGaps), qPrintable(joined(rerunGaps)), median(rerunGaps) / 100.0,
                (long long)median(rerunTimes));
    std::printf("run down to its end:     longest gap %5lld ms (runs: %s)\n", (long long)median(endGaps),
                qPrintable(joined(endGaps)));
    std::printf("resident memory: %.1f MiB at start, the open screen adds %.1f MiB (median), %.1f MiB once run "
                "to its end (its pictures in the program's picture cache), peak %.1f MiB, /100 MB %.2f\n",
                startKb / 1024.0, median(openKb) / 1024.0, median(heldKb) / 1024.0, peakRssKb() / 1024.0,
                peakRssKb() * 1024.0 / 1e8);
    DatabaseCore::instance().close();
    return 0;
}
