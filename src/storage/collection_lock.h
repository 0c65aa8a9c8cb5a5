#pragma once

#include <QString>

// One running Ormelune per data root: two would both write the database,
// rotate the backups and move folders. The lock is a file in the root
// ("ormelune.lock") held for the rest of the run; one left by a program that
// is no longer running (a crash, a power cut) is taken over.
class CollectionLock
{
public:
    // Takes the lock of `root` (creating the folder when missing), letting
    // go of any lock this run held on another root. Throws AppError, with a
    // French message saying the collection is already open, when another
    // running program holds it. Taking the lock this run already holds does
    // nothing.
    static void acquire(const QString &root);
    static void release();

    static QString lockPath(const QString &root);
};
