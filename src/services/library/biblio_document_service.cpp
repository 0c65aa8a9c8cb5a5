/*
 * Carries out the library document actions that combine row writes with files, topics or text
 * checks. Single-field edits go straight to the write layer and return the document's new time,
 * while saving details first checks each text against its bound. Covers are drawn elsewhere and
 * only recorded here. Deletion commits the database part before it touches the files.
 */
#include "services/library/biblio_document_service.h"

#include "platform/sqlite_database.h"
#include "repositories/biblio_document_repository.h"
#include "repositories/biblio_document_writes.h"
#include "repositories/document_topic_repository.h"
#include "repositories/document_topic_writes.h"
#include "services/library/document_thumbnail_service.h"
#include "storage/database_core.h"
#include "storage/text_bounds.h"
#include "utils/log.h"

namespace ormelune {

BiblioDocument BiblioDocumentService::addDocument(const QString &title, const QString &storedName,
                                                  std::optional<qint64> size)
{
    const BiblioDocument document(title, storedName, QStringLiteral("pdf"), size,
                                  {.lastPage = 1, .status = ReadStatus::toRead, .isFavorite = false});
    BiblioDocumentWrites::insert(document);
    // This is the record handed to the insert, not one read back from the table.
    return document;
}

BiblioDocumentRepository::ScanResult BiblioDocumentService::scanFolder()
{
    return BiblioDocumentWrites::relinkAndScanFolder();
}

std::optional<BiblioDocument> BiblioDocumentService::storeThumbnail(const QString &uuid, const QString &thumbnailPath)
{
    auto &documents = BiblioDocumentRepository::instance();
    // The path is written before the row is read, so the record returned already carries the new
    // thumbnail, and an empty read shows that the document is gone.
    BiblioDocumentWrites::updateThumbnail(uuid, thumbnailPath);
    std::optional<BiblioDocument> stored = documents.fetchByUuid(uuid);
    if (!stored) // deleted while its cover was being drawn: no file left behind
        DocumentThumbnailService::deleteThumbnail(thumbnailPath);
    return stored;
}

qint64 BiblioDocumentService::setFavorite(const QString &uuid, bool favorite)
{
    return BiblioDocumentWrites::setFavorite(uuid, favorite);
}

qint64 BiblioDocumentService::setStatus(const QString &uuid, ReadStatus status)
{
    return BiblioDocumentWrites::setStatus(uuid, status);
}

qint64 BiblioDocumentService::saveDetails(const QString &uuid, const QString &title,
                                          const std::optional<QString> &author,
                                          const std::optional<QString> &docCategory,
                                          const std::optional<QString> &description)
{
    auto &documents = BiblioDocumentRepository::instance();
    // A text stored longer than its bound (before it) stays while it is not edited.
    const std::optional<BiblioDocument> stored = documents.fetchByUuid(uuid);
    const QString table = QStringLiteral("documents");
    // The four checks come before the single write, so a refused text leaves all the details
    // unchanged. Each one compares with its own stored value: an old overlong description does not
    // block a change of title. Without a stored row there is no earlier text to compare with.
    TextBounds::require(QStringLiteral("Titre"), table, QStringLiteral("title"), title,
                        stored ? std::optional<QString>(stored->title) : std::nullopt);
    TextBounds::require(QStringLiteral("Auteur"), table, QStringLiteral("author"), author,
                        stored ? stored->author : std::nullopt);
    TextBounds::require(QStringLiteral("Catégorie"), table, QStringLiteral("doc_category"), docCategory,
                        stored ? stored->docCategory : std::nullopt);
    TextBounds::require(QStringLiteral("Description"), table, QStringLiteral("description"), description,
                        stored ? stored->description : std::nullopt);
    return BiblioDocumentWrites::updateDetails(uuid, title, author, docCategory, description);
}

void BiblioDocumentService::deleteDocument(const BiblioDocument &document)
{
    const QString uuid = document.uuid();
    // The topics and the document's row go together: if the second step fails, the rollback brings
    // the topics back.
    DatabaseCore::instance().database()->transaction([&] {
        DocumentTopicWrites::deleteByDocument(uuid);
        BiblioDocumentWrites::deleteDocumentRow(uuid);
    });
    // A rollback cannot bring back a deleted file, so the files wait for the commit. When the
    // transaction throws, this line is not reached, and the PDF and thumbnail stay with their row.
    BiblioDocumentRepository::instance().deleteDocumentFiles(document);
    LOG_DEV(Info, QStringLiteral("🗑️ Document supprimé → ") + uuid);
}

} // namespace ormelune
