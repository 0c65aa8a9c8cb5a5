#pragma once

#include "utils/row.h"

#include <QHashFunctions>
#include <QString>
#include <optional>

namespace ormelune {

// Optional fields of a new DocumentTopicType: a missing uuid becomes a fresh
// one, a missing time the current time.
struct DocumentTopicTypeOptions
{
    std::optional<QString> uuid;
    std::optional<qint64> createdAt;
    std::optional<qint64> updatedAt;
};

// One kind of page reference (table `document_topic_types`). Equal and
// hashed by uuid, so that a record read again still matches the value a
// drop-down holds.
class DocumentTopicType
{
public:
    DocumentTopicType(QString label, qint64 sortOrder, DocumentTopicTypeOptions options = {});

    // A row without `uuid` or `label` is refused. Throws AppError on a value
    // of the wrong kind.
    static DocumentTopicType fromMap(const Row &row);
    Row toMap() const;

    bool operator==(const DocumentTopicType &other) const { return m_uuid == other.m_uuid; }

    const QString &uuid() const { return m_uuid; }
    const QString &label() const { return m_label; }
    qint64 sortOrder() const { return m_sortOrder; }
    qint64 createdAt() const { return m_createdAt; }
    qint64 updatedAt() const { return m_updatedAt; }

private:
    QString m_uuid;
    QString m_label;
    qint64 m_sortOrder;
    qint64 m_createdAt;
    qint64 m_updatedAt;
};

inline size_t qHash(const DocumentTopicType &type, size_t seed = 0) noexcept
{
    return qHash(type.uuid(), seed);
}

} // namespace ormelune
