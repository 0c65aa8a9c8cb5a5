#pragma once

#include "platform/sqlite_database.h"

namespace ormelune {

// Brings a database file written by an older build (schema 1 to 20) to the
// current schema. Runs inside the open's one exclusive transaction: every
// step sends its statements through the handle it is given, and the steps
// that rebuild a table join that transaction rather than starting one. A
// step that fails rolls the whole upgrade back and fails the open, so the
// file keeps its old version and content and the next open tries again.
class SchemaUpgrader
{
public:
    // The body of DatabaseCore's upgrade hook.
    static void upgrade(SqliteDatabase &db, int oldVersion, int newVersion);

    // Task types of the duplicate merged at version 20.
    static const QString kDuplicateTacheType; // "grèfe"
    static const QString kTargetTacheType;    // "Greffe de branches"

    static void removeLegacyDateColumn(SqliteDatabase &db);      // version 15
    static void relativizeDocumentFilePaths(SqliteDatabase &db); // version 17
    static void migrateDocumentReferences(SqliteDatabase &db);   // version 19
    static void mergeDuplicateTacheType(SqliteDatabase &db);     // version 20
    static void uniqueCultureTemplateLinks(SqliteDatabase &db);  // version 21
    // Creates the collection tables a very old file never had, so that the
    // repair pass (which only adds columns to them) can run.
    static void ensureCollectionTables(SqliteDatabase &db);
};

} // namespace ormelune
