#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class SqliteDatabase;
class ZipWriter;

// Moves a collection between installations and roots. A plain object: each
// caller makes its own instance; listeners follow a job through `progress`.
class ImportExportService : public QObject
{
    Q_OBJECT

public:
    explicit ImportExportService(QObject *parent = nullptr);

    // The sixteen tables a delta archive carries changes of, in order.
    static const QStringList &transferTables();

    // Transfer archives written into `exports/` of the data root; each
    // returns the archive's absolute path. The live database only gets its
    // timestamp (and, for a delta or one tree, schema) repairs; everything
    // else is read. Work files live in a private temporary folder removed
    // afterwards, and the archive takes its final name only once complete.
    // Failures raise AppError (the user's messages begin with "❌").
    //
    // Everything: the database, photos/ and espece_documents/.
    QString exportAll();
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
    void importFromZip(const QString &archivePath);

    // What an archive may unpack to before it is refused: a deflate bomb or
    // a flood of entries stops before the disk fills. The size is also held
    // to the free space of the temporary folder.
    struct ExtractionLimits
    {
        qint64 maxEntries = 1000000;
        qint64 maxEntryBytes = qint64(8) << 30;
        qint64 maxTotalBytes = qint64(256) << 30;
    };
    static void setExtractionLimitsForTesting(const ExtractionLimits &limits);
    static void resetExtractionLimitsForTesting();

    // Re-points the picture and attachment paths stored in the open database
    // at the current data root, once the files are there: photos (all or
    // nothing), the covers of trees, pots, works and species, the species
    // pictures, the species attachments, then the library thumbnails (to
    // biblio_documents/thumbnails/<name>). A path is rewritten only when
    // its file exists at the rewritten place; otherwise it stays and a line is
    // logged. Database errors reach the caller.
    void rebaseAllPathsForCurrentRoot();

Q_SIGNALS:
    // Advancement of the running job, from 0 to 1.
    void progress(double value);

private:
    friend class TestImportExportUnzip;
    friend class TestImportExportMerge;
    friend class TestImportExportImport;

    // An archive unpacked into a private temporary folder, removed with it.
    struct Extracted
    {
        std::unique_ptr<QTemporaryDir> work;
        QString folder;
    };
    Extracted _unzipToTemp(const QString &archivePath);
    // Refuses an archive from another program or a newer version.
    void _checkManifest(const QString &folder);
    // The archive's database, opened so that nothing in it runs.
    std::unique_ptr<SqliteDatabase> _openArchiveDatabase(const QString &folder);
    void _backupBeforeImport();

    struct MergeCounts
    {
        int inserted = 0, updated = 0, ignored = 0, rejected = 0;
    };
    // Brings the archive's rows of one transfer table into the live database,
    // matched by uuid: the strictly newer `updated_at` wins (NULLs included),
    // an equal time keeps the local row; a task type, substrate, species or
    // library document named like a local one under another uuid is dropped.
    MergeCounts _mergeEntitiesWithUuidSync(SqliteDatabase &live, SqliteDatabase &archive, const QString &table);
    // Sixteen tables in merge order, in one transaction: when one of the six
    // main tables fails, nothing of the merge stays and "Import partiel" is
    // raised; a failed secondary table is only logged.
    void mergeAllEntitiesByUuid(SqliteDatabase &live, SqliteDatabase &archive);
    // Reminders: the row with more filled values wins; a new one gets the id
    // its uuid gives, or the next free id when that one is taken.
    MergeCounts _mergeNotifications(SqliteDatabase &live, SqliteDatabase &archive);
    // Archive document uuid → live document uuid of the same title.
    QHash<QString, QString> _buildDocUuidRemap(SqliteDatabase &live, SqliteDatabase &archive);
    // Works, mix lines and trees naming a task type, substrate or species
    // that the merge dropped for a local one of the same name follow it.
    // Home pictures and species attachments of the archive; an existing
    // file is never replaced.
    void _restoreHomePictures(const QString &folder);
    void _restoreEspeceDocuments(SqliteDatabase &live, SqliteDatabase &archive, const QString &folder);
    // Paths that came in with archive rows and name nothing inside the data
    // root are emptied, so that no later deletion can follow them.
    void _clearForeignPaths(SqliteDatabase &live, SqliteDatabase &archive);
    void _remapStaleReferenceUuids(SqliteDatabase &live, SqliteDatabase &archive);
    // Photo rows of the archive, each written only when its picture was
    // copied into its owner's folder under photos/.
    MergeCounts _mergePhotosWithRemap(SqliteDatabase &live, SqliteDatabase &archive, const QString &extractedPhotos);
    MergeCounts _mergeDocumentTopicsWithRemap(SqliteDatabase &live, SqliteDatabase &archive,
                                              const QHash<QString, QString> &remap);

    void _progress(double value);
    QString _exportsDir();
    QString _newArchivePath(const QString &stem);
    // Adds the file of a stored photo (or species-document) path under
    // `folder` ("photos" or "espece_documents"), or logs why it is left out.
    bool _addStoredFile(ZipWriter &zip, const QString &stored, const QString &folder, const QString &addedLine,
                        const QString &failedLine);
    void _writeManifest(const QString &workDir, const QString &exportType, const QString &bonsaiUuid,
                        const QString &bonsaiNom);
    void _commitArchive(ZipWriter &zip);

    void _rebasePhotoPaths(SqliteDatabase &db);
    void _rebaseEspecePhotoPaths(SqliteDatabase &db);
    void _rebaseEspeceDocumentPaths(SqliteDatabase &db);
    void _rebaseDocumentThumbnailPaths(SqliteDatabase &db);
};
