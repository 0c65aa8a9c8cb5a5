#include "services/catalogue/espece_service.h"

#include "platform/sqlite_database.h"
#include "repositories/document_topic_repository.h"
#include "repositories/espece_document_repository.h"
#include "repositories/espece_repository.h"
#include "services/photos/photo_service.h"
#include "storage/database_core.h"

namespace ormelune {

EspeceService &EspeceService::instance()
{
    static EspeceService service;
    return service;
}

int EspeceService::deleteEspece(const QString &uuid)
{
    auto db = DatabaseCore::instance().database();
    QList<EspeceDocument> attachments;
    // Rows and tombstones stand or fall together; files go only once the
    // deletion is committed, so a failure never leaves rows without files.
    const int deleted = db->transaction([&] {
        attachments = EspeceDocumentRepository::instance().deleteRowsForEspece(uuid);
        DocumentTopicRepository::instance().clearEspeceUuid(uuid);
        return EspeceRepository::instance().deleteEspeceRows(uuid);
    });
    PhotoService::cleanAllForEspece(uuid);
    for (const EspeceDocument &attachment : attachments)
        EspeceDocumentRepository::deleteFile(attachment.path());
    return deleted;
}

} // namespace ormelune
