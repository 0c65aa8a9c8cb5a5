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
// Its writes are in DocumentTopicWrites (repositories/document_topic_writes.h), which only the core includes.
class DocumentTopicRepository
{
public:
    static DocumentTopicRepository &instance();

    QList<DocumentTopic> fetchByDocument(const QString &documentUuid);
    QList<DocumentTopic> fetchAll();
    QList<DocumentTopic> fetchByEspece(const QString &especeUuid);

private:
    explicit DocumentTopicRepository(DatabaseCore &core) : m_core(core) { }
    std::shared_ptr<SqliteDatabase> database();

    DatabaseCore &m_core;
};

} // namespace ormelune
