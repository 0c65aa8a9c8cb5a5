#pragma once

#include "models/db_snapshot.h"

class SqliteDatabase;

// Snapshots of the main tables around an import. Only reads.
class DbSnapshotService
{
public:
    static DbSnapshotService &instance();

    // The eight compared tables, in their fixed order.
    static const QStringList &tables();

    // Every table is read inside its own guard: a table that cannot be read
    // is captured empty and logged, and the capture goes on.
    DbSnapshot capture(SqliteDatabase &db, const QString &label);

private:
    DbSnapshotService() = default;
};
