#pragma once

#include <QString>
#include <QtGlobal>

namespace ormelune {

class SqliteDatabase;

// The rows a new database starts with, read from the seed assets (see
// DatabaseCore::assetsDataDir). A missing or malformed asset is logged, not
// raised: the new database is made all the same. The program's start checks
// them first (requireSeedData), so it never makes a collection without them.
namespace DatabaseSeed {

// Throws a French "❌" error naming the folder when a seed file is missing,
// unreadable or not a JSON object.
void requireSeedData();

// The time of every row the program ships (species, task types): older than
// any edit, so that a change made on any computer wins a merge over a copy
// nobody touched, whenever either collection was created.
inline constexpr qint64 kBundledStamp = 1;

// The species of especes_pack_v1.json, stamped kBundledStamp.
void seedEspeces(SqliteDatabase &db);
// The task types of tache_types_info.json, stamped kBundledStamp.
void seedTacheTypes(SqliteDatabase &db);

// Collections created before carry their creation's time on the rows they
// were given: each bundled row whose content is still the shipped one (and
// that names no picture of the grower's) takes kBundledStamp; a row a grower
// changed keeps its content and its time. Never throws for the seed files
// (missing or malformed: nothing is changed); returns how many rows took
// the stamp.
int restampUntouchedBundledRows(SqliteDatabase &db);

} // namespace DatabaseSeed

} // namespace ormelune
