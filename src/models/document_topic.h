#pragma once

#include "utils/row.h"

#include <QString>
#include <optional>

namespace ormelune {

// Optional fields of a new DocumentTopic: a missing uuid becomes a fresh one,
// a missing time the current time.
struct DocumentTopicOptions
{
    std::optional<QString> uuid;
    std::optional<qint64> createdAt;
    std::optional<qint64> updatedAt;
};

// A titled page range of a library document, about a topic type, a species
// or both (table `document_topics`). Pages count from 1; the range is not
// checked here.
class DocumentTopic
{
public:
    DocumentTopic(QString documentUuid, std::optional<QString> topicTypeUuid, std::optional<QString> especeUuid,
                  std::optional<QString> title, std::optional<QString> note, qint64 pageStart, qint64 pageEnd,
                  DocumentTopicOptions options = {});

    // A row without `uuid` or `document_uuid` is refused rather than given
    // a made-up id. Throws AppError on a value of the wrong kind.
    static DocumentTopic fromMap(const Row &row);
    Row toMap() const;

    // Same range when the uuid is the same.
    bool operator==(const DocumentTopic &other) const { return m_uuid == other.m_uuid; }

    const QString &uuid() const { return m_uuid; }
    const QString &documentUuid() const { return m_documentUuid; }
    const std::optional<QString> &topicTypeUuid() const { return m_topicTypeUuid; }
    const std::optional<QString> &especeUuid() const { return m_especeUuid; }
    const std::optional<QString> &title() const { return m_title; }
    const std::optional<QString> &note() const { return m_note; }
    qint64 pageStart() const { return m_pageStart; }
    qint64 pageEnd() const { return m_pageEnd; }
    qint64 createdAt() const { return m_createdAt; }
    qint64 updatedAt() const { return m_updatedAt; }

private:
    QString m_uuid;
    QString m_documentUuid;
    std::optional<QString> m_topicTypeUuid;
    std::optional<QString> m_especeUuid;
    std::optional<QString> m_title;
    std::optional<QString> m_note;
    qint64 m_pageStart;
    qint64 m_pageEnd;
    qint64 m_createdAt;
    qint64 m_updatedAt;
};

} // namespace ormelune
