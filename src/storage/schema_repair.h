namespace ormelune {

#pragma once

class SqliteDatabase;

// The idempotent repair pass run on every database opened, ours or an
// archive's: missing tables, columns and indexes of the current version, then
// the known data faults (identifiers with stray spaces, photos whose task
// type differs from their work's, duplicate reminders, cover identifiers and
// covers that name no photo). A step may fail alone and is logged, unless
// SQLite rolled the surrounding transaction back.
namespace SchemaRepair {

// `scans` false leaves out the steps that read whole tables.
void ensureSchemaUpToDate(SqliteDatabase &db, bool scans);

// Read only: whether the steps that read whole tables would change anything.
bool dataRepairsPending(SqliteDatabase &db);

} // namespace SchemaRepair

} // namespace ormelune
