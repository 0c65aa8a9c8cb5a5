#include "services/library/biblio_document_service.h"

#include "platform/sqlite_database.h"
#include "repositories/biblio_document_repository.h"
#include "repositories/document_topic_repository.h"
#include "storage/database_core.h"
#include "utils/log.h"

namespace ormelune {

BiblioDocumentService &BiblioDocumentService::instance()
{
    static BiblioDocumentService service;
    return service;
}

void BiblioDocumentService::deleteDocument(const BiblioDocument &document)
{
    const QString uuid = document.uuid();
    DatabaseCore::instance().database()->transaction([&] {
        DocumentTopicRepository::instance().deleteByDocument(uuid);
        BiblioDocumentRepository::instance().deleteDocumentRow(uuid);
    });
    BiblioDocumentRepository::instance().deleteDocumentFiles(document);
    Log::dev(QStringLiteral("🗑️ Document supprimé → ") + uuid);
}

} // namespace ormelune
