#include "services/audit/db_audit_service.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/bonsai_writes.h"
#include "repositories/espece_repository.h"
#include "repositories/espece_writes.h"
#include "repositories/pot_repository.h"
#include "repositories/pot_writes.h"
#include "services/audit/audit_internal.h"
#include "services/audit/photo_folder_relink.h"
#include "services/audit/photo_folder_scan.h"
#include "services/care/substrat_resync.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/deletion_log_service.h"
#include "storage/photo_file_guard.h"
#include "storage/stored_path_columns.h"
#include "storage/unfinished_removals.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/seam.h"

#include <QFileInfo>
#include <QSet>

namespace ormelune {

using namespace AuditInternal;

namespace {

// The forms among `wanted` that a path stored as a picture or a cover takes,
// in any of its written forms. The tables are read a page at a time and
// only the forms asked about are held.
QSet<QString> storedAmong(SqliteDatabase &db, const QSet<QString> &wanted)
{
    QSet<QString> found;
    if (wanted.isEmpty())
        return found;
    const QString prefix = plainRootPrefix();
    for (const StoredPathColumn &source : StoredPathColumns::pictures())
        forEachRow(db, source.table, source.column, [&](const RowValues &r) {
            forEachReferenceForm(column(r, 0), prefix, [&](const QString &form) {
                if (wanted.contains(form))
                    found.insert(form);
            });
        });
    return found;
}

ORMELUNE_SEAM(BeforeFileRemoval, void());

// Files are removed once the rows that named them are gone, and only when
// nothing else still names them, in any of its written forms ("\" or "/",
// relative or absolute): two rows may share one file, a cover may name a
// file whose row is gone. A file that stays is no harm: the next audit
// lists it.
void removePictures(SqliteDatabase &db, const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    QList<QSet<QString>> forms;
    QSet<QString> wanted;
    for (const QString &path : paths) {
        QSet<QString> own;
        addReference(own, path);
        wanted.unite(own);
        forms << own;
    }
    const QSet<QString> named = storedAmong(db, wanted);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString &path = paths.at(i);
        if (forms.at(i).intersects(named)) {
            LOG_CONSOLE(Info, QStringLiteral("📁 Fichier conservé, encore utilisé ailleurs : ") + path);
            continue;
        }
        BeforeFileRemoval::reached();
        try {
            PhotoFileGuard::deleteIfUnreferenced(path);
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning,
                        QStringLiteral("⚠️ [audit] Fichier non supprimé %1 : %2").arg(path, errorText(e)));
        }
    }
}

// The files of the rows a fix deletes, noted in its transaction before the
// commit: a fix killed while its files go is finished by the next start.
QString noted(const QStringList &files)
{
    return files.isEmpty() ? QString() : UnfinishedRemovals::note(UnfinishedRemovals::Kind::Pictures, files);
}

// The files once the rows are gone, then the note.
void removeNoted(SqliteDatabase &db, const QStringList &files, const QString &note)
{
    removePictures(db, files);
    UnfinishedRemovals::forget(note);
}

// A row a fix deletes leaves its tombstone like any deletion: the other
// computer's next archive does not bring it back, and the deletion reaches
// that computer too.
void deletePhotoRow(SqliteDatabase &db, const QString &uuid)
{
    DeletionLogService::instance().log(db, uuid, QStringLiteral("photo"));
    db.execute(QStringLiteral("DELETE FROM photo WHERE uuid = ?"), {uuid});
}

bool isCoverType(const QString &type)
{
    return type == QLatin1String("cover") || type == QLatin1String("espece_cover")
        || type == QLatin1String("pot_cover");
}

// Every owner of a duplicate group keeps its newest row; the others go when
// the kept row's file is really there. Returns the rows removed; the files
// to remove are added to `files`.
int cleanDups(SqliteDatabase &db, const QString &where, const QVariantList &params, QStringList &files)
{
    // Ties in table order, as the audit lists them: the row it kept stays.
    const QList<Row> rows = db.query(QStringLiteral("SELECT uuid, path, updated_at, created_at FROM photo WHERE %1 "
                                                    "ORDER BY COALESCE(updated_at, created_at) DESC, rowid")
                                         .arg(where),
                                     params);
    if (rows.size() < 2)
        return 0;
    const QString kept = rows.first().value("path").toString();
    if (kept.isEmpty() || !AppFile::exists(kept))
        return 0;
    int removed = 0;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const Row &r = rows.at(i);
        if (!r.value("uuid").isNull())
            deletePhotoRow(db, r.value("uuid").toString());
        const QString path = r.value("path").toString();
        if (!path.isEmpty() && path != kept)
            files << path;
        ++removed;
    }
    return removed;
}

QStringList uuidsOf(const QList<Row> &rows, const char *column)
{
    QStringList out;
    for (const Row &r : rows)
        out << r.value(column).toString();
    return out;
}

// Each owner's cover columns from its newest cover row.
void repairCoverUuids()
{
    BonsaiWrites::updateCoverPhotoPaths();
    PotWrites::updatePotCoverPhotoPaths();
    EspeceWrites::updateEspeceCoverPhotoPaths();
}

} // namespace

void DbAuditService::setBeforeFileRemovalForTesting(std::function<void()> hook)
{
    BeforeFileRemoval::set(std::move(hook));
}

void DbAuditService::deleteOrphanTemplateLink(const QString &linkUuid)
{
    const std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    db->transaction([&] {
        DeletionLogService::instance().log(*db, linkUuid, QStringLiteral("bonsai_culture_template"));
        db->execute(QStringLiteral("DELETE FROM bonsai_culture_template WHERE uuid = ?"), {linkUuid});
    });
    LOG_CONSOLE(Info, QStringLiteral("🗑️ [audit] Lien template orphelin supprimé : ") + linkUuid);
}

void DbAuditService::deleteOrphanNotification(const QString &notificationUuid)
{
    const std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    db->transaction([&] {
        DeletionLogService::instance().log(*db, notificationUuid, QStringLiteral("notifications"));
        db->execute(QStringLiteral("DELETE FROM notifications WHERE uuid = ?"), {notificationUuid});
    });
    LOG_CONSOLE(Info, QStringLiteral("🗑️ [audit] Notification orpheline supprimée : ") + notificationUuid);
}

void DbAuditService::deleteOrphanFolder(const QString &folderPath)
{
    try {
        const QFileInfo info(folderPath);
        if (folderPath.isEmpty() || (!info.exists() && !info.isSymLink()))
            return;
        // A link would lead the deletion into the folder it names.
        if (info.isSymLink() || !info.isDir())
            throw AppError(QStringLiteral("ce n’est pas un dossier"));
        // The finding may be older than the rows: a folder is removed only
        // while nothing stored names one of its files.
        QStringList files;
        PhotoFolderScan::listFiles(folderPath, files);
        QSet<QString> own;
        for (const QString &f : files)
            own.insert(normAbs(f));
        const QSet<QString> referenced = storedAmong(*DatabaseCore::instance().database(), own);
        qsizetype named = 0;
        for (const QString &f : files)
            if (referenced.contains(normAbs(f)))
                ++named;
        if (named > 0)
            throw AppError(QStringLiteral("%1 encore référencé%2 en base")
                               .arg(countText(named, QStringLiteral("fichier")), pluralEnding(named)));
        // Nor a folder of an existing owner, nor one holding pictures whose
        // rows name another place: those are relinked, never deleted.
        SqliteDatabase &db = *DatabaseCore::instance().database();
        for (const QString &key : PhotoFolderRelink::ownerKeysOf(info.fileName())) {
            const QString kind = key.section(QLatin1Char('_'), 0, 0);
            const QString uuid = key.mid(kind.size() + 1);
            if (!db.query(QStringLiteral("SELECT 1 FROM %1 WHERE uuid = ? LIMIT 1").arg(kind), {uuid}).isEmpty())
                throw AppError(QStringLiteral("le dossier appartient à un élément existant de la collection"));
        }
        const auto missing = PhotoFolderRelink::missingRefs(
            db, [](const QString &stored) { return QFileInfo(AppPaths::toAbsPath(stored)).isFile(); });
        if (!PhotoFolderRelink::matchesIn(info.fileName(), folderPath, files, missing).isEmpty())
            throw AppError(QStringLiteral("le dossier contient des photos à relier"));
        // Noted first: a removal killed halfway through is finished at the
        // next start.
        const QString note = UnfinishedRemovals::note(UnfinishedRemovals::Kind::PictureFolders, {folderPath});
        BeforeFileRemoval::reached();
        AppFile::deleteDirectoryWithin(folderPath, AppPaths::getPhotosDir());
        UnfinishedRemovals::forget(note);
    } catch (const std::exception &e) {
        LOG_CONSOLE(
            Warning,
            QStringLiteral("⚠️ [audit] Impossible de supprimer le dossier %1 : %2").arg(folderPath, errorText(e)));
    }
}

int DbAuditService::relinkFolder(const QString &folderPath)
{
    return PhotoFolderRelink::relink(*DatabaseCore::instance().database(), folderPath);
}

namespace {

// The cover columns of each kind of owner, and the photo column naming it.
struct CoverOwner
{
    const char *table;
    const char *pathColumn;
    const char *ownerColumn;
    const char *type;
};
constexpr CoverOwner kCoverOwners[] = {{"bonsai", "cover_photo_path", "bonsai_uuid", "cover"},
                                       {"pot", "cover_photo_path", "pot_uuid", "cover"},
                                       {"espece", "photo_path", "espece_uuid", "espece_cover"}};

// Per owner table, the owners whose cover names a picture found neither
// among the photo rows nor on the disk, and who have no picture left to
// take in its place: only clearing the cover mends them.
QList<QPair<const CoverOwner *, QString>> lostCovers(SqliteDatabase &db)
{
    QList<QPair<const CoverOwner *, QString>> out;
    for (const CoverOwner &o : kCoverOwners) {
        const QList<Row> rows =
            db.query(QStringLiteral("SELECT o.uuid, o.%1 AS path FROM %2 o "
                                    "WHERE (IFNULL(o.cover_photo_uuid, '') <> '' OR IFNULL(o.%1, '') <> '') "
                                    "AND NOT EXISTS (SELECT 1 FROM photo p WHERE p.uuid = o.cover_photo_uuid) "
                                    "AND NOT EXISTS (SELECT 1 FROM photo p WHERE p.path = o.%1) "
                                    "AND NOT EXISTS (SELECT 1 FROM photo p WHERE p.%3 = o.uuid)")
                         .arg(QLatin1String(o.pathColumn), QLatin1String(o.table), QLatin1String(o.ownerColumn)));
        for (const Row &r : rows) {
            const QString path = r.value("path").toString();
            if (path.isEmpty() || !AppFile::exists(path))
                out.append({&o, r.value("uuid").toString()});
        }
    }
    return out;
}

} // namespace

int DbAuditService::countLostCovers()
{
    return int(lostCovers(*DatabaseCore::instance().database()).size());
}

int DbAuditService::repairAllCoverUuids(bool clearLost)
{
    SqliteDatabase &db = *DatabaseCore::instance().database();
    return db.transaction([&] {
        const qint64 before = db.totalChanges();
        // A cover whose uuid names no row while its path names a picture on
        // the disk (the row went with a deleted work) gets that row back
        // first: the owners' newest cover rows then keep it, and the picture
        // it names is never left without a reference for a later round to
        // delete.
        for (const CoverOwner &o : kCoverOwners) {
            const QList<Row> lost =
                db.query(QStringLiteral("SELECT o.uuid, o.%1 AS path, o.cover_photo_uuid FROM %2 o "
                                        "WHERE IFNULL(o.cover_photo_uuid, '') <> '' AND IFNULL(o.%1, '') <> '' "
                                        "AND NOT EXISTS (SELECT 1 FROM photo p WHERE p.uuid = o.cover_photo_uuid) "
                                        "AND NOT EXISTS (SELECT 1 FROM photo p WHERE p.path = o.%1)")
                             .arg(QLatin1String(o.pathColumn), QLatin1String(o.table)));
            for (const Row &r : lost) {
                const QString path = r.value("path").toString();
                if (!AppFile::exists(path))
                    continue;
                const qint64 now = Clock::nowMs();
                db.execute(QStringLiteral("INSERT INTO photo (uuid, path, type, %1, created_at, updated_at) "
                                          "VALUES (?, ?, ?, ?, ?, ?)")
                               .arg(QLatin1String(o.ownerColumn)),
                           {r.value("cover_photo_uuid"), path, QLatin1String(o.type), r.value("uuid"), now, now});
                LOG_CONSOLE(Info,
                            QStringLiteral("🩹 [audit] Photo principale reliée de nouveau à sa ligne : ") + path);
            }
        }
        // The owner keeps its updated_at: the picture may still be on the
        // other computer, whose cover must not give way to this clearing.
        if (clearLost)
            for (const auto &[owner, uuid] : lostCovers(db)) {
                db.execute(QStringLiteral("UPDATE %1 SET %2 = NULL, cover_photo_uuid = NULL WHERE uuid = ?")
                               .arg(QLatin1String(owner->table), QLatin1String(owner->pathColumn)),
                           {uuid});
                LOG_CONSOLE(Info,
                            QStringLiteral("🩹 [audit] Photo principale perdue effacée : %1 %2")
                                .arg(QLatin1String(owner->table), uuid));
            }
        repairCoverUuids();
        return int(db.totalChanges() - before);
    });
}

int DbAuditService::fixDuplicateCovers()
{
    const std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    QStringList files;
    QString note;
    const int count = db->transaction([&] {
        int removed = 0;
        for (const QString &column : {QStringLiteral("bonsai_uuid"), QStringLiteral("pot_uuid")}) {
            const QList<Row> owners = db->query(
                QStringLiteral("SELECT DISTINCT %1 FROM photo WHERE type = 'cover' AND %1 IS NOT NULL AND %1 <> '' "
                               "GROUP BY %1 HAVING COUNT(*) > 1")
                    .arg(column));
            for (const QString &owner : uuidsOf(owners, column.toLatin1().constData()))
                removed += cleanDups(*db, QStringLiteral("type = ? AND %1 = ?").arg(column),
                                     {QStringLiteral("cover"), owner}, files);
        }
        const QList<Row> especes = db->query(QStringLiteral(
            "SELECT DISTINCT espece_uuid FROM photo WHERE (type = 'cover' OR type = 'espece_cover') "
            "AND espece_uuid IS NOT NULL AND espece_uuid <> '' GROUP BY espece_uuid HAVING COUNT(*) > 1"));
        for (const QString &owner : uuidsOf(especes, "espece_uuid"))
            removed += cleanDups(*db, QStringLiteral("(type = 'cover' OR type = 'espece_cover') AND espece_uuid = ?"),
                                 {owner}, files);
        // Owners whose cover named a removed row take their newest one
        // before any file goes, so no cover is left naming a deleted file.
        if (removed > 0)
            repairCoverUuids();
        note = noted(files);
        return removed;
    });
    removeNoted(*db, files, note);
    return count;
}

void DbAuditService::fixSingleCover(const QString &photoUuid)
{
    const std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    const QList<Row> rows =
        db->query(QStringLiteral("SELECT path, type FROM photo WHERE uuid = ? LIMIT 1"), {photoUuid});
    if (rows.isEmpty())
        return;
    const QString path = rows.first().value("path").toString();
    const QString type = rows.first().value("type").toString();
    const QStringList files = path.isEmpty() ? QStringList() : QStringList{path};
    QString note;
    db->transaction([&] {
        deletePhotoRow(*db, photoUuid);
        if (isCoverType(type))
            repairCoverUuids();
        note = noted(files);
    });
    removeNoted(*db, files, note);
}

void DbAuditService::fixIncoherentSubstrat(const QString &travailUuid)
{
    const std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    const QString bonsaiUuid =
        db->scalar(QStringLiteral("SELECT bonsai_uuid FROM travail WHERE uuid = ? LIMIT 1"), {travailUuid}).toString();
    db->transaction([&] {
        DeletionLogService::instance().logWhere(*db, QStringLiteral("travaux_substrat"),
                                                QStringLiteral("travail_uuid = ?"), {travailUuid});
        db->execute(QStringLiteral("DELETE FROM travaux_substrat WHERE travail_uuid = ?"), {travailUuid});
        // The tree's substrate text may have been taken from the lines just
        // removed.
        if (!bonsaiUuid.isEmpty())
            SubstratResync::resyncSubstratForBonsai(bonsaiUuid);
    });
}

void DbAuditService::fixEspeceExcess(const QString &especeUuid)
{
    const std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    QStringList files;
    QString note;
    db->transaction([&] {
        const QList<Row> rows = db->query(QStringLiteral("SELECT uuid, path FROM photo WHERE espece_uuid = ? "
                                                         "ORDER BY COALESCE(updated_at, created_at) DESC, rowid"),
                                          {especeUuid});
        for (qsizetype i = 5; i < rows.size(); ++i) {
            const Row &r = rows.at(i);
            if (!r.value("uuid").isNull())
                deletePhotoRow(*db, r.value("uuid").toString());
            if (!r.value("path").toString().isEmpty())
                files << r.value("path").toString();
        }
        EspeceWrites::updateEspeceCoverPhotoPaths();
        note = noted(files);
    });
    removeNoted(*db, files, note);
}

int DbAuditService::deleteStrayPictures(const QStringList &paths)
{
    const QString note =
        paths.isEmpty() ? QString() : UnfinishedRemovals::note(UnfinishedRemovals::Kind::Pictures, paths);
    int removed = 0;
    for (const QString &path : paths) {
        BeforeFileRemoval::reached();
        try {
            if (PhotoFileGuard::deleteIfUnreferenced(path))
                ++removed;
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning,
                        QStringLiteral("⚠️ [audit] Fichier non supprimé %1 : %2").arg(path, errorText(e)));
        }
    }
    UnfinishedRemovals::forget(note);
    return removed;
}

} // namespace ormelune
