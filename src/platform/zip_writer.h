#pragma once

#include "utils/errors.h"

#include <QString>
#include <functional>
#include <memory>

namespace ormelune {

// A failure while writing an archive. `diskFull` tells a full disk (or an
// exhausted quota) from every other failure, so that callers can say so.
class ZipWriteError : public AppError
{
public:
    ZipWriteError(QString message, bool diskFull, Audience audience = Audience::Program)
        : AppError(std::move(message), audience), m_diskFull(diskFull)
    {
    }
    bool diskFull() const noexcept { return m_diskFull; }

private:
    bool m_diskFull;
};

// Writes a new ZIP archive of files, each entry streamed from its file while
// the archive is written, so that no picture is ever held in memory.
//
// The archive is built under a temporary name beside its final name
// ("<final>.part", claimed exclusively) and takes its final name only once it
// is complete and flushed to disk, without ever replacing a file. Whatever
// fails (a full disk, a file that cannot be read), nothing is left behind.
//
// Entries are files only (no folder entries), named by relative paths with
// "/" and stamped with their file's modification time. Every name is checked:
// ZIP libraries happily write "../x" or "/etc/x", which a careless reader
// would then extract outside its folder.
class ZipWriter
{
public:
    enum class Method
    {
        Deflate,
        Store
    };

    // Claims "<finalPath>.part" in the final folder. Throws ZipWriteError.
    explicit ZipWriter(QString finalPath);
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    // Adds the file `absSource` as `entryName` (a second entry of the same
    // name replaces the first). The file is read only when the archive is
    // written. Throws ZipWriteError for an unsafe name or an unreadable file.
    void addFile(const QString &entryName, const QString &absSource, Method method = Method::Deflate);
    int entryCount() const;

    // Writes the archive and gives it its final name. `progress` receives
    // values from 0 to 1 while the entries are compressed. Throws
    // ZipWriteError; the temporary file is gone then.
    void commit(const std::function<void(double)> &progress = {});

    const QString &finalPath() const;
    QString partPath() const;

    // A relative name with "/" separators whose pieces are neither empty nor
    // "." nor "..", without drive letter or control character. A "\" may be
    // part of a file name, so long as the pieces are as plain when it is
    // read as a separator too.
    static bool isSafeEntryName(const QString &name);

    // Test seam: every archive write fails with "no space left on device"
    // once `bytes` bytes have been written (negative: never).
    static void failWritesAfterForTesting(qint64 bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace ormelune
