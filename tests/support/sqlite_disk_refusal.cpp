/*
 * Puts a SQLite VFS in front of the real one, so that connections opened afterwards meet a chosen
 * failure. shimOpen decides at open time whether to refuse; otherwise it opens the real file
 * behind a ShimFile, and later calls on that file go through g_methods, which forwards them except
 * for writes under DiskFull. A refusal leaves its errno in g_refusal, where shimGetLastError finds
 * it. This state is global, so only one SqliteDiskRefusal may live at a time.
 */
#include "support/sqlite_disk_refusal.h"

#include <QByteArray>
#include <QFileInfo>
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace ormelune {

namespace {

struct Refusal
{
    SqliteDiskRefusal::Kind kind = SqliteDiskRefusal::Kind::DiskFull;
    QByteArray fileName;
    sqlite3_vfs *real = nullptr;
    // Zero means nothing was refused yet. Atomic because connections on several threads may set
    // it.
    std::atomic_int lastError{0};
};

Refusal g_refusal;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;

// The refusing file: our methods, then the real file right after.
struct ShimFile
{
    // Must stay first: SQLite only knows the sqlite3_file pointer, and realOf() casts it back to
    // the whole ShimFile.
    sqlite3_file base;
    sqlite3_file *real;
};

sqlite3_file *realOf(sqlite3_file *file)
{
    return reinterpret_cast<ShimFile *>(file)->real;
}

int shimClose(sqlite3_file *f)
{
    return realOf(f)->pMethods->xClose(realOf(f));
}
int shimRead(sqlite3_file *f, void *buf, int amount, sqlite3_int64 offset)
{
    return realOf(f)->pMethods->xRead(realOf(f), buf, amount, offset);
}
int shimWrite(sqlite3_file *f, const void *buf, int amount, sqlite3_int64 offset)
{
    // Refused before the real file is touched, so what it held stays as it was.
    if (g_refusal.kind == SqliteDiskRefusal::Kind::DiskFull) {
        g_refusal.lastError = ENOSPC;
        return SQLITE_FULL;
    }
    return realOf(f)->pMethods->xWrite(realOf(f), buf, amount, offset);
}
int shimTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int shimSync(sqlite3_file *f, int flags)
{
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int shimFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int shimLock(sqlite3_file *f, int level)
{
    return realOf(f)->pMethods->xLock(realOf(f), level);
}
int shimUnlock(sqlite3_file *f, int level)
{
    return realOf(f)->pMethods->xUnlock(realOf(f), level);
}
int shimCheckReservedLock(sqlite3_file *f, int *out)
{
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int shimFileControl(sqlite3_file *f, int op, void *arg)
{
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int shimSectorSize(sqlite3_file *f)
{
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int shimDeviceCharacteristics(sqlite3_file *f)
{
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}

// SQLite asks the errno again after the failed call: the refusal's stays.
int refuse(int error)
{
    g_refusal.lastError = error;
    return SQLITE_CANTOPEN;
}

int shimOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *shim = reinterpret_cast<ShimFile *>(file);
    // SQLite calls xClose after a failed open when pMethods is set; null means a refused open
    // leaves nothing to close.
    shim->base.pMethods = nullptr;
    shim->real = reinterpret_cast<sqlite3_file *>(shim + 1);
    const QByteArray path = name ? QByteArray(name) : QByteArray();
    // Every path ends with an empty name, hence the isEmpty() check. The match is on the end of
    // the path: "x.db" refuses "/tmp/x.db" and "/tmp/max.db" but not "/tmp/x.db-journal".
    if (g_refusal.kind == SqliteDiskRefusal::Kind::Unreadable && !g_refusal.fileName.isEmpty()
        && path.endsWith(g_refusal.fileName))
        return refuse(EACCES);
    if (g_refusal.kind == SqliteDiskRefusal::Kind::CreationRefused && (flags & SQLITE_OPEN_CREATE)
        && path.endsWith(g_refusal.fileName) && !QFileInfo::exists(QString::fromUtf8(path)))
        return refuse(ENOENT);
    // SQLite opens its temporary files without a name; the empty path counts as a new file.
    if (g_refusal.kind == SqliteDiskRefusal::Kind::DiskFull && (flags & SQLITE_OPEN_CREATE)
        && (path.isEmpty() || !QFileInfo::exists(QString::fromUtf8(path))))
        return refuse(ENOSPC);
    const int rc = g_refusal.real->xOpen(g_refusal.real, name, shim->real, flags, outFlags);
    // Follows the real file even when the open failed: if it set its methods, it has to be closed,
    // and SQLite only does so through ours.
    if (shim->real->pMethods)
        shim->base.pMethods = &g_methods;
    return rc;
}

int shimGetLastError(sqlite3_vfs *, int size, char *text)
{
    if (const int error = g_refusal.lastError.load())
        return error;
    return g_refusal.real->xGetLastError(g_refusal.real, size, text);
}

} // namespace

SqliteDiskRefusal::SqliteDiskRefusal(Kind kind, QString fileName)
{
    g_refusal.kind = kind;
    g_refusal.fileName = fileName.toUtf8();
    // Looked up before registering: afterwards the default would be g_vfs itself and shimOpen
    // would call itself without end.
    g_refusal.real = sqlite3_vfs_find(nullptr);
    g_refusal.lastError = 0;
    // The copy keeps the real VFS's other functions and its pAppData, so deletions and path
    // lookups work as usual.
    g_vfs = *g_refusal.real;
    g_vfs.zName = "ormelune_refusal";
    // SQLite allocates this many bytes per file, and shimOpen places the real file after the
    // ShimFile. With 16 bytes for ours and 120 for the real one, it allocates 136 and the real
    // file starts at byte 16.
    g_vfs.szOsFile = int(sizeof(ShimFile)) + g_refusal.real->szOsFile;
    g_vfs.pNext = nullptr;
    g_vfs.xOpen = shimOpen;
    g_vfs.xGetLastError = shimGetLastError;
    // Version 1 methods: no shared memory and no memory mapping, which the
    // collection's rollback journal does not need.
    g_methods = sqlite3_io_methods{1,
                                   shimClose,
                                   shimRead,
                                   shimWrite,
                                   shimTruncate,
                                   shimSync,
                                   shimFileSize,
                                   shimLock,
                                   shimUnlock,
                                   shimCheckReservedLock,
                                   shimFileControl,
                                   shimSectorSize,
                                   shimDeviceCharacteristics,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    // The 1 makes it the default, used by connections that name no VFS; those already open keep
    // theirs.
    sqlite3_vfs_register(&g_vfs, 1);
}

SqliteDiskRefusal::~SqliteDiskRefusal()
{
    // The VFS that was the default before comes first in SQLite's list again, and so is the
    // default once more.
    sqlite3_vfs_unregister(&g_vfs);
}

} // namespace ormelune
