/*
 * Gives the rest of the program its file operations, turning stored paths into absolute ones and
 * leaving the actual writes, copies and removals to SafeFile. Methods that create something from a
 * stored path first check that it falls inside the data root, and the plain deletions are confined
 * to that root too. The variants taking an allowed folder or an absolute path leave the choice of
 * place to the caller. Most stored-path methods throw StateError until AppPaths knows its root.
 */
#include "storage/app_file.h"

#include "storage/app_paths.h"
#include "storage/safe_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace ormelune {

namespace {

QString rootOrThrow()
{
    auto root = AppPaths::cachedRoot();
    if (!root)
        throw StateError(QStringLiteral("AppPaths.init() non appelé"));
    return *root;
}

// The data root's own files are created only inside it, whatever ".." or
// link a stored path holds.
QString insideRoot(const QString &path)
{
    const QString root = rootOrThrow();
    // Resolved before the test, so the path that is checked is the very one the caller then writes
    // to.
    const QString abs = AppPaths::toAbsPath(path);
    if (!SafeFile::isInside(abs, root)) {
        LOG_CONSOLE(Warning, QStringLiteral("🚨 Création refusée (hors de %1) : %2").arg(root, abs));
        throw AppError(QStringLiteral("🚨 Création refusée hors du dossier de la collection : ") + abs);
    }
    return abs;
}

} // namespace

bool AppFile::isInside(const QString &absPath, const QString &folder)
{
    return SafeFile::isInside(absPath, folder);
}

void AppFile::deleteFile(const QString &path)
{
    deleteFileWithin(path, rootOrThrow());
}

// The limit is the folder given, not the data root: the start-up backup passes its own folder here
// so that its clean-up cannot reach beyond it.
bool AppFile::deleteFileWithin(const QString &path, const QString &allowedFolder)
{
    return SafeFile::removeFileWithin(AppPaths::toAbsPath(path), allowedFolder);
}

void AppFile::deleteDirectory(const QString &path)
{
    deleteDirectoryWithin(path, rootOrThrow());
}

bool AppFile::deleteDirectoryWithin(const QString &path, const QString &allowedFolder)
{
    return SafeFile::removeFolderWithin(AppPaths::toAbsPath(path), allowedFolder);
}

// No check against the root, since some files live outside it, such as config.json beside the
// executable.
void AppFile::writeFileAtomically(const QString &absPath, const QByteArray &bytes)
{
    SafeFile::write(absPath, bytes);
}

void AppFile::writeFileAtomically(const QString &absPath, const std::function<void(const PieceWriter &)> &produce)
{
    SafeFile::write(absPath, produce);
}

void AppFile::copyFileAtomically(const QString &absSource, const QString &absDest)
{
    SafeFile::copy(absSource, absDest);
}

QString AppFile::copyToFreeName(const QString &absSource, const QString &absFolder,
                                const std::function<QString(int attempt)> &nameFor)
{
    return SafeFile::copyToFreeName(absSource, absFolder, nameFor);
}

QString AppFile::writeToFreeName(const QByteArray &bytes, const QString &absFolder,
                                 const std::function<QString(int attempt)> &nameFor)
{
    return SafeFile::writeToFreeName(bytes, absFolder, nameFor);
}

void AppFile::writeBytes(const QString &path, const QByteArray &bytes)
{
    const QString abs = insideRoot(path);
    // Comes before mkpath, which creates every missing parent and could otherwise make the root
    // folder itself anew.
    AppPaths::requireRoot();
    QDir().mkpath(QFileInfo(abs).absolutePath());
    SafeFile::write(abs, bytes);
}

void AppFile::createDirectory(const QString &path)
{
    const QString abs = insideRoot(path);
    AppPaths::requireRoot();
    if (!QDir().mkpath(abs))
        throw AppError::forGrower(QStringLiteral("Impossible de créer le dossier « %1 »").arg(abs));
}

bool AppFile::exists(const QString &path)
{
    // Called only for its exception: without a root the answer would be an error, not false. A
    // folder at that path gives false.
    rootOrThrow();
    return QFileInfo(AppPaths::toAbsPath(path)).isFile();
}

void AppFile::copyFrom(const QString &absSource, const QString &destPath)
{
    const QString dest = insideRoot(destPath);
    AppPaths::requireRoot();
    QDir().mkpath(QFileInfo(dest).absolutePath());
    SafeFile::copy(absSource, dest);
}

// The reverse of copyFrom: the destination may lie anywhere, but its folder must already exist and
// is not created. A copy to /a/b/x.jpg needs /a/b.
void AppFile::copyTo(const QString &sourcePath, const QString &absDest)
{
    rootOrThrow();
    if (!QFileInfo(QFileInfo(absDest).absolutePath()).isDir())
        throw AppError::forGrower(QStringLiteral("Dossier de destination introuvable : ")
                                  + QFileInfo(absDest).absolutePath());
    SafeFile::copy(AppPaths::toAbsPath(sourcePath), absDest);
}

QByteArray AppFile::readBytes(const QString &path)
{
    rootOrThrow();
    const QString abs = AppPaths::toAbsPath(path);
    QFile f(abs);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError::forGrower(QStringLiteral("Impossible de lire « %1 » : %2").arg(abs, f.errorString()));
    return f.readAll();
}

QList<AppFileEntry> AppFile::listDirectory(const QString &path)
{
    rootOrThrow();
    const QString abs = AppPaths::toAbsPath(path);
    QList<AppFileEntry> entries;
    // A missing folder, or a path naming a file, gives an empty list and no error.
    if (!QFileInfo(abs).isDir())
        return entries;
    // Lists one level only, in no particular order. Hidden and system entries are included, so a
    // folder reported empty holds no concealed files.
    QDirIterator it(abs, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries.append({info.fileName(), info.isDir()});
    }
    return entries;
}

std::optional<QString> AppFile::toFileOrNull(const QString &path)
{
    // Unlike the other stored-path methods, answers null instead of throwing when no root is
    // known. A value returned does not mean that the file exists.
    if (!AppPaths::cachedRoot())
        return std::nullopt;
    return AppPaths::toAbsPath(path);
}

} // namespace ormelune
