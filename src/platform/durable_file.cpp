/*
 * Turns POSIX file calls into returned errno values, with 0 for success. Creating, linking and
 * probing a folder first consult an injected refusal, and writeAll draws on the byte budget of
 * that same refusal. copyAll hands its bytes to writeAll whenever the kernel copy is ruled out, so
 * both paths meet the same limits. The two folder-based flushes share one helper that opens the
 * folder just for the call.
 */
#include "platform/durable_file.h"

#include "utils/seam.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ormelune {

namespace {

// An error of 0 refuses nothing. The budget counts down from one writeAll to the next, not per
// file.
struct Refused
{
    int error = 0;
    qint64 budget = 0;
};
ORMELUNE_SEAM(InjectedRefusal, Refused);

// Splits the injected errors in two: these three stop a new name from being made, the others stop
// bytes from being written. creationRefusal and writeAllowance each ignore the other's share.
bool refusesAtCreation(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// The injected refusal a creation meets, or 0.
int creationRefusal()
{
    const int error = InjectedRefusal::valueOr({}).error;
    return refusesAtCreation(error) ? error : 0;
}

// How many of `size` bytes the injected refusal lets through (all of them
// when none is set); `error` receives its errno once the budget is spent.
qint64 writeAllowance(qint64 size, int &error)
{
    return InjectedRefusal::update([size, &error](std::optional<Refused> &r) {
        error = 0;
        if (!r || r->error == 0 || refusesAtCreation(r->error))
            return size;
        // With a budget of 100, a first write of 60 passes whole and leaves 40; a second of 60
        // gets 40 through and reports the error. A write that exactly uses up the budget still
        // succeeds.
        const qint64 allowed = std::min(size, r->budget);
        r->budget -= allowed;
        if (allowed < size)
            error = r->error;
        return allowed;
    });
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// O_DIRECTORY makes a path that names a file fail with ENOTDIR instead of being flushed.
int withFolder(const QString &folder, int (*call)(int))
{
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // errno is kept before the close, which could overwrite it.
    const int rc = call(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}

} // namespace

int DurableFile::createNew(const QString &path, mode_t mode, int &fd)
{
    // Stays -1 on an injected refusal, so the caller never finds a stale descriptor there.
    fd = -1;
    if (const int error = creationRefusal())
        return error;
    fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    return fd < 0 ? errno : 0;
}

int DurableFile::writeAll(int fd, const char *data, qint64 size)
{
    int refusal = 0;
    // The allowed part is really written before the refusal is returned, which leaves a partial
    // file as a disk filling up would.
    qint64 left = writeAllowance(size, refusal);
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            // An interrupted call wrote nothing, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        left -= n;
    }
    return refusal;
}

int DurableFile::copyAll(int in, int out, bool &whileReading)
{
    // Set only when read() fails below; an error from the kernel copy leaves it false.
    whileReading = false;
    const int armed = InjectedRefusal::valueOr({}).error;
    // An injected refusal must meet every byte: the kernel copy would pass it by.
    bool kernelCopy = armed == 0;
    QByteArray buffer;
    if (!kernelCopy)
        buffer.resize(1 << 20);
    for (;;) {
        if (kernelCopy) {
            // Null offsets make the call use and advance the positions of both descriptors. Each
            // round of at most 64 MiB resumes where the last one ended, and so does the read loop
            // if it takes over.
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 64 << 20, 0);
            if (n == 0)
                return 0;
            if (n > 0 || errno == EINTR)
                continue;
            // These four mean the kernel copy does not work for this pair of files; any other
            // error ends the copy.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                return errno;
            kernelCopy = false; // nothing was written by the failed call
            buffer.resize(1 << 20);
        }
        const ssize_t got = ::read(in, buffer.data(), size_t(buffer.size()));
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            whileReading = true;
            return errno;
        }
        // Only the bytes just read are passed on, as a read may fill less than the buffer.
        if (const int error = writeAll(out, buffer.constData(), got))
            return error;
    }
}

int DurableFile::syncFile(int fd)
{
    return ::fsync(fd) == 0 ? 0 : errno;
}

int DurableFile::syncFolder(const QString &folder)
{
    return withFolder(folder, ::fsync);
}

int DurableFile::syncFileSystem(const QString &folder)
{
    // syncfs accepts any descriptor on the file system, so the folder's own will do.
    return withFolder(folder, ::syncfs);
}

int DurableFile::renameReplacing(const QString &from, const QString &to)
{
    return std::rename(encoded(from).constData(), encoded(to).constData()) == 0 ? 0 : errno;
}

int DurableFile::renameWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = encoded(from);
    const QByteArray target = encoded(to);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // These errors mean the kernel or file system lacks the flag, so the next method is tried.
    // Others, EEXIST included, are the final answer.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
#endif
    // link refuses a taken name by itself, so no separate check is needed here. The file briefly
    // has both names.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return 0;
    }
    // A folder, or a file system without hard links (a FAT-formatted key):
    // checked just before the rename.
    if (errno == EEXIST || ::faccessat(AT_FDCWD, target.constData(), F_OK, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    // A plain rename would replace an existing file, hence the check before it.
    return std::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

int DurableFile::link(const QString &from, const QString &to)
{
    // A link adds a new name, so it meets the injected refusal as a creation does.
    if (const int error = creationRefusal())
        return error;
    return ::link(encoded(from).constData(), encoded(to).constData()) == 0 ? 0 : errno;
}

int DurableFile::creationRefusalIn(const QString &folder)
{
    if (const int error = creationRefusal())
        return error;
    const QByteArray path = encoded(folder);
    struct stat st
    { };
    if (::stat(path.constData(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    struct statvfs fs
    { };
    // If statvfs itself fails, the access check below still decides.
    if (::statvfs(path.constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY))
        return EROFS;
    // Adding a name to a folder takes both write and search permission on it.
    return ::access(path.constData(), W_OK | X_OK) == 0 ? 0 : errno;
}

DurableFile::Refusal DurableFile::refusalOf(int error)
{
    switch (error) {
    case ENOSPC:
    // An exhausted quota counts as a full disk, here and in reasonText.
    case EDQUOT: return Refusal::DiskFull;
    case EACCES:
    case EPERM: return Refusal::AccessDenied;
    case EROFS: return Refusal::ReadOnlyDisk;
    default: return Refusal::Other;
    }
}

QString DurableFile::reasonText(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("le disque est plein");
    case EACCES:
    case EPERM: return QStringLiteral("accès refusé (droits d’accès)");
    case EROFS: return QStringLiteral("le disque est en lecture seule");
    case EFBIG: return QStringLiteral("fichier trop grand pour ce disque");
    case ENOENT: return QStringLiteral("fichier ou dossier introuvable");
    case ENOTDIR: return QStringLiteral("un fichier se trouve à la place d’un dossier");
    case EISDIR: return QStringLiteral("c’est un dossier");
    case EEXIST: return QStringLiteral("ce nom est déjà pris");
    case EIO: return QStringLiteral("le disque n’a pas pu être lu ou écrit");
    case ENAMETOOLONG: return QStringLiteral("nom de fichier trop long");
    case EXDEV: return QStringLiteral("les deux emplacements sont sur des disques différents");
    case EMFILE:
    case ENFILE: return QStringLiteral("trop de fichiers ouverts");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("fichier occupé");
    case ELOOP: return QStringLiteral("trop de liens symboliques");
    default:
        // Errors without a wording of their own keep their number and the C library's text.
        return QStringLiteral("erreur système %1 (%2)").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

void DurableFile::refuseWritesForTesting(int error, qint64 afterBytes)
{
    // With a budget of 0 the next write of at least one byte fails; creation errors ignore the
    // budget.
    InjectedRefusal::set(Refused{error, afterBytes});
}

} // namespace ormelune
