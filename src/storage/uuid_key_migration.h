#pragma once

#include "platform/sqlite_database.h"

namespace ormelune {

// The version-14 upgrade step: files of schema 13 and older keyed the
// collection by integer `id` and linked rows by `<x>_id`; since 14 every
// table is keyed by a text uuid and linked by `<x>_uuid`. Runs inside the
// open's exclusive transaction, in the order of `run`.
class UuidKeyMigration
{
public:
    static void run(SqliteDatabase &db);

    // Adds the columns the rebuild copies and gives every row a uuid.
    static void ensureUuidColumnsAndValues(SqliteDatabase &db);
    // Turns integer links into uuid links; each statement stands alone.
    static void backfillUuidForeignKeys(SqliteDatabase &db);
    // Rebuilds the tables that still have an integer `id`, keyed by uuid.
    static void migrateToUuidPrimaryKey(SqliteDatabase &db);
};

} // namespace ormelune
