// Start-up database phase on a large generated collection, in one process:
// open (with the integrity check and the repair pass's structure steps),
// path migration and automatic backup, each step's share, then the check of
// the data that start-up leaves until after the first paint, against a plain
// VACUUM INTO and a PRAGMA quick_check of the same file in the same run. For
// the whole start-up, window included, see bench_startup.
#include "collection_generator.h"

#include "platform/sqlite_database.h"
#include "services/android_migration_service.h"
#include "services/app_paths.h"
#include "services/database_core.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

double timeMs(const std::function<void()> &fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

struct Phase
{
    double open = 0, migrate = 0, backup = 0;
    double total() const { return open + migrate + backup; }
};

Phase startUp()
{
    DatabaseCore::instance().close();
    Phase p;
    p.open = timeMs([] { DatabaseCore::instance().initForStartup(); });
    p.migrate = timeMs([] { DatabaseCore::instance().migrateAbsolutePathsToRelative(); });
    p.backup = timeMs([] { AndroidMigrationService::writeAutoBackup(); });
    return p;
}

void printPhase(const char *title, const Phase &p)
{
    std::printf("%s: %.1f ms\n", title, p.total());
    std::printf("  open + check + repair : %8.1f ms (%4.1f %%)\n", p.open, 100 * p.open / p.total());
    std::printf("  path migration        : %8.1f ms (%4.1f %%)\n", p.migrate, 100 * p.migrate / p.total());
    std::printf("  automatic backup      : %8.1f ms (%4.1f %%)\n", p.backup, 100 * p.backup / p.total());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_LOGGING_RULES", "ormelune.info=false");
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Données d'Élise");
    qputenv("BONSAI_DATA_PATH", root.toUtf8());

    CollectionGenerator::Sizes sizes;
    const double genMs = timeMs([&] {
        auto db = DatabaseCore::instance().database();
        CollectionGenerator::generate(*db, sizes);
        CollectionGenerator::writePictureFiles(*db, root);
    });
    DatabaseCore::instance().close();
    const QString dbPath = root + QStringLiteral("/ormelune.db");
    std::printf("\nGenerated %d trees, %d works, %d photo rows, %d species in %.1f s; file %.1f MiB\n\n", sizes.bonsais,
                sizes.travaux, sizes.photos, sizes.especes, genMs / 1000, QFileInfo(dbPath).size() / 1048576.0);

    // An optional argument keeps a copy of the generated file for inspection.
    if (argc > 1)
        QFile::copy(dbPath, QString::fromLocal8Bit(argv[1]));

    const Phase first = startUp();
    const Phase second = startUp();
    {
        SqliteDatabase db(dbPath);
        db.execute(QStringLiteral("UPDATE bonsai SET notes = 'Rempoté ce printemps.' WHERE rowid = 1"));
    }
    const Phase changed = startUp();
    double deferredMs = 0;
    {
        SqliteDatabase reader(dbPath);
        deferredMs = timeMs([&] { DatabaseCore::dataRepairsPending(reader); });
    }

    // References on the same file, on their own connection.
    double vacuumMs = 0, quickCheckMs = 0;
    {
        SqliteDatabase ref(dbPath);
        const QString target = dir.path() + QStringLiteral("/reference.db");
        vacuumMs = timeMs([&] { ref.execute(QStringLiteral("VACUUM INTO ?"), {target}); });
        quickCheckMs = timeMs([&] { ref.query(QStringLiteral("PRAGMA quick_check")); });
    }
    const double repairOnlyMs = timeMs([] {
        DatabaseCore::instance().ensureSchemaUpToDate(*DatabaseCore::instance().database());
    });

    std::printf("\n");
    printPhase("First start-up (backup_auto/ empty)", first);
    printPhase("Second start-up (unchanged: no copy)", second);
    printPhase("Start-up after a change (rotation)", changed);
    std::printf("Check of the data after the first paint (worker): %8.1f ms\n", deferredMs);
    std::printf("Reference VACUUM INTO        : %8.1f ms\n", vacuumMs);
    std::printf("Reference PRAGMA quick_check : %8.1f ms\n", quickCheckMs);
    std::printf("Full repair pass (later opens): %8.1f ms\n", repairOnlyMs);
    std::printf("Ratio first start-up / (VACUUM INTO + quick_check): %.2f; after a change %.2f\n",
                first.total() / (vacuumMs + quickCheckMs), changed.total() / (vacuumMs + quickCheckMs));
    std::printf("Ratio second start-up / quick_check: %.2f\n", second.total() / quickCheckMs);
    DatabaseCore::instance().close();
    return 0;
}
