#include "services/library/document_topics.h"

#include "repositories/biblio_document_repository.h"
#include "repositories/document_topic_repository.h"

namespace ormelune {

void DocumentTopics::add(const DocumentTopic &topic)
{
    DocumentTopicRepository::instance().insert(topic);
}

void DocumentTopics::update(const DocumentTopic &topic)
{
    DocumentTopicRepository::instance().update(topic);
}

void DocumentTopics::remove(const QString &uuid)
{
    DocumentTopicRepository::instance().deleteTopic(uuid);
}

void DocumentTopics::setLastPage(const QString &documentUuid, qint64 page, std::optional<qint64> pageCount,
                                 bool pageShown)
{
    BiblioDocumentRepository::instance().updateLastPage(documentUuid, page, pageCount, pageShown);
}

} // namespace ormelune
