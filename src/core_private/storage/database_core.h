#pragma once

#ifndef ORMELUNE_CORE_BUILD
#error                                                                                                                 \
    "The connection is the core library's: a screen or a widget reaches the collection through storage/collection_database.h and the services."
#endif

#include "platform/sqlite_database.h"
#include "utils/json_util.h"
#include "utils/row.h"

#include <QMutex>
#include <QString>
#include <functional>
#include <memory>

namespace ormelune {

// Owns the application's one database connection (ormelune.db under the data
// root). The first request opens the file: a new file is created at schema
// version 21 and seeded, an older one goes through the upgrade hook, and every
// open ends with the repair pass. Repositories ask for `database()` on every
// call and keep nothing.
class DatabaseCore
{
public:
    static DatabaseCore &instance();

    // The open connection, opened (created, upgraded, repaired) when needed.
    // Failures are logged and passed on; nothing is cached then, so the next
    // call tries the whole open again. A file that is not a database or is
    // damaged, that can only be read, that a newer build wrote (user_version
    // above 21), or that is unversioned and holds tables of another program,
    // fails with a "❌" message and is left exactly as it was.
    std::shared_ptr<SqliteDatabase> database();
    void init();
    // The start-up open: as init(), but the repair pass leaves its full scans
    // of the data (RepairScope::Full) to finishDeferredRepairs, so that the
    // home page need not wait for them. Anything opening the file later, or
    // again, gets the whole pass.
    void initForStartup();
    // Once the home page is shown: checks, on a connection of its own and
    // off the event loop, whether the scans left by initForStartup would
    // repair anything. Only then do they run, on the application's
    // connection and in the event loop, where no edit of the grower can be
    // under way; while a job on another thread holds the connection they
    // are not run (the event loop would wait for the job), and stay owed to
    // the next call or the next open; so do they when their pass fails. Does
    // nothing when no scan was left.
    void finishDeferredRepairs();
    // Test seam: runs on the interface thread once the deferred pass has
    // been decided (and the connection taken for it), before its first
    // statement; empty by default.
    static void setDeferredPassHookForTesting(std::function<void()> hook);
    // Closes and forgets the connection; the next `database()` reopens the
    // file under the then current root and repairs it again.
    void close();

    // A copy of `row` with `updated_at` = now (in place when present, else
    // appended); the argument is not changed.
    static Row withUpdatedAt(const Row &row);
    static QString genUuid();

    enum class RepairScope
    {
        Full,          // tables, columns, indexes and the known data faults
        StructureOnly, // without the steps that read whole tables
    };
    // Idempotent repair of any database (ours or an archive's) towards the
    // version-21 tables, columns and indexes, plus known data faults.
    void ensureSchemaUpToDate(SqliteDatabase &db, RepairScope scope = RepairScope::Full);
    // Read only: whether the steps that StructureOnly leaves out would
    // change anything in `db`.
    static bool dataRepairsPending(SqliteDatabase &db);
    // Missing created_at/updated_at set to now; intervention photos dated by
    // their work.
    void ensureTimestamps(SqliteDatabase &db);
    // Start-up conversion of absolute stored paths into root-relative ones.
    void migrateAbsolutePathsToRelative();
    // Consistent copy of the open database at `targetPath`. The target is
    // replaced only once the new copy is complete. A copy that cannot be made
    // consistently is not made: DatabaseError (in French) and the target
    // left as it was.
    void backupTo(const QString &targetPath);
    // Removes the unfinished copy a backupTo of `targetPath` cut short by a
    // crash left beside it; never the target itself. Returns true when one
    // was removed. Throws AppError when it cannot be.
    static bool removeUnfinishedBackup(const QString &targetPath);

    // Folder holding the seed assets (especes_pack_v1.json,
    // tache_types_info.json): <executable folder>/assets/data.
    static QString assetsDataDir();

private:
    DatabaseCore() = default;

    std::shared_ptr<SqliteDatabase> open(const QString &path);
    void onCreate(SqliteDatabase &db);
    // Brings a file written by an older build (user_version 1..20) towards
    // `newVersion`, inside the open's exclusive transaction; returns the
    // version the file has reached, which the open then stores.
    int onUpgrade(SqliteDatabase &db, int oldVersion, int newVersion);
    void initTimestamps(SqliteDatabase &db);

    void afterDeferredCheck(quint64 generation, bool pending);

    QMutex m_mutex;
    std::shared_ptr<SqliteDatabase> m_db;
    RepairScope m_openScope = RepairScope::Full;
    quint64 m_generation = 0;     // counts the opens
    bool m_scansDeferred = false; // the open connection still owes its data scans
};

} // namespace ormelune
