#include "storage/collection_lock.h"

#include "storage/safe_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSysInfo>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace ormelune {

namespace {

// One folder spelt two ways (a trailing slash, "..", a link) is one lock.
QString keyOf(const QString &root)
{
    const QString canonical = QFileInfo(root).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(root).absolutePath()) : canonical;
}

struct Held
{
    QMutex mutex;
    std::map<QString, std::unique_ptr<QLockFile>> locks; // by keyOf(root)
};

Held &held()
{
    static Held h;
    return h;
}

void unlock(std::unique_ptr<QLockFile> &lock)
{
    if (lock)
        lock->unlock();
    lock.reset();
}

// Called with the mutex held.
void dropAllBut(Held &h, const QString &key)
{
    for (auto it = h.locks.begin(); it != h.locks.end();) {
        if (it->first == key) {
            ++it;
            continue;
        }
        unlock(it->second);
        it = h.locks.erase(it);
    }
}

// What a lock file says of its holder: QLockFile writes the process id, the
// program's name and the computer's name, one a line.
struct Holder
{
    bool named = false; // the file names a process
    qint64 pid = 0;
    QString host;
};

Holder holderNamedIn(const QString &lockPath)
{
    Holder holder;
    QFile file(lockPath);
    if (!file.open(QIODevice::ReadOnly))
        return holder;
    const QList<QByteArray> lines = file.read(4096).split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0)
        return holder;
    holder.named = true;
    holder.pid = pid;
    holder.host = QString::fromUtf8(lines.value(2).trimmed());
    return holder;
}

bool onThisComputer(const Holder &holder)
{
    return holder.host.isEmpty() || holder.host == QSysInfo::machineHostName();
}

// The name of the program process `pid` runs, empty when it cannot be read.
QString programOf(qint64 pid)
{
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (!exe.isEmpty())
        return QFileInfo(exe).fileName();
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(comm.readAll().trimmed());
}

// Another running Ormelune: the process is alive and runs this program.
bool isAnotherOrmelune(qint64 pid)
{
    if (pid == qint64(::getpid()))
        return false;
    if (::kill(pid_t(pid), 0) == -1 && errno == ESRCH)
        return false;
    const QString program = programOf(pid);
    const QString ours = programOf(::getpid());
    // A name that cannot be read could be ours: the lock counts then. (The
    // kernel's short name of a process keeps 15 characters.)
    return program.isEmpty() || ours.isEmpty() || program == ours || (program.size() == 15 && ours.startsWith(program));
}

// Whether a process keeps the lock file open and locked, as QLockFile does
// for as long as it holds the lock. Where the disk cannot say, none is
// known to.
bool heldByAProcess(const QString &lockPath)
{
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) == -1 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// Removes a lock file no process holds: locked first, so that a program
// taking it at this very moment keeps it.
bool removeAbandoned(const QString &lockPath)
{
    const QByteArray name = QFile::encodeName(lockPath);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || (errno == EACCES && ::unlink(name.constData()) == 0);
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

// A lock that no running Ormelune holds (left empty or cut by a crash or a
// power cut, naming a process that is gone or runs another program) never
// stops a start. One that names another computer is that computer's to
// let go: nothing here can tell whether it still runs.
bool isAbandoned(const QString &lockPath)
{
    Holder holder = holderNamedIn(lockPath);
    if (holder.named && !onThisComputer(holder))
        return false;
    if (heldByAProcess(lockPath))
        return false;
    if (!holder.named) {
        // A program that has just made the file writes its name in it at
        // once: a moment later, a file still naming no one is abandoned.
        QThread::msleep(50);
        holder = holderNamedIn(lockPath);
        if (heldByAProcess(lockPath) || (holder.named && !onThisComputer(holder)))
            return false;
    }
    return !holder.named || !isAnotherOrmelune(holder.pid);
}

[[noreturn]] void refuse(const QString &root)
{
    const Holder holder = holderNamedIn(CollectionLock::lockPath(root));
    LOG_CONSOLE(Warning,
                QStringLiteral("🚨 Collection déjà ouverte (verrou %1 : processus %2 sur %3)")
                    .arg(CollectionLock::lockPath(root))
                    .arg(holder.pid)
                    .arg(holder.host));
    QString who;
    if (holder.named)
        who = QStringLiteral(" (processus %1%2)")
                  .arg(holder.pid)
                  .arg(holder.host.isEmpty() ? QString() : QStringLiteral(" sur l’ordinateur « %1 »").arg(holder.host));
    throw CollectionInUseError(
        QStringLiteral("La collection « %1 » est déjà ouverte dans une autre fenêtre d’Ormelune%2. Revenez à cette "
                       "fenêtre, ou fermez-la avant de relancer Ormelune : deux fenêtres sur la même collection "
                       "pourraient l’abîmer. Rien n’a été modifié.")
            .arg(root, who),
        root, holder.pid, holder.host);
}

void take(const QString &root, bool alone)
{
    Held &h = held();
    QMutexLocker guard(&h.mutex);
    if (!QDir().mkpath(root))
        throw AppError::forGrower(QStringLiteral("Impossible de créer le dossier de la collection « %1 ».").arg(root));
    const QString key = keyOf(root);
    if (h.locks.count(key) == 0) {
        const QString path = CollectionLock::lockPath(root);
        auto lock = std::make_unique<QLockFile>(path);
        // Held for the whole run: only a holder that is no longer running
        // makes the lock stale, never its age.
        lock->setStaleLockTime(0);
        bool taken = lock->tryLock(0);
        if (!taken && lock->error() == QLockFile::LockFailedError && isAbandoned(path) && removeAbandoned(path)) {
            LOG_CONSOLE(Info, QStringLiteral("🧹 Verrou abandonné repris : ") + path);
            taken = lock->tryLock(0);
        }
        if (!taken) {
            if (lock->error() != QLockFile::LockFailedError) {
                // The lock file does not say why it could not be made: the disk does.
                SafeFile::checkWritable(path);
                throw AppError::forGrower(
                    QStringLiteral("Impossible de créer le verrou « %1 » (le système n’en donne pas la "
                                   "raison).")
                        .arg(path));
            }
            refuse(root);
        }
        h.locks.emplace(key, std::move(lock));
    }
    if (alone)
        dropAllBut(h, key);
}

} // namespace

QString CollectionLock::fileName()
{
    return QStringLiteral("ormelune.lock");
}

QString CollectionLock::lockPath(const QString &root)
{
    return QDir(root).filePath(fileName());
}

void CollectionLock::acquire(const QString &root)
{
    take(root, true);
}

void CollectionLock::acquireAlso(const QString &root)
{
    take(root, false);
}

void CollectionLock::keepOnly(const QString &root)
{
    Held &h = held();
    QMutexLocker guard(&h.mutex);
    dropAllBut(h, keyOf(root));
}

void CollectionLock::release(const QString &root)
{
    Held &h = held();
    QMutexLocker guard(&h.mutex);
    const auto it = h.locks.find(keyOf(root));
    if (it == h.locks.end())
        return;
    unlock(it->second);
    h.locks.erase(it);
}

void CollectionLock::release()
{
    Held &h = held();
    QMutexLocker guard(&h.mutex);
    for (auto &[key, lock] : h.locks)
        unlock(lock);
    h.locks.clear();
}

bool CollectionLock::holds(const QString &root)
{
    Held &h = held();
    QMutexLocker guard(&h.mutex);
    return h.locks.count(keyOf(root)) > 0;
}

} // namespace ormelune
