#pragma once

#include "platform/sqlite_database.h"
#include "utils/json_util.h"
#include "utils/row.h"

#include <QMutex>
#include <QString>
#include <memory>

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
    // Closes and forgets the connection; the next `database()` reopens the
    // file under the then current root and repairs it again.
    void close();

    // A copy of `row` with `updated_at` = now (in place when present, else
    // appended); the argument is not changed.
    static Row withUpdatedAt(const Row &row);
    static QString genUuid();

    // Idempotent repair of any database (ours or an archive's) towards the
    // version-21 tables, columns and indexes, plus known data faults.
    void ensureSchemaUpToDate(SqliteDatabase &db);
    // Missing created_at/updated_at set to now; intervention photos dated by
    // their work.
    void ensureTimestamps(SqliteDatabase &db);
    // Start-up conversion of absolute stored paths into root-relative ones.
    void migrateAbsolutePathsToRelative();
    // Consistent copy of the open database at `targetPath`. The target is
    // replaced only once the new copy is complete.
    void backupTo(const QString &targetPath);

    // Folder holding the seed assets (especes_pack_v1.json,
    // tache_types_info.json): <executable folder>/assets/data.
    static QString assetsDataDir();

private:
    DatabaseCore() = default;

    std::shared_ptr<SqliteDatabase> _open(const QString &path);
    void _onCreate(SqliteDatabase &db);
    // Brings a file written by an older build (user_version 1..20) towards
    // `newVersion`, inside the open's exclusive transaction; returns the
    // version the file has reached, which the open then stores.
    int _onUpgrade(SqliteDatabase &db, int oldVersion, int newVersion);
    void _initTimestamps(SqliteDatabase &db);
    void _seedEspeces(SqliteDatabase &db);
    void _seedFromPackV1(SqliteDatabase &db, const Json &pack);
    void _seedTacheTypes(SqliteDatabase &db);

    QMutex m_mutex;
    std::shared_ptr<SqliteDatabase> m_db;
};
