#include "services/transfer/archive_file_merger.h"

#include "platform/sqlite_database.h"
#include "platform/zip_writer.h"
#include "services/photos/photo_service.h"
#include "services/transfer/archive_reader.h"
#include "services/transfer/deleted_here.h"
#include "services/transfer/import_placement.h"
#include "services/transfer/path_rebase.h"
#include "services/transfer/transfer_internal.h"
#include "services/transfer/transfer_messages.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/free_name_copy.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <limits>
#include <optional>

namespace ormelune {

using namespace TransferInternal;
using EntityMerge::MergeCounts;

namespace {

// The four faces of a tree have a folder of their own.
bool isFaceType(const QString &type)
{
    return type == QLatin1String("nebari") || type == QLatin1String("arriere") || type == QLatin1String("gauche")
        || type == QLatin1String("droite");
}

// Whether a destination folder of the photo tree (root-relative, made of
// names this program builds) stays inside photos/: no piece is a climb, and
// none of its folders that already exist is a symbolic link. Each existing
// folder is looked at once: many pictures share one.
class PhotoTreeGuard
{
public:
    explicit PhotoTreeGuard(QString root) : m_root(std::move(root)) { }

    bool leadsInside(const QString &folderRel)
    {
        // Most pictures go to a folder already looked at whole.
        if (m_plain.contains(folderRel))
            return true;
        const QStringList pieces = folderRel.split(QLatin1Char('/'));
        if (pieces.size() < 2 || pieces.first() != QLatin1String("photos"))
            return false;
        QString prefix = pieces.first();
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            const QString &piece = pieces.at(i);
            if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String(".."))
                return false;
            prefix += QLatin1Char('/') + piece;
            if (m_plain.contains(prefix))
                continue;
            const QFileInfo info(m_root + QLatin1Char('/') + prefix);
            if (info.isSymLink() || (info.exists() && !info.isDir()))
                return false;
            if (!info.exists())
                return true; // the rest is made by the import, inside this one
            if (m_plain.size() > 50000)
                m_plain.clear();
            m_plain.insert(prefix);
        }
        return true;
    }

private:
    QString m_root;
    QSet<QString> m_plain;
};

bool hasControlCharacter(const QString &name)
{
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

bool sameContent(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 16) != fb.read(1 << 16))
            return false;
    }
    return true;
}

// Brings `source` to `folder`/`name` without ever replacing a file: the same
// picture already there is taken as it is, a different one makes the copy
// take a free name. Returns the file name used.
QString bringInWithoutReplacing(const QString &source, const QString &absFolder, const QString &name)
{
    QDir().mkpath(absFolder);
    const QString target = absFolder + QLatin1Char('/') + name;
    if (QFileInfo(target).isFile() && sameContent(source, target))
        return name;
    // The name is claimed exclusively: a file that took it meanwhile, or a
    // different one already there, makes the copy take a free name.
    return copyUnderFreeName(source, absFolder);
}

} // namespace

ArchiveFileMerger::ArchiveFileMerger(const JobProgress &progress, ImportPlacement &placement)
    : m_progress(progress), m_placement(placement)
{
}

namespace {

// Names the photo folders are made of, read once: a look-up per picture
// would cost more than the picture itself.
struct OwnerNames
{
    QHash<QString, QString> trees, pots, typeLabels;
    QHash<QString, QVariant> workTypes; // work uuid → its tache_type_uuid
    // The tree folders' names made so far: a tree has many pictures.
    QHash<QString, QString> treeFolders;

    explicit OwnerNames(SqliteDatabase &live)
    {
        for (const Row &r : live.query(QStringLiteral("SELECT uuid, nom FROM bonsai")))
            trees.insert(textOf(r.value(QStringLiteral("uuid"))), textOf(r.value(QStringLiteral("nom"))));
        for (const Row &r : live.query(QStringLiteral("SELECT uuid, nom FROM pot")))
            pots.insert(textOf(r.value(QStringLiteral("uuid"))), textOf(r.value(QStringLiteral("nom"))));
        for (const Row &r : live.query(QStringLiteral("SELECT uuid, libelle FROM tache_type")))
            typeLabels.insert(textOf(r.value(QStringLiteral("uuid"))), textOf(r.value(QStringLiteral("libelle"))));
        live.forEachRow(QStringLiteral("SELECT uuid, tache_type_uuid FROM travail"), {},
                        [this](const StatementRow &r) { workTypes.insert(textOf(r.value(0)), r.value(1)); });
    }
};

// The owners a picture of the archive may be the cover of.
struct PictureOwners
{
    QString tree, pot, work, species;
};

// Every path a cover names, read once: most pictures are no cover, and
// are told apart without a statement. Kept as hashes: a path taken for a
// cover's by mistake only costs its statements.
using CoverPaths = QSet<size_t>;

CoverPaths coverPaths(SqliteDatabase &live)
{
    CoverPaths paths;
    live.forEachRow(QStringLiteral("SELECT cover_photo_path FROM travail WHERE cover_photo_path != '' UNION ALL "
                                   "SELECT cover_photo_path FROM bonsai WHERE cover_photo_path != '' UNION ALL "
                                   "SELECT cover_photo_path FROM pot WHERE cover_photo_path != '' UNION ALL "
                                   "SELECT photo_path FROM espece WHERE photo_path != ''"),
                    {}, [&paths](const StatementRow &r) { paths.insert(qHash(r.text(0))); });
    return paths;
}

// Points the covers of `owners` that name the picture at `stored` (as the
// archive wrote it) at `placed`, without re-dating them. `covers` holds
// every path a cover names.
void coversFollow(SqliteDatabase &live, CoverPaths &covers, const QString &stored, const QString &placed,
                  const PictureOwners &owners)
{
    QString slashed = stored;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (stored == placed && slashed == placed)
        return;
    if (!covers.contains(qHash(stored)) && !covers.contains(qHash(slashed)))
        return;
    covers.insert(qHash(placed));
    const struct
    {
        const QString &uuid;
        const char *sql;
    } owned[] = {
        {owners.work, "UPDATE travail SET cover_photo_path = ? WHERE uuid = ? AND cover_photo_path IN (?, ?)"},
        {owners.tree, "UPDATE bonsai SET cover_photo_path = ? WHERE uuid = ? AND cover_photo_path IN (?, ?)"},
        {owners.pot, "UPDATE pot SET cover_photo_path = ? WHERE uuid = ? AND cover_photo_path IN (?, ?)"},
        {owners.species, "UPDATE espece SET photo_path = ? WHERE uuid = ? AND photo_path IN (?, ?)"},
    };
    for (const auto &cover : owned)
        if (!cover.uuid.isEmpty())
            live.execute(QLatin1String(cover.sql), {placed, cover.uuid, stored, slashed});
}

// Only the time of a live photo decides.
qint64 photoTime(const QVariant &updated, const QVariant &created)
{
    return rowTime(updated.isValid() ? updated : created);
}

// A live photo row: its time and the path it names.
struct LocalPhoto
{
    qint64 time;
    QString path;
};

// The live row of the photo `uuid`, looked up by the photo table's key, so
// that rows this merge wrote are seen too: an archive naming one uuid twice
// updates the row it inserted, as the local rows are.
std::optional<LocalPhoto> livePhoto(SqliteDatabase &live, const QString &uuid)
{
    std::optional<LocalPhoto> local;
    live.forEachRow(QStringLiteral("SELECT created_at, updated_at, path FROM photo WHERE uuid = ? LIMIT 1"), {uuid},
                    [&](const StatementRow &r) {
                        local = LocalPhoto{photoTime(r.value(1), r.value(0)),
                                           r.kind(2) == StatementRow::Kind::Null ? QString() : r.text(2)};
                    });
    return local;
}

// The archive's photo rows to merge. A photo whose local copy is as recent
// is left as it is (every photo of an archive of the collection itself):
// told apart on its uuid and time alone, against the local times read in
// one pass and let go once the rows to merge are known.
PendingRows photosToMerge(SqliteDatabase &live, SqliteDatabase &archive)
{
    QHash<QString, qint64> liveTimes;
    liveTimes.reserve(live.scalar(QStringLiteral("SELECT COUNT(*) FROM photo")).toLongLong());
    live.forEachRow(QStringLiteral("SELECT uuid, created_at, updated_at FROM photo WHERE uuid IS NOT NULL"), {},
                    [&](const StatementRow &r) { liveTimes.insert(r.text(0), photoTime(r.value(2), r.value(1))); });
    return rowsToMerge(
        archive, QStringLiteral("photo"),
        [&](const QString &uuid, qint64 time) {
            const auto local = liveTimes.constFind(uuid);
            return local != liveTimes.constEnd() && *local >= time;
        },
        QStringLiteral("COALESCE(updated_at, created_at)"));
}

// The folder under the root a picture goes to, after its owner, and the
// task type of its work. Owner uuids become folder names: anything but a
// plain identifier could lead the copy elsewhere, and marks it refused.
struct PhotoFolder
{
    QString folder;
    QVariant tacheTypeUuid;
    bool refused = false;
};

PhotoFolder photoFolder(OwnerNames &names, const PictureOwners &owners, const QString &type)
{
    PhotoFolder result;
    QString &folder = result.folder;
    const auto checked = [&](const QString &id) {
        if (!isSafeUuid(id))
            result.refused = true;
        return id;
    };
    if (!owners.tree.isEmpty()) {
        auto tree = names.treeFolders.constFind(owners.tree);
        if (tree == names.treeFolders.constEnd())
            tree = names.treeFolders.insert(
                owners.tree,
                QStringLiteral("photos/")
                    + PhotoService::bonsaiFolderName(owners.tree, names.trees.value(owners.tree)));
        checked(owners.tree);
        folder = *tree;
        if (!owners.work.isEmpty()) {
            QString label = QStringLiteral("travail");
            const auto work = names.workTypes.constFind(owners.work);
            if (work != names.workTypes.constEnd()) {
                result.tacheTypeUuid = *work;
                const QString typeUuid = textOf(result.tacheTypeUuid);
                if (!typeUuid.isEmpty() && names.typeLabels.contains(typeUuid))
                    label = names.typeLabels.value(typeUuid);
            }
            folder += QStringLiteral("/travaux/") + PhotoService::travailFolderName(checked(owners.work), label);
        } else if (isFaceType(type)) {
            folder += QStringLiteral("/faces");
        }
    } else if (!owners.pot.isEmpty()) {
        folder =
            QStringLiteral("photos/") + PhotoService::potFolderName(checked(owners.pot), names.pots.value(owners.pot));
    } else if (!owners.species.isEmpty()) {
        folder = QStringLiteral("photos/especes/") + checked(owners.species);
    } else {
        folder = QStringLiteral("photos/misc");
    }
    return result;
}

// Where the picture a row names (`stored`, as the archive wrote it) lies in
// the unpacked archive.
struct PictureSource
{
    QString part;   // its path under photos/
    QString source; // its absolute path
    bool inside = false;
    ImportPlacement::Source after = ImportPlacement::Source::Moved;
};

PictureSource pictureSource(const QString &stored, const QString &extractedRoot, ArchivePictures *pictures)
{
    PictureSource picture;
    picture.part = photoArchivePart(stored);
    picture.source = QDir::cleanPath(extractedRoot + picture.part);
    picture.inside = !picture.part.split(QLatin1Char('/')).contains(QStringLiteral(".."))
        && picture.source.startsWith(extractedRoot);
    // A "\" in a root-relative path is a character of the file's name
    // (the archive stores names as they are): that picture is taken
    // under its own name first.
    if (picture.inside && pictures && stored.startsWith(QLatin1String("photos/"))
        && stored.contains(QLatin1Char('\\'))) {
        if (const QString unpacked = pictures->unpack(stored.mid(7)); !unpacked.isEmpty()) {
            picture.part = stored.mid(7);
            picture.source = unpacked;
            picture.after = ImportPlacement::Source::Kept;
        }
    }
    return picture;
}

// Why one picture the disk cannot name is refused, or nothing.
QString pictureRefusal(bool refusedOwner, const QString &baseName, const QString &folder, PhotoTreeGuard &photoTree)
{
    if (refusedOwner || baseName.isEmpty() || baseName == QLatin1String("..") || hasControlCharacter(baseName)
        || !photoTree.leadsInside(folder))
        return QStringLiteral("propriétaire ou nom de fichier invalide");
    if (!ImportPlacement::fitsOnDisk(folder, baseName))
        return QStringLiteral("nom de fichier « %1 » trop long pour le disque")
            .arg(TransferMessages::shortened(baseName, 40));
    return {};
}

// Brings the picture into `folder`/`baseName`; returns the root-relative
// path it got, or none when the archive holds no such picture. A picture
// that cannot be written (a full disk) fails the import: a row without its
// picture is never committed. A picture unpacked from the archive on demand
// stays unpacked for another row that names it; the extraction goes with
// the import. Asked of the archive first: most pictures are left in it.
std::optional<QString> bringInPicture(ImportPlacement &placement, PictureSource picture, const QString &extractedRoot,
                                      ArchivePictures *pictures, const QString &folder, const QString &baseName)
{
    bool sourceOk = picture.after == ImportPlacement::Source::Kept;
    if (!sourceOk && picture.inside && pictures) {
        const QString part = picture.source.mid(extractedRoot.size());
        // Unpacked straight at its place when its name is free there (a
        // picture new to the collection): nothing written twice.
        // Unpacked beside the rows: the merge waits for them before its
        // commit.
        if (const qint64 index = pictures->locate(part); index >= 0) {
            if (const std::optional<QString> placed = placement.writeIn(folder, baseName, [&](const QString &abs) {
                    pictures->unpackBeside(index, abs, ImportPlacement::nameTakenMeanwhile);
                    return true;
                })) {
                LOG_CONSOLE(Info, QStringLiteral("✅ Photo copiée : ") + *placed);
                return placed;
            }
        }
        // Else unpacked aside, to be compared with the file there or given
        // a free name; the unpacked file itself takes its place. The
        // pictures still being unpacked are written first: this one may
        // name the same file, or come to the same place.
        pictures->finishUnpacking();
        if (const QString unpacked = pictures->unpackToTake(part); !unpacked.isEmpty()) {
            picture.source = unpacked;
            picture.after = ImportPlacement::Source::Taken;
            sourceOk = true;
        }
    }
    if (pictures)
        pictures->finishUnpacking();
    if (!sourceOk)
        sourceOk = picture.inside && placement.available(picture.source);
    if (!sourceOk)
        return std::nullopt;
    const QString destination = placement.bringIn(picture.source, folder, baseName, picture.after);
    LOG_CONSOLE(Info, QStringLiteral("✅ Photo copiée : ") + destination);
    return destination;
}

// Writes the merged row of the photo `uuid`: inserted when there was none
// (only with its picture), updated when the picture came in, else left.
void writePhotoRow(SqliteDatabase &live, ImportPlacement &placement, const Row &data,
                   const std::optional<LocalPhoto> &local, const QString &destination, const QString &uuid,
                   const QString &type, MergeCounts &counts)
{
    if (!local) {
        if (destination.isEmpty()) {
            LOG_CONSOLE(Info,
                        QStringLiteral("⏭️ [photo] ignorée (fichier manquant ou copie échouée) : ") + uuid);
        } else {
            try {
                if (live.insert(QStringLiteral("photo"), data, ConflictRule::Ignore) != 0)
                    ++counts.inserted;
            } catch (const std::exception &e) {
                if (live.transactionLost())
                    throw;
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur insertion photo (%1): %2").arg(uuid, errorText(e)));
            }
        }
    } else if (destination.isEmpty()) {
        LOG_CONSOLE(Info, QStringLiteral("⏭️ [photo] chemin local conservé (copie impossible) : ") + uuid);
    } else {
        live.update(QStringLiteral("photo"), data, QStringLiteral("uuid = ?"), {uuid});
        // The picture the row named before goes once the import is
        // committed, unless a row still names it.
        placement.replaced(local->path, destination);
        LOG_CONSOLE(Info, QStringLiteral("🔄 [photo] mise à jour (chemin recalculé, type=%1) : %2").arg(type, uuid));
        ++counts.updated;
    }
}

} // namespace

MergeCounts ArchiveFileMerger::mergePhotosWithRemap(SqliteDatabase &live, SqliteDatabase &archive,
                                                    const QString &extractedPhotos, ArchivePictures *pictures,
                                                    const QHash<QString, QString> &especeRemap, DeletedHere *deleted)
{
    MergeCounts counts;
    const QString extractedRoot = QDir::cleanPath(extractedPhotos) + QLatin1Char('/');
    PhotoTreeGuard photoTree(AppPaths::getRoot());

    // Whatever stops the merge, no picture is still being written when the
    // import's files are undone.
    bool merged = false;
    const auto stopUnpacking = qScopeGuard([pictures, &merged] {
        if (pictures && !merged)
            pictures->close();
    });
    // Joins the import's transaction: the rows are committed with the rest
    // of the import, or not at all.
    live.transaction([&] {
        const PendingRows pending = photosToMerge(live, archive);
        const qint64 n =
            pending.all ? archive.scalar(QStringLiteral("SELECT COUNT(*) FROM photo")).toLongLong() : pending.total;
        counts.ignored = int(pending.all ? 0 : pending.total - pending.rowids.size());
        qint64 i = counts.ignored;
        CountedStage stage(m_progress, QStringLiteral("Photos"), n);
        stage.advanceTo(i);
        if (pending.rowids.isEmpty() && !pending.all)
            return;
        OwnerNames names(live);
        CoverPaths covers = coverPaths(live);
        const QSet<QString> liveColumns = columnsOf(live, QStringLiteral("photo"));
        const QStringList dropped = {QStringLiteral("id"),           QStringLiteral("rowid"),
                                     QStringLiteral("bonsai_id"),    QStringLiteral("pot_id"),
                                     QStringLiteral("travail_id"),   QStringLiteral("espece_id"),
                                     QStringLiteral("tache_type_id")};

        forEachPendingRow(archive, QStringLiteral("photo"), pending, [&](const Row &remote) {
            const QString uuid = textOf(remote.value(QStringLiteral("uuid"))).trimmed();
            if (uuid.isEmpty()) {
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ [photo] Ignorée : pas d'UUID"));
                return;
            }
            if (const QString raw = textOf(remote.value(QStringLiteral("uuid"))); !isSafeUuid(raw)) {
                counts.refused.append(refusedRowText(QStringLiteral("photo"), raw, uuidRefusal(raw)));
                LOG_CONSOLE(Warning, QStringLiteral("🚨 Ligne refusée : ") + counts.refused.last());
                return;
            }
            ++i;
            const auto emitStep = [&] { stage.advanceTo(i); };
            // A species the merge found under another uuid, by its name.
            const PictureOwners owners{textOf(remote.value(QStringLiteral("bonsai_uuid"))),
                                       textOf(remote.value(QStringLiteral("pot_uuid"))),
                                       textOf(remote.value(QStringLiteral("travail_uuid"))),
                                       especeRemap.value(textOf(remote.value(QStringLiteral("espece_uuid"))),
                                                         textOf(remote.value(QStringLiteral("espece_uuid"))))};
            const QString type = textOf(remote.value(QStringLiteral("type")));

            const std::optional<LocalPhoto> local = livePhoto(live, uuid);
            const qint64 remoteTime =
                photoTime(remote.value(QStringLiteral("updated_at")), remote.value(QStringLiteral("created_at")));
            if (local && local->time >= remoteTime) {
                ++counts.ignored;
                emitStep();
                return;
            }
            if (!local && deleted
                && deleted->judge(QStringLiteral("photo"), uuid, remote, remoteTime) == DeletedHere::Verdict::KeepOut) {
                emitStep();
                return;
            }

            const PhotoFolder target = photoFolder(names, owners, type);
            const QString stored = textOf(remote.value(QStringLiteral("path")));
            const PictureSource picture = pictureSource(stored, extractedRoot, pictures);
            const QString baseName = picture.part.section(QLatin1Char('/'), -1);
            // One picture the disk cannot name is refused alone, the rest merged.
            if (const QString refusal = pictureRefusal(target.refused, baseName, target.folder, photoTree);
                !refusal.isEmpty()) {
                LOG_CONSOLE(Warning, QStringLiteral("🚨 Photo refusée (%1) : %2").arg(refusal, uuid));
                counts.refused.append(refusedRowText(QStringLiteral("photo"), uuid, refusal));
                emitStep();
                return;
            }

            const std::optional<QString> brought =
                bringInPicture(m_placement, picture, extractedRoot, pictures, target.folder, baseName);
            const QString destination = brought.value_or(QString());
            if (!brought) {
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ Fichier import manquant : ") + picture.source);
                counts.missingFiles.append(kPhotos + QLatin1Char('/') + picture.part);
            }

            Row data = withoutColumns(remote, liveColumns, dropped);
            data.insert(QStringLiteral("uuid"), uuid);
            data.insert(QStringLiteral("path"), destination);
            data.insert(QStringLiteral("tache_type_uuid"), target.tacheTypeUuid);
            if (data.contains(QStringLiteral("espece_uuid")) && !owners.species.isEmpty())
                data.insert(QStringLiteral("espece_uuid"), owners.species);

            // The owners whose cover names the picture by the archive's path
            // follow it to the place it got here (its owner's folder as this
            // collection names it, a free name): the owner itself did not
            // change, and keeps its time.
            if (!destination.isEmpty())
                coversFollow(live, covers, stored, destination, owners);

            writePhotoRow(live, m_placement, data, local, destination, uuid, type, counts);
            emitStep();
        });
        // No row is committed without its picture on the disk.
        if (pictures)
            pictures->finishUnpacking();
        live.execute(QStringLiteral("DELETE FROM photo WHERE uuid IS NOT NULL AND rowid NOT IN "
                                    "(SELECT MIN(rowid) FROM photo WHERE uuid IS NOT NULL GROUP BY uuid)"));
    });
    merged = true;
    LOG_CONSOLE(Info,
                QStringLiteral("📸 Fusion photos : %1 insérées, %2 maj, %3 ignorées.")
                    .arg(counts.inserted)
                    .arg(counts.updated)
                    .arg(counts.ignored));
    LOG_CONSOLE(Info, QStringLiteral("✅ Import photos terminé (UUID, covers et chemins réalignés)."));
    return counts;
}

void ArchiveFileMerger::restoreHomePictures(const QString &folder)
{
    const QString home = folder + QStringLiteral("/photos/home");
    if (!QFileInfo(home).isDir())
        return;
    const QString target = AppPaths::getPhotosDir() + QStringLiteral("/home");
    for (const QFileInfo &file : QDir(home).entryInfoList(QDir::Files | QDir::NoSymLinks)) {
        // The local pictures stay: an archive's differing one comes in beside.
        try {
            const QString name = bringInWithoutReplacing(file.absoluteFilePath(), target, file.fileName());
            LOG_CONSOLE(Info, QStringLiteral("🏠 Image d'accueil restaurée : photos/home/") + name);
        } catch (const std::exception &e) {
            LOG_CONSOLE(
                Warning,
                QStringLiteral("⚠️ Image d'accueil non restaurée : %1 (%2)").arg(file.fileName(), errorText(e)));
        }
    }
}

QStringList ArchiveFileMerger::restoreEspeceDocuments(SqliteDatabase &live, SqliteDatabase &archive,
                                                      const QString &folder, const QHash<QString, QString> &pathsBefore)
{
    QStringList refused;
    const QString docs = folder + QLatin1Char('/') + kEspeceDocs;
    if (QFileInfo(docs).isDir())
        refused = bringInEspeceDocuments(live, archive, docs, pathsBefore);
    // An attachment still in the folder of a species merged away follows
    // its species, its old name going once the import is committed.
    PathRebase::rebaseEspeceDocumentPaths(live, [this](const QString &storedRel, const QString &folderRel) {
        return m_placement.secondName(storedRel, folderRel);
    });
    LOG_CONSOLE(Info, QStringLiteral("📎 espece_documents restauré et chemins rebasés"));
    return refused;
}

QStringList ArchiveFileMerger::bringInEspeceDocuments(SqliteDatabase &live, SqliteDatabase &archive,
                                                      const QString &docs, const QHash<QString, QString> &pathsBefore)
{
    QStringList refused;
    const QString docsRoot = QDir::cleanPath(docs) + QLatin1Char('/');
    const QString target = AppPaths::getEspeceDocumentsDir();
    // Only the files of rows the merge took: the archive's version is now
    // the live one (same uuid, same time).
    for (const Row &remote : archive.query(QStringLiteral("SELECT uuid, path, updated_at FROM espece_document"))) {
        const QString uuid = textOf(remote.value(QStringLiteral("uuid"))).trimmed();
        const QString stored = textOf(remote.value(QStringLiteral("path")));
        if (uuid.isEmpty() || stored.isEmpty())
            continue;
        const QList<Row> local = live.query(
            QStringLiteral("SELECT rowid AS rid, path, updated_at, espece_uuid FROM espece_document WHERE uuid = ?"),
            {uuid});
        if (local.isEmpty() || local.first().value(QStringLiteral("path")) != remote.value(QStringLiteral("path"))
            || rowTime(local.first().value(QStringLiteral("updated_at")))
                != rowTime(remote.value(QStringLiteral("updated_at"))))
            continue;
        const QString part = especeDocArchivePart(stored);
        const QString source = QDir::cleanPath(docsRoot + part);
        // The attachment goes to the folder of the species its row names
        // now: a species merged by its name took the archive's row.
        const QString especeUuid = textOf(local.first().value(QStringLiteral("espece_uuid")));
        const QString relFolder = isSafeUuid(especeUuid) ? especeUuid
            : part.contains(QLatin1Char('/'))            ? part.section(QLatin1Char('/'), 0, -2)
                                                         : QString();
        const QString absFolder = QDir::cleanPath(target + QLatin1Char('/') + relFolder);
        const QString folderRel =
            QStringLiteral("espece_documents") + (relFolder.isEmpty() ? QString() : QLatin1Char('/') + relFolder);
        const QString baseName = part.section(QLatin1Char('/'), -1);
        if (!ZipWriter::isSafeEntryName(part) || !source.startsWith(docsRoot) || !m_placement.available(source)
            || !AppFile::isInside(absFolder + QStringLiteral("/x"), target)) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ PDF espèce absent de l'archive : ") + stored);
            continue;
        }
        if (!ImportPlacement::fitsOnDisk(folderRel, baseName)) {
            // The row stays, without a file the disk cannot name.
            refused.append(refusedRowText(QStringLiteral("espece_document"), uuid,
                                          QStringLiteral("nom de fichier « %1 » trop long pour le disque")
                                              .arg(TransferMessages::shortened(baseName, 40))));
            LOG_CONSOLE(Warning, QStringLiteral("🚨 PDF espèce refusé : ") + refused.last());
            continue;
        }
        // Written through the import's placement: a file that cannot be
        // written fails the import like a picture.
        const QString rel = m_placement.bringIn(source, folderRel, baseName);
        if (rel != stored)
            live.execute(QStringLiteral("UPDATE espece_document SET path = ? WHERE rowid = ?"),
                         {rel, local.first().value(QStringLiteral("rid"))});
        // The attachment the row named before goes once the import is
        // committed, unless a row still names it.
        if (const auto before = pathsBefore.constFind(uuid); before != pathsBefore.constEnd())
            m_placement.replaced(*before, rel);
    }
    return refused;
}

} // namespace ormelune
