#pragma once

#include "utils/errors.h"

#include <QString>

namespace ormelune {

// Another running program holds the lock of a collection.
class CollectionInUseError : public AppError
{
public:
    CollectionInUseError(QString message, QString root, qint64 pid, QString host)
        : AppError(std::move(message), Audience::Grower), m_root(std::move(root)), m_pid(pid), m_host(std::move(host))
    {
    }
    const QString &root() const noexcept { return m_root; }
    qint64 pid() const noexcept { return m_pid; }
    // The computer the holder runs on, as it wrote it (may be empty).
    const QString &host() const noexcept { return m_host; }

private:
    QString m_root;
    qint64 m_pid;
    QString m_host;
};

// One running Ormelune per data root: two would both write the database,
// rotate the backups and move folders. The lock is a file in the root
// ("ormelune.lock") held for as long as the program uses that root; one left
// by a program that is no longer running (a crash, a power cut) is taken over.
//
// The program holds the lock of the root it uses. A switch to another root
// takes the new root's lock first (acquireAlso), so that nothing is switched
// when another program has that collection open, and lets the old one go once
// the switch went through (keepOnly).
class CollectionLock
{
public:
    // Takes the lock of `root` (creating the folder when missing), letting
    // go of any lock this run held on another root. Throws
    // CollectionInUseError, with a French message saying the collection is
    // already open, when another running program holds it, and AppError when
    // the lock file cannot be made. Taking a lock this run already holds does
    // nothing.
    static void acquire(const QString &root);
    // The same, keeping every lock this run holds.
    static void acquireAlso(const QString &root);
    // Lets go of every lock but the one of `root`.
    static void keepOnly(const QString &root);
    // Lets go of the lock of `root`, when this run holds it.
    static void release(const QString &root);
    // Lets go of every lock.
    static void release();
    static bool holds(const QString &root);

    static QString fileName(); // "ormelune.lock"
    static QString lockPath(const QString &root);
};

} // namespace ormelune
