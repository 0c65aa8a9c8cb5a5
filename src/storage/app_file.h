#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

struct AppFileEntry
{
    QString name;        // base name, extension included
    bool isDirectory = false;
    bool operator==(const AppFileEntry &) const = default;
};

// File and folder operations on paths under the data root. A root-relative
// path is resolved with AppPaths::toAbsPath; an absolute path passes through.
// Every operation but toFileOrNull throws StateError before AppPaths::init.
//
// Deletions are confined: a path that resolves outside the data root (or
// outside the folder a caller names), or the root itself, is refused with a
// "🚨" log line and nothing is deleted. No other code deletes stored paths.
class AppFile
{
public:
    static void deleteFile(const QString &path);
    static void deleteDirectory(const QString &path);
    // Same rule, confined to `allowedFolder` (absolute) instead of the root.
    static bool deleteFileWithin(const QString &path, const QString &allowedFolder);
    static bool deleteDirectoryWithin(const QString &path, const QString &allowedFolder);

    static void writeBytes(const QString &path, const QByteArray &bytes);
    static void createDirectory(const QString &path);
    static bool exists(const QString &path);
    static void copyFrom(const QString &absSource, const QString &destPath);
    static void copyTo(const QString &sourcePath, const QString &absDest);
    static QByteArray readBytes(const QString &path);
    static QList<AppFileEntry> listDirectory(const QString &path);
    static std::optional<QString> toFileOrNull(const QString &path);

    // Writes a whole file through a private file beside the target, renamed
    // over it only once every byte was written (unbuffered, each write
    // checked) and flushed to the disk, so a full disk or a crash never
    // leaves a cut file in place of the old one. On failure the private file
    // goes, the target is left as it was and AppError gives the reason.
    // Creates no folder.
    static void writeFileAtomically(const QString &absPath, const QByteArray &bytes);
    // The same for a file made piece by piece: `produce` hands each piece to
    // the writer it is given, so the whole text never sits in memory. An
    // exception from `produce` leaves the target as it was and goes on.
    using PieceWriter = std::function<void(const QByteArray &piece)>;
    static void writeFileAtomically(const QString &absPath, const std::function<void(const PieceWriter &)> &produce);
    // Copies a file the same way (the target is replaced only when complete).
    static void copyFileAtomically(const QString &absSource, const QString &absDest);
    // Copies a file into the existing folder `absFolder` without ever
    // replacing one: tries nameFor(0), nameFor(1), … until a name is free,
    // claims it by exclusive creation (two copies cannot pick the same one),
    // then writes the copy whole. Returns the name used; on failure nothing
    // is left behind and AppError is thrown.
    static QString copyToFreeName(const QString &absSource, const QString &absFolder,
                                  const std::function<QString(int attempt)> &nameFor);
    // Writes `bytes` the same way under the first free name.
    static QString writeToFreeName(const QByteArray &bytes, const QString &absFolder,
                                   const std::function<QString(int attempt)> &nameFor);

    // True when `absPath` lies strictly inside `folder` once both are resolved
    // (symbolic links and ".." included).
    static bool isInside(const QString &absPath, const QString &folder);
};
