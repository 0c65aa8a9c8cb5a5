#pragma once

#include <QObject>

class SqliteDatabase;

// Moves a collection between installations and roots. A plain object: each
// caller makes its own instance; listeners follow a job through `progress`.
class ImportExportService : public QObject
{
    Q_OBJECT

public:
    explicit ImportExportService(QObject *parent = nullptr);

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
    void _rebasePhotoPaths(SqliteDatabase &db);
    void _rebaseEspecePhotoPaths(SqliteDatabase &db);
    void _rebaseEspeceDocumentPaths(SqliteDatabase &db);
    void _rebaseDocumentThumbnailPaths(SqliteDatabase &db);
};
