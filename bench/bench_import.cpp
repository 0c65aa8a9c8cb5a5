// The merging import of a full archive of a generated large collection,
// into a fresh installation and into the very installation it came from
// (every row equal), against references that get the same result with the
// least work stock tools can do it with, in the same run:
// - fresh: unzip of the pictures and attachments straight into the data
//   root, unzip of the database alone, one transaction of INSERT OR IGNORE
//   … SELECT of every table into a fresh installation's database (its
//   indexes and seed rows present), sync, removal of the unpacked database;
// - itself: unzip of the database alone, the same one-transaction INSERT OR
//   IGNORE … SELECT into the installation's own database (every row already
//   there), removal of the unpacked database. Ours makes its backup of the
//   database besides: the reference does not.
// Each run is a process of its own (its peak memory is its own), ours and
// the reference alternating; the figure is the median, and each pair is
// printed with the load average it ran under. Two figures each: the import
// call alone (ours) against the reference's work, and the whole process,
// from its start to its end, as the parent sees it: ours opens the
// collection as the program does, imports, closes it and ends; the
// reference's process does its work and ends (a fresh installation is
// created beforehand for both). Ours opens the collection as the program's
// start does: the checks of the whole data are made beside, on a connection
// of their own, while the import runs. Nineteen works in twenty keep
// their pictures in a folder named the older way (after the tree and the
// task), as in a grower's collection kept since earlier versions, so that
// the import's folder re-alignment is measured too.
//
//   bench_import [trees=500] [works=25000] [photos=50000] [runs=3] [base folder]
//   BENCH_KEEP=1 bench_import …  keeps the collection and archive it made
//   BENCH_REUSE=<kept folder> bench_import …  measures again on them
//   BENCH_SEED=n bench_import …  another collection (the generator's seed)
//   BENCH_ONLY=itself|fresh …    measures one of the two cases only
//   BENCH_PROGRESS=1 bench_import …  ours runs the import on a thread of its
//                                own, its progress handled by an event loop
//                                as the settings page does
//   bench_import --entries N   an archive of N tiny entries and no rows
//                              (a flood of entries): time and peak memory
//   bench_import --fresh <home>  makes a fresh installation there, to profile
//                              one run of "--run ours <home> <archive>" by hand
//
// Pictures are real JPEG files, one per photo row, at the paths the program
// gives them (work pictures in travaux/travail_<work uuid>_<task> of their
// tree's folder), of a grower's sizes scaled to a shared disk: most between
// 6 and 40 KiB (pictures reduced for the collection), one in a thousand a
// phone's original of 2 to 4 MiB; about 4 GiB of archive for 200,000
// pictures. The collection itself holds them as hard links to a pool of
// distinct files, so that only the archive and an import cost their bytes.

#include "collection_generator.h"
#include "load_average.h"

#include "peak_memory.h"
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "services/transfer/import_export_service.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/database_schema.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>
#include <zip.h>

namespace ormelune {

namespace {

void useHome(const QString &home)
{
    DatabaseCore::instance().close();
    AppPaths::resetForTesting();
    qputenv("HOME", QFile::encodeName(home));
    qunsetenv("USERPROFILE");
    qunsetenv("BONSAI_DATA_PATH");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/.local/share"));
    QDir().mkpath(home + "/Documents");
    AppPaths::init();
    AppPaths::ensureAllFoldersExist();
}

// A real JPEG file of `bytes` bytes (at least a small drawing's): the
// drawing, with comment segments of noise after its start marker standing
// for a photograph's data, which an archive stores as it is.
QByteArray jpegOfSize(quint32 seed, qint64 bytes)
{
    QImage image(160, 120, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    image.fill(QColor::fromHsv(int(rng.bounded(360)), 80, 200));
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 20; ++i) {
        p.setBrush(QColor::fromHsv(int(rng.bounded(60, 140)), 160, int(rng.bounded(80, 220))));
        p.drawEllipse(QPoint(int(rng.bounded(160)), int(rng.bounded(120))), int(rng.bounded(4, 30)),
                      int(rng.bounded(4, 30)));
    }
    p.end();
    QByteArray drawing;
    QBuffer buffer(&drawing);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    QByteArray out = drawing.left(2); // start of image
    qint64 left = bytes - drawing.size();
    while (left > 4) {
        const int chunk = int(std::min<qint64>(left - 4, 65533));
        QByteArray noise(chunk, Qt::Uninitialized);
        rng.fillRange(reinterpret_cast<quint32 *>(noise.data()), chunk / 4);
        out.append(char(0xFF)).append(char(0xFE)).append(char((chunk + 2) >> 8)).append(char((chunk + 2) & 0xFF));
        out.append(noise);
        left -= chunk + 4;
    }
    return out.append(drawing.mid(2));
}

QString generate(const QString &home, const CollectionGenerator::Sizes &sizes)
{
    useHome(home);
    const QString root = AppPaths::getRoot();
    auto db = DatabaseCore::instance().database();
    CollectionGenerator::generate(*db, sizes);
    // The pool of distinct pictures the collection's files are links to.
    constexpr int kSmall = 512, kLarge = 8;
    QRandomGenerator rng(sizes.seed);
    const QString pool = home + QStringLiteral("/picture_pool");
    QDir().mkpath(pool);
    QList<QByteArray> pictures;
    for (int i = 0; i < kSmall + kLarge; ++i) {
        const qint64 bytes = i < kSmall ? qint64(6144 * std::exp(rng.generateDouble() * std::log(40.0 / 6.0)))
                                        : qint64(2097152 + rng.bounded(2097152));
        pictures.append(QFile::encodeName(pool + QStringLiteral("/%1.jpg").arg(i)));
        QFile f(QFile::decodeName(pictures.last()));
        if (!f.open(QIODevice::WriteOnly) || f.write(jpegOfSize(sizes.seed + quint32(i), bytes)) < 0)
            qFatal("cannot write %s", pictures.last().constData());
    }
    QSet<QString> folders;
    int n = 0;
    for (const Row &r : db->query(QStringLiteral("SELECT path FROM photo ORDER BY rowid"))) {
        const QString path = root + QLatin1Char('/') + r.value(QStringLiteral("path")).toString();
        const QString folder = QFileInfo(path).absolutePath();
        if (!folders.contains(folder)) {
            QDir().mkpath(folder);
            folders.insert(folder);
        }
        const int pick = ++n % 1000 == 0 ? kSmall + (n / 1000) % kLarge : int(rng.bounded(kSmall));
        if (::link(pictures.at(pick).constData(), QFile::encodeName(path).constData()) != 0 && errno != EEXIST)
            qFatal("cannot link %s", qPrintable(path));
    }
    db.reset();
    const QString archive = ImportExportService().exportAll();
    DatabaseCore::instance().close();
    return archive;
}

struct Result
{
    double seconds = 0; // the import call, or the reference's work
    qint64 peakKb = 0;
    double process = 0;     // the whole process, start to end
    qint64 anonymousKb = 0; // sampled at the import's steps
};

// Runs one measurement in a fresh process of this program (its peak memory
// is its own): "--run <kind> <home> <archive>".
Result inChild(const QString &kind, const QString &home, const QString &zip)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer whole;
    whole.start();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--run"), kind, home, zip});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        qFatal("the %s run failed", qPrintable(kind));
    const double process = whole.nsecsElapsed() / 1e9;
    const QList<QByteArray> last = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    return {last.value(0).toDouble(), last.value(1).toLongLong(), process, last.value(2).toLongLong()};
}

// A fresh installation at `home`: its folders and its new database, seeded.
void freshInstallation(const QString &home)
{
    QDir(home).removeRecursively();
    useHome(home);
    DatabaseCore::instance().database();
    DatabaseCore::instance().close();
}

// Runs a stock tool; `alsoFine` is an exit code that means success too
// (unzip's 11: a pattern that matched no entry).
void run(const QString &program, const QStringList &args, int alsoFine = 0)
{
    const int code = QProcess::execute(program, args);
    if (code != 0 && code != alsoFine)
        qFatal("%s failed", qPrintable(program));
}

// The process's anonymous resident memory (RssAnon) in KiB: its peak
// (VmHWM) also counts the pages of the database files the import reads
// through a mapping, which are the system's file cache, not memory taken.
qint64 anonymousKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').first().toLongLong();
    return -1;
}

qint64 &anonymousPeakKb()
{
    static qint64 peak = 0;
    return peak;
}

void sampleAnonymous()
{
    anonymousPeakKb() = std::max(anonymousPeakKb(), anonymousKb());
}

// The processor time the process has used so far, every thread counted:
// beside the wall-clock times, it tells work from waiting on a busy machine.
double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

double ours(const QString &home, const QString &zip)
{
    QElapsedTimer opening;
    opening.start();
    double cpuBefore = cpuSeconds();
    useHome(home);
    // As the program opens it at start: the data repairs' scans are left to
    // a check on a connection of its own, started once the home page is
    // shown, which here runs beside the import as it would when the grower
    // imports at once.
    DatabaseCore::instance().initForStartup();
    DatabaseCore::instance().finishDeferredRepairs();
    std::fprintf(stderr, "  %-26s %7.2f s  (processor %.2f s)\n", "opening the collection",
                 opening.nsecsElapsed() / 1e9, cpuSeconds() - cpuBefore);
    QElapsedTimer t;
    t.start();
    // Where the time goes, step by step (on the error channel).
    qint64 lastStep = 0;
    cpuBefore = cpuSeconds();
    ImportExportService::setStepHookForTesting([&](const QString &step) {
        const qint64 now = t.nsecsElapsed();
        const double cpu = cpuSeconds();
        sampleAnonymous();
        std::fprintf(stderr, "  up to %-20s %7.2f s  (processor %.2f s, peak so far %lld MiB, anonymous %lld MiB)\n",
                     qPrintable(step), (now - lastStep) / 1e9, cpu - cpuBefore, (long long)peakRssKb() / 1024,
                     (long long)anonymousPeakKb() / 1024);
        lastStep = now;
        cpuBefore = cpu;
    });
    std::optional<ImportOutcome> outcome;
    if (qEnvironmentVariableIntValue("BENCH_PROGRESS") == 1) {
        // As the settings page runs it: the import on a thread of its own,
        // each count it tells reaching this thread's event loop as a queued
        // event (the page's own channel coalesces them; this counts them all).
        QObject page;
        qint64 events = 0;
        QString shown;
        const JobProgress progress([](int, int) {},
                                   [&](int, const QString &text) {
                                       QMetaObject::invokeMethod(
                                           &page,
                                           [&events, &shown, text] {
                                               ++events;
                                               shown = text;
                                           },
                                           Qt::QueuedConnection);
                                   });
        ImportExportService service(progress);
        std::thread worker([&] {
            outcome = service.importFromZip(zip);
            QMetaObject::invokeMethod(
                &page, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        });
        QCoreApplication::exec();
        worker.join();
        std::fprintf(stderr, "  progress events handled    %lld\n", (long long)events);
    } else {
        outcome = ImportExportService().importFromZip(zip);
    }
    if (!outcome->merged())
        qFatal("the import did not merge: %s", qPrintable(outcome->reason));
    const double seconds = t.nsecsElapsed() / 1e9;
    sampleAnonymous();
    std::fprintf(stderr, "  %-26s %7.2f s  (processor %.2f s)\n", "report and end", (t.nsecsElapsed() - lastStep) / 1e9,
                 cpuSeconds() - cpuBefore);
    QElapsedTimer closing;
    closing.start();
    DatabaseCore::instance().close();
    std::fprintf(stderr, "  %-26s %7.2f s\n", "closing the collection", closing.nsecsElapsed() / 1e9);
    return seconds;
}

// The reference: the database alone unzipped beside the data root and every
// table's rows merged in one transaction; with `files` (a fresh
// installation), the pictures and attachments unzipped straight into the
// data root first and everything synced.
double reference(const QString &home, const QString &zip, bool files)
{
    useHome(home);
    const QString root = AppPaths::getRoot();
    const QString unpacked = root + QStringLiteral("/import/reference");
    QElapsedTimer t;
    t.start();
    if (files)
        run(QStringLiteral("unzip"),
            {QStringLiteral("-qq"), QStringLiteral("-o"), zip, QStringLiteral("photos/*"),
             QStringLiteral("espece_documents/*"), QStringLiteral("-d"), root},
            11);
    run(QStringLiteral("unzip"),
        {QStringLiteral("-q"), QStringLiteral("-o"), zip, QStringLiteral("ormelune.db"), QStringLiteral("-d"),
         unpacked});
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(AppPaths::getDatabasePath()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const QString attach = QStringLiteral("ATTACH '%1/ormelune.db' AS a").arg(unpacked);
    sqlite3_exec(db, attach.toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const QString &table : DatabaseSchema::tables()) {
        QStringList columns;
        sqlite3_stmt *info = nullptr;
        sqlite3_prepare_v2(db, QStringLiteral("PRAGMA a.table_info(%1)").arg(table).toUtf8().constData(), -1, &info,
                           nullptr);
        while (sqlite3_step(info) == SQLITE_ROW)
            columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 1)));
        sqlite3_finalize(info);
        const QString sql = QStringLiteral("INSERT OR IGNORE INTO main.%1 (%2) SELECT %2 FROM a.%1")
                                .arg(table, columns.join(QLatin1Char(',')));
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("reference commit failed: %s", sqlite3_errmsg(db));
    sqlite3_close(db);
    if (files)
        run(QStringLiteral("sync"), {});
    // The import removes what it unpacked: so does the reference.
    QDir(unpacked).removeRecursively();
    return t.nsecsElapsed() / 1e9;
}

int floodOfEntries(int n)
{
    QTemporaryDir dir;
    const QString zip = dir.path() + QStringLiteral("/flood.zip");
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(zip).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    static const char bytes[] = "x";
    for (int i = 0; i < n; ++i)
        zip_file_add(za, QStringLiteral("photos/f%1/p%2.jpg").arg(i / 1000).arg(i).toUtf8().constData(),
                     zip_source_buffer(za, bytes, 1, 0), 0);
    zip_close(za);
    useHome(dir.path() + QStringLiteral("/home"));
    DatabaseCore::instance().database();
    QElapsedTimer t;
    t.start();
    const ImportOutcome result = ImportExportService().importFromZip(zip);
    const QString outcome = result.merged() ? QStringLiteral("merged") : result.reason;
    std::printf("archive of %d entries: %.2f s, peak RSS %lld KiB, outcome: %s\n", n, t.nsecsElapsed() / 1e9,
                (long long)peakRssKb(), qPrintable(outcome));
    DatabaseCore::instance().close();
    return 0;
}

Result median(QList<Result> results)
{
    std::sort(results.begin(), results.end(), [](const Result &a, const Result &b) { return a.seconds < b.seconds; });
    Result m = results.at(results.size() / 2);
    for (const Result &r : results) {
        m.peakKb = std::max(m.peakKb, r.peakKb);
        m.anonymousKb = std::max(m.anonymousKb, r.anonymousKb);
    }
    return m;
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    // As the program does first thing.
    Clock::pinSystemTimeZone();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--entries"))
        return floodOfEntries(args.value(1, QStringLiteral("100000")).toInt());
    if (args.value(0) == QLatin1String("--fresh")) {
        freshInstallation(args.value(1));
        return 0;
    }
    if (args.value(0) == QLatin1String("--run")) {
        const QString kind = args.value(1);
        const double seconds = kind == QLatin1String("ours")
            ? ours(args.value(2), args.value(3))
            : reference(args.value(2), args.value(3), kind == QLatin1String("reference-fresh"));
        std::printf("\n%.4f %lld %lld\n", seconds, (long long)peakRssKb(), (long long)anonymousPeakKb());
        return 0;
    }
    CollectionGenerator::Sizes sizes;
    sizes.bonsais = args.value(0, QStringLiteral("500")).toInt();
    sizes.travaux = args.value(1, QStringLiteral("25000")).toInt();
    sizes.photos = args.value(2, QStringLiteral("50000")).toInt();
    sizes.pots = std::max(1, sizes.bonsais * 3 / 10);
    sizes.especes = std::max(30, sizes.bonsais / 4);
    sizes.olderWorkFolderEvery = 1;
    sizes.newerWorkFolderEvery = 20;
    if (qEnvironmentVariableIsSet("BENCH_SEED"))
        sizes.seed = quint32(qEnvironmentVariableIntValue("BENCH_SEED"));
    const QByteArray only = qgetenv("BENCH_ONLY");
    const bool fresh = only != "itself", itself = only != "fresh";
    const int runs = args.value(3, QStringLiteral("3")).toInt();
    QTemporaryDir dir(args.value(4, QDir::tempPath()) + QStringLiteral("/bench_import_XXXXXX"));
    // BENCH_KEEP=1 keeps the generated collection and its archive, to
    // profile one run of "--run ours <home> <archive>" by hand.
    if (qEnvironmentVariableIntValue("BENCH_KEEP") == 1) {
        dir.setAutoRemove(false);
        std::printf("kept: %s\n", qPrintable(dir.path()));
    }

    // BENCH_REUSE=<folder> measures again on a collection and archive kept
    // by BENCH_KEEP (its source/ and archive.zip), without making them anew.
    const QString reuse = qEnvironmentVariable("BENCH_REUSE");
    const QString base = reuse.isEmpty() ? dir.path() : reuse;
    const QString source = base + QStringLiteral("/source");
    const QString zip = base + QStringLiteral("/archive.zip");
    if (reuse.isEmpty())
        QFile::rename(generate(source, sizes), zip);
    if (reuse.isEmpty())
        std::printf("collection: %d trees, %d works, %d photo rows and files, seed %u (archive %.1f MiB)\n",
                    sizes.bonsais, sizes.travaux, sizes.photos, sizes.seed, QFileInfo(zip).size() / 1048576.0);
    else
        std::printf("collection kept in %s (archive %.1f MiB)\n", qPrintable(reuse), QFileInfo(zip).size() / 1048576.0);
    std::fflush(stdout);

    QList<Result> oursFresh, refFresh, oursItself, refItself;
    QList<double> ratiosFresh, ratiosItself, processRatiosFresh, processRatiosItself;
    for (int i = 0; i < runs; ++i) {
        std::printf("run %d (load average %s)", i + 1, qPrintable(loadAverage()));
        const auto pair = [](const char *what, const Result &o, const Result &r) {
            std::printf(": %s %.2f s (reference %.2f s, x%.2f), whole process %.2f s (reference %.2f s, x%.2f)", what,
                        o.seconds, r.seconds, o.seconds / r.seconds, o.process, r.process, o.process / r.process);
        };
        if (fresh) {
            const QString target = base + QStringLiteral("/fresh");
            freshInstallation(target);
            oursFresh << inChild(QStringLiteral("ours"), target, zip);
            freshInstallation(target);
            refFresh << inChild(QStringLiteral("reference-fresh"), target, zip);
            QDir(target).removeRecursively();
            ratiosFresh << oursFresh.last().seconds / refFresh.last().seconds;
            processRatiosFresh << oursFresh.last().process / refFresh.last().process;
            pair("fresh", oursFresh.last(), refFresh.last());
        }
        if (itself) {
            oursItself << inChild(QStringLiteral("ours"), source, zip);
            refItself << inChild(QStringLiteral("reference-itself"), source, zip);
            ratiosItself << oursItself.last().seconds / refItself.last().seconds;
            processRatiosItself << oursItself.last().process / refItself.last().process;
            pair("itself", oursItself.last(), refItself.last());
        }
        std::printf(", load after %s\n", qPrintable(loadAverage()));
        std::fflush(stdout);
    }
    const auto report = [](const char *what, const QList<Result> &ours, const QList<Result> &ref, QList<double> ratios,
                           QList<double> processRatios) {
        if (ours.isEmpty())
            return;
        std::sort(ratios.begin(), ratios.end());
        std::sort(processRatios.begin(), processRatios.end());
        const Result o = median(ours), r = median(ref);
        QList<double> oursProcess, refProcess;
        for (const Result &x : ours)
            oursProcess << x.process;
        for (const Result &x : ref)
            refProcess << x.process;
        std::sort(oursProcess.begin(), oursProcess.end());
        std::sort(refProcess.begin(), refProcess.end());
        const double op = oursProcess.at(oursProcess.size() / 2), rp = refProcess.at(refProcess.size() / 2);
        std::printf("%s, import call: %8.2f s, peak %6.0f MiB, anonymous %.0f MiB  (reference %.2f s: x%.2f; pair by "
                    "pair %.2f to %.2f, median %.2f)\n",
                    what, o.seconds, o.peakKb / 1024.0, o.anonymousKb / 1024.0, r.seconds, o.seconds / r.seconds,
                    ratios.first(), ratios.last(), ratios.at(ratios.size() / 2));
        std::printf("%s, whole process: %8.2f s  (reference %.2f s: x%.2f; pair by pair %.2f to %.2f, median %.2f)\n",
                    what, op, rp, op / rp, processRatios.first(), processRatios.last(),
                    processRatios.at(processRatios.size() / 2));
    };
    report("into a fresh installation", oursFresh, refFresh, ratiosFresh, processRatiosFresh);
    report("into a copy of itself    ", oursItself, refItself, ratiosItself, processRatiosItself);
    return 0;
}
