#pragma once

#include <QString>

class SqliteDatabase;

// Brings the rows of an archive's database into the live one, matched by
// uuid.
namespace EntityMerge {

struct MergeCounts
{
    int inserted = 0, updated = 0, ignored = 0, rejected = 0;
};

// Brings the archive's rows of one transfer table into the live database,
// matched by uuid: the strictly newer `updated_at` wins (NULLs included),
// an equal time keeps the local row; a task type, substrate, species or
// library document named like a local one under another uuid is dropped.
MergeCounts mergeEntitiesWithUuidSync(SqliteDatabase &live, SqliteDatabase &archive, const QString &table);

// Sixteen tables in merge order, in one transaction: when one of the six
// main tables fails, nothing of the merge stays and "Import partiel" is
// raised; a failed secondary table is only logged. Library topics follow
// their document when the merge kept a local document of the same title.
void mergeAllEntitiesByUuid(SqliteDatabase &live, SqliteDatabase &archive);

// Reminders: the row with more filled values wins; a new one gets the id
// its uuid gives, or the next free id when that one is taken.
MergeCounts mergeNotifications(SqliteDatabase &live, SqliteDatabase &archive);

} // namespace EntityMerge
