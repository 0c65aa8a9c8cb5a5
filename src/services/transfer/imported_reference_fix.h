#pragma once

class SqliteDatabase;

// Repairs the references that came in with an archive's rows, once they are
// merged into the live database.
namespace ImportedReferenceFix {

// Works, mix lines and trees naming a task type, substrate or species
// that the merge dropped for a local one of the same name follow it.
void remapStaleReferenceUuids(SqliteDatabase &live, SqliteDatabase &archive);

// Paths that came in with archive rows and name nothing inside the data
// root are emptied, so that no later deletion can follow them.
void clearForeignPaths(SqliteDatabase &live, SqliteDatabase &archive);

} // namespace ImportedReferenceFix
