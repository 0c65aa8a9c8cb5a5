/*
 * Checks a page range's title and note against their column bounds, then hands the range to the
 * write functions. An update first looks up the stored range, because the check takes the old
 * texts into account. Removals and the last page read are passed on unchecked.
 */
#include "services/library/document_topics.h"

#include "repositories/biblio_document_repository.h"
#include "repositories/biblio_document_writes.h"
#include "repositories/document_topic_repository.h"
#include "repositories/document_topic_writes.h"
#include "storage/text_bounds.h"

namespace ormelune {

namespace {

// `stored`: the reference as it is stored, none for a new one.
void requireBounds(const DocumentTopic &topic, const std::optional<DocumentTopic> &stored)
{
    const QString table = QStringLiteral("document_topics");
    // A new range has no stored title, so the check gets none to compare with.
    TextBounds::require(QStringLiteral("Titre du passage"), table, QStringLiteral("title"), topic.title(),
                        stored ? stored->title() : std::nullopt);
    TextBounds::require(QStringLiteral("Note"), table, QStringLiteral("note"), topic.note(),
                        stored ? stored->note() : std::nullopt);
}

} // namespace

void DocumentTopics::add(const DocumentTopic &topic)
{
    requireBounds(topic, std::nullopt);
    DocumentTopicWrites::insert(topic);
}

void DocumentTopics::update(const DocumentTopic &topic)
{
    auto &topics = DocumentTopicRepository::instance();
    // A text stored longer than its bound (before it) stays while it is not edited.
    std::optional<DocumentTopic> stored;
    // Found only under the document that `topic` names: with another document's uuid, `stored`
    // stays empty and the texts are checked like new ones.
    for (const DocumentTopic &candidate : topics.fetchByDocument(topic.documentUuid()))
        if (candidate.uuid() == topic.uuid())
            stored = candidate;
    // No result is looked at here, so only an exception from the check keeps the write from
    // happening.
    requireBounds(topic, stored);
    DocumentTopicWrites::update(topic);
}

void DocumentTopics::remove(const QString &uuid)
{
    DocumentTopicWrites::deleteTopic(uuid);
}

void DocumentTopics::setLastPage(const QString &documentUuid, qint64 page, std::optional<qint64> pageCount,
                                 bool pageShown)
{
    BiblioDocumentWrites::updateLastPage(documentUuid, page, pageCount, pageShown);
}

} // namespace ormelune
