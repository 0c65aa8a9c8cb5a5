/*
 * Converts `document_topic_types` rows to records and back, with one constructor serving both new
 * and loaded ones.
 */
#include "models/document_topic_type.h"

#include "models/row_reader.h"
#include "platform/clock.h"

namespace ormelune {

// The clock is read once for each missing time, so the two times of a new record can differ
// slightly.
DocumentTopicType::DocumentTopicType(QString label, qint64 sortOrder, DocumentTopicTypeOptions o)
    : m_uuid(o.uuid ? *o.uuid : RowReader::freshUuid()),
      m_label(std::move(label)),
      m_sortOrder(sortOrder),
      m_createdAt(o.createdAt ? *o.createdAt : Clock::nowMs()),
      m_updatedAt(o.updatedAt ? *o.updatedAt : Clock::nowMs())
{
}

DocumentTopicType DocumentTopicType::fromMap(const Row &row)
{
    const RowReader r(row, "document_topic_types");
    auto uuid = r.requiredText("uuid");
    auto label = r.requiredText("label");
    const qint64 sortOrder = r.integer("sort_order", 0);
    // The uuid must be the row's own, since equality and hashing rest on it; the times fall back
    // to 0, which the constructor keeps as given.
    return DocumentTopicType(
        label, sortOrder,
        {.uuid = uuid, .createdAt = r.integer("created_at", 0), .updatedAt = r.integer("updated_at", 0)});
}

Row DocumentTopicType::toMap() const
{
    return Row{
        {"uuid", m_uuid},
        {"label", m_label},
        {"sort_order", m_sortOrder},
        {"created_at", m_createdAt},
        {"updated_at", m_updatedAt},
    };
}

} // namespace ormelune
