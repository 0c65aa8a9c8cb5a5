#pragma once

#include "models/document_topic_type.h"

#include <QList>
#include <QString>
#include <memory>

namespace ormelune {

class DatabaseCore;
class SqliteDatabase;

// Topic types of the library ("thèmes", table `document_topic_types`), with
// seven defaults written the first time they are asked for.
// Its writes are in DocumentTopicTypeWrites (repositories/document_topic_type_writes.h), which only the core includes.
class DocumentTopicTypeRepository
{
public:
    static DocumentTopicTypeRepository &instance();

    // Ordered by `sort_order`, then `label` byte-wise.
    QList<DocumentTopicType> fetchAll();

    struct Default
    {
        const char *uuid;
        const char *label;
        int sortOrder;
    };
    static const QList<Default> &defaults();

private:
    explicit DocumentTopicTypeRepository(DatabaseCore &core) : m_core(core) { }
    std::shared_ptr<SqliteDatabase> database();

    DatabaseCore &m_core;
};

} // namespace ormelune
