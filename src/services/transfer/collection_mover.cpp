#include "services/transfer/collection_mover.h"

#include "platform/durable_file.h"
#include "services/transfer/interrupted_move.h"
#include "services/transfer/old_root_emptying.h"
#include "storage/app_file.h"
#include "storage/collection_lock.h"
#include "storage/deletion_log_service.h"
#include "storage/rename_journal.h"
#include "storage/safe_file.h"
#include "storage/unfinished_removals.h"
#include "storage/work_folder.h"
#include "utils/errors.h"
#include "utils/french_locale.h"
#include "utils/log.h"
#include "utils/seam.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>
#include <sys/stat.h>

namespace ormelune {

namespace {

ORMELUNE_SEAM(BeforeFile, void(int index, const std::atomic_bool &cancelled));
ORMELUNE_SEAM(FreeSpaceProbe, qint64(const QString &folder));
ORMELUNE_SEAM(StepHook, void(const char *step));

// Entries of a root that are never part of what a move carries: the lock
// belongs to the program that holds it, the pointer to the move under way.
bool isMoveBookkeeping(const QString &name)
{
    return name == CollectionLock::fileName() || name == InterruptedMove::pointerName()
        || name == OldRootEmptying::noteName();
}

// The collection's work folder holds only what a running task uses, made
// again wherever the collection opens: it is not copied, is never in the
// way, and goes with the old folder.
bool isWorkFolder(const QString &name)
{
    return name == WorkFolder::folderName();
}

// The entries the copy makes right inside its target: what a half copy is
// made of.
QStringList topEntries(const CollectionMover::Plan &plan)
{
    const QString root = QDir::cleanPath(plan.targetRoot) + QLatin1Char('/');
    QStringList names;
    auto note = [&](const QString &path) {
        const QString clean = QDir::cleanPath(path);
        if (!clean.startsWith(root))
            return;
        const QString name = clean.mid(root.size()).section(QLatin1Char('/'), 0, 0);
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    };
    for (const QString &folder : plan.folders)
        note(folder);
    for (const CollectionMover::FileCopy &file : plan.files)
        note(file.target);
    return names;
}

QString joined(const QString &base, const QString &name)
{
    return QDir::cleanPath(base + QLatin1Char('/') + name);
}

QString megabytes(qint64 bytes)
{
    return FrenchLocale::locale().toString(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" Mo");
}

// Creates `path` and its missing parents, noting each folder it creates.
void ensureFolder(const QString &path, CollectionMover::Created &created)
{
    const QFileInfo info(path);
    if (info.isDir())
        return;
    if (info.exists() || info.isSymLink())
        throw AppError::forGrower(QStringLiteral("« %1 » existe déjà et n’est pas un dossier.").arg(path));
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath())
        ensureFolder(parent, created);
    if (!QDir().mkdir(path) && !QFileInfo(path).isDir())
        throw AppError::forGrower(QStringLiteral("Impossible de créer le dossier « %1 ».").arg(path));
    created.folders.append(path);
}

// Copies one file of the plan. A new folder is the usual case: the copy is
// created there directly under its name (never over anything that appeared
// meanwhile) and not flushed on its own: the whole copy is flushed once
// (flushDisk) before anything relies on it. A name already taken is replaced
// only by a complete copy.
void copyOneFile(const CollectionMover::FileCopy &file, const QString &targetRoot, CollectionMover::Created &created)
{
    if (SafeFile::createCopy(file.source, file.target, targetRoot, SafeFile::NewCopy::Copy, SafeFile::Flush::Later)) {
        created.files.append(file.target);
        return;
    }
    const QFileInfo before(file.target);
    if (before.isDir() && !before.isSymLink())
        throw AppError::forGrower(QStringLiteral("« %1 » existe déjà et est un dossier.").arg(file.target));
    SafeFile::copy(file.source, file.target);
}

// Puts what was written on the target's disk before anything relies on it:
// the old copy is deleted later, and a power cut must not take both.
void flushDisk(const QString &folder)
{
    SafeFile::syncFileSystem(folder);
}

void addFolderTree(CollectionMover::Plan &plan, const QString &source, const QString &target, const QString &skipInside)
{
    plan.folders.append(target);
    QDirIterator it(source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue; // links are not part of the collection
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
    QStringList items{QStringLiteral("ormelune.db"),
                      QStringLiteral("backup_before_import.db"),
                      QStringLiteral("photos"),
                      QStringLiteral("exports"),
                      QStringLiteral("import"),
                      QStringLiteral("espece_documents"),
                      QStringLiteral("biblio_documents"),
                      QStringLiteral("backup_auto"),
                      QStringLiteral("import_reports"),
                      RenameJournal::fileName(),
                      UnfinishedRemovals::sweepMarkName(),
                      DeletionLogService::returnedFileName()};
    // Copies set aside under a dated name: by an interrupted import, by a
    // start that found the collection unusable (the automatic copies, and
    // the unreadable file with its journals).
    static const QRegularExpression setAside(QStringLiteral(
        "^(backup_before_import_.+\\.db|backup_auto_conserve_.+|ormelune_illisible_.+\\.db(-journal|-wal|-shm)?)$"));
    for (const QString &name :
         QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name))
        if (setAside.match(name).hasMatch())
            items.append(name);
    return items;
}

QStringList CollectionMover::otherEntries(const QString &root)
{
    const QStringList items = collectionItems(root);
    QStringList others;
    for (const QString &name :
         QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name))
        if (!items.contains(name) && !isMoveBookkeeping(name) && !isWorkFolder(name))
            others.append(name);
    return others;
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
    // The source's lock belongs to the program that holds it (the target has
    // its own, taken before the copy), and a move's pointer to that move.
    // The work folder is the running program's: a copy that held it would
    // look, at the next start, like a copy the collection was opened in.
    const QString work = joined(target, WorkFolder::folderName());
    auto inWorkFolder = [&work](const QString &path) {
        return path == work || path.startsWith(work + QLatin1Char('/'));
    };
    plan.folders.removeIf(inWorkFolder);
    for (qsizetype i = plan.files.size() - 1; i >= 0; --i) {
        const QFileInfo file(plan.files.at(i).source);
        if ((QDir::cleanPath(file.absolutePath()) == QDir::cleanPath(source) && isMoveBookkeeping(file.fileName()))
            || inWorkFolder(plan.files.at(i).target)) {
            plan.totalBytes -= plan.files.at(i).size;
            plan.files.removeAt(i);
        }
    }
    return plan;
}

QStringList CollectionMover::nameClashes(const QString &oldRoot, const QString &target, bool wholeRoot)
{
    QStringList names = collectionItems(oldRoot);
    if (wholeRoot)
        names += otherEntries(oldRoot);
    QStringList clashes;
    for (const QString &name : names) {
        const QFileInfo there(joined(target, name));
        if (there.exists() || there.isSymLink())
            clashes.append(QStringLiteral("« %1 »").arg(name));
    }
    return clashes;
}

void CollectionMover::checkNoNameClash(const QString &oldRoot, const QString &target, bool wholeRoot)
{
    const QStringList clashes = nameClashes(oldRoot, target, wholeRoot);
    if (clashes.isEmpty())
        return;
    throw AppError::forGrower(
        QStringLiteral("Le dossier « %1 » contient déjà %2 : la collection n’y est pas copiée, pour ne "
                       "rien remplacer.\nChoisissez un dossier vide ou dédié à cette collection.")
            .arg(target, clashes.join(QStringLiteral(", "))));
}

void CollectionMover::checkWritable(const QString &folder)
{
    try {
        SafeFile::checkWritable(joined(folder, QStringLiteral("ormelune.db")));
    } catch (const FileWriteError &e) {
        throw AppError::forGrower(QStringLiteral("Le dossier « %1 » n’est pas accessible en écriture : %2.")
                                      .arg(folder, DurableFile::reasonText(e.systemError())));
    }
}

void CollectionMover::checkFreeSpace(const QString &folder, qint64 bytes)
{
    const auto probe = FreeSpaceProbe::get();
    const qint64 available = probe ? probe(folder) : QStorageInfo(folder).bytesAvailable();
    if (available >= 0 && available < bytes)
        throw AppError::forGrower(
            QStringLiteral("Espace disque insuffisant dans « %1 » : %2 nécessaires, %3 disponibles.")
                .arg(folder, megabytes(bytes), megabytes(available)));
}

void CollectionMover::copyAndVerify(const Plan &plan, Created &created, const Progress &progress,
                                    const std::atomic_bool &cancelled)
{
    const auto hook = BeforeFile::get();
    auto step = [](const char *name) { StepHook::reached(name); };
    bool marked = false;
    QStringList newEntries; // made by this copy right inside the target
    try {
        ensureFolder(plan.targetRoot, created);
        for (const QString &name : topEntries(plan)) {
            const QFileInfo there(joined(plan.targetRoot, name));
            if (!there.exists() && !there.isSymLink())
                newEntries.append(name);
        }
        // Marked before the first file: a copy killed on the way is
        // recognised at the next start, and never opened.
        marked = true;
        const bool targetCreated = plan.targetCreated || created.folders.contains(plan.targetRoot);
        InterruptedMove::pointTo(plan.sourceRoot, plan.targetRoot, newEntries, targetCreated);
        step("source marquée");
        InterruptedMove::markUnfinished(plan.targetRoot, plan.sourceRoot, newEntries, targetCreated);
        step("cible marquée");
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
                throw AppError::forGrower(QStringLiteral("Déplacement annulé."));
            if (hook)
                hook(i, cancelled);
            if (cancelled)
                throw AppError::forGrower(QStringLiteral("Déplacement annulé."));
            const FileCopy &file = plan.files.at(i);
            const QString folder = file.target.left(file.target.lastIndexOf(QLatin1Char('/')));
            if (!ready.contains(folder)) {
                ensureFolder(QFileInfo(file.target).absolutePath(), created);
                ready.insert(folder);
            }
            copyOneFile(file, plan.targetRoot, created);
            done += file.size;
            if (progress)
                progress(done, plan.totalBytes);
        }
        flushDisk(plan.targetRoot);
        verify(plan);
        step("copie écrite");
        InterruptedMove::markFinished(plan.targetRoot);
        step("cible terminée");
        // The pointer stays until the switch (InterruptedMove::clearPointer):
        // a copy whole on the disk but never switched to is found at the
        // next start, and taken away.
        for (const auto &[item, isFolder] : plan.items)
            LOG_CONSOLE(Info, (isFolder ? QStringLiteral("📁 Dossier copié : ") : QStringLiteral("📋 Copié : ")) + item);
    } catch (...) {
        removeCreated(created, plan.targetRoot);
        // The marks go only with the whole of the half copy; what could not
        // be taken away stays marked for the next start.
        const bool allGone = std::none_of(newEntries.cbegin(), newEntries.cend(), [&plan](const QString &name) {
            const QFileInfo there(joined(plan.targetRoot, name));
            return there.exists() || there.isSymLink();
        });
        if (marked && allGone) {
            InterruptedMove::clearMarks(plan.sourceRoot, plan.targetRoot);
            if (created.folders.contains(plan.targetRoot))
                QDir().rmdir(plan.targetRoot); // it still held the mark when the copy was taken back
        }
        created = {};
        throw;
    }
}

void CollectionMover::verify(const Plan &plan)
{
    for (const FileCopy &file : plan.files) {
        struct stat copy
        { };
        if (::stat(QFile::encodeName(file.target).constData(), &copy) != 0 || !S_ISREG(copy.st_mode)
            || copy.st_size != file.size)
            throw AppError::forGrower(
                QStringLiteral("Copie incomplète : « %1 » manque ou n’a pas la bonne taille dans le "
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
            LOG_CONSOLE(Warning,
                        QStringLiteral("⚠️ Copie non retirée : ") + file + QStringLiteral(" : ") + errorText(e));
        }
    }
    // Deepest first; rmdir only ever removes an empty folder.
    for (auto it = created.folders.crbegin(); it != created.folders.crend(); ++it)
        QDir().rmdir(*it);
}

void CollectionMover::deleteCollectionFiles(const QString &root)
{
    for (const QString &item : collectionItems(root)) {
        StepHook::reached("ancien élément");
        const QString path = joined(root, item);
        const QFileInfo info(path);
        try {
            if (info.isFile()) {
                if (AppFile::deleteFileWithin(path, root))
                    LOG_CONSOLE(Info, QStringLiteral("🗑️ Supprimé : ") + item);
            } else if (info.isDir()) {
                if (AppFile::deleteDirectoryWithin(path, root))
                    LOG_CONSOLE(Info, QStringLiteral("🗑️ Dossier supprimé : ") + item);
            }
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning,
                        QStringLiteral("⚠️ Impossible de supprimer ") + item + QStringLiteral(" : ")
                            + errorText(e));
        }
    }
    const QString work = joined(root, WorkFolder::folderName());
    try {
        if (QFileInfo(work).isDir() && !QFileInfo(work).isSymLink())
            AppFile::deleteDirectoryWithin(work, root);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Impossible de supprimer ") + work + QStringLiteral(" : ") + errorText(e));
    }
}

void CollectionMover::setBeforeFileHookForTesting(BeforeFileHook hook)
{
    BeforeFile::set(std::move(hook));
}

void CollectionMover::setFreeSpaceProbeForTesting(std::function<qint64(const QString &)> probe)
{
    FreeSpaceProbe::set(std::move(probe));
}

void CollectionMover::setStepHookForTesting(std::function<void(const char *)> hook)
{
    StepHook::set(std::move(hook));
}

} // namespace ormelune
