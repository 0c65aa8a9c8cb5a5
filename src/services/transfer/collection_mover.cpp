#include "services/transfer/collection_mover.h"

#include "storage/app_file.h"
#include "storage/collection_lock.h"
#include "storage/rename_journal.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex &seamMutex()
{
    static QMutex m;
    return m;
}

CollectionMover::BeforeFileHook &beforeFileHook()
{
    static CollectionMover::BeforeFileHook h;
    return h;
}

std::function<qint64(const QString &)> &freeSpaceProbe()
{
    static std::function<qint64(const QString &)> p;
    return p;
}

QString joined(const QString &base, const QString &name)
{
    return QDir::cleanPath(base + QLatin1Char('/') + name);
}

QString megabytes(qint64 bytes)
{
    return QLocale(QLocale::French).toString(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" Mo");
}

// Creates `path` and its missing parents, noting each folder it creates.
void ensureFolder(const QString &path, CollectionMover::Created &created)
{
    const QFileInfo info(path);
    if (info.isDir())
        return;
    if (info.exists() || info.isSymLink())
        throw AppError(QStringLiteral("❌ « %1 » existe déjà et n'est pas un dossier.").arg(path));
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath())
        ensureFolder(parent, created);
    if (!QDir().mkdir(path) && !QFileInfo(path).isDir())
        throw AppError(QStringLiteral("❌ Impossible de créer le dossier « %1 ».").arg(path));
    created.folders.append(path);
}

QString systemError(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("plus d’espace disponible sur le disque");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("accès refusé en écriture");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

// Copies the bytes in the kernel when it can (copy_file_range, as `cp`
// does), else through a buffer. Returns 0 or an errno value.
int copyBytes(int in, int out)
{
    bool kernelCopy = true;
    QByteArray buffer;
    for (;;) {
        if (kernelCopy) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 64 << 20, 0);
            if (n == 0)
                return 0;
            if (n > 0)
                continue;
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                return errno;
            kernelCopy = false;   // nothing was written by the failed call
            buffer.resize(1 << 20);
        }
        const ssize_t got = ::read(in, buffer.data(), size_t(buffer.size()));
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.constData() + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += put;
        }
    }
}

int openSource(const CollectionMover::FileCopy &file, struct stat &st)
{
    const int in = ::open(QFile::encodeName(file.source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw AppError(QStringLiteral("❌ Lecture impossible de « %1 » : %2").arg(file.source, systemError(errno)));
    ::fstat(in, &st);
    return in;
}

// Copies one file to a target name that nothing holds yet, the usual case in
// a new folder: the file is created there directly (O_EXCL, so nothing that
// appeared meanwhile is ever written over) and, should the copy fail, taken
// away again. Nothing reads the new folder before the whole copy is verified.
// Returns false, having touched nothing, when the name is taken.
bool copyToFreeName(const CollectionMover::FileCopy &file, CollectionMover::Created &created)
{
    struct stat st {};
    const int in = openSource(file, st);
    const QByteArray target = QFile::encodeName(file.target);
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        if (error == EEXIST)
            return false;
        throw AppError(QStringLiteral("❌ Copie impossible vers « %1 » : %2").arg(file.target, systemError(error)));
    }
    int error = copyBytes(in, out);
    ::close(in);
    if (::close(out) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(target.constData());   // created just above by this copy, never a stored file
        throw AppError(QStringLiteral("❌ Copie impossible de « %1 » : %2").arg(file.source, systemError(error)));
    }
    created.files.append(file.target);
    return true;
}

// Copies one file over an existing target: beside it under a private name,
// then renamed over it, so the target is never left half written. The disk is
// flushed once for the whole copy (flushDisk), not file by file.
void copyOneFile(const CollectionMover::FileCopy &file, CollectionMover::Created &created)
{
    if (copyToFreeName(file, created))
        return;
    const QFileInfo before(file.target);
    const bool existed = before.exists() || before.isSymLink();
    if (existed && before.isDir())
        throw AppError(QStringLiteral("❌ « %1 » existe déjà et est un dossier.").arg(file.target));
    const QByteArray partial = QFile::encodeName(
        file.target + QStringLiteral(".copie-") + QUuid::createUuid().toString(QUuid::Id128).left(12));

    struct stat st {};
    const int in = openSource(file, st);
    const int out = ::open(partial.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        throw AppError(QStringLiteral("❌ Copie impossible vers « %1 » : %2").arg(file.target, systemError(error)));
    }
    int error = copyBytes(in, out);
    ::close(in);
    if (::close(out) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(partial.constData(), QFile::encodeName(file.target).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(partial.constData());   // our own unfinished file, never a stored one
        throw AppError(QStringLiteral("❌ Copie impossible de « %1 » : %2").arg(file.source, systemError(error)));
    }
    if (!existed)
        created.files.append(file.target);
}

// Puts what was written on the target's disk before anything relies on it:
// the old copy is deleted later, and a power cut must not take both.
void flushDisk(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw AppError(QStringLiteral("❌ Impossible d'ouvrir « %1 » pour l'écriture sur le disque.").arg(folder));
    const int rc = ::syncfs(fd);
    ::close(fd);
    if (rc != 0)
        throw AppError(QStringLiteral("❌ L'écriture sur le disque de « %1 » a échoué.").arg(folder));
}

void addFolderTree(CollectionMover::Plan &plan, const QString &source, const QString &target,
                   const QString &skipInside)
{
    plan.folders.append(target);
    QDirIterator it(source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue;   // links are not part of the collection
        if (!skipInside.isEmpty()) {
            const QString canonical = CollectionMover::canonicalPath(path);
            if (canonical == skipInside || canonical.startsWith(skipInside + QLatin1Char('/')))
                continue;
        }
        const QString rel = QDir(source).relativeFilePath(path);
        const QString to = joined(target, rel);
        if (info.isDir()) {
            plan.folders.append(to);
        } else if (info.isFile()) {
            plan.files.append({path, to, info.size()});
            plan.totalBytes += info.size();
        }
    }
    // Parents before children.
    std::sort(plan.folders.begin(), plan.folders.end(),
              [](const QString &a, const QString &b) { return a.size() < b.size(); });
}

} // namespace

QStringList CollectionMover::collectionItems(const QString &root)
{
    QStringList items{QStringLiteral("ormelune.db"),      QStringLiteral("backup_before_import.db"),
                      QStringLiteral("photos"),           QStringLiteral("exports"),
                      QStringLiteral("import"),           QStringLiteral("espece_documents"),
                      QStringLiteral("biblio_documents"), QStringLiteral("backup_auto"),
                      RenameJournal::fileName()};
    // The copies an interrupted import set aside under a dated name.
    static const QRegularExpression datedCopy(QStringLiteral("^backup_before_import_.+\\.db$"));
    for (const QString &name : QDir(root).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (datedCopy.match(name).hasMatch())
            items.append(name);
    return items;
}

QString CollectionMover::canonicalPath(const QString &path)
{
    const QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    if (info.exists()) {
        const QString canonical = info.canonicalFilePath();
        if (!canonical.isEmpty())
            return canonical;
    }
    const QString parent = info.absolutePath();
    if (parent == info.absoluteFilePath())
        return parent;
    return QDir::cleanPath(canonicalPath(parent) + QLatin1Char('/') + info.fileName());
}

bool CollectionMover::samePath(const QString &a, const QString &b)
{
    return canonicalPath(a) == canonicalPath(b);
}

bool CollectionMover::overlaps(const QString &a, const QString &b)
{
    const QString ca = canonicalPath(a);
    const QString cb = canonicalPath(b);
    auto inside = [](const QString &child, QString parent) {
        if (!parent.endsWith(QLatin1Char('/')))
            parent += QLatin1Char('/');
        return child.startsWith(parent);
    };
    return ca == cb || inside(ca, cb) || inside(cb, ca);
}

CollectionMover::Plan CollectionMover::planCollectionCopy(const QString &oldRoot, const QString &newRoot)
{
    Plan plan;
    plan.sourceRoot = oldRoot;
    plan.targetRoot = newRoot;
    for (const QString &item : collectionItems(oldRoot)) {
        const QString from = joined(oldRoot, item);
        const QFileInfo info(from);
        if (info.isFile()) {
            plan.files.append({from, joined(newRoot, item), info.size()});
            plan.totalBytes += info.size();
            plan.items.append({item, false});
        } else if (info.isDir()) {
            addFolderTree(plan, from, joined(newRoot, item), {});
            plan.items.append({item, true});
        }
    }
    return plan;
}

CollectionMover::Plan CollectionMover::planDirectoryCopy(const QString &source, const QString &target)
{
    Plan plan;
    plan.sourceRoot = source;
    plan.targetRoot = target;
    // Only a target inside the source needs the (costly) check of each entry.
    addFolderTree(plan, source, target, overlaps(source, target) ? canonicalPath(target) : QString());
    // The source's lock belongs to the program that holds it; the target has
    // its own, taken before the copy.
    const QString lock = joined(source, CollectionLock::fileName());
    for (qsizetype i = 0; i < plan.files.size(); ++i) {
        if (QDir::cleanPath(plan.files.at(i).source) == lock) {
            plan.totalBytes -= plan.files.at(i).size;
            plan.files.removeAt(i);
            break;
        }
    }
    return plan;
}

void CollectionMover::checkNoNameClash(const QString &oldRoot, const QString &target, bool wholeRoot)
{
    QStringList names = collectionItems(oldRoot);
    if (wholeRoot) {
        const QDir source(oldRoot);
        for (const QString &name : source.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                    | QDir::System)) {
            if (!names.contains(name) && name != CollectionLock::fileName())
                names.append(name);
        }
    }
    QStringList clashes;
    for (const QString &name : names) {
        const QFileInfo there(joined(target, name));
        if (there.exists() || there.isSymLink())
            clashes.append(QStringLiteral("« %1 »").arg(name));
    }
    if (clashes.isEmpty())
        return;
    throw AppError(QStringLiteral("❌ Le dossier « %1 » contient déjà %2 : la collection n’y est pas copiée, pour ne "
                                  "rien remplacer.\nChoisissez un dossier vide ou dédié à cette collection.")
                       .arg(target, clashes.join(QStringLiteral(", "))));
}

void CollectionMover::checkWritable(const QString &folder)
{
    QTemporaryFile probe(joined(folder, QStringLiteral(".ormelune-ecriture-XXXXXX")));
    if (!probe.open())
        throw AppError(QStringLiteral("❌ Le dossier « %1 » n'est pas accessible en écriture.").arg(folder));
}

void CollectionMover::checkFreeSpace(const QString &folder, qint64 bytes)
{
    std::function<qint64(const QString &)> probe;
    {
        QMutexLocker lock(&seamMutex());
        probe = freeSpaceProbe();
    }
    const qint64 available = probe ? probe(folder) : QStorageInfo(folder).bytesAvailable();
    if (available >= 0 && available < bytes)
        throw AppError(QStringLiteral("❌ Espace disque insuffisant dans « %1 » : %2 nécessaires, %3 disponibles.")
                           .arg(folder, megabytes(bytes), megabytes(available)));
}

void CollectionMover::copyAndVerify(const Plan &plan, Created &created, const Progress &progress,
                                    const std::atomic_bool &cancelled)
{
    BeforeFileHook hook;
    {
        QMutexLocker lock(&seamMutex());
        hook = beforeFileHook();
    }
    try {
        ensureFolder(plan.targetRoot, created);
        for (const QString &folder : plan.folders) {
            // Parents come first, so in a new target each folder is one mkdir;
            // anything else (a name taken, a missing parent) gets the checks.
            if (::mkdir(QFile::encodeName(folder).constData(), 0777) == 0)
                created.folders.append(folder);
            else
                ensureFolder(folder, created);
        }
        // The folders just made sure of need no second look per file.
        QSet<QString> ready(plan.folders.cbegin(), plan.folders.cend());
        ready.insert(QDir::cleanPath(plan.targetRoot));
        qint64 done = 0;
        for (int i = 0; i < plan.files.size(); ++i) {
            if (cancelled)
                throw AppError(QStringLiteral("❌ Déplacement annulé."));
            if (hook)
                hook(i, cancelled);
            if (cancelled)
                throw AppError(QStringLiteral("❌ Déplacement annulé."));
            const FileCopy &file = plan.files.at(i);
            const QString folder = file.target.left(file.target.lastIndexOf(QLatin1Char('/')));
            if (!ready.contains(folder)) {
                ensureFolder(QFileInfo(file.target).absolutePath(), created);
                ready.insert(folder);
            }
            copyOneFile(file, created);
            done += file.size;
            if (progress)
                progress(done, plan.totalBytes);
        }
        flushDisk(plan.targetRoot);
        verify(plan);
        for (const auto &[item, isFolder] : plan.items)
            Log::console((isFolder ? QStringLiteral("📁 Dossier copié : ") : QStringLiteral("📋 Copié : ")) + item);
    } catch (...) {
        removeCreated(created, plan.targetRoot);
        created = {};
        throw;
    }
}

void CollectionMover::verify(const Plan &plan)
{
    for (const FileCopy &file : plan.files) {
        struct stat copy {};
        if (::stat(QFile::encodeName(file.target).constData(), &copy) != 0 || !S_ISREG(copy.st_mode)
            || copy.st_size != file.size)
            throw AppError(QStringLiteral("❌ Copie incomplète : « %1 » manque ou n'a pas la bonne taille dans le "
                                          "nouveau dossier.")
                               .arg(QDir(plan.targetRoot).relativeFilePath(file.target)));
    }
}

void CollectionMover::removeCreated(const Created &created, const QString &targetRoot)
{
    for (const QString &file : created.files) {
        try {
            AppFile::deleteFileWithin(file, targetRoot);
        } catch (const std::exception &e) {
            Log::console(QStringLiteral("⚠️ Copie non retirée : ") + file + QStringLiteral(" : ") + errorText(e));
        }
    }
    // Deepest first; rmdir only ever removes an empty folder.
    for (auto it = created.folders.crbegin(); it != created.folders.crend(); ++it)
        QDir().rmdir(*it);
}

void CollectionMover::deleteCollectionFiles(const QString &root)
{
    for (const QString &item : collectionItems(root)) {
        const QString path = joined(root, item);
        const QFileInfo info(path);
        try {
            if (info.isFile()) {
                if (AppFile::deleteFileWithin(path, root))
                    Log::console(QStringLiteral("🗑️ Supprimé : ") + item);
            } else if (info.isDir()) {
                if (AppFile::deleteDirectoryWithin(path, root))
                    Log::console(QStringLiteral("🗑️ Dossier supprimé : ") + item);
            }
        } catch (const std::exception &e) {
            Log::console(QStringLiteral("⚠️ Impossible de supprimer ") + item + QStringLiteral(" : ") + errorText(e));
        }
    }
}

void CollectionMover::setBeforeFileHookForTesting(BeforeFileHook hook)
{
    QMutexLocker lock(&seamMutex());
    beforeFileHook() = std::move(hook);
}

void CollectionMover::setFreeSpaceProbeForTesting(std::function<qint64(const QString &)> probe)
{
    QMutexLocker lock(&seamMutex());
    freeSpaceProbe() = std::move(probe);
}
