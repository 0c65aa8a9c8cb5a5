#pragma once

#include "services/transfer/archive_reader.h"
#include "services/transfer/entity_merge.h"
#include "services/transfer/import_outcome.h"
#include "utils/background_pools.h"
#include "utils/job_progress.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace ormelune {

struct DbSnapshot;
class ImportJournal;
class SqliteDatabase;

// Moves a collection between installations and roots. A plain object: each
// caller makes its own instance for a job, and follows it through the
// JobProgress it gives, told in real counts stage after stage: the entries
// of the archive read, the rows merged table after table, the pictures, the
// files written into an archive. Each stage's range is told before its
// values, and the last stage ends at its maximum.
class ImportExportService
{
public:
    explicit ImportExportService(const JobProgress &progress = JobProgress::none());

    // What the running job is told (tests stand in their own work).
    const JobProgress &progress() const { return m_progress; }

    // The sixteen tables a delta archive carries changes of, in order.
    static const QStringList &transferTables();

    // Transfer archives written into `exports/` of the data root; each
    // returns the archive's absolute path. The live database only gets its
    // timestamp (and, for a delta or one tree, schema) repairs; everything
    // else is read. Work files live in a private folder of the collection's
    // work folder (on its disk, never in the system's temporary folder),
    // removed afterwards, and the archive takes its final name only once
    // complete.
    // Failures raise AppError (the user's messages begin with "❌").
    //
    // Everything: the database, photos/ and espece_documents/. A file whose
    // name no archive can carry (a control character, a piece that climbs
    // when "\" is read as a separator) is left out and named in `leftOut`.
    QString exportAll(QStringList *leftOut = nullptr);
    // The rows changed since the last delta (each transfer table, and the
    // deletion log, holds only those: a table without change travels empty)
    // and their photo and species-document files. The next delta starts at
    // the moment this one started.
    QString exportDelta();
    // One tree with its works, mixes, photos, task types, substrates and
    // species; the other trees, their works and photos, and the species
    // attachments are left out.
    QString exportSingleBonsai(const QString &bonsaiUuid);

    // Merges a transfer archive (a root-relative path such as
    // "import/<name>.zip", or an absolute one) into the live collection:
    // rows by uuid, the newer winning, photos into their owners' folders.
    // A refused archive (unreadable, hostile, from a newer version) changes
    // nothing; once accepted, `backup_before_import.db` holds the database
    // as it was. Nothing outside the data root is ever written or deleted.
    // All or nothing: the rows are one transaction, committed once the
    // files they name are on the disk; a failure rolls it back and removes
    // the files and folders it brought. Once committed the import is done:
    // a later step that fails (tidying old picture names, the report) is
    // logged and its files are tidied at the next start. A marker
    // (ImportJournal) lasts as long as the import, so that a start after a
    // crash can settle its files and tell the grower (InterruptedImport).
    // Never throws: the outcome says how it ended, with what the archive
    // promised and did not hold (pictures) or what was refused (rows), or,
    // in French beginning with "❌", why nothing changed.
    ImportOutcome importFromZip(const QString &archivePath);

    // Test seam: called with the name of each step boundary of an import
    // ("entites", "journal_suppressions", "references", "photos",
    // "dossiers", "documents_especes", "couvertures", "avant_validation",
    // "apres_validation", "fichiers_retires"); a hook that throws stops the
    // import there, as a crash would. An empty function removes it.
    static void setStepHookForTesting(std::function<void(const QString &step)> hook);

    // What an archive may unpack to before it is refused: a deflate bomb or
    // a flood of entries stops before the disk fills. The size is also held
    // to the free space of the temporary folder.
    using ExtractionLimits = ArchiveReader::ExtractionLimits;
    static void setExtractionLimitsForTesting(const ExtractionLimits &limits);
    static void resetExtractionLimitsForTesting();

    // Test seam: the copy of the collection an import makes first, alone,
    // so that a refused copy (a folder in its place, a full disk) is seen
    // without an archive. Throws what an import would refuse with.
    void backupBeforeImportForTesting() { backupBeforeImport(); }

    // Re-points the picture and attachment paths stored in the open database
    // at the current data root, once the files are there: photos (all or
    // nothing), the covers of trees, pots, works and species, the species
    // pictures, the species attachments, then the library thumbnails (to
    // biblio_documents/thumbnails/<name>). A path is rewritten only when
    // its file exists at the rewritten place; otherwise it stays and a line is
    // logged. Database errors reach the caller.
    void rebaseAllPathsForCurrentRoot();

private:
    // Steps of the import: the archive checks are ArchiveReader's, the row
    // merges EntityMerge's.
    using Extracted = ArchiveReader::Extracted;
    Extracted unzipToTemp(const QString &archivePath, bool leavePictures = false, const ArchiveReader::Room &room = {});
    void checkManifest(const QString &folder);
    std::unique_ptr<SqliteDatabase> openArchiveDatabase(const QString &folder);
    // The copy of the collection made before an import, begun while the
    // archive is read and checked, and named backup_before_import.db only
    // once the archive is accepted; a refused archive leaves the earlier
    // copy as it was.
    class PendingBackup
    {
    public:
        PendingBackup();
        ~PendingBackup();
        PendingBackup(const PendingBackup &) = delete;
        PendingBackup &operator=(const PendingBackup &) = delete;
        // Waits for the copy and gives it the name `target`; throws what
        // kept it from being made.
        void keep(const QString &target);

    private:
        QString m_path;
        std::optional<BackgroundPools::BesideWork> m_copy;
        bool m_kept = false;
    };
    // With `pending`, the copy begun earlier takes its name; else it is made now.
    void backupBeforeImport(PendingBackup *pending = nullptr);
    void prepareLive(SqliteDatabase &live);
    // Runs beside `prepareLive` on the jobs pool: it touches only the
    // archive's database.
    void prepareArchive(SqliteDatabase &archive);
    void mergeInOneTransaction(SqliteDatabase &live, SqliteDatabase &archive, const Extracted &extracted,
                               ImportJournal &journal, ImportSummary &summary);
    // The snapshots of the report taken before the merge, and whether the
    // merge changed any row of the collection.
    struct Snapshots
    {
        const DbSnapshot &source;
        const DbSnapshot &before;
        bool rowsChanged;
    };
    void finishAfterCommit(SqliteDatabase &live, SqliteDatabase &archive, const QString &folder, ImportJournal &journal,
                           const Snapshots &snapshots, ImportSummary &summary);
    void discardImportFiles(SqliteDatabase &live, ImportJournal &journal);
    static void step(const QString &name);

    // `begun` turns true once the collection may change: a failure after it
    // is an import undone, before it a refused archive.
    ImportOutcome runImport(const QString &archivePath, bool &begun);
    using MergeCounts = EntityMerge::MergeCounts;

    JobProgress m_progress;
    // The last stage of an import, from the photos to the report.
    std::optional<CountedStage> m_finishing;
};

} // namespace ormelune
