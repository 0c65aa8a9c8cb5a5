#pragma once

#include "services/transfer/entity_merge.h"

#include <QStringList>

namespace ormelune {

class SqliteDatabase;

// Repairs the references that came in with an archive's rows, once they are
// merged into the live database.
namespace ImportedReferenceFix {

// Every reference to a task type, substrate, species or library document
// that the merge dropped for a local one of the same name (`remap`) follows
// the row kept: works, pictures and programme steps to a task type, mix
// lines to a substrate, trees, pictures, attachments and page references to
// a species, page references to a document. The rows keep their time: what
// they name did not change for the grower.
void repointDroppedRows(SqliteDatabase &live, const EntityMerge::NameRemap &remap);

// Paths that came in with archive rows are taken only inside the folder
// their column may name (pictures and covers under photos/, attachments
// under espece_documents/, library files as a bare name): any other one
// (the database, a file elsewhere) is emptied, so that no later deletion
// can follow it. Returns a line per path refused, for the import report.
QStringList clearForeignPaths(SqliteDatabase &live, SqliteDatabase &archive);

} // namespace ImportedReferenceFix

} // namespace ormelune
