/*
 * Lists, adds, renames and deletes the library's themes. The service itself keeps no state: reads
 * go through the repository, and writes go through the matching write functions. Labels pass the
 * length check before anything is written, and deletion also touches the page ranges that name the
 * theme.
 */
#include "services/library/document_topic_type_service.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/document_topic_repository.h"
#include "repositories/document_topic_type_repository.h"
#include "repositories/document_topic_type_writes.h"
#include "repositories/document_topic_writes.h"
#include "storage/database_core.h"
#include "storage/text_bounds.h"

namespace ormelune {

QList<DocumentTopicType> DocumentTopicTypeService::themes()
{
    auto &types = DocumentTopicTypeRepository::instance();
    // Runs before the fetch, so that a first call already returns the default set.
    DocumentTopicTypeWrites::seedDefaults();
    return types.fetchAll();
}

void DocumentTopicTypeService::addTopicType(const QString &label, qint64 sortOrder)
{
    TextBounds::require(QStringLiteral("Nom du thème"), QStringLiteral("document_topic_types"), QStringLiteral("label"),
                        label);
    // Read once, so that a new theme's creation and update times are equal.
    const qint64 now = Clock::nowMs();
    DocumentTopicTypeWrites::insert(DocumentTopicType(label, sortOrder, {.createdAt = now, .updatedAt = now}));
}

void DocumentTopicTypeService::renameTopicType(const DocumentTopicType &type, const QString &label)
{
    TextBounds::require(QStringLiteral("Nom du thème"), QStringLiteral("document_topic_types"), QStringLiteral("label"),
                        label, type.label());
    // Order, uuid and creation time are copied from the caller's `type`; they are not read again
    // from the database.
    DocumentTopicTypeWrites::update(DocumentTopicType(
        label, type.sortOrder(), {.uuid = type.uuid(), .createdAt = type.createdAt(), .updatedAt = Clock::nowMs()}));
}

void DocumentTopicTypeService::deleteTopicType(const QString &uuid)
{
    DatabaseCore::instance().database()->transaction([&] {
        // Ranges let go of the theme before its row goes, so that no step leaves a range naming a
        // missing theme.
        DocumentTopicWrites::clearTopicTypeUuid(uuid);
        DocumentTopicTypeWrites::deleteTopicType(uuid);
    });
}

} // namespace ormelune
