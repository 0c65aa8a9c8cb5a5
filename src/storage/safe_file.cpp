#include "storage/safe_file.h"

#include "platform/durable_file.h"
#include "utils/log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ormelune {

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString folderOf(const QString &absPath)
{
    return QFileInfo(absPath).absolutePath();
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

// `action` and `what`: "Suppression", "fichier"…
bool refusedOutside(const QString &abs, const QString &folder, const char *action, const char *what)
{
    if (SafeFile::isInside(abs, folder))
        return false;
    LOG_CONSOLE(Warning,
                QStringLiteral("🚨 %1 refusée (%2 hors de %3) : %4")
                    .arg(QString::fromUtf8(action), QString::fromUtf8(what), folder, abs));
    return true;
}

// A name beside `absPath` that no one else uses: ".<name>.ecriture-<random>"
// (twelve hexadecimal digits; removeUnfinishedWrites knows them by that),
// the name cut short enough for the whole to fit the disk's limit on a
// name (NAME_MAX bytes): whatever name the disk takes can be written.
QString privateNameBeside(const QString &absPath)
{
    const QFileInfo target(absPath);
    const QString suffix = QStringLiteral(".ecriture-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const qsizetype room = NAME_MAX - 1 - suffix.size();
    QString name = target.fileName();
    while (!name.isEmpty() && encoded(name).size() > room) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1); // never half a character
    }
    return target.absolutePath() + QStringLiteral("/.") + name + suffix;
}

// A private file beside `absPath`, created and held: locked (flock) for as
// long as its writer has it open, so that a tidying of what killed writes
// left, in this program or another one sharing the folder (the
// configuration's), never takes it. A tidying that took the name between its
// creation and the lock leaves it unlinked: another name is taken then.
// Returns 0 or the errno value of the creation.
int createHeldPrivateFile(const QString &absPath, mode_t mode, QString &temp, int &fd)
{
    fd = -1;
    for (int attempt = 0;; ++attempt) {
        temp = privateNameBeside(absPath);
        const int error = DurableFile::createNew(temp, mode, fd);
        if (error == EEXIST && attempt < 20)
            continue;
        if (error != 0)
            return error;
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        struct stat st
        { };
        // A disk without locks is written all the same; its tidying then
        // leaves such files alone (see removeIfAbandoned).
        if (locked != 0 || (::fstat(fd, &st) == 0 && st.st_nlink > 0))
            return 0;
        ::close(fd);
        fd = -1;
        if (attempt >= 20)
            return EEXIST;
    }
}

// The private file `path` of a write that no longer runs is removed: one
// whose lock is free (its writer ended without removing it). Unlinked while
// the lock is held here, so that a writer that created it just now takes
// another name. False when a writer holds it, the disk cannot tell, or it is
// no longer there.
bool removeIfAbandoned(const QString &path, const QString &folder)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto closeIt = qScopeGuard([fd] { ::close(fd); });
    struct stat st
    { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    return SafeFile::removeFileWithin(path, folder);
}

// Flushes the folder after a name changed in it. The change itself is made:
// a failure here only weakens what a power cut would leave, and is logged.
void flushFolderAfterChange(const QString &folder)
{
    if (const int error = DurableFile::syncFolder(folder))
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Dossier non écrit sur le disque « %1 » : %2")
                        .arg(folder, DurableFile::reasonText(error)));
}

// The target is replaced only by a file whose every byte was written and
// reached the disk: `fill` writes into a private file beside it (unbuffered,
// each write checked, returning 0 or an errno value), which is flushed and
// only then renamed over the target. Any failure removes that private file
// and leaves the target as it was. A buffered writer (QSaveFile) could not be
// used: a flush that fails on a full disk at close does not stop its commit,
// which then puts a cut file in place of the old one.
void replaceWhole(const QString &absPath, const std::function<int(int fd)> &fill)
{
    if (QFileInfo(absPath).isDir())
        throw FileWriteError::forWrite(EISDIR, absPath);
    struct stat existing
    { };
    const bool replacing = ::stat(encoded(absPath).constData(), &existing) == 0;
    QString temp;
    int fd = -1;
    if (const int error = createHeldPrivateFile(absPath, 0666, temp, fd))
        throw FileWriteError::forWrite(error, absPath);
    if (replacing)
        ::fchmod(fd, existing.st_mode & 07777); // the file keeps its permissions
    int error = fill(fd);
    if (error == 0)
        error = DurableFile::syncFile(fd);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0)
        error = DurableFile::renameReplacing(temp, absPath);
    if (error != 0) {
        ::unlink(encoded(temp).constData()); // our own unfinished file, never the target
        throw FileWriteError::forWrite(error, absPath);
    }
    flushFolderAfterChange(folderOf(absPath));
}

int openForReading(const QString &absSource, struct stat &st)
{
    const int in = ::open(encoded(absSource).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw AppError::forGrower(
            QStringLiteral("Impossible de lire « %1 » : %2").arg(absSource, DurableFile::reasonText(errno)));
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(in);
        throw AppError::forGrower(QStringLiteral("Impossible de lire « %1 » : ce n’est pas un fichier").arg(absSource));
    }
    return in;
}

[[noreturn]] void readFailed(const QString &absSource, int error)
{
    throw AppError::forGrower(
        QStringLiteral("Lecture interrompue de « %1 » : %2").arg(absSource, DurableFile::reasonText(error)));
}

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
        int fd = -1;
        const int error = DurableFile::createNew(dest, 0666, fd);
        if (error == EEXIST)
            continue; // taken in the meantime
        if (error != 0)
            throw FileWriteError::forWrite(error, dest);
        ::close(fd);
        try {
            write(dest);
        } catch (...) {
            ::unlink(encoded(dest).constData()); // only the placeholder created just above
            throw;
        }
        return name;
    }
    throw AppError::forGrower(QStringLiteral("Aucun nom libre dans %1").arg(absFolder));
}

} // namespace

// ======================================================================
// FileWriteError

FileWriteError::FileWriteError(QString message, int systemError, QString folder, Audience audience)
    : AppError(std::move(message), audience), m_systemError(systemError), m_folder(std::move(folder))
{
}

FileWriteError::Cause FileWriteError::cause() const noexcept
{
    switch (DurableFile::refusalOf(m_systemError)) {
    case DurableFile::Refusal::DiskFull: return Cause::DiskFull;
    case DurableFile::Refusal::AccessDenied: return Cause::AccessDenied;
    case DurableFile::Refusal::ReadOnlyDisk: return Cause::ReadOnlyDisk;
    case DurableFile::Refusal::Other: break;
    }
    return Cause::Other;
}

FileWriteError FileWriteError::forWrite(int error, const QString &absPath)
{
    const QString folder = folderOf(absPath);
    const QString name = QFileInfo(absPath).fileName();
    QString text;
    switch (DurableFile::refusalOf(error)) {
    case DurableFile::Refusal::DiskFull:
        text = QStringLiteral("Le disque est plein : « %1 » n’a pas pu être écrit dans le dossier « %2 ». "
                              "Libérez de la place sur ce disque, puis recommencez.")
                   .arg(name, folder);
        break;
    case DurableFile::Refusal::AccessDenied:
        text = QStringLiteral("Le dossier « %1 » refuse l’écriture (droits d’accès) : « %2 » n’a pas été écrit.")
                   .arg(folder, name);
        break;
    case DurableFile::Refusal::ReadOnlyDisk:
        text = QStringLiteral("Le disque du dossier « %1 » est en lecture seule : « %2 » n’a pas été écrit.")
                   .arg(folder, name);
        break;
    case DurableFile::Refusal::Other:
        text = QStringLiteral("Impossible d’écrire « %1 » : %2.").arg(absPath, DurableFile::reasonText(error));
        break;
    }
    return FileWriteError(text, error, folder);
}

// ======================================================================
// Whole files

void SafeFile::write(const QString &absPath, const QByteArray &bytes)
{
    replaceWhole(absPath, [&](int fd) { return DurableFile::writeAll(fd, bytes.constData(), bytes.size()); });
}

void SafeFile::write(const QString &absPath, const std::function<void(const PieceWriter &)> &produce)
{
    std::exception_ptr stopped;
    try {
        replaceWhole(absPath, [&](int fd) {
            // Pieces are gathered into large writes; the first failed write
            // ends the file.
            QByteArray pending;
            int error = 0;
            const auto flush = [&] {
                if (error == 0)
                    error = DurableFile::writeAll(fd, pending.constData(), pending.size());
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
        });
    } catch (...) {
        if (stopped)
            std::rethrow_exception(stopped);
        throw;
    }
}

void SafeFile::copy(const QString &absSource, const QString &absDest)
{
    struct stat st
    { };
    const int in = openForReading(absSource, st);
    const auto closeSource = qScopeGuard([in] { ::close(in); });
    int readError = 0;
    try {
        replaceWhole(absDest, [&](int fd) {
            bool reading = false;
            const int error = DurableFile::copyAll(in, fd, reading);
            if (reading)
                readError = error;
            return error;
        });
    } catch (const FileWriteError &) {
        if (readError != 0)
            readFailed(absSource, readError);
        throw;
    }
}

void SafeFile::commit(const QString &absFinished, const QString &absTarget)
{
    const int fd = ::open(encoded(absFinished).constData(), O_RDONLY | O_CLOEXEC);
    int error = fd < 0 ? errno : DurableFile::syncFile(fd);
    if (fd >= 0)
        ::close(fd);
    if (error == 0)
        error = DurableFile::renameReplacing(absFinished, absTarget);
    if (error != 0)
        throw FileWriteError::forWrite(error, absTarget);
    flushFolderAfterChange(folderOf(absTarget));
}

// ======================================================================
// Names never replaced

bool SafeFile::renameWithoutReplacing(const QString &from, const QString &to, Flush flush)
{
    const int error = DurableFile::renameWithoutReplacing(from, to);
    if (error == EEXIST)
        return false;
    if (error != 0)
        throw FileWriteError::forWrite(error, to);
    if (flush == Flush::Later)
        return true;
    flushFolderAfterChange(folderOf(to));
    if (folderOf(from) != folderOf(to))
        flushFolderAfterChange(folderOf(from));
    return true;
}

QString SafeFile::copyToFreeName(const QString &absSource, const QString &absFolder,
                                 const std::function<QString(int attempt)> &nameFor)
{
    if (!QFileInfo(absSource).isFile())
        throw AppError::forGrower(QStringLiteral("Fichier introuvable : ") + absSource);
    return fillFreeName(absFolder, nameFor, [&](const QString &dest) { copy(absSource, dest); });
}

QString SafeFile::writeToFreeName(const QByteArray &bytes, const QString &absFolder,
                                  const std::function<QString(int attempt)> &nameFor)
{
    return fillFreeName(absFolder, nameFor, [&](const QString &dest) { write(dest, bytes); });
}

// ======================================================================
// New files in bulk

bool SafeFile::createCopy(const QString &absSource, const QString &absTarget, const QString &allowedFolder, NewCopy how,
                          Flush flush)
{
    if (!createCopyUnflushed(absSource, absTarget, allowedFolder, how))
        return false;
    if (flush == Flush::Now) {
        const int fd = ::open(encoded(absTarget).constData(), O_RDONLY | O_CLOEXEC);
        const int error = fd < 0 ? errno : DurableFile::syncFile(fd);
        if (fd >= 0)
            ::close(fd);
        if (error != 0)
            throw FileWriteError::forWrite(error, absTarget);
        flushFolderAfterChange(folderOf(absTarget));
    }
    return true;
}

bool SafeFile::createCopyUnflushed(const QString &absSource, const QString &absTarget, const QString &allowedFolder,
                                   NewCopy how)
{
    // Copies come folder by folder, tens of thousands of them: the folder
    // last found inside is not resolved again for each file.
    thread_local QString lastParent, lastAllowed;
    const QString parent = folderOf(absTarget);
    if (parent != lastParent || allowedFolder != lastAllowed) {
        if (refusedOutside(absTarget, allowedFolder, "Création", "fichier"))
            throw AppError(QStringLiteral("🚨 Création refusée hors de « %1 » : %2").arg(allowedFolder, absTarget));
        lastParent = parent;
        lastAllowed = allowedFolder;
    }
    if (how == NewCopy::LinkOrCopy) {
        const int error = DurableFile::link(absSource, absTarget);
        if (error == 0)
            return true;
        if (error == EEXIST)
            return false;
        if (DurableFile::refusalOf(error) != DurableFile::Refusal::Other && error != EPERM)
            throw FileWriteError::forWrite(error, absTarget);
        // Other disk, or one without hard links: a copy then.
    }
    struct stat st
    { };
    const int in = openForReading(absSource, st);
    const auto closeSource = qScopeGuard([in] { ::close(in); });
    int out = -1;
    int error = DurableFile::createNew(absTarget, st.st_mode & 0777, out);
    if (error == EEXIST)
        return false;
    if (error != 0)
        throw FileWriteError::forWrite(error, absTarget);
    bool reading = false;
    error = DurableFile::copyAll(in, out, reading);
    if (::close(out) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(encoded(absTarget).constData()); // created just above by this copy, never a stored file
        if (reading)
            readFailed(absSource, error);
        throw FileWriteError::forWrite(error, absTarget);
    }
    return true;
}

void SafeFile::syncFileSystem(const QString &folder)
{
    if (const int error = DurableFile::syncFileSystem(folder))
        throw FileWriteError(QStringLiteral("Les fichiers écrits dans « %1 » n’ont pas pu être mis sur le disque : %2.")
                                 .arg(folder, DurableFile::reasonText(error)),
                             error, folder);
}

void SafeFile::syncFolder(const QString &folder)
{
    if (const int error = DurableFile::syncFolder(folder))
        throw FileWriteError(QStringLiteral("Le dossier « %1 » n’a pas pu être mis sur le disque : %2.")
                                 .arg(folder, DurableFile::reasonText(error)),
                             error, folder);
}

void SafeFile::checkWritable(const QString &absPath)
{
    QString probe;
    int fd = -1;
    int error = createHeldPrivateFile(absPath, 0600, probe, fd);
    if (error == 0) {
        // Delayed allocation may only refuse a full disk at the flush.
        const QByteArray block(4096, '\0');
        error = DurableFile::writeAll(fd, block.constData(), block.size());
        if (error == 0)
            error = DurableFile::syncFile(fd);
        ::close(fd);
        ::unlink(encoded(probe).constData());
    }
    if (error != 0)
        throw FileWriteError::forWrite(error, absPath);
}

// ======================================================================
// Confinement

bool SafeFile::isInside(const QString &absPath, const QString &folder)
{
    const QString target = resolved(absPath);
    QString base = resolved(folder);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return target.startsWith(base) && target.size() > base.size();
}

bool SafeFile::removeFileWithin(const QString &absPath, const QString &allowedFolder)
{
    const QFileInfo info(absPath);
    if (!info.exists() && !info.isSymLink())
        return false;
    if (refusedOutside(absPath, allowedFolder, "Suppression", "fichier"))
        return false;
    if (info.isDir() && !info.isSymLink()) {
        LOG_CONSOLE(Warning, QStringLiteral("🚨 Suppression refusée (un dossier n'est pas un fichier) : ") + absPath);
        return false;
    }
    if (::unlink(encoded(absPath).constData()) != 0)
        throw AppError::forGrower(
            QStringLiteral("Impossible de supprimer « %1 » : %2").arg(absPath, DurableFile::reasonText(errno)));
    return true;
}

bool SafeFile::removeFolderWithin(const QString &absPath, const QString &allowedFolder)
{
    if (!QFileInfo(absPath).isDir())
        return false;
    if (refusedOutside(absPath, allowedFolder, "Suppression", "dossier"))
        return false;
    if (!QDir(absPath).removeRecursively())
        throw AppError::forGrower(QStringLiteral("Impossible de supprimer le dossier « %1 »").arg(absPath));
    return true;
}

bool SafeFile::isUnfinishedWriteName(const QString &name)
{
    static const QRegularExpression ownName(QStringLiteral("^\\..+\\.ecriture-[0-9a-f]{12}$"));
    return ownName.match(name).hasMatch();
}

bool SafeFile::removeUnfinishedWrite(const QString &absPath, const QString &allowedFolder)
{
    if (!isUnfinishedWriteName(QFileInfo(absPath).fileName()))
        return false;
    try {
        if (!removeIfAbandoned(absPath, allowedFolder))
            return false;
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Fichier provisoire non retiré « %1 » : %2").arg(absPath, errorText(e)));
        return false;
    }
    LOG_CONSOLE(Info, QStringLiteral("🧹 Écriture interrompue, fichier provisoire retiré : ") + absPath);
    return true;
}

int SafeFile::removeUnfinishedWrites(const QString &folder, Depth depth)
{
    int removed = 0;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    depth == Depth::WholeTree ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        // Links are never followed nor taken: a walk stays in the folder.
        if (entry.isSymLink() || !entry.isFile() || !isUnfinishedWriteName(entry.fileName()))
            continue;
        if (removeUnfinishedWrite(entry.absoluteFilePath(), folder))
            ++removed;
    }
    return removed;
}

} // namespace ormelune
