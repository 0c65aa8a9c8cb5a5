#pragma once

#include "models/document_topic.h"

#include <QList>
#include <QString>
#include <memory>

namespace ormelune {

class DatabaseCore;
class SqliteDatabase;

// Page ranges of library documents ("articles", table `document_topics`).
// Every list is ordered by `page_start`.
class DocumentTopicRepository
{
public:
    static DocumentTopicRepository &instance();

    QList<DocumentTopic> fetchByDocument(const QString &documentUuid);
    QList<DocumentTopic> fetchAll();
    QList<DocumentTopic> fetchByEspece(const QString &especeUuid);

    void insert(const DocumentTopic &topic);
    void update(const DocumentTopic &topic);
    // Tombstone and row together (joining an open transaction).
    void deleteTopic(const QString &uuid);
    // One tombstone per topic, then the topics (joining an open transaction).
    void deleteByDocument(const QString &documentUuid);
    // Detaches the ranges from a deleted species; they keep their document.
    void clearEspeceUuid(const QString &especeUuid);
    // Detaches the ranges from a deleted topic type (stamped); they stay,
    // untyped.
    void clearTopicTypeUuid(const QString &topicTypeUuid);

    // The rows naming species `from` name `to` (stamped), in the caller's
    // transaction on `db`: species merged into one. Returns the rows changed.
    int repointEspece(SqliteDatabase &db, const QString &from, const QString &to, qint64 now);

private:
    explicit DocumentTopicRepository(DatabaseCore &core) : m_core(core) { }
    std::shared_ptr<SqliteDatabase> database();

    DatabaseCore &m_core;
};

} // namespace ormelune
