#include "services/transfer/import_placement.h"

#include "platform/durable_file.h"
#include "services/photos/photo_folder_mover.h"
#include "services/transfer/import_journal.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/safe_file.h"
#include "utils/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>

namespace {

QMutex g_faultMutex;
int g_failCount = 0;
int g_failSkip = 0;

bool injectedFailure()
{
    QMutexLocker lock(&g_faultMutex);
    if (g_failCount <= 0)
        return false;
    if (g_failSkip > 0) {
        --g_failSkip;
        return false;
    }
    --g_failCount;
    return true;
}

bool taken(const QString &abs)
{
    const QFileInfo info(abs);
    return info.exists() || info.isSymLink();
}

std::pair<QString, QString> splitExtension(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot)};
}

// "<folder>/<name>", exactly sized: such names go into the rows and the
// marker, hundreds of thousands of them on a large collection.
QString joined(const QString &folderRel, const QString &name)
{
    QString rel;
    rel.reserve(folderRel.size() + 1 + name.size());
    rel.append(folderRel).append(QLatin1Char('/')).append(name);
    return rel;
}

[[noreturn]] void copyFailed(const QString &target, const QString &reason)
{
    throw AppError(QStringLiteral("❌ Photo impossible à copier vers « %1 » : %2").arg(target, reason));
}

} // namespace

ImportPlacement::ImportPlacement(SqliteDatabase &live, ImportJournal &journal)
    : m_journal(journal), m_root(AppPaths::getRoot()), m_named(ImportJournal::namedPaths(live))
{
}

void ImportPlacement::failCopiesForTesting(int count, int skip)
{
    QMutexLocker lock(&g_faultMutex);
    g_failCount = count;
    g_failSkip = skip;
}

void ImportPlacement::ensureFolder(const QString &folderRel)
{
    if (folderRel == m_lastFolder)
        return;
    const QString abs = m_root + QLatin1Char('/') + folderRel;
    if (!QDir().mkpath(abs))
        copyFailed(abs, QStringLiteral("dossier impossible à créer"));
    m_lastFolder = folderRel;
}

QString ImportPlacement::freeRel(const QString &folderRel, const QString &baseName) const
{
    const auto [stem, ext] = splitExtension(baseName);
    for (int n = 0;; ++n) {
        const QString name = n == 0 ? baseName : stem + QLatin1Char('_') + QString::number(n) + ext;
        const QString rel = joined(folderRel, name);
        if (!m_named.mayContain(rel) && !taken(m_root + QLatin1Char('/') + rel))
            return rel;
    }
}

void ImportPlacement::linkOrCopy(const QString &absSource, const QString &absTarget)
{
    if (injectedFailure())
        copyFailed(absTarget, DurableFile::reasonText(ENOSPC));
    // The archive is unpacked on the disk of the data root: a second name
    // costs neither time nor space. Flushed later with the others.
    if (!SafeFile::createCopy(absSource, absTarget, m_root, SafeFile::NewCopy::LinkOrCopy, SafeFile::Flush::Later))
        copyFailed(absTarget, DurableFile::reasonText(EEXIST));
}

QString ImportPlacement::bringIn(const QString &absSource, const QString &folderRel, const QString &baseName,
                                 Source source)
{
    ensureFolder(folderRel);
    const QString sameName = joined(folderRel, baseName);
    const QString sameAbs = m_root + QLatin1Char('/') + sameName;
    const QFileInfo existing(sameAbs);
    // A file already brought in for another row is where the first row put it.
    const auto moved = m_moved.constFind(absSource);
    const QString current = moved != m_moved.constEnd() ? m_root + QLatin1Char('/') + *moved : absSource;
    if (existing.isFile() && !existing.isSymLink() && PhotoFolderMover::sameContent(current, sameAbs)) {
        m_named.insert(sameName);
        return sameName;
    }
    const QString rel = freeRel(folderRel, baseName);
    const QString target = m_root + QLatin1Char('/') + rel;
    m_journal.addNewFile(rel);
    // The unpacked file itself takes its place (a rename on the same disk):
    // nothing is copied, and nothing is left to remove from the unpacked
    // folder. A file that two rows name is given a second name from there,
    // and so is a kept one.
    if (moved != m_moved.constEnd() || source == Source::Kept) {
        linkOrCopy(current, target);
    } else {
        if (injectedFailure())
            copyFailed(target, DurableFile::reasonText(ENOSPC));
        // Never over a file: a name taken meanwhile makes the move fail.
        bool moved = false;
        try {
            moved = SafeFile::renameWithoutReplacing(absSource, target, SafeFile::Flush::Later);
        } catch (const FileWriteError &) {
            // Another disk: copied below.
        }
        if (moved)
            m_moved.insert(absSource, rel);
        else
            linkOrCopy(absSource, target);
    }
    m_named.insert(rel);
    return rel;
}

bool ImportPlacement::available(const QString &absSource) const
{
    const auto moved = m_moved.constFind(absSource);
    const QFileInfo info(moved != m_moved.constEnd() ? m_root + QLatin1Char('/') + *moved : absSource);
    return info.isFile() && !info.isSymLink();
}

QString ImportPlacement::secondName(const QString &oldRel, const QString &folderRel)
{
    ensureFolder(folderRel);
    const QString rel = freeRel(folderRel, QFileInfo(oldRel).fileName());
    m_journal.addLink(oldRel, rel);
    linkOrCopy(m_root + QLatin1Char('/') + oldRel, m_root + QLatin1Char('/') + rel);
    m_named.insert(rel);
    return rel;
}

void ImportPlacement::syncToDisk()
{
    m_journal.sync();
    // One flush of the whole file system instead of one per picture.
    SafeFile::syncFileSystem(m_root);
}
