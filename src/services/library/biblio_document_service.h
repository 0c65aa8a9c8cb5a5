#pragma once

#include "models/biblio_document.h"
#include "repositories/biblio_document_repository.h"

#include <QString>
#include <optional>

namespace ormelune {

// The use cases of a library document that reach beyond its row.
namespace BiblioDocumentService {

// A PDF now in the library folder under `storedName` becomes a document
// titled `title`, to read from its first page. Returns the stored record.
BiblioDocument addDocument(const QString &title, const QString &storedName, std::optional<qint64> size);
// The library folder read again: rows re-pointed at their PDFs, the PDFs
// no row names listed, thumbnails found again relinked.
BiblioDocumentRepository::ScanResult scanFolder();
// A first-page cover drawn for the document: its path recorded (the
// document's time kept). Returns the document as stored; none when it was
// deleted meanwhile, and then the drawn file is removed.
std::optional<BiblioDocument> storeThumbnail(const QString &uuid, const QString &thumbnailPath);

// The document page's edits; each returns the document's new time.
qint64 setFavorite(const QString &uuid, bool favorite);
qint64 setStatus(const QString &uuid, ReadStatus status);
qint64 saveDetails(const QString &uuid, const QString &title, const std::optional<QString> &author,
                   const std::optional<QString> &docCategory, const std::optional<QString> &description);

// Topics, their tombstones, the document's tombstone and its row in one
// transaction; then, once committed, its PDF (only inside
// biblio_documents/, and kept while another row names it) and its
// thumbnail (only biblio_documents/thumbnails/<uuid>.png).
void deleteDocument(const BiblioDocument &document);

} // namespace BiblioDocumentService

} // namespace ormelune
