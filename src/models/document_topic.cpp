/*
 * Turns a `document_topics` row into a record and back, and fills in what a new record lacks. Both
 * new and loaded records go through the one constructor, which decides on defaults by whether an
 * option is set. The column names in `fromMap` and `toMap` must stay in step, or a value is lost
 * on the round trip.
 */
#include "models/document_topic.h"

#include "models/row_reader.h"
#include "platform/clock.h"

namespace ormelune {

// An option counts as given once it is set, whatever its value: a `createdAt` of 0 is stored as 0,
// not replaced by the current time.
DocumentTopic::DocumentTopic(QString documentUuid, std::optional<QString> topicTypeUuid,
                             std::optional<QString> especeUuid, std::optional<QString> title,
                             std::optional<QString> note, qint64 pageStart, qint64 pageEnd, DocumentTopicOptions o)
    : m_uuid(o.uuid ? *o.uuid : RowReader::freshUuid()),
      m_documentUuid(std::move(documentUuid)),
      m_topicTypeUuid(std::move(topicTypeUuid)),
      m_especeUuid(std::move(especeUuid)),
      m_title(std::move(title)),
      m_note(std::move(note)),
      m_pageStart(pageStart),
      m_pageEnd(pageEnd),
      m_createdAt(o.createdAt ? *o.createdAt : Clock::nowMs()),
      m_updatedAt(o.updatedAt ? *o.updatedAt : Clock::nowMs())
{
}

DocumentTopic DocumentTopic::fromMap(const Row &row)
{
    const RowReader r(row, "document_topics");
    auto uuid = r.requiredText("uuid");
    auto documentUuid = r.requiredText("document_uuid");
    auto topicTypeUuid = r.text("topic_type_uuid");
    auto especeUuid = r.text("espece_uuid");
    auto title = r.text("title");
    auto note = r.text("note");
    // The fallback of 1 matches pages counting from 1.
    const qint64 pageStart = r.integer("page_start", 1);
    const qint64 pageEnd = r.integer("page_end", 1);
    // Both times are always set here, falling back to 0, so loading never stamps a row with the
    // current time.
    return DocumentTopic(
        documentUuid, topicTypeUuid, especeUuid, title, note, pageStart, pageEnd,
        {.uuid = uuid, .createdAt = r.integer("created_at", 0), .updatedAt = r.integer("updated_at", 0)});
}

Row DocumentTopic::toMap() const
{
    return Row{
        {"uuid", m_uuid},
        {"document_uuid", m_documentUuid},
        {"topic_type_uuid", RowReader::nullable(m_topicTypeUuid)},
        {"espece_uuid", RowReader::nullable(m_especeUuid)},
        {"title", RowReader::nullable(m_title)},
        {"note", RowReader::nullable(m_note)},
        {"page_start", m_pageStart},
        {"page_end", m_pageEnd},
        {"created_at", m_createdAt},
        {"updated_at", m_updatedAt},
    };
}

} // namespace ormelune
