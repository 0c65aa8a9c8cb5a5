#include "storage/collection_lock.h"

#include "storage/safe_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QLockFile>
#include <memory>

namespace {

struct Held
{
    QString root;
    std::unique_ptr<QLockFile> lock;
};

Held &held()
{
    static Held h;
    return h;
}

} // namespace

QString CollectionLock::lockPath(const QString &root)
{
    return QDir(root).filePath(QStringLiteral("ormelune.lock"));
}

void CollectionLock::acquire(const QString &root)
{
    Held &h = held();
    if (h.lock && h.root == root)
        return;
    release();
    if (!QDir().mkpath(root))
        throw AppError(QStringLiteral("❌ Impossible de créer le dossier de la collection « %1 ».").arg(root));
    auto lock = std::make_unique<QLockFile>(lockPath(root));
    // Held for the whole run: only a holder that is no longer running makes
    // the lock stale, never its age.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        h.root = root;
        h.lock = std::move(lock);
        return;
    }
    if (lock->error() != QLockFile::LockFailedError) {
        // The lock file does not say why it could not be made: the disk does.
        SafeFile::checkWritable(lockPath(root));
        throw AppError(QStringLiteral("❌ Impossible de créer le verrou « %1 » (le système n’en donne pas la raison).")
                           .arg(lockPath(root)));
    }
    qint64 pid = 0;
    QString host;
    QString app;
    lock->getLockInfo(&pid, &host, &app);
    Log::console(QStringLiteral("🚨 Collection déjà ouverte (verrou %1 : processus %2 sur %3)")
                     .arg(lockPath(root))
                     .arg(pid)
                     .arg(host));
    throw AppError(QStringLiteral("❌ La collection « %1 » est déjà ouverte dans une autre fenêtre d’Ormelune "
                                  "(processus %2%3). Revenez à cette fenêtre, ou fermez-la avant de relancer "
                                  "Ormelune : deux fenêtres sur la même collection pourraient l’abîmer. Rien n’a été "
                                  "modifié.")
                       .arg(root)
                       .arg(pid)
                       .arg(host.isEmpty() ? QString() : QStringLiteral(" sur l’ordinateur « %1 »").arg(host)));
}

void CollectionLock::release()
{
    Held &h = held();
    if (h.lock)
        h.lock->unlock();
    h.lock.reset();
    h.root.clear();
}
