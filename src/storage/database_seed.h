#pragma once

#include <QString>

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

// The species of especes_pack_v1.json.
void seedEspeces(SqliteDatabase &db);
// The task types of tache_types_info.json.
void seedTacheTypes(SqliteDatabase &db);

} // namespace DatabaseSeed

} // namespace ormelune
