#include "services/library/document_topic_type_service.h"

#include "platform/sqlite_database.h"
#include "repositories/document_topic_repository.h"
#include "repositories/document_topic_type_repository.h"
#include "storage/database_core.h"

namespace ormelune {

DocumentTopicTypeService &DocumentTopicTypeService::instance()
{
    static DocumentTopicTypeService service;
    return service;
}

void DocumentTopicTypeService::deleteTopicType(const QString &uuid)
{
    DatabaseCore::instance().database()->transaction([&] {
        DocumentTopicRepository::instance().clearTopicTypeUuid(uuid);
        DocumentTopicTypeRepository::instance().deleteTopicType(uuid);
    });
}

} // namespace ormelune
