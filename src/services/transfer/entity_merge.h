#pragma once

#include "models/db_snapshot.h"
#include "utils/job_progress.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace ormelune {

class DeletedHere;
class SqliteDatabase;

// Brings the rows of an archive's database into the live one, matched by
// uuid.
namespace EntityMerge {

struct MergeCounts
{
    int inserted = 0, updated = 0, ignored = 0, rejected = 0;
    // Rows refused before anything was written, for the import report:
    // "<table> « <uuid> » : <reason>".
    QStringList refused;
    // Files the rows name that the archive does not hold (photos/…).
    QStringList missingFiles;
    // Archive rows older than the local one that differ from it: uuid → the
    // columns that differed.
    QHash<QString, QStringList> discarded;
    // "<kind> « <name> » : …" for each row matched by name whose newer
    // values were taken under the local uuid.
    QStringList takenByName;
};

// Archive rows dropped because a local row bears their name: per table
// (tache_type, substrat, espece, documents), the dropped uuid → the uuid
// of the local row kept. Only uuids the collection does not hold.
using NameRemap = QHash<QString, QHash<QString, QString>>;

// Brings the archive's rows of one transfer table into the live database,
// matched by uuid: the strictly newer `updated_at` wins (NULLs included),
// an equal time keeps the local row. A task type, substrate, species or
// library document named like a local one under another uuid gives way to
// the local row, which takes the archive's values when they are newer (told
// in `takenByName`); the archive's uuid is told in `droppedByName`, dropped
// uuid → kept uuid. A row the collection lacks that `deleted` keeps out is
// not inserted. A row whose uuid could not name a folder safely (anything
// but letters, digits, "-" and "_", or longer than a folder name allows), a
// library document whose file name reduces to nothing, "." or "..", or a row
// naming a file outside its column's folder is refused and listed in
// `refused`: it changes nothing here, but a new row comes in without that
// path. A row whose local copy is newer is compared with it, and told in
// `discarded` when it differs; one as recent is left as it is.
MergeCounts mergeEntitiesWithUuidSync(SqliteDatabase &live, SqliteDatabase &archive, const QString &table,
                                      QHash<QString, QString> *droppedByName = nullptr, DeletedHere *deleted = nullptr);

// Sixteen tables in merge order, in one transaction: when one of the six
// main tables fails, nothing of the merge stays and the import is refused
// with a message saying so; a failed secondary table is only logged.
// Library topics follow their document when the merge kept a local document
// of the same title. Returns the refused rows of every table; `remap`
// receives the rows dropped for a local row of the same name, `findings`
// the versions discarded and the names matched. The collection's deletions
// are read from it unless `deleted` is given. `progress` is told the
// archive's rows gone through, table after table ("Lignes (bonsai) : 120 /
// 5000", counted over every table).
QStringList mergeAllEntitiesByUuid(SqliteDatabase &live, SqliteDatabase &archive, NameRemap *remap = nullptr,
                                   DeletedHere *deleted = nullptr, MergeFindings *findings = nullptr,
                                   const JobProgress &progress = JobProgress::none());

// Reminders: the row with more filled values wins; a new one gets the id
// its uuid gives, or the next free id when that one is taken.
// A reminder of a tree or work `deleted` keeps out is not inserted.
MergeCounts mergeNotifications(SqliteDatabase &live, SqliteDatabase &archive, DeletedHere *deleted = nullptr);

} // namespace EntityMerge

} // namespace ormelune
