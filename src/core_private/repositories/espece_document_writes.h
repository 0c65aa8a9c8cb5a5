#pragma once

#ifndef ORMELUNE_CORE_BUILD
#error "A repository's writes are the core library's: a screen or a widget writes through a service."
#endif

#include "platform/sqlite_database.h"
#include "repositories/espece_document_repository.h"

namespace ormelune {

// EspeceDocumentRepository's writes, declared apart from the reads the interface includes: only
// the core compiles a call to them, and a use case reaches them through its service.
namespace EspeceDocumentWrites {

// INSERT OR IGNORE; returns the row id SQLite reports (0 when ignored).
qint64 insertDocument(const EspeceDocument &document);
// Tombstone and row in one transaction, then the file.
void deleteDocument(const EspeceDocument &document);
void deleteAllForEspece(const QString &especeUuid);
// For a caller that deletes attachments inside its own transaction:
// tombstones and deletes the species' rows (joining an open transaction)
// and returns them; their files are left to deleteFile after the commit.
QList<EspeceDocument> deleteRowsForEspece(const QString &especeUuid);
// The rows naming species `from` name `to` (stamped), in the caller's
// transaction on `db`: species merged into one. Returns the rows changed.
int repointEspece(SqliteDatabase &db, const QString &from, const QString &to, qint64 now);

} // namespace EspeceDocumentWrites

} // namespace ormelune
