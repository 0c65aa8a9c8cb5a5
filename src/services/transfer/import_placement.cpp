#include "services/transfer/import_placement.h"

#include "platform/durable_file.h"
#include "platform/sqlite_database.h"
#include "services/photos/photo_folder_mover.h"
#include "services/transfer/import_journal.h"
#include "services/transfer/transfer_messages.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/safe_file.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/seam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace ormelune {

namespace {

struct CopyFaults
{
    int count = 0;
    int skip = 0;
};
ORMELUNE_SEAM(InjectedCopyFaults, CopyFaults);

bool injectedFailure()
{
    return InjectedCopyFaults::update([](std::optional<CopyFaults> &faults) {
        if (!faults || faults->count <= 0)
            return false;
        if (faults->skip > 0) {
            --faults->skip;
            return false;
        }
        --faults->count;
        return true;
    });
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

// The longest start of `text`, in whole characters, whose UTF-8 form fits
// in `maxBytes`.
QString cutToBytes(const QString &text, qsizetype maxBytes)
{
    qsizetype bytes = 0, i = 0;
    while (i < text.size()) {
        const qsizetype units = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const qsizetype size = QStringView(text).mid(i, units).toUtf8().size();
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        i += units;
    }
    return text.left(i);
}

// The name a disk takes in one piece of a path, in bytes.
constexpr qsizetype kNameMax = 255;

// "<stem>_<n><ext>", the stem cut so that the whole stays a name the disk
// takes: a picture whose own name fits is never refused for its suffix.
QString suffixed(const QString &stem, const QString &ext, int n)
{
    const QString suffix = QLatin1Char('_') + QString::number(n);
    const qsizetype room = kNameMax - suffix.toUtf8().size() - ext.toUtf8().size();
    if (room > 0)
        return cutToBytes(stem, room) + suffix + ext;
    // An "extension" longer than a name leaves no room: the name is cut whole.
    return cutToBytes(stem + ext, kNameMax - suffix.toUtf8().size()) + suffix;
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
    throw AppError::forGrower(QStringLiteral("Photo impossible à copier vers « %1 » : %2. %3")
                                  .arg(TransferMessages::shortened(AppPaths::toRelPath(target)), reason,
                                       TransferMessages::kCollectionUnchanged));
}

// Why a write into the collection failed, in French; a full disk names it.
QString writeFailure(int errorNumber)
{
    if (errorNumber == ENOSPC || errorNumber == EDQUOT)
        return QStringLiteral("le disque de la collection (« %1 ») est plein").arg(AppPaths::getRoot());
    return TransferMessages::systemReason(errorNumber);
}

} // namespace

ImportPlacement::ImportPlacement(SqliteDatabase &live, ImportJournal &journal)
    : m_journal(journal), m_live(live), m_root(AppPaths::getRoot())
{
}

NamedPaths &ImportPlacement::named()
{
    // Read when a first name is chosen: an import that brings in no file
    // (an archive of the collection itself) never reads every path.
    if (!m_named)
        m_named = namedBeforeImport();
    return *m_named;
}

NamedPaths ImportPlacement::namedBeforeImport()
{
    // A name counts as taken for the rows the collection had before the
    // import, which an import undone leaves naming it: the rows the merge
    // has just brought in name the archive's own pictures, and a picture
    // coming in under the name its rows give it is no clash. They are read
    // from the copy made before the merge; the paths this import chooses
    // are added as it goes.
    const QString before = m_journal.content().backup;
    if (!before.isEmpty() && QFileInfo(before).isFile()) {
        try {
            SqliteDatabase copy(before);
            copy.execute(QStringLiteral("PRAGMA query_only = 1"));
            return ImportJournal::namedPaths(copy);
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning,
                        QStringLiteral("⚠️ Copie d'avant l'import illisible, noms lus dans la collection : ")
                            + errorText(e));
        }
    }
    // Without the copy every row now in the collection counts: a picture
    // may get a suffix it did not need, never a name another file needs.
    return ImportJournal::namedPaths(m_live);
}

void ImportPlacement::failCopiesForTesting(int count, int skip)
{
    InjectedCopyFaults::set(CopyFaults{count, skip});
}

void ImportPlacement::ensureFolder(const QString &folderRel)
{
    if (folderRel == m_lastFolder)
        return;
    // Every folder the import makes is named in the journal before it is
    // made: an import refused or undone leaves none behind.
    QStringList missing;
    QString rel = folderRel;
    for (; rel.contains(QLatin1Char('/')); rel = rel.section(QLatin1Char('/'), 0, -2)) {
        if (m_folders.contains(qHash(rel)))
            break;
        if (QFileInfo(m_root + QLatin1Char('/') + rel).isDir()) {
            m_folders.insert(qHash(rel), false);
            break;
        }
        missing.prepend(rel);
    }
    // The collection's own top folder (photos/, espece_documents/) stays
    // whatever becomes of the import.
    if (!rel.contains(QLatin1Char('/')) && !QDir().mkpath(m_root + QLatin1Char('/') + rel)) {
        const int error = errno;
        copyFailed(m_root + QLatin1Char('/') + rel,
                   QStringLiteral("dossier impossible à créer (%1)").arg(writeFailure(error)));
    }
    for (const QString &rel : std::as_const(missing)) {
        m_journal.addNewFolder(rel);
        const QString abs = m_root + QLatin1Char('/') + rel;
        const bool made = ::mkdir(QFile::encodeName(abs).constData(), 0777) == 0;
        if (!made && errno != EEXIST) {
            const int error = errno;
            copyFailed(abs, QStringLiteral("dossier impossible à créer (%1)").arg(writeFailure(error)));
        }
        m_folders.insert(qHash(rel), made);
    }
    m_lastFolder = folderRel;
}

bool ImportPlacement::fitsOnDisk(const QString &folderRel, const QString &baseName)
{
    // A taken name's suffix (name_12.jpg) is made within the name's room,
    // and the path's limit leaves room for it.
    constexpr int kPathMax = 4000;
    if (QFile::encodeName(baseName).size() > kNameMax)
        return false;
    for (const QString &piece : folderRel.split(QLatin1Char('/')))
        if (QFile::encodeName(piece).size() > kNameMax)
            return false;
    return QFile::encodeName(AppPaths::getRoot()).size() + QFile::encodeName(folderRel).size()
        + QFile::encodeName(baseName).size() + 2
        <= kPathMax;
}

QString ImportPlacement::freeRel(const QString &folderRel, const QString &baseName)
{
    const auto [stem, ext] = splitExtension(baseName);
    for (int n = 0;; ++n) {
        const QString name = n == 0 ? baseName : suffixed(stem, ext, n);
        const QString rel = joined(folderRel, name);
        if (!named().mayContain(rel) && !taken(m_root + QLatin1Char('/') + rel))
            return rel;
    }
}

void ImportPlacement::linkOrCopy(const QString &absSource, const QString &absTarget)
{
    if (injectedFailure())
        copyFailed(absTarget, writeFailure(ENOSPC));
    // The archive is unpacked on the disk of the data root: a second name
    // costs neither time nor space. Flushed later with the others.
    bool made = false;
    try {
        made =
            SafeFile::createCopy(absSource, absTarget, m_root, SafeFile::NewCopy::LinkOrCopy, SafeFile::Flush::Later);
    } catch (const FileWriteError &e) {
        copyFailed(absTarget, writeFailure(e.systemError()));
    }
    if (!made)
        copyFailed(absTarget, writeFailure(EEXIST));
}

QString ImportPlacement::bringIn(const QString &absSource, const QString &folderRel, const QString &baseName,
                                 Source source)
{
    ensureFolder(folderRel);
    const QString sameName = joined(folderRel, baseName);
    const QString sameAbs = m_root + QLatin1Char('/') + sameName;
    // One look at the name: free (the usual case, into a new folder), the
    // same picture already there, or taken by something else.
    struct stat existing;
    const bool free = ::lstat(QFile::encodeName(sameAbs).constData(), &existing) != 0 && errno == ENOENT;
    // A file already brought in for another row is where the first row put it.
    const auto moved = m_moved.constFind(absSource);
    const QString current = moved != m_moved.constEnd() ? m_root + QLatin1Char('/') + *moved : absSource;
    if (!free && S_ISREG(existing.st_mode) && PhotoFolderMover::sameContent(current, sameAbs)) {
        named().insert(sameName);
        return sameName;
    }
    const QString rel = free && !named().mayContain(sameName) ? sameName : freeRel(folderRel, baseName);
    const QString target = m_root + QLatin1Char('/') + rel;
    m_journal.addNewFile(rel);
    m_wrote = true;
    // The unpacked file itself takes its place (a rename on the same disk):
    // nothing is copied, and nothing is left to remove from the unpacked
    // folder. A file that two rows name is given a second name from there,
    // and so is a kept one.
    if (moved != m_moved.constEnd() || source == Source::Kept) {
        linkOrCopy(current, target);
    } else {
        if (injectedFailure())
            copyFailed(target, writeFailure(ENOSPC));
        // Never over a file: a name taken meanwhile makes the move fail.
        bool moved = false;
        try {
            moved = SafeFile::renameWithoutReplacing(absSource, target, SafeFile::Flush::Later);
        } catch (const FileWriteError &) {
            // Another disk: copied below.
        }
        if (moved && source == Source::Moved)
            m_moved.insert(absSource, rel);
        else if (!moved)
            linkOrCopy(absSource, target);
    }
    named().insert(rel);
    return rel;
}

std::optional<QString> ImportPlacement::writeIn(const QString &folderRel, const QString &baseName,
                                                const std::function<bool(const QString &absTarget)> &write)
{
    ensureFolder(folderRel);
    const QString rel = joined(folderRel, baseName);
    const QString target = m_root + QLatin1Char('/') + rel;
    if (named().mayContain(rel))
        return std::nullopt;
    // A folder this import made holds only the files it named: the disk is
    // asked about the others.
    struct stat existing;
    if (!m_folders.value(qHash(folderRel))
        && !(::lstat(QFile::encodeName(target).constData(), &existing) != 0 && errno == ENOENT))
        return std::nullopt;
    m_journal.addNewFile(rel);
    m_wrote = true;
    if (injectedFailure())
        copyFailed(target, writeFailure(ENOSPC));
    if (!write(target))
        copyFailed(target, writeFailure(EEXIST));
    named().insert(rel);
    return rel;
}

void ImportPlacement::nameTakenMeanwhile(const QString &absTarget)
{
    copyFailed(absTarget, writeFailure(EEXIST));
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
    m_wrote = true;
    linkOrCopy(m_root + QLatin1Char('/') + oldRel, m_root + QLatin1Char('/') + rel);
    named().insert(rel);
    return rel;
}

void ImportPlacement::replaced(const QString &oldRel, const QString &newRel)
{
    QString old = oldRel;
    old.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (old == newRel
        || !(old.startsWith(QLatin1String("photos/")) || old.startsWith(QLatin1String("espece_documents/"))))
        return;
    const QFileInfo info(m_root + QLatin1Char('/') + old);
    if (!info.isFile() || info.isSymLink())
        return;
    m_journal.addLink(old, newRel);
}

void ImportPlacement::syncToDisk()
{
    m_journal.sync();
    // Nothing brought in, nothing to flush (an archive of the collection
    // itself): the file system's other writes are not waited for.
    if (!m_wrote)
        return;
    // One flush of the whole file system instead of one per picture.
    try {
        SafeFile::syncFileSystem(m_root);
    } catch (const FileWriteError &e) {
        throw AppError::forGrower(QStringLiteral("Photos impossibles à écrire sur le disque : %1. %2")
                                      .arg(writeFailure(e.systemError()), TransferMessages::kCollectionUnchanged));
    }
}

} // namespace ormelune
