#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace ormelune {

struct AppFileEntry
{
    QString name; // base name, extension included
    bool isDirectory = false;
    bool operator==(const AppFileEntry &) const = default;
};

// File and folder operations on paths under the data root. A root-relative
// path is resolved with AppPaths::toAbsPath; an absolute path passes through.
// Every operation but toFileOrNull throws StateError before AppPaths::init.
//
// Files are created only inside the data root, and deletions are confined: a
// path that resolves outside the data root (or outside the folder a caller
// names), or the root itself, is refused with a "🚨" log line and nothing is
// deleted. No other code deletes stored paths. Writes go through SafeFile:
// whole or not at all.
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

    // The safe-file module's writers (see SafeFile), under the names the
    // callers of this class know.
    static void writeFileAtomically(const QString &absPath, const QByteArray &bytes);
    using PieceWriter = std::function<void(const QByteArray &piece)>;
    static void writeFileAtomically(const QString &absPath, const std::function<void(const PieceWriter &)> &produce);
    static void copyFileAtomically(const QString &absSource, const QString &absDest);
    static QString copyToFreeName(const QString &absSource, const QString &absFolder,
                                  const std::function<QString(int attempt)> &nameFor);
    static QString writeToFreeName(const QByteArray &bytes, const QString &absFolder,
                                   const std::function<QString(int attempt)> &nameFor);

    // True when `absPath` lies strictly inside `folder` once both are resolved
    // (symbolic links and ".." included).
    static bool isInside(const QString &absPath, const QString &folder);
};

} // namespace ormelune
