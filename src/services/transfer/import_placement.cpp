#include "services/transfer/import_placement.h"

#include "services/photos/photo_folder_mover.h"
#include "services/transfer/import_journal.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "utils/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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

// A plain copy into a name created here; flushed later with the others.
void copyInto(const QString &absSource, const QString &absTarget)
{
    QFile in(absSource);
    if (!in.open(QIODevice::ReadOnly))
        copyFailed(absTarget, in.errorString());
    QFile out(absTarget);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        copyFailed(absTarget, out.errorString());
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size())
            copyFailed(absTarget, out.errorString());
    }
    if (in.error() != QFile::NoError)
        copyFailed(absTarget, in.errorString());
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
        copyFailed(absTarget, QString::fromLocal8Bit(strerror(ENOSPC)));
    // The archive is unpacked on the disk of the data root: a second name
    // costs neither time nor space.
    if (::link(QFile::encodeName(absSource).constData(), QFile::encodeName(absTarget).constData()) == 0)
        return;
    if (errno == EEXIST)
        copyFailed(absTarget, QString::fromLocal8Bit(strerror(EEXIST)));
    copyInto(absSource, absTarget);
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
            copyFailed(target, QString::fromLocal8Bit(strerror(ENOSPC)));
        // Never over a file: a name taken meanwhile makes the move fail.
        if (::renameat2(AT_FDCWD, QFile::encodeName(absSource).constData(), AT_FDCWD,
                        QFile::encodeName(target).constData(), RENAME_NOREPLACE)
            != 0)
            linkOrCopy(absSource, target);
        else
            m_moved.insert(absSource, rel);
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
    const int fd = ::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw AppError(QStringLiteral("❌ Dossier de la collection inaccessible : %1").arg(QString::fromLocal8Bit(strerror(errno))));
    // One flush of the whole file system instead of one per picture.
    const int rc = ::syncfs(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0)
        throw AppError(QStringLiteral("❌ Photos impossibles à écrire sur le disque : %1").arg(QString::fromLocal8Bit(strerror(err))));
}
