/*
 * Lists on the disk what an import is about to create, then compares that list with the paths the
 * database rows name and removes what no row uses. The constructor writes the header and reopens
 * the marker for appending; entries then go through `append`, which forces them to the disk in
 * batches. `forEachEntry` reads the marker back, either into a whole `Content` or one entry at a
 * time for the running import. Both ways of reconciling end in `reconcileWith`, whose answer
 * depends on the rows it finds, so the transaction must be committed or undone before it runs.
 */
#include "services/transfer/import_journal.h"

#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/sqlite_database.h"
#include "services/transfer/transfer_messages.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/safe_file.h"
#include "storage/stored_path_columns.h"
#include "utils/errors.h"
#include "utils/json_util.h"
#include "utils/log.h"
#include "utils/seam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ormelune {

namespace {

// Lines are forced to the disk at least this often while files are brought
// in; a killed process loses nothing already written, only a power cut could.
constexpr int kSyncEvery = 500;

// Brings a row's path to the form the marker uses, since digests match only for identical texts:
// `photos\a\b.jpg` becomes `photos/a/b.jpg`.
QString normalised(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!AppPaths::isRelative(path))
        path = AppPaths::toRelPath(path);
    return path;
}

ORMELUNE_SEAM(MarkerRemovalFailures, int);

QString absoluteOf(const QString &rel)
{
    return AppPaths::getRoot() + QLatin1Char('/') + rel;
}

// The one folder a journaled path may be touched in, or empty when the path
// is not a plain root-relative path of the photo tree or the species
// attachments: a marker is a file on the disk, and what it names is checked
// like anything else read from a file.
QString confiningFolder(const QString &rel)
{
    if (rel.isEmpty() || rel.startsWith(QLatin1Char('/')) || rel.contains(QLatin1Char('\\')))
        return {};
    const QStringList pieces = rel.split(QLatin1Char('/'));
    // An empty piece comes from a doubled or trailing slash, as in `photos//a.jpg`.
    for (const QString &piece : pieces)
        if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String(".."))
            return {};
    // `photos` alone is a single piece, so the top folders themselves can't be named for removal.
    if (pieces.size() < 2)
        return {};
    QString folder;
    if (pieces.first() == QLatin1String("photos"))
        folder = AppPaths::getPhotosDir();
    else if (pieces.first() == QLatin1String("espece_documents"))
        folder = AppPaths::getEspeceDocumentsDir();
    else
        return {};
    return AppFile::isInside(absoluteOf(rel), folder) ? folder : QString();
}

// Takes the folder its caller got from `confiningFolder`, so an empty one means refused; the
// refusal is logged here and the caller just gives up on that path.
bool refusedPath(const QString &rel, const QString &folder)
{
    if (!folder.isEmpty())
        return false;
    LOG_CONSOLE(Warning,
                QStringLiteral("🚨 Chemin du marqueur d'import refusé (hors de photos/ et espece_documents/) : ") + rel);
    return true;
}

// False covers both a refused path and a file already gone, so the caller counts real deletions
// only.
bool removeListed(const QString &rel)
{
    const QString folder = confiningFolder(rel);
    if (refusedPath(rel, folder))
        return false;
    const QString abs = absoluteOf(rel);
    const QFileInfo info(abs);
    // `exists()` follows symbolic links and is false for a dangling one; the second test lets such
    // a link be removed too.
    if (!info.exists() && !info.isSymLink())
        return false;
    return AppFile::deleteFileWithin(abs, folder);
}

// Gives `to` the picture of `from` again: a second name on the same disk,
// else a copy written whole. Both must lie in the photo tree or the species
// attachments.
void bringBack(const QString &fromRel, const QString &toRel)
{
    const QString fromFolder = confiningFolder(fromRel);
    const QString toFolder = confiningFolder(toRel);
    if (refusedPath(fromRel, fromFolder) || refusedPath(toRel, toFolder))
        return;
    const QString from = absoluteOf(fromRel);
    const QString to = absoluteOf(toRel);
    const QFileInfo source(from);
    // `isFile()` follows links, so a link to a picture has to be ruled out separately.
    if (!source.isFile() || source.isSymLink())
        return;
    // The folder may have gone along with the picture that left it.
    QDir().mkpath(QFileInfo(to).absolutePath());
    // Flushed at once because `reconcileWith` may remove the other name right after. A false
    // result means the target name is taken; the exception ends the work on this link, and the
    // caller goes on with the next.
    if (!SafeFile::createCopy(from, to, confiningFolder(toRel), SafeFile::NewCopy::LinkOrCopy, SafeFile::Flush::Now))
        throw AppError::forGrower(QStringLiteral("« %1 » est déjà pris").arg(toRel));
    LOG_CONSOLE(Info, QStringLiteral("🔧 Photo remise à sa place : ") + toRel);
}

bool exists(const QString &rel)
{
    return QFileInfo(absoluteOf(rel)).isFile();
}

// Removes the listed folders that are left empty, the deepest first; a
// folder holding anything stays. `looked` is told after each folder.
void removeEmptyFolders(QStringList folders, const std::function<void()> &looked = {})
{
    // Depth is the number of slashes: `photos/a/b` (2) comes before `photos/a` (1), which can then
    // be found empty in the same pass.
    std::sort(folders.begin(), folders.end(),
              [](const QString &a, const QString &b) { return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/')); });
    folders.removeDuplicates();
    for (const QString &rel : std::as_const(folders)) {
        if (looked)
            looked();
        // Most are full (a committed import): only an empty one is looked
        // at closer, its place resolved before it goes.
        const QFileInfo info(absoluteOf(rel));
        // Hidden and system entries are asked for explicitly, so a folder holding just a dot file
        // counts as full.
        if (!info.isDir() || info.isSymLink()
            || !QDir(info.absoluteFilePath())
                    .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            continue;
        if (refusedPath(rel, confiningFolder(rel)))
            continue;
        QDir().rmdir(info.absoluteFilePath()); // refused by the system when anything is left
    }
}

} // namespace

QString ImportJournal::markerPath()
{
    return AppPaths::getRoot() + QStringLiteral("/import_en_cours.journal");
}

// Gives each entry to `visit` in the order it was written, which lets a long list be read without
// holding it in memory.
bool ImportJournal::forEachEntry(const EntryVisitor &visit, Content *header)
{
    QFile file(markerPath());
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Marqueur d'import illisible : ") + file.errorString());
        // A marker that is there but can't be opened still counts as found: `read()` then returns
        // an empty, not ended `Content` instead of nothing.
        return true;
    }
    bool first = true;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.endsWith('\n'))
            break; // cut by a crash: nothing was created after it
        // Guarded line by line, so a bad line costs that entry alone. Exceptions thrown by `visit`
        // are caught here as well.
        try {
            const Json j = parseJson(line);
            if (first) {
                if (header) {
                    header->startedAt = j.value("started_at", qint64(0));
                    header->archive = fromStd(j.value("archive", std::string()));
                    header->backup = fromStd(j.value("backup", std::string()));
                }
            } else if (j.is_array() && !j.empty()) {
                const std::string kind = j.at(0).get<std::string>();
                // An entry of another kind, or an N, D or L with the wrong number of paths, is
                // passed over silently.
                if ((kind == "N" || kind == "D") && j.size() == 2)
                    visit(kind.front(), fromStd(j.at(1).get<std::string>()), QString());
                else if (kind == "L" && j.size() == 3)
                    visit('L', fromStd(j.at(1).get<std::string>()), fromStd(j.at(2).get<std::string>()));
                else if (kind == "C" || kind == "E")
                    visit(kind.front(), QString(), QString());
            }
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Ligne illisible dans le marqueur d'import : ") + errorText(e));
        }
        // Cleared even when the header did not parse, so that the next line is still read as an
        // entry.
        first = false;
    }
    return true;
}

std::optional<ImportJournal::Content> ImportJournal::read()
{
    Content content;
    const bool found = forEachEntry(
        [&content](char kind, const QString &first, const QString &second) {
            if (kind == 'N')
                content.newFiles.append(first);
            else if (kind == 'D')
                content.newFolders.append(first);
            else if (kind == 'L')
                content.links.append({first, second});
            else if (kind == 'C')
                content.committed = true;
            else
                content.ended = true;
        },
        &content);
    if (!found)
        return std::nullopt;
    return content;
}

ImportJournal::ImportJournal(const QString &archive, const QString &backup)
{
    m_content.startedAt = Clock::nowMs();
    m_content.archive = archive;
    m_content.backup = backup;
    Json header = Json::object();
    header["started_at"] = m_content.startedAt;
    header["archive"] = toStd(archive);
    header["backup"] = toStd(backup);
    SafeFile::write(markerPath(), dumpJson(header) + '\n');
    // The file must already exist, as there is no O_CREAT: the write above has just made it.
    m_fd = ::open(QFile::encodeName(markerPath()).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (m_fd < 0)
        throw AppError::forGrower(
            QStringLiteral("Marqueur d’import impossible à ouvrir : %1. %2")
                .arg(TransferMessages::systemReason(errno), TransferMessages::kCollectionUnchanged));
}

// Closes the descriptor and leaves the marker in place, so an import dropped without `finish()` is
// still found by `read()`.
ImportJournal::~ImportJournal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Throws once `leaveForNextStart()` has closed the descriptor, so nothing can be listed after the
// end.
void ImportJournal::append(const QByteArray &line)
{
    if (m_fd < 0)
        throw AppError::forGrower(QStringLiteral("Marqueur d’import fermé"));
    const QByteArray bytes = line + '\n';
    if (const int error = DurableFile::writeAll(m_fd, bytes.constData(), bytes.size()))
        throw AppError::forGrower(
            QStringLiteral("Marqueur d’import impossible à écrire : %1. %2")
                .arg(TransferMessages::systemReason(error), TransferMessages::kCollectionUnchanged));
    if (++m_unsynced >= kSyncEvery)
        sync();
}

void ImportJournal::addNewFile(const QString &relPath)
{
    append(dumpJson(Json::array({"N", toStd(relPath)})));
    // Set after the append: when that throws, the caller has not created the file yet and there is
    // nothing to tidy.
    m_listed = true;
}

void ImportJournal::addNewFolder(const QString &relPath)
{
    append(dumpJson(Json::array({"D", toStd(relPath)})));
    m_content.newFolders.append(relPath);
    m_listed = true;
}

void ImportJournal::addLink(const QString &oldRelPath, const QString &newRelPath)
{
    append(dumpJson(Json::array({"L", toStd(oldRelPath), toStd(newRelPath)})));
    m_content.links.append({oldRelPath, newRelPath});
    m_listed = true;
}

void ImportJournal::markCommitted()
{
    append(dumpJson(Json::array({"C"})));
    // Set before the sync, so `reconcileOwn` treats the import as committed even if forcing the
    // line to the disk fails.
    m_content.committed = true;
    sync();
}

void ImportJournal::sync()
{
    if (m_fd >= 0 && ::fdatasync(m_fd) != 0)
        throw AppError::forGrower(
            QStringLiteral("Marqueur d’import impossible à écrire sur le disque : %1. %2")
                .arg(TransferMessages::systemReason(errno), TransferMessages::kCollectionUnchanged));
    // Reached on success only; after a failure the count stays up and the next append that reaches
    // the threshold tries again.
    m_unsynced = 0;
}

void ImportJournal::failMarkerRemovalsForTesting(int count)
{
    MarkerRemovalFailures::set(count);
}

bool ImportJournal::removeMarker()
{
    if (MarkerRemovalFailures::takeOne())
        return false;
    // A marker that was already absent counts as removed.
    return QFile::remove(markerPath()) || !QFileInfo::exists(markerPath());
}

void ImportJournal::finish()
{
    // The ended line goes in first, so a marker that then resists removal is not taken for an
    // interrupted import.
    leaveForNextStart();
    if (!removeMarker())
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Marqueur d'import non retiré, le prochain démarrage s'en chargera : ")
                        + markerPath());
}

// Closes the journal for good. A failure to write the ended line is logged and not thrown, and the
// in-memory state says ended either way.
void ImportJournal::leaveForNextStart()
{
    try {
        append(dumpJson(Json::array({"E"})));
        sync();
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Fin de l'import non notée dans son marqueur : ") + errorText(e));
    }
    m_content.ended = true;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// Works without a journal object. With no O_CREAT, a missing marker gives false and is not
// created.
bool ImportJournal::markEndedOnDisk()
{
    const int fd = ::open(QFile::encodeName(markerPath()).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    static const char line[] = "[\"E\"]\n";
    // `sizeof line - 1` leaves out the terminating NUL; a short write counts as a failure.
    const bool written = ::write(fd, line, sizeof line - 1) == ssize_t(sizeof line - 1) && ::fdatasync(fd) == 0;
    ::close(fd);
    return written;
}

NamedPaths ImportJournal::namedPaths(SqliteDatabase &db)
{
    NamedPaths named;
    // Built on the first call and kept for the life of the process, one SELECT per column that an
    // import can fill.
    static const QString sql = [] {
        QStringList selects;
        for (const StoredPathColumn &pc : StoredPathColumns::all())
            if (pc.broughtByImport())
                selects.append(QStringLiteral("SELECT %1 FROM %2").arg(pc.column, pc.table));
        // Every path once is not needed: the set drops repeats for less
        // than SQLite's sorting them out.
        return selects.join(QStringLiteral(" UNION ALL "));
    }();
    db.forEachRow(sql, {}, [&named](const StatementRow &row) {
        const QString path = row.text(0);
        if (!path.isEmpty())
            named.insert(normalised(path));
    });
    return named;
}

int ImportJournal::reconcile(SqliteDatabase &db, const Content &content, QStringList *notRemoved,
                             const std::function<void(double)> &progress)
{
    return reconcileWith(
        db, content.links, content.newFolders,
        [&content](const std::function<void(const QString &)> &visit) {
            for (const QString &rel : content.newFiles)
                visit(rel);
        },
        notRemoved, progress, content.newFiles.size());
}

// Reads the marker by its path, so it must run before the marker is removed; otherwise the new
// files would not be looked at.
int ImportJournal::reconcileOwn(SqliteDatabase &db) const
{
    // Nothing listed, nothing to bring in line (nor every path to read).
    if (!m_listed)
        return 0;
    // Rows just committed name files in every folder the import made.
    const QStringList folders = m_content.committed ? QStringList() : m_content.newFolders;
    return reconcileWith(db, m_content.links, folders, [](const std::function<void(const QString &)> &visit) {
        forEachEntry(
            [&visit](char kind, const QString &first, const QString &) {
                if (kind == 'N')
                    visit(first);
            },
            nullptr);
    });
}

int ImportJournal::reconcileWith(SqliteDatabase &db, const QList<Link> &links, const QStringList &newFolders,
                                 const std::function<void(const std::function<void(const QString &)> &)> &newFiles,
                                 QStringList *notRemoved, const std::function<void(double)> &progress,
                                 qsizetype fileCount)
{
    // Reading every path the rows name comes first: a tenth of the way;
    // then each link, file and folder listed (a folder costs about a file:
    // tens of thousands of them after a large import).
    const qsizetype total = links.size() + fileCount + (progress ? newFolders.size() : 0);
    qsizetype lookedAt = 0;
    const auto tell = [&] {
        // Reports every 256 items and at the last one: with 512 items, the 256th gives 0.1 + 0.9 ×
        // 0.5 = 0.55.
        if (progress && total > 0 && (++lookedAt % 256 == 0 || lookedAt == total))
            progress(0.1 + 0.9 * double(lookedAt) / double(total));
    };
    if (progress)
        progress(0);
    const NamedPaths named = namedPaths(db);
    if (progress)
        progress(0.1);
    int removed = 0;
    // A failed removal is logged and its reason kept, and the remaining files are still handled.
    const auto tryRemove = [&](const QString &rel) {
        try {
            if (removeListed(rel))
                ++removed;
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Fichier d'import non retiré %1 : %2").arg(rel, errorText(e)));
            if (notRemoved)
                notRemoved->append(TransferMessages::reason(e));
        }
    };
    // Links come before new files because a link's new path may also be listed as a new file:
    // after an undone import, the old name must be restored from it before it is removed.
    for (const Link &link : links) {
        try {
            const bool oldNamed = named.mayContain(link.oldPath);
            const bool newNamed = named.mayContain(link.newPath);
            if (oldNamed && !exists(link.oldPath) && exists(link.newPath))
                bringBack(link.newPath, link.oldPath);
            if (newNamed && !exists(link.newPath) && exists(link.oldPath))
                bringBack(link.oldPath, link.newPath);
            // The disk is asked again here, so a name just brought back counts. A name goes only
            // while the other exists. Rows naming old alone: old is restored if missing, then new
            // goes. Both named: both stay. Neither named, both present: new goes here, and the
            // next test then finds it gone and keeps old.
            if (!newNamed && exists(link.oldPath))
                tryRemove(link.newPath);
            if (!oldNamed && exists(link.newPath))
                tryRemove(link.oldPath);
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning,
                        QStringLiteral("⚠️ Photo déplacée par l'import non rétablie %1 : %2")
                            .arg(link.oldPath, errorText(e)));
        }
        tell();
    }
    newFiles([&](const QString &rel) {
        if (!named.mayContain(rel))
            tryRemove(rel);
        tell();
    });
    // Folders come last, since the removals above may have just emptied them. They report progress
    // only when it was asked for, matching how `total` was counted.
    removeEmptyFolders(newFolders, progress ? std::function<void()>(tell) : std::function<void()>());
    if (removed > 0)
        LOG_CONSOLE(Info, QStringLiteral("🧹 Import inachevé : %1 fichier(s) sans ligne retiré(s)").arg(removed));
    return removed;
}

} // namespace ormelune
