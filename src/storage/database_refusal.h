#pragma once

#include "platform/sqlite_database.h"

#include <QString>

namespace ormelune {

// The words for a database file the disk refuses, said as it is: a full disk
// and which folder, a file or a folder whose permissions refuse, a read-only
// disk, a damaged file. Each keeps SQLite's code, its own message and the
// system's errno, so callers still decide by code.
class DatabaseRefusal
{
public:
    // Opening (or creating) the collection's file `path` failed with `e`.
    static DatabaseError forOpen(const DatabaseError &e, const QString &path);
    // A consistent copy of the database could not be written to `target`.
    static DatabaseError forCopy(const DatabaseError &e, const QString &target);
};

} // namespace ormelune
