/*
 * Passes each call straight to DatabaseCore, through its static helpers or its shared instance,
 * adding no state, checks or error handling, so whatever is thrown there reaches the caller.
 */
#include "storage/collection_database.h"

#include "storage/database_core.h"

namespace ormelune {

QString CollectionDatabase::newUuid()
{
    return DatabaseCore::genUuid();
}

QString CollectionDatabase::assetsDataDir()
{
    return DatabaseCore::assetsDataDir();
}

void CollectionDatabase::openForStartup()
{
    DatabaseCore::instance().initForStartup();
}

void CollectionDatabase::finishDeferredRepairs()
{
    DatabaseCore::instance().finishDeferredRepairs();
}

void CollectionDatabase::migrateAbsolutePathsToRelative()
{
    DatabaseCore::instance().migrateAbsolutePathsToRelative();
}

} // namespace ormelune
