#pragma once

class SqliteDatabase;

// The rows a new database starts with, read from the seed assets (see
// DatabaseCore::assetsDataDir). A missing or malformed asset is logged, not
// raised: the new database is made all the same.
namespace DatabaseSeed {

// The species of especes_pack_v1.json.
void seedEspeces(SqliteDatabase &db);
// The task types of tache_types_info.json.
void seedTacheTypes(SqliteDatabase &db);

} // namespace DatabaseSeed
