// The database part of start-up on a large generated collection, step by
// step: open (integrity check and the repair pass's structure steps), path
// migration, automatic backup and the care programmes' refresh, then the
// check of the data that start-up leaves until after the first paint. The
// collection follows 43 care programmes (1,090 links), all due on the day of
// the starts, so that the first start's refresh writes rows. Each start runs
// in a process of its own, from the same saved file each round: a first
// start (no automatic backup yet; its refresh writes rows), the start after
// it (nothing changed but the refresh's rows), a second start of the
// unchanged file and a start after a change, alternating with the reference,
// `PRAGMA quick_check` and `VACUUM INTO` of the same file through the SQLite
// C API. Figures are medians; a start's total leaves out the refresh, the
// same work whatever the backup does. For the whole start-up, window
// included, see bench_startup.
//
//   bench_db_startup [rounds=3]
#include "bench_home.h"
#include "care_fixture.h"
#include "collection_generator.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "services/care/culture_template_service.h"
#include "storage/android_migration_service.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <unistd.h>

namespace ormelune {

namespace {

double timeMs(const std::function<void()> &fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

// The day of the starts: 62 days after the programmes were applied, when
// every link is due.
const QDate kApplied(2026, 1, 10);
const QDate kStartDay = kApplied.addDays(62);

// One start's database steps, in this process.
int runStart(const QString &root)
{
    qputenv("BONSAI_DATA_PATH", QFile::encodeName(root));
    Clock::setNow(QDateTime(kStartDay, QTime(10, 0)));
    const double open = timeMs([] {
        AndroidMigrationService::noteDatabaseBeforeOpen();
        DatabaseCore::instance().initForStartup();
    });
    const double migrate = timeMs([] { DatabaseCore::instance().migrateAbsolutePathsToRelative(); });
    const double backup = timeMs([] { AndroidMigrationService::writeAutoBackup(); });
    const double refresh = timeMs([] {
        CultureTemplateService::refreshActiveLinks();
        AndroidMigrationService::noteStartupWrites();
    });
    const QString path = DatabaseCore::instance().database()->path();
    DatabaseCore::instance().close();
    double check = 0;
    {
        SqliteDatabase reader(path);
        check = timeMs([&] { DatabaseCore::dataRepairsPending(reader); });
    }
    std::printf("open=%.3f\nmigrate=%.3f\nbackup=%.3f\nrefresh=%.3f\ncheck=%.3f\n", open, migrate, backup, refresh,
                check);
    return 0;
}

// The reference: the same file checked and copied through the bare C API.
int runReference(const QString &root)
{
    const QByteArray path = QFile::encodeName(root + QStringLiteral("/ormelune.db"));
    const QByteArray target = QFile::encodeName(root + QStringLiteral("/../reference_copy.db"));
    ::unlink(target.constData());
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 1;
    const double check = timeMs([&] { sqlite3_exec(db, "PRAGMA quick_check", nullptr, nullptr, nullptr); });
    const double vacuum = timeMs([&] {
        // The path goes into the statement as an SQL string literal.
        sqlite3_exec(db, ("VACUUM INTO '" + QByteArray(target).replace('\'', "''") + "'").constData(), nullptr, nullptr,
                     nullptr);
    });
    sqlite3_close(db);
    ::unlink(target.constData());
    std::printf("quick_check=%.3f\nvacuum=%.3f\n", check, vacuum);
    return 0;
}

QMap<QString, double> runChild(const QStringList &args)
{
    QProcess p;
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("child %s failed", qPrintable(args.first()));
    QMap<QString, double> out;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0 && !line.contains(' '))
            out.insert(QString::fromUtf8(line.left(eq)), line.mid(eq + 1).toDouble());
    }
    return out;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

struct Runs
{
    QList<double> open, migrate, backup, refresh, check;
    void add(const QMap<QString, double> &m)
    {
        open << m.value(QStringLiteral("open"));
        migrate << m.value(QStringLiteral("migrate"));
        backup << m.value(QStringLiteral("backup"));
        refresh << m.value(QStringLiteral("refresh"));
        check << m.value(QStringLiteral("check"));
    }
    double total() const { return median(open) + median(migrate) + median(backup); }
    void print(const char *title) const
    {
        std::printf("%s: %.1f ms\n", title, total());
        std::printf("  open + check + repair structure : %8.1f ms\n", median(open));
        std::printf("  path migration                  : %8.1f ms\n", median(migrate));
        std::printf("  automatic backup                : %8.1f ms\n", median(backup));
        std::printf("  care refresh (not in the total) : %8.1f ms\n", median(refresh));
        std::printf("  data check after the first paint: %8.1f ms (worker)\n", median(check));
    }
};

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    prepareBenchProcess();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args.first() == QLatin1String("--start"))
        return runStart(args.at(1));
    if (args.size() == 2 && args.first() == QLatin1String("--reference"))
        return runReference(args.at(1));
    const int rounds = std::max(3, args.value(0, QStringLiteral("3")).toInt());

    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Données d'Élise");
    qputenv("BONSAI_DATA_PATH", root.toUtf8());
    CollectionGenerator::Sizes sizes;
    int links = 0;
    const double genMs = timeMs([&] {
        auto db = DatabaseCore::instance().database();
        CollectionGenerator::generate(*db, sizes);
        CollectionGenerator::writePictureFiles(*db, root);
        Clock::setNow(QDateTime(kApplied, QTime(10, 0)));
        links = CareFixture::applyProgrammes(43, 1090);
    });
    DatabaseCore::instance().close();
    const QString dbPath = root + QStringLiteral("/ormelune.db");
    const QString saved = dir.path() + QStringLiteral("/saved.db");
    QFile::copy(dbPath, saved);
    std::printf(
        "\nGenerated %d trees, %d works, %d photo rows, %d species, %d programme links in %.1f s; file %.1f MiB\n\n",
        sizes.bonsais, sizes.travaux, sizes.photos, sizes.especes, links, genMs / 1000,
        QFileInfo(dbPath).size() / 1048576.0);

    Runs first, afterRefresh, second, changed;
    QList<double> quickCheck, vacuum;
    for (int r = 0; r < rounds; ++r) {
        QDir(root + QStringLiteral("/backup_auto")).removeRecursively();
        QFile::remove(dbPath);
        QFile::copy(saved, dbPath);
        first.add(runChild({QStringLiteral("--start"), root}));
        afterRefresh.add(runChild({QStringLiteral("--start"), root}));
        second.add(runChild({QStringLiteral("--start"), root}));
        {
            SqliteDatabase db(dbPath);
            db.execute(QStringLiteral("UPDATE bonsai SET notes = ? WHERE rowid = 1"),
                       {QStringLiteral("Rempoté au printemps %1.").arg(r)});
        }
        changed.add(runChild({QStringLiteral("--start"), root}));
        const auto ref = runChild({QStringLiteral("--reference"), root});
        quickCheck << ref.value(QStringLiteral("quick_check"));
        vacuum << ref.value(QStringLiteral("vacuum"));
    }

    std::printf("median of %d rounds, each start in its own process\n", rounds);
    first.print("First start (backup_auto/ empty; its refresh writes rows)");
    afterRefresh.print("Start after a start whose refresh wrote rows (no new copy)");
    second.print("Second start (unchanged: no new copy)");
    changed.print("Start after a change (rotation)");
    const double qc = median(quickCheck), vi = median(vacuum);
    std::printf("Reference PRAGMA quick_check : %8.1f ms\n", qc);
    std::printf("Reference VACUUM INTO        : %8.1f ms\n", vi);
    std::printf("Ratio second start / quick_check: %.2f\n", second.total() / qc);
    std::printf("Ratio start after a refresh / quick_check: %.2f\n", afterRefresh.total() / qc);
    std::printf("Ratio first start / (quick_check + VACUUM INTO): %.2f; after a change %.2f\n",
                first.total() / (qc + vi), changed.total() / (qc + vi));
    return 0;
}
