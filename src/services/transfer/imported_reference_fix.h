#pragma once

#include "services/transfer/entity_merge.h"
#include "utils/row.h"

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

// An archive row's paths are taken only inside the folder their column may
// name (pictures and covers under photos/, attachments under
// espece_documents/): any other one (the database, a file elsewhere) is
// refused before the row is written, so that nothing here follows it. A
// picture stored absolute on the other computer is taken in its
// root-relative form. Returns, for each refused path of `data` (a row of
// `table`), the line the import report gives it; `data` holds the taken
// forms, and the refused paths emptied.
QStringList refusePathsOutsideTheirFolder(const QString &table, const QString &uuid, Row &data);

} // namespace ImportedReferenceFix

} // namespace ormelune
