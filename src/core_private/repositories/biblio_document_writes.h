#pragma once

#ifndef ORMELUNE_CORE_BUILD
#error "A repository's writes are the core library's: a screen or a widget writes through a service."
#endif

#include "platform/sqlite_database.h"
#include "repositories/biblio_document_repository.h"

namespace ormelune {

// BiblioDocumentRepository's writes, declared apart from the reads the interface includes: only
// the core compiles a call to them, and a use case reaches them through its service.
namespace BiblioDocumentWrites {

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
// Re-points rows at the PDFs found in the folder (by file name, ignoring
// letter case), lists the PDFs no row names, then relinks thumbnails.
BiblioDocumentRepository::ScanResult relinkAndScanFolder();
// Fills empty thumbnail paths whose thumbnail file exists.
void relinkExistingThumbnails(SqliteDatabase &db);

} // namespace BiblioDocumentWrites

} // namespace ormelune
