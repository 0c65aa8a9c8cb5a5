#pragma once

#include "models/biblio_document.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace ormelune {

class DatabaseCore;
class SqliteDatabase;

// The library (table `documents`) and its flat folder biblio_documents/.
// `file_path` normally holds a bare file name inside that folder; older or
// imported rows may hold an absolute path or folders, which every operation
// here accepts.
class BiblioDocumentRepository
{
public:
    struct ScanResult
    {
        QStringList relinkedUuids; // rows whose file_path was rewritten
        QStringList unlinked;      // PDFs of the folder that no row names
    };

    static BiblioDocumentRepository &instance();

    // Newest `created_at` first.
    QList<BiblioDocument> fetchAll();
    std::optional<BiblioDocument> fetchByUuid(const QString &uuid);
    // INSERT OR REPLACE with the record's own times.
    void insert(const BiblioDocument &document);
    // Stamps `document.updatedAt` (the caller's record too) and writes every
    // column.
    void update(BiblioDocument &document);
    // Writes only the given columns, among the ones a user edits on the
    // document page (title, author, description, doc_category, status,
    // is_favorite), with `updated_at` = now; a reading position or thumbnail
    // saved meanwhile stays as it is. Returns that time. Throws AppError for
    // any other column.
    qint64 updateEditedColumns(const QString &uuid, const Row &values);
    // The document page's edits, each through updateEditedColumns; a field
    // without value is written as NULL.
    qint64 setFavorite(const QString &uuid, bool favorite);
    qint64 setStatus(const QString &uuid, ReadStatus status);
    qint64 updateDetails(const QString &uuid, const QString &title, const std::optional<QString> &author,
                         const std::optional<QString> &docCategory, const std::optional<QString> &description);
    // Saves the reading position; the last page, once shown (`pageShown`),
    // marks the document done: a page that could not be drawn was not read.
    // Any other page marks it reading unless it is done already.
    void updateLastPage(const QString &uuid, qint64 page, std::optional<qint64> pageCount = std::nullopt,
                        bool pageShown = false);
    // The thumbnail is derived from the PDF, not an edit of the document: its
    // path is stored without touching `updated_at`, which orders the library
    // and tells a transfer which copy is newer.
    void updateThumbnail(const QString &uuid, const QString &thumbnailPath);
    // The document's tombstone and its row (joining an open transaction).
    // The whole deletion is BiblioDocumentService::deleteDocument.
    void deleteDocumentRow(const QString &uuid);
    // Once its row is gone: its PDF (only inside biblio_documents/, and kept
    // while another row names it) and its thumbnail (only
    // biblio_documents/thumbnails/<uuid>.png). Never throws.
    void deleteDocumentFiles(const BiblioDocument &document);

    // A path on this machine for a stored file_path.
    static QString resolveAbsolutePath(const QString &storedFilePath);
    // That path when a file exists there, else nothing.
    static std::optional<QString> resolveToLocalPath(const QString &storedFilePath);
    // Copies a picked PDF into the library folder under a free name (never
    // overwriting) and returns the bare name to store in file_path.
    static QString copyToAppDir(const QString &absSourcePath);
    // Re-points rows at the PDFs found in the folder (by file name, ignoring
    // letter case), lists the PDFs no row names, then relinks thumbnails.
    static ScanResult relinkAndScanFolder();
    // Fills empty thumbnail paths whose thumbnail file exists.
    static void relinkExistingThumbnails(SqliteDatabase &db);

private:
    explicit BiblioDocumentRepository(DatabaseCore &core) : m_core(core) { }
    std::shared_ptr<SqliteDatabase> database();

    DatabaseCore &m_core;
};

} // namespace ormelune
