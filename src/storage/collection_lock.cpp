#include "storage/collection_lock.h"

#include "storage/safe_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>
#include <map>
#include <memory>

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

void take(const QString &root, bool alone)
{
    Held &h = held();
    QMutexLocker guard(&h.mutex);
    if (!QDir().mkpath(root))
        throw AppError::forGrower(QStringLiteral("Impossible de créer le dossier de la collection « %1 ».").arg(root));
    const QString key = keyOf(root);
    if (h.locks.count(key) == 0) {
        auto lock = std::make_unique<QLockFile>(CollectionLock::lockPath(root));
        // Held for the whole run: only a holder that is no longer running
        // makes the lock stale, never its age.
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0)) {
            if (lock->error() != QLockFile::LockFailedError) {
                // The lock file does not say why it could not be made: the disk does.
                SafeFile::checkWritable(CollectionLock::lockPath(root));
                throw AppError::forGrower(
                    QStringLiteral("Impossible de créer le verrou « %1 » (le système n’en donne pas la "
                                   "raison).")
                        .arg(CollectionLock::lockPath(root)));
            }
            qint64 pid = 0;
            QString host;
            QString app;
            lock->getLockInfo(&pid, &host, &app);
            Log::console(QStringLiteral("🚨 Collection déjà ouverte (verrou %1 : processus %2 sur %3)")
                             .arg(CollectionLock::lockPath(root))
                             .arg(pid)
                             .arg(host));
            throw CollectionInUseError(
                QStringLiteral("La collection « %1 » est déjà ouverte dans une autre fenêtre d’Ormelune "
                               "(processus %2%3). Revenez à cette fenêtre, ou fermez-la avant de relancer "
                               "Ormelune : deux fenêtres sur la même collection pourraient l’abîmer. Rien n’a été "
                               "modifié.")
                    .arg(root)
                    .arg(pid)
                    .arg(host.isEmpty() ? QString() : QStringLiteral(" sur l’ordinateur « %1 »").arg(host)),
                root, pid, host);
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
