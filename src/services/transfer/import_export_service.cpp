#include "services/transfer/import_export_service.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/biblio_document_repository.h"
#include "repositories/biblio_document_writes.h"
#include "repositories/bonsai_repository.h"
#include "repositories/bonsai_writes.h"
#include "repositories/espece_repository.h"
#include "repositories/espece_writes.h"
#include "repositories/pot_repository.h"
#include "repositories/pot_writes.h"
#include "repositories/travail_repository.h"
#include "repositories/travail_writes.h"
#include "services/transfer/archive_exporter.h"
#include "services/transfer/archive_file_merger.h"
#include "services/transfer/db_snapshot_service.h"
#include "services/transfer/deleted_here.h"
#include "services/transfer/import_folder_alignment.h"
#include "services/transfer/import_journal.h"
#include "services/transfer/import_placement.h"
#include "services/transfer/imported_reference_fix.h"
#include "services/transfer/interrupted_import.h"
#include "services/transfer/path_rebase.h"
#include "services/transfer/transfer_internal.h"
#include "services/transfer/transfer_messages.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/database_refusal.h"
#include "storage/deletion_log_service.h"
#include "storage/safe_file.h"
#include "storage/stored_path_columns.h"
#include "utils/log.h"
#include "utils/seam.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sqlite3.h>

namespace ormelune {

namespace {

// A snapshot of the database file at `path` read on a connection of its own
// that only reads, started at once on the jobs pool, beside other work.
class ReadBeside
{
public:
    ReadBeside(const QString &path, const QString &label, DbSnapshotService::Leave leave, bool untrusted)
        : m_label(label),
          m_leave(leave),
          m_read(BackgroundPools::jobs(), [path, label, leave, untrusted]() -> std::optional<DbSnapshot> {
              try {
                  SqliteDatabase reader(path);
                  if (untrusted)
                      reader.restrictForUntrustedFile();
                  reader.execute(QStringLiteral("PRAGMA query_only = 1"));
                  TransferInternal::readThroughMapping(reader);
                  return DbSnapshotService::capture(reader, label, nullptr, leave);
              } catch (const std::exception &e) {
                  LOG_CONSOLE(Warning,
                              QStringLiteral("⚠️ Instantané « %1 » lu sur la connexion principale : %2")
                                  .arg(label, errorText(e)));
                  return std::nullopt;
              }
          })
    {
    }

    void wait() { m_read.wait(); }

    // The snapshot read, once `repair` has run on `db` (the same file): read
    // again on `db` when the reading connection could not give it, or when
    // the repairs changed a row or the structure, so that it is always the
    // file as the merge finds it.
    DbSnapshot afterRepairs(SqliteDatabase &db, const std::function<void()> &repair)
    {
        const auto state = [&db] {
            return std::pair(db.totalChanges(), db.scalar(QStringLiteral("PRAGMA schema_version")).toLongLong());
        };
        const auto before = state();
        repair();
        std::optional<DbSnapshot> read = m_read.get();
        if (read && state() == before)
            return std::move(*read);
        return DbSnapshotService::capture(db, m_label, nullptr, m_leave);
    }

private:
    QString m_label;
    DbSnapshotService::Leave m_leave;
    BackgroundPools::Beside<std::optional<DbSnapshot>> m_read;
};

// A consistent copy of the collection's file at `target`, made by SQLite's
// online backup in one read transaction on a connection of its own: page by
// page, where VACUUM INTO rebuilds every table and index (seconds of work on
// a large collection, beside the archive's reading). Written under a private
// name beside the target, flushed, then put in its place; a copy that
// fails leaves nothing. Throws DatabaseError worded in French.
void copyCollectionFile(const QString &target)
{
    const QString part = target + QStringLiteral(".part");
    if (QFileInfo(part).isFile() && !QFile::remove(part))
        throw AppError::forGrower(QStringLiteral("Impossible de supprimer « %1 »").arg(part));
    sqlite3 *from = nullptr;
    sqlite3 *to = nullptr;
    const auto failure = [&](sqlite3 *db, int rc) {
        DatabaseError e(db ? sqlite3_extended_errcode(db) : rc,
                        QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)),
                        QStringLiteral("sqlite3_backup"));
        if (db)
            e.setSystemError(sqlite3_system_errno(db));
        sqlite3_close_v2(from);
        sqlite3_close_v2(to);
        from = to = nullptr;
        QFile::remove(part);
        const DatabaseError shown = DatabaseRefusal::forCopy(e, target);
        LOG_DEV(Warning,
                QStringLiteral("⚠️ Copie de la base impossible : ") + shown.message() + QStringLiteral(" (")
                    + e.message() + QStringLiteral(")"));
        throw shown;
    };
    int rc = sqlite3_open_v2(QFile::encodeName(AppPaths::getDatabasePath()).constData(), &from,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK)
        failure(from, rc);
    rc = sqlite3_open_v2(QFile::encodeName(part).constData(), &to,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK)
        failure(to, rc);
    sqlite3_extended_result_codes(from, 1);
    sqlite3_extended_result_codes(to, 1);
    sqlite3_busy_timeout(from, 5000);
    // The copy is nothing until it is whole: it keeps no journal of its own.
    sqlite3_exec(to, "PRAGMA journal_mode = OFF", nullptr, nullptr, nullptr);
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        failure(to, SQLITE_ERROR);
    rc = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE || finished != SQLITE_OK)
        failure(finished != SQLITE_OK ? to : (rc == SQLITE_BUSY || rc == SQLITE_LOCKED ? from : to),
                finished != SQLITE_OK ? finished : rc);
    rc = sqlite3_close_v2(to);
    to = nullptr;
    if (rc != SQLITE_OK)
        failure(nullptr, rc);
    sqlite3_close_v2(from);
    from = nullptr;
    try {
        SafeFile::commit(part, target);
    } catch (...) {
        QFile::remove(part);
        throw;
    }
}

// The steps after the photos: the folders, the attachments, the covers, the
// commit, the files left by the merge and the report.
constexpr int kFinishingSteps = 6;

ORMELUNE_SEAM(StepHook, void(const QString &step));

} // namespace

ImportExportService::ImportExportService(const JobProgress &progress) : m_progress(progress) { }

const QStringList &ImportExportService::transferTables()
{
    return TransferInternal::transferTables();
}

QString ImportExportService::exportAll(QStringList *leftOut)
{
    return ArchiveExporter(m_progress).exportAll(leftOut);
}

QString ImportExportService::exportDelta()
{
    return ArchiveExporter(m_progress).exportDelta();
}

QString ImportExportService::exportSingleBonsai(const QString &bonsaiUuid)
{
    return ArchiveExporter(m_progress).exportSingleBonsai(bonsaiUuid);
}

void ImportExportService::rebaseAllPathsForCurrentRoot()
{
    PathRebase::rebaseAllPathsForCurrentRoot();
}

void ImportExportService::setExtractionLimitsForTesting(const ExtractionLimits &limits)
{
    ArchiveReader::setExtractionLimitsForTesting(limits);
}

void ImportExportService::resetExtractionLimitsForTesting()
{
    ArchiveReader::resetExtractionLimitsForTesting();
}

ImportExportService::Extracted ImportExportService::unzipToTemp(const QString &archivePath, bool leavePictures,
                                                                const ArchiveReader::Room &room)
{
    return ArchiveReader(m_progress).unzipToTemp(archivePath, leavePictures, room);
}

void ImportExportService::checkManifest(const QString &folder)
{
    ArchiveReader::checkManifest(folder);
}

std::unique_ptr<SqliteDatabase> ImportExportService::openArchiveDatabase(const QString &folder)
{
    return ArchiveReader::openArchiveDatabase(folder);
}

ImportExportService::PendingBackup::PendingBackup() : m_path(InterruptedImport::pendingBackupPath())
{
    m_copy.emplace(BackgroundPools::jobs(), [path = m_path] { copyCollectionFile(path); });
}

ImportExportService::PendingBackup::~PendingBackup()
{
    if (m_kept)
        return;
    // The archive was refused: the copy goes, the earlier one stays.
    try {
        m_copy->wait();
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Sauvegarde avant import abandonnée : ") + errorText(e));
    }
    QFile::remove(m_path);
}

void ImportExportService::PendingBackup::keep(const QString &target)
{
    m_kept = true;
    m_copy->wait();
    // Flushed, put in place of the earlier copy, then the folder flushed: a
    // power cut leaves one copy or the other, never a name without its bytes.
    try {
        SafeFile::commit(m_path, target);
    } catch (...) {
        QFile::remove(m_path);
        throw;
    }
}

void ImportExportService::backupBeforeImport(PendingBackup *pending)
{
    const QString target = InterruptedImport::backupPath();
    try {
        // The earlier backup is replaced only once this one is complete.
        if (pending)
            pending->keep(target);
        else
            DatabaseCore::instance().backupTo(target);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Sauvegarde avant import impossible : ") + errorText(e));
        throw AppError::forGrower(
            TransferMessages::backupRefusal(target, QFileInfo(AppPaths::getDatabasePath()).size(), e));
    }
    LOG_CONSOLE(Info, QStringLiteral("🧾 Sauvegarde avant import (VACUUM INTO) : ") + target);
}

ImportOutcome ImportExportService::importFromZip(const QString &archivePath)
{
    bool begun = false;
    try {
        return runImport(archivePath, begun);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Import interrompu : ") + errorText(e));
        // The steps word their own refusals; a failure from below them (the
        // database, the memory) is told in French, never in a library's words.
        QString why;
        if (auto app = dynamic_cast<const AppError *>(&e); app && !dynamic_cast<const DatabaseError *>(&e))
            why = app->reason().trimmed();
        else
            why = QStringLiteral("L’import a échoué : %1. %2")
                      .arg(TransferMessages::failureKind(e), TransferMessages::kCollectionUnchanged);
        return ImportOutcome::failed(begun ? ImportOutcome::Kind::RolledBack : ImportOutcome::Kind::Refused, why);
    }
}

ImportOutcome ImportExportService::runImport(const QString &archivePath, bool &begun)
{
    ImportSummary summary;
    LOG_CONSOLE(Info, QStringLiteral("📦 Début import ZIP (nouvelle logique corrigée) : ") + archivePath);
    // An earlier import that did not end: its files are settled and its
    // pre-import copy kept aside before this one writes its own.
    InterruptedImport::settleBeforeImport();
    // The room there is before anything of this import is written, and the
    // copy of the collection it writes beside the archive's content.
    const ArchiveReader::Room room{QFileInfo(AppPaths::getDatabasePath()).size(),
                                   TransferMessages::freeSpace(AppPaths::getRoot())};
    // The copy of the collection is made while the archive is read and
    // checked; it takes its name only once the archive is accepted.
    PendingBackup backup;
    auto liveDb = DatabaseCore::instance().database();
    SqliteDatabase &live = *liveDb;
    const qint64 mappingBefore = TransferInternal::readThroughMapping(live);
    const auto restoreMapping =
        qScopeGuard([&live, mappingBefore] { TransferInternal::restoreMapping(live, mappingBefore); });
    // The collection's snapshot is read meanwhile too.
    ReadBeside liveRead(live.path(), QStringLiteral("avant"), {}, false);
    // Pictures stay in the archive until the photo merge takes one: those
    // the collection already holds are never written to the disk.
    const Extracted extracted = unzipToTemp(archivePath, true, room);
    const QString folder = extracted.folder;

    checkManifest(folder);
    // Between the archive read and the merge: the copy of the collection and
    // the two snapshots of the report.
    CountedStage preparing(m_progress, QStringLiteral("Préparation de la fusion"), 3);
    const std::unique_ptr<SqliteDatabase> archive = openArchiveDatabase(folder);
    step(QStringLiteral("archive_lue"));

    // The archive's side (its repair, its snapshot) goes on beside the
    // collection's (the copy, the repairs): two connections to two files.
    // The archive's references are checked once the merge is done, against
    // the merged collection too; the names of its works and pictures are
    // read for the rows the merged collection does not name.
    // The archive's copy is the import's own: in write-ahead mode its
    // snapshot is read while its repairs write, neither waiting for the other.
    BackgroundPools::Beside<DbSnapshot> archiveSide(BackgroundPools::jobs(), [this, &archive] {
        const bool beside =
            archive->scalar(QStringLiteral("PRAGMA journal_mode = WAL")).toString() == QLatin1String("wal");
        if (!beside) {
            prepareArchive(*archive);
            return DbSnapshotService::capture(*archive, QStringLiteral("source"), nullptr, {true, true});
        }
        ReadBeside read(archive->path(), QStringLiteral("source"), {true, true}, true);
        return read.afterRepairs(*archive, [this, &archive] { prepareArchive(*archive); });
    });
    // Nothing is changed before a complete copy of the database exists.
    backupBeforeImport(&backup);
    preparing.advance();
    step(QStringLiteral("sauvegarde"));
    ImportJournal journal(archivePath, InterruptedImport::backupPath());
    begun = true;
    DbSnapshot source, before;
    bool rowsChanged = true;
    try {
        // The collection's file is not in write-ahead mode: its reading
        // connection is done before the repairs write.
        liveRead.wait();
        before = liveRead.afterRepairs(live, [this, &live] { prepareLive(live); });
        preparing.advance();
        step(QStringLiteral("instantane_avant"));
        source = archiveSide.get();
        preparing.advance();
        step(QStringLiteral("instantane_archive"));
        const qint64 changesBefore = live.totalChanges();
        mergeInOneTransaction(live, *archive, extracted, journal, summary);
        rowsChanged = live.totalChanges() != changesBefore;
    } catch (...) {
        discardImportFiles(live, journal);
        throw;
    }
    // Committed: the import is done, whatever happens to what follows.
    finishAfterCommit(live, *archive, folder, journal, {source, before, rowsChanged}, summary);
    m_finishing->finish();

    LOG_CONSOLE(Info,
                QStringLiteral("✅ Import ZIP terminé avec succès (fusion entités + photos, renommage après merge) !"));

    try {
        const QString marker = AppPaths::getExportDir() + QStringLiteral("/last_import_timestamp.txt");
        AppFile::writeFileAtomically(marker, TransferInternal::isoTime(Clock::now()).toUtf8());
        LOG_CONSOLE(Info, QStringLiteral("🕓 Timestamp d'import tracé : ") + marker);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Impossible de mettre à jour le timestamp : ") + errorText(e));
    }
    return ImportOutcome::done(summary);
}

void ImportExportService::prepareLive(SqliteDatabase &live)
{
    DatabaseCore::instance().ensureTimestamps(live);
    // The collection's own data was repaired when it was opened; what the
    // merge brings in is repaired after it.
    DatabaseCore::instance().ensureSchemaUpToDate(live, DatabaseCore::RepairScope::StructureOnly);
}

namespace {

// The pictures the archive's trees, pots, works and species name as theirs
// that this collection does not hold after the merge, as "photos/…": a cover
// without its picture row is as missing as a picture row without its file.
QStringList missingNamedPictures(SqliteDatabase &live, SqliteDatabase &archive, const QStringList &known)
{
    QStringList missing;
    for (const StoredPathColumn &pc : StoredPathColumns::all()) {
        if (pc.table == QLatin1String("photo")
            || (pc.role != StoredPathColumn::Role::OwnerPicture && pc.role != StoredPathColumn::Role::SpeciesPicture)
            || !archive.tableExists(pc.table))
            continue;
        // The table and column come from the fixed list, never from a row.
        const QString named = QStringLiteral("SELECT uuid, %1 FROM %2 WHERE %1 IS NOT NULL AND CAST(%1 AS TEXT) != ''")
                                  .arg(pc.column, pc.table);
        QSet<QString> inArchive;
        archive.forEachRow(named, {}, [&](const StatementRow &r) { inArchive.insert(r.text(0)); });
        if (inArchive.isEmpty())
            continue;
        live.forEachRow(named, {}, [&](const StatementRow &r) {
            const QString path = r.text(1);
            if (!inArchive.contains(r.text(0)) || AppFile::exists(path))
                return;
            const QString entry = QStringLiteral("photos/") + TransferInternal::photoArchivePart(path);
            if (!known.contains(entry) && !missing.contains(entry))
                missing.append(entry);
        });
    }
    return missing;
}

void rebaseArchiveAttachmentPaths(SqliteDatabase &archive)
{
    // The species sheet of earlier versions stored its attachments absolute:
    // such a path comes in root-relative, as the archive carries its file.
    try {
        if (!archive.tableExists(QStringLiteral("espece_document")))
            return;
        const QList<Row> rows = archive.query(
            QStringLiteral("SELECT rowid AS rid, path FROM espece_document WHERE path LIKE '/%' OR path LIKE '\\%' "
                           "OR path LIKE '_:%'"));
        for (const Row &r : rows)
            if (const auto rel =
                    TransferInternal::especeDocRelativeForm(TransferInternal::textOf(r.value(QStringLiteral("path")))))
                archive.execute(QStringLiteral("UPDATE espece_document SET path = ? WHERE rowid = ?"),
                                {*rel, r.value(QStringLiteral("rid"))});
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Chemins des PDF d'espèce de l'archive non convertis : ") + errorText(e));
    }
}

} // namespace

void ImportExportService::prepareArchive(SqliteDatabase &archive)
{
    try {
        DatabaseCore::instance().ensureSchemaUpToDate(archive);
        if (archive.tableExists(QStringLiteral("document_references"))) {
            archive.execute(QStringLiteral(
                "INSERT OR IGNORE INTO document_topics (uuid, document_uuid, topic_type_uuid, espece_uuid, title, "
                "note, "
                "page_start, page_end, created_at, updated_at) SELECT uuid, document_uuid, NULL, espece_uuid, title, "
                "note, "
                "page_start, COALESCE(page_end, page_start), created_at, updated_at FROM document_references"));
            LOG_CONSOLE(Info, QStringLiteral("✅ [Import] document_references migré → document_topics dans l'archive"));
        }
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Backfill UUID sur DB importée (non bloquant) : ") + errorText(e));
    }
    rebaseArchiveAttachmentPaths(archive);
}

void ImportExportService::mergeInOneTransaction(SqliteDatabase &live, SqliteDatabase &archive,
                                                const Extracted &extracted, ImportJournal &journal,
                                                ImportSummary &summary)
{
    const QString &folder = extracted.folder;
    // The whole merge is one transaction of SQLite: with its small default
    // page cache, a large one spills its pages to the file and reads them
    // back. A larger cache is lent for the merge.
    const qint64 cacheBefore = live.scalar(QStringLiteral("PRAGMA cache_size")).toLongLong();
    live.execute(QStringLiteral("PRAGMA cache_size = -65536"));
    const auto restoreCache = qScopeGuard([&live, cacheBefore] {
        try {
            // An integer formatted here, not outside text: PRAGMA takes no parameter.
            live.execute(QStringLiteral("PRAGMA cache_size = %1").arg(cacheBefore));
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Taille du cache de la base non rétablie : ") + errorText(e));
        }
    });
    // Every row of the import is committed at once, after its files are on
    // the disk: whatever stops it before, the collection is as it was.
    Transaction tx(live);
    const qint64 changesAtStart = live.totalChanges();
    ImportPlacement placement(live, journal);
    // The attachments' paths before the merge: a row that moves to another
    // file leaves its old one to go after the commit.
    QHash<QString, QString> attachmentsBefore;
    for (const Row &r : live.query(QStringLiteral("SELECT uuid, path FROM espece_document WHERE uuid IS NOT NULL")))
        attachmentsBefore.insert(TransferInternal::textOf(r.value(QStringLiteral("uuid"))),
                                 TransferInternal::textOf(r.value(QStringLiteral("path"))));
    step(QStringLiteral("entites"));
    EntityMerge::NameRemap remap;
    // Read before the archive's tombstones join them: only the deletions
    // made here keep rows out.
    DeletedHere deleted(live);
    summary.refusedRows =
        EntityMerge::mergeAllEntitiesByUuid(live, archive, &remap, &deleted, &summary.findings, m_progress);

    try {
        live.execute(QStringLiteral("UPDATE travail SET planned_date = created_at WHERE (planned_date IS NULL OR "
                                    "planned_date = 0) AND created_at IS NOT NULL AND created_at != 0"));
    } catch (const std::exception &e) {
        if (live.transactionLost())
            throw;
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Backfill post-import planned_date : ") + errorText(e));
    }

    try {
        if (archive.tableExists(QStringLiteral("deletion_log"))) {
            const QList<Row> tombstones =
                archive.query(QStringLiteral("SELECT uuid, type, deleted_at FROM deletion_log"));
            if (!tombstones.isEmpty()) {
                DeletionLogService::instance().mergeFrom(live, tombstones);
                LOG_CONSOLE(
                    Info, QStringLiteral("🗑️ deletion_log : %1 entrée(s) fusionnée(s)").arg(tombstones.size()));
            }
        }
    } catch (const std::exception &e) {
        if (live.transactionLost())
            throw;
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Fusion du journal des suppressions impossible : ") + errorText(e));
    }
    step(QStringLiteral("journal_suppressions"));

    ImportedReferenceFix::repointDroppedRows(live, remap);
    // The rows merged are repaired like any others; a merge that changed
    // none leaves nothing new to repair.
    DatabaseCore::instance().ensureSchemaUpToDate(live,
                                                  live.totalChanges() != changesAtStart
                                                      ? DatabaseCore::RepairScope::Full
                                                      : DatabaseCore::RepairScope::StructureOnly);
    step(QStringLiteral("references"));

    ArchiveFileMerger files(m_progress, placement);
    const MergeCounts photos =
        files.mergePhotosWithRemap(live, archive, folder + QStringLiteral("/photos"), extracted.pictures.get(),
                                   remap.value(QStringLiteral("espece")), &deleted);
    summary.refusedRows += photos.refused;
    summary.findings.deletedHere = deleted.keptOut();
    summary.findings.returned = deleted.returned();
    summary.missingPictures = photos.missingFiles;
    // The archive's directory of entries is large on a large collection, and
    // no picture is unpacked after the photo merge.
    if (extracted.pictures)
        extracted.pictures->close();
    step(QStringLiteral("photos"));
    // What is left, step after step: the folders, the attachments, the
    // covers, the commit, then (after it) the files and the report.
    m_finishing.emplace(m_progress, QStringLiteral("Finalisation"), kFinishingSteps);
    // What follows brings the photo tree, the covers and the paths in line
    // with the rows the import merged: when it merged no row and brought no
    // file (an archive of the collection itself), there is nothing to bring
    // in line, and a large collection is not read whole again for nothing.
    const auto mergedNothing = [&] { return live.totalChanges() == changesAtStart && !placement.wroteFiles(); };
    if (!mergedNothing())
        ImportFolderAlignment(live, placement).align();
    step(QStringLiteral("dossiers"));
    m_finishing->advance();
    // The same for the paths and the species attachments: rows the merge
    // left as they were keep the paths and files they had.
    if (!mergedNothing()) {
        PathRebase::rebasePhotoPaths(live);
        summary.refusedRows += files.restoreEspeceDocuments(live, archive, folder, attachmentsBefore);
    }
    step(QStringLiteral("documents_especes"));
    m_finishing->advance();

    if (!mergedNothing()) {
        BonsaiWrites::updateCoverPhotoPaths();
        PotWrites::updatePotCoverPhotoPaths();
        EspeceWrites::updateEspeceCoverPhotoPaths();
        TravailWrites::updateTravailCoverPhotoPaths();
        BiblioDocumentWrites::relinkExistingThumbnails(live);
    }
    step(QStringLiteral("couvertures"));
    m_finishing->advance();
    if (!mergedNothing())
        summary.missingPictures += missingNamedPictures(live, archive, summary.missingPictures);

    placement.syncToDisk();
    step(QStringLiteral("avant_validation"));
    tx.commit();
    m_finishing->advance();
}

void ImportExportService::finishAfterCommit(SqliteDatabase &live, SqliteDatabase &archive, const QString &folder,
                                            ImportJournal &journal, const Snapshots &snapshots, ImportSummary &summary)
{
    const DbSnapshot &source = snapshots.source;
    // Nothing here undoes the import: a step that fails is logged, and what
    // it left (files of the marker) the next start finishes without asking.
    // The marker says the import ended only once its report is written: a
    // start that finds it committed but not ended tells that the report is
    // missing.
    bool filesTidied = false;
    try {
        journal.markCommitted();
        ArchiveFileMerger::restoreHomePictures(folder);
        step(QStringLiteral("apres_validation"));
        // The old names of the pictures that changed folder go, now that no
        // row names them; so do the folders the import made and left empty.
        journal.reconcileOwn(live);
        QStringList leftNames;
        for (const ImportJournal::Link &link : journal.content().links)
            leftNames.append(link.oldPath);
        ImportFolderAlignment::afterCommit(leftNames);
        step(QStringLiteral("fichiers_retires"));
        filesTidied = true;
        m_finishing->advance();
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Rangement des fichiers de l'import laissé au prochain démarrage : ")
                        + errorText(e));
        summary.tidyingLeft = true;
    }

    // The deletion log tells this computer's deletions that came back from
    // the others'.
    DeletionLogService::instance().noteReturned(summary.findings.returned);
    try {
        step(QStringLiteral("rapport"));
        // A merge that changed no row (an archive of the collection itself)
        // leaves the collection as the snapshot before it saw it.
        DbSnapshot after = snapshots.before;
        if (snapshots.rowsChanged)
            after = DbSnapshotService::capture(live, QStringLiteral("après"), &snapshots.before);
        after.label = QStringLiteral("après");
        after.capturedAt = Clock::now();
        // A delta archive leaves out what did not change: its references are
        // looked up in the merged collection as well.
        DbSnapshot checkedSource = source;
        DbSnapshotService::recheckReferences(checkedSource, archive, live);
        ImportReport report = DbSnapshotService::compare(checkedSource, snapshots.before, after, summary.findings);
        DbSnapshotService::nameSourceRows(report, archive);
        report.missingPictures = summary.missingPictures;
        report.refusedRows = summary.refusedRows;
        report.takenByName = summary.findings.takenByName;
        DbSnapshotService::saveReport(report);
        summary.reportProblems = report.hasErrors();
        summary.reportWarnings = report.hasWarnings();
        LOG_CONSOLE(Info, QStringLiteral("📊 Rapport d'import généré → id=") + report.id);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Impossible de générer le rapport d'import : ") + errorText(e));
    }
    if (filesTidied)
        journal.finish();
    else
        journal.leaveForNextStart();
    m_finishing->advance();
}

void ImportExportService::discardImportFiles(SqliteDatabase &live, ImportJournal &journal)
{
    try {
        // The rows were rolled back: the files listed for them are named by
        // nothing and go; the grower's own pictures are all still named.
        journal.reconcileOwn(live);
        journal.finish();
    } catch (const std::exception &e) {
        // The marker stays: the next start settles the files.
        journal.leaveForNextStart();
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Fichiers de l'import interrompu laissés pour le prochain démarrage : ")
                        + errorText(e));
    }
}

void ImportExportService::setStepHookForTesting(std::function<void(const QString &step)> hook)
{
    StepHook::set(std::move(hook));
}

void ImportExportService::step(const QString &name)
{
    StepHook::reached(name);
}

} // namespace ormelune
