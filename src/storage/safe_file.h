#pragma once

#include "utils/errors.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace ormelune {

// A file operation the disk refused. The message says, in French, what the
// grower can act on: a full disk and which folder, a refused permission, a
// read-only disk; it is written for the grower unless `audience` says the
// message is for the log only (a path the grower has no use for), when the
// screens tell the cause in their own words. `systemError` is the errno
// value behind it.
class FileWriteError : public AppError
{
public:
    enum class Cause
    {
        DiskFull,
        AccessDenied,
        ReadOnlyDisk,
        Other
    };
    FileWriteError(QString message, int systemError, QString folder, Audience audience = Audience::Grower);
    Cause cause() const noexcept;
    int systemError() const noexcept { return m_systemError; }
    const QString &folder() const noexcept { return m_folder; }

    // "❌ Le disque est plein : « photo.jpg » n’a pas pu être écrit dans le
    // dossier « … ». …" and the like, for `absPath` refused with `error`.
    static FileWriteError forWrite(int error, const QString &absPath);

private:
    int m_systemError;
    QString m_folder;
};

// The one way the program puts a file on the disk: whole or not at all, and
// never over something it must not replace.
//
// A file that replaces another is written into a private file beside it
// (unbuffered, every write checked), flushed to the disk, renamed over the
// target, and the folder flushed: a crash or a full disk leaves either the
// old file or the new one, never a cut one, and no leftover. A new name is
// claimed exclusively, so two writers never share one and nothing that
// appeared meanwhile is written over. Creating and deleting are confined to
// the folder the caller names (the data root, or one folder of it): a path
// that resolves outside it is refused with a "🚨" log line.
//
// Every failure throws FileWriteError (an AppError) whose message says why in
// French; nothing half written is left behind.
class SafeFile
{
public:
    // ---- whole files, replacing the target only once complete

    // Creates no folder. The target keeps its permissions.
    static void write(const QString &absPath, const QByteArray &bytes);
    // The same for a file made piece by piece: `produce` hands each piece to
    // the writer it is given, so the whole never sits in memory. An
    // exception from `produce` leaves the target as it was and goes on.
    using PieceWriter = std::function<void(const QByteArray &piece)>;
    static void write(const QString &absPath, const std::function<void(const PieceWriter &)> &produce);
    static void copy(const QString &absSource, const QString &absDest);
    // Puts `absFinished`, a complete file made beside the target (SQLite
    // writing a copy of the database, a copy moving up a rotation), in place
    // of `absTarget`: flushed, renamed over it, the folder flushed. On
    // failure both are left as they were.
    static void commit(const QString &absFinished, const QString &absTarget);

    // ---- names that are never replaced

    // When a change reaches the disk: at once, or with the caller's own
    // syncFileSystem after many changes.
    enum class Flush
    {
        Now,
        Later
    };
    // Renames `from` to `to` unless `to` exists (false then, nothing moved),
    // then flushes the folder. Files and folders alike.
    static bool renameWithoutReplacing(const QString &from, const QString &to, Flush flush = Flush::Now);
    // Copies a file into the existing folder `absFolder` under the first of
    // nameFor(0), nameFor(1), … that is free, claimed exclusively, then
    // written whole. Returns the name used.
    static QString copyToFreeName(const QString &absSource, const QString &absFolder,
                                  const std::function<QString(int attempt)> &nameFor);
    // Writes `bytes` the same way under the first free name.
    static QString writeToFreeName(const QByteArray &bytes, const QString &absFolder,
                                   const std::function<QString(int attempt)> &nameFor);

    // ---- new files in bulk, flushed once for all

    enum class NewCopy
    {
        Copy,       // the bytes copied
        LinkOrCopy, // a second name of the same file where the disk allows, else a copy
    };
    // Makes `absTarget`, which nothing may hold, a copy of `absSource`, the
    // copy keeping the source's permissions. False, having touched nothing,
    // when the name is taken; a failure removes what it created. With
    // Flush::Later the caller flushes all its new files with syncFileSystem
    // before anything relies on them. Refused outside `allowedFolder`.
    static bool createCopy(const QString &absSource, const QString &absTarget, const QString &allowedFolder,
                           NewCopy how, Flush flush);
    static void syncFileSystem(const QString &folder);
    static void syncFolder(const QString &folder);
    // Finds out why the disk would refuse to write `absPath` (which is not
    // touched): a small private file is written beside it, flushed and
    // removed. Throws FileWriteError naming `absPath` when the disk refuses;
    // returns when it takes the file, so the refusal came from elsewhere.
    static void checkWritable(const QString &absPath);

    // ---- confinement

    // True when `absPath` lies strictly inside `folder` once both are
    // resolved (symbolic links and ".." included).
    static bool isInside(const QString &absPath, const QString &folder);
    // Deletes a file (or a link) inside `allowedFolder`; false when there is
    // nothing to delete or the path is refused (outside the folder, or a
    // folder). Throws AppError when the deletion itself fails.
    static bool removeFileWithin(const QString &absPath, const QString &allowedFolder);
    // Deletes a folder and everything in it, on the same terms.
    static bool removeFolderWithin(const QString &absPath, const QString &allowedFolder);

    // ---- what killed writes left

    // A name this layer gives its private files: ".<name>.ecriture-"
    // followed by twelve hexadecimal digits.
    static bool isUnfinishedWriteName(const QString &name);
    // Removes `absPath`, such a private file inside `allowedFolder`, when no
    // writer holds it any more: its writer was killed on the way. A writer
    // at work, in this program or another one, keeps its file. Never throws;
    // true when the file was removed.
    static bool removeUnfinishedWrite(const QString &absPath, const QString &allowedFolder);
    enum class Depth
    {
        ThisFolder,
        WholeTree
    };
    // The same for every such file right inside `folder`, or at any depth
    // below it (links never followed). Safe at any time. Returns how many
    // were removed.
    static int removeUnfinishedWrites(const QString &folder, Depth depth = Depth::ThisFolder);

private:
    static bool createCopyUnflushed(const QString &absSource, const QString &absTarget, const QString &allowedFolder,
                                    NewCopy how);
};

} // namespace ormelune
