#include "storage/app_file.h"

#include "storage/app_paths.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString rootOrThrow()
{
    auto root = AppPaths::cachedRoot();
    if (!root)
        throw StateError(QStringLiteral("AppPaths.init() non appelé"));
    return *root;
}

// Canonical form of a path whose last components may not exist yet.
QString resolved(const QString &path)
{
    QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    if (info.exists())
        return info.canonicalFilePath();
    const QString parent = info.absolutePath();
    if (parent == info.absoluteFilePath())
        return parent;
    return QDir::cleanPath(resolved(parent) + QLatin1Char('/') + info.fileName());
}

bool refuseOutside(const QString &abs, const QString &folder, const char *what)
{
    if (AppFile::isInside(abs, folder))
        return false;
    Log::console(QStringLiteral("🚨 Suppression refusée (%1 hors de %2) : %3")
                     .arg(QLatin1String(what), folder, abs));
    return true;
}

} // namespace

bool AppFile::isInside(const QString &absPath, const QString &folder)
{
    const QString target = resolved(absPath);
    QString base = resolved(folder);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return target.startsWith(base) && target.size() > base.size();
}

void AppFile::deleteFile(const QString &path)
{
    deleteFileWithin(path, rootOrThrow());
}

bool AppFile::deleteFileWithin(const QString &path, const QString &allowedFolder)
{
    const QString abs = AppPaths::toAbsPath(path);
    QFileInfo info(abs);
    if (!info.exists() && !info.isSymLink())
        return false;
    if (refuseOutside(abs, allowedFolder, "fichier"))
        return false;
    if (info.isDir() && !info.isSymLink()) {
        Log::console(QStringLiteral("🚨 Suppression refusée (un dossier n'est pas un fichier) : ") + abs);
        return false;
    }
    QFile f(abs);
    if (!f.remove())
        throw AppError(QStringLiteral("❌ Impossible de supprimer « %1 » : %2").arg(abs, f.errorString()));
    return true;
}

void AppFile::deleteDirectory(const QString &path)
{
    deleteDirectoryWithin(path, rootOrThrow());
}

bool AppFile::deleteDirectoryWithin(const QString &path, const QString &allowedFolder)
{
    const QString abs = AppPaths::toAbsPath(path);
    if (!QFileInfo(abs).isDir())
        return false;
    if (refuseOutside(abs, allowedFolder, "dossier"))
        return false;
    if (!QDir(abs).removeRecursively())
        throw AppError(QStringLiteral("❌ Impossible de supprimer le dossier « %1 »").arg(abs));
    return true;
}

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes all of `size` bytes, going on after a short write; 0 or errno.
int writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= n;
    }
    return 0;
}

// The target is replaced only by a file whose every byte was written and
// reached the disk: `fill` writes into a private file beside it (unbuffered,
// each write checked), which is flushed with fsync and only then renamed
// over the target. Any failure removes that private file and leaves the
// target as it was. A buffered writer (QSaveFile) could not be used: a flush
// that fails on a full disk at close does not stop its commit, which then
// puts a cut file in place of the old one.
void replaceWhole(const QString &absPath, const std::function<int(int fd)> &fill, const QString &failure)
{
    const QFileInfo target(absPath);
    if (target.isDir())
        throw AppError(QStringLiteral("%1 : c'est un dossier").arg(failure));
    struct stat existing {};
    const bool replacing = ::stat(QFile::encodeName(absPath).constData(), &existing) == 0;
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                                 + QStringLiteral(".ecriture-")
                                 + QUuid::createUuid().toString(QUuid::Id128).left(12));
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt > 20))
            throw AppError(QStringLiteral("%1 : %2").arg(failure, systemText(errno)));
    }
    int error = 0;
    if (replacing)
        ::fchmod(fd, existing.st_mode & 07777);   // the file keeps its permissions
    error = fill(fd);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.constData(), QFile::encodeName(absPath).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.constData());   // our own unfinished file, never the target
        throw AppError(QStringLiteral("%1 : %2").arg(failure, systemText(error)));
    }
    // The new name itself is on the disk before anything relies on it.
    const int dir = ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

void AppFile::writeFileAtomically(const QString &absPath, const QByteArray &bytes)
{
    replaceWhole(
        absPath, [&](int fd) { return writeAll(fd, bytes.constData(), bytes.size()); },
        QStringLiteral("❌ Impossible d'écrire « %1 »").arg(absPath));
}

void AppFile::writeFileAtomically(const QString &absPath, const std::function<void(const PieceWriter &)> &produce)
{
    std::exception_ptr stopped;
    try {
        replaceWhole(
            absPath,
            [&](int fd) {
                // Pieces are gathered into large writes; the first failed
                // write ends the file.
                QByteArray pending;
                int error = 0;
                const auto flush = [&] {
                    if (error == 0)
                        error = writeAll(fd, pending.constData(), pending.size());
                    pending.clear();
                };
                try {
                    produce([&](const QByteArray &piece) {
                        pending.append(piece);
                        if (pending.size() >= (1 << 20))
                            flush();
                    });
                } catch (...) {
                    stopped = std::current_exception();
                    return ECANCELED;
                }
                flush();
                return error;
            },
            QStringLiteral("❌ Impossible d'écrire « %1 »").arg(absPath));
    } catch (...) {
        if (stopped)
            std::rethrow_exception(stopped);
        throw;
    }
}

void AppFile::copyFileAtomically(const QString &absSource, const QString &absDest)
{
    const int in = ::open(QFile::encodeName(absSource).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw AppError(QStringLiteral("❌ Impossible de lire « %1 » : %2").arg(absSource, systemText(errno)));
    const auto closeSource = qScopeGuard([in] { ::close(in); });
    struct stat st {};
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode))
        throw AppError(QStringLiteral("❌ Impossible de lire « %1 » : ce n'est pas un fichier").arg(absSource));
    int readError = 0;
    try {
        replaceWhole(
            absDest,
            [&](int fd) {
                QByteArray chunk(1 << 20, Qt::Uninitialized);
                for (;;) {
                    const ssize_t n = ::read(in, chunk.data(), size_t(chunk.size()));
                    if (n == 0)
                        return 0;
                    if (n < 0) {
                        if (errno == EINTR)
                            continue;
                        readError = errno;
                        return readError;
                    }
                    if (const int error = writeAll(fd, chunk.constData(), n))
                        return error;
                }
            },
            QStringLiteral("❌ Copie incomplète vers « %1 »").arg(absDest));
    } catch (const AppError &e) {
        if (readError != 0)
            throw AppError(QStringLiteral("❌ Lecture interrompue de « %1 » : %2").arg(absSource, systemText(readError)));
        throw;
    }
}

namespace {

// Tries nameFor(0), nameFor(1), … in `absFolder` until one can be created
// exclusively, fills it with `write`, and returns the name. A failed write
// removes only the placeholder created here.
QString fillFreeName(const QString &absFolder, const std::function<QString(int attempt)> &nameFor,
                     const std::function<void(const QString &dest)> &write)
{
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const QString name = nameFor(attempt);
        const QString dest = absFolder + QLatin1Char('/') + name;
        if (QFileInfo::exists(dest) || QFileInfo(dest).isSymLink())
            continue;
        QFile claim(dest);
        if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(dest))
                continue;   // taken in the meantime
            throw AppError(QStringLiteral("❌ Impossible d'écrire « %1 » : %2").arg(dest, claim.errorString()));
        }
        claim.close();
        try {
            write(dest);
        } catch (...) {
            QFile::remove(dest);   // only the placeholder created just above
            throw;
        }
        return name;
    }
    throw AppError(QStringLiteral("❌ Aucun nom libre dans %1").arg(absFolder));
}

}  // namespace

QString AppFile::copyToFreeName(const QString &absSource, const QString &absFolder,
                               const std::function<QString(int attempt)> &nameFor)
{
    if (!QFileInfo(absSource).isFile())
        throw AppError(QStringLiteral("❌ Fichier introuvable : ") + absSource);
    return fillFreeName(absFolder, nameFor, [&](const QString &dest) { copyFileAtomically(absSource, dest); });
}

QString AppFile::writeToFreeName(const QByteArray &bytes, const QString &absFolder,
                                 const std::function<QString(int attempt)> &nameFor)
{
    return fillFreeName(absFolder, nameFor, [&](const QString &dest) { writeFileAtomically(dest, bytes); });
}

void AppFile::writeBytes(const QString &path, const QByteArray &bytes)
{
    rootOrThrow();
    const QString abs = AppPaths::toAbsPath(path);
    QDir().mkpath(QFileInfo(abs).absolutePath());
    writeFileAtomically(abs, bytes);
}

void AppFile::createDirectory(const QString &path)
{
    rootOrThrow();
    const QString abs = AppPaths::toAbsPath(path);
    if (!QDir().mkpath(abs))
        throw AppError(QStringLiteral("❌ Impossible de créer le dossier « %1 »").arg(abs));
}

bool AppFile::exists(const QString &path)
{
    rootOrThrow();
    return QFileInfo(AppPaths::toAbsPath(path)).isFile();
}

void AppFile::copyFrom(const QString &absSource, const QString &destPath)
{
    rootOrThrow();
    const QString dest = AppPaths::toAbsPath(destPath);
    QDir().mkpath(QFileInfo(dest).absolutePath());
    copyFileAtomically(absSource, dest);
}

void AppFile::copyTo(const QString &sourcePath, const QString &absDest)
{
    rootOrThrow();
    if (!QFileInfo(QFileInfo(absDest).absolutePath()).isDir())
        throw AppError(QStringLiteral("❌ Dossier de destination introuvable : ") + QFileInfo(absDest).absolutePath());
    copyFileAtomically(AppPaths::toAbsPath(sourcePath), absDest);
}

QByteArray AppFile::readBytes(const QString &path)
{
    rootOrThrow();
    const QString abs = AppPaths::toAbsPath(path);
    QFile f(abs);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("❌ Impossible de lire « %1 » : %2").arg(abs, f.errorString()));
    return f.readAll();
}

QList<AppFileEntry> AppFile::listDirectory(const QString &path)
{
    rootOrThrow();
    const QString abs = AppPaths::toAbsPath(path);
    QList<AppFileEntry> entries;
    if (!QFileInfo(abs).isDir())
        return entries;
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
    if (!AppPaths::cachedRoot())
        return std::nullopt;
    return AppPaths::toAbsPath(path);
}
