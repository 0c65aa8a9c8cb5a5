#pragma once

#include <QString>
#include <QtGlobal>
#include <sys/types.h>

namespace ormelune {

// The system calls a whole-or-nothing file write is made of. Each returns 0
// or the errno value of its failure, so that a caller can tell a full disk
// from a refused permission and say which. Nothing here is buffered: a write
// the disk refuses is seen at that write, never at a close nobody checks.
//
// The policy (where a private file goes, what may be replaced, the messages)
// is the storage layer's safe-file module; this floor only holds what the
// writers below storage (the ZIP writer) share with it.
class DurableFile
{
public:
    // Creates `path` for writing, failing with EEXIST when anything (a
    // dangling link included) holds the name. `fd` receives the descriptor,
    // opened close-on-exec.
    static int createNew(const QString &path, mode_t mode, int &fd);
    // Writes every byte, going on after short writes and interruptions.
    static int writeAll(int fd, const char *data, qint64 size);
    // Copies what is left to read of `in` into `out`, in the kernel where it
    // can (as `cp` does). `whileReading` tells a source that could not be
    // read from a target that could not be written.
    static int copyAll(int in, int out, bool &whileReading);
    static int syncFile(int fd);
    // Puts the folder's entries (a name just created, renamed or removed)
    // on the disk.
    static int syncFolder(const QString &folder);
    // Flushes everything written on the file system that holds `folder`:
    // one flush after many files instead of one per file.
    static int syncFileSystem(const QString &folder);
    static int renameReplacing(const QString &from, const QString &to);
    // Renames unless `to` exists (EEXIST then): in one step where the file
    // system can, else by a second name then removal of the first, else (no
    // hard links, a FAT key) by a check just before the rename.
    static int renameWithoutReplacing(const QString &from, const QString &to);
    // A second name `to` for the file `from` (EEXIST when taken).
    static int link(const QString &from, const QString &to);

    // What the creation of a new file in `folder` would meet, found without
    // making one: ENOENT or ENOTDIR when the folder is not there, EROFS on a
    // disk mounted read-only, EACCES when this account may not add a name to
    // it; 0 when none of these holds. SQLite cannot say as much: after a
    // refused creation it retries read-only, and keeps that retry's ENOENT.
    static int creationRefusalIn(const QString &folder);

    // What a failure means for the grower.
    enum class Refusal
    {
        DiskFull,
        AccessDenied,
        ReadOnlyDisk,
        Other
    };
    static Refusal refusalOf(int error);
    // The cause in French words ("le disque est plein", …).
    static QString reasonText(int error);

    // Test seam: from now on, as on a disk that refuses them, writes fail
    // with `error` once `afterBytes` more bytes were written (ENOSPC,
    // EDQUOT, EIO…); with EACCES, EPERM or EROFS every new file is refused
    // at its creation instead. `error` 0 ends the refusal.
    static void refuseWritesForTesting(int error, qint64 afterBytes = 0);
};

} // namespace ormelune
