// Import reports of a large collection: reading one report file against the
// generic ordered JSON reader on the same bytes, listing the report folder
// (what the reports screen waits for), and opening one report's detail (its
// file read again) with its longest difference list shown whole.
//
//   QT_QPA_PLATFORM=offscreen bench_import_reports [rows per table=20000] [reports=10]

#include "bench_home.h"
#include "screens/transfer/import_report_detail_screen.h"
#include "services/transfer/db_snapshot_service.h"
#include "storage/app_paths.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

namespace ormelune {

namespace {

DbSnapshot snapshot(const QString &label, int rows, int offset)
{
    DbSnapshot s;
    s.label = label;
    s.capturedAt = QDateTime::currentDateTime();
    for (const QString &table : DbSnapshotService::tables()) {
        TableSnapshot t;
        t.table = table;
        for (int n = offset; n < offset + rows; ++n) {
            const QString uuid = QStringLiteral("%1-%2-4a1b-9c3d-%3")
                                     .arg(table)
                                     .arg(n, 8, 10, QLatin1Char('0'))
                                     .arg(qint64(n) * 7919 % 1000003, 12, 10, QLatin1Char('0'));
            t.add(uuid, 1700000000000 + n);
            t.names.insert(uuid, QStringLiteral("Érable du jardin %1 — Rempotage (14/03/2025)").arg(n));
        }
        s.tables.append(t);
    }
    return s;
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    QApplication app(argc, argv);
    const int rows = countArg(argc, argv, 1, 20000);
    const int count = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
    QTemporaryDir home;
    useBenchHome(home.path());

    // Half the archive is new, the other half shared with the local copy.
    const ImportReport report = DbSnapshotService::compare(
        snapshot("source", rows, rows / 2), snapshot("avant", rows, 0), snapshot("après", rows + rows / 2, 0));
    const QByteArray bytes = report.toJson();

    QElapsedTimer timer;
    timer.start();
    const ImportReport read = ImportReport::fromJson(bytes);
    const double readMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    const Json generic = parseJson(bytes);
    const double genericMs = timer.nsecsElapsed() / 1e6;
    if (!(read == report) || generic.empty())
        return 1;

    for (int i = 0; i < count; ++i) {
        ImportReport copy = report;
        copy.id = QString::number(1700000000000LL + i);
        DbSnapshotService::saveReport(copy);
    }
    // What the reports screen does: every file read, only a summary kept.
    timer.restart();
    QStringList listed;
    DbSnapshotService::forEachReport([&listed](const QString &path, const ImportReport &r) {
        if (r.hasErrors() || r.hasWarnings() || !r.id.isEmpty())
            listed << path;
    });
    const double listMs = timer.nsecsElapsed() / 1e6;
    if (listed.size() != count)
        return 1;

    Navigator nav;
    nav.resize(1280, 800);
    nav.push(new ScreenPage("Rapports"));
    nav.show();
    QApplication::processEvents();
    timer.restart();
    auto *detail = new ImportReportDetailScreen(DbSnapshotService::readReport(listed.first()));
    nav.push(detail);
    detail->findChild<QTabWidget *>("reportTabs")->setCurrentIndex(1);
    detail->findChild<QWidget *>("tableDiff_photoHeader")->grab();
    QApplication::processEvents();
    const double openMs = timer.nsecsElapsed() / 1e6; // reading the file included
    timer.restart();
    auto *header = detail->findChild<QWidget *>("tableDiff_photoHeader");
    QMouseEvent press(QEvent::MouseButtonRelease, QPointF(5, 5), header->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header, &press);
    auto *toggle = detail->findChild<QPushButton *>("tableDiff_photo_addedFromSourceToggle");
    if (!toggle)
        return 1;
    toggle->click();
    nav.grab();
    const double expandMs = timer.nsecsElapsed() / 1e6;

    std::printf("report of %d rows per table: %.1f MB\n", rows, bytes.size() / 1e6);
    std::printf("read one report            %9.1f ms\n", readMs);
    std::printf("generic ordered reader     %9.1f ms  (%.1fx)\n", genericMs, genericMs / std::max(readMs, 0.001));
    std::printf("list %d reports            %9.1f ms\n", count, listMs);
    std::printf("read + open detail          %9.1f ms\n", openMs);
    std::printf("open the longest list      %9.1f ms\n", expandMs);
    return 0;
}
