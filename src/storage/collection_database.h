#pragma once

#include <QString>

namespace ormelune {

// What the interface may ask of the collection's database without holding
// it: the connection, its transactions and the repositories' writes are the
// core library's alone (their headers do not compile outside it), so a screen
// or a widget writes only through a service.
namespace CollectionDatabase {

// A new record's uuid, as every table's rows take it.
QString newUuid();
// Folder holding the seed assets (especes_pack_v1.json,
// tache_types_info.json): <executable folder>/assets/data.
QString assetsDataDir();

// The start-up open: created, upgraded and repaired, the repair pass's full
// scans left to finishDeferredRepairs so that the home page need not wait.
void openForStartup();
// Once the home page is shown: the scans the start-up open left, when they
// would repair anything.
void finishDeferredRepairs();
// Start-up conversion of absolute stored paths into root-relative ones.
void migrateAbsolutePathsToRelative();

} // namespace CollectionDatabase

} // namespace ormelune
