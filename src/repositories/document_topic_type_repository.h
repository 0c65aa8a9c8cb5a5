#pragma once

#include "models/document_topic_type.h"

#include <QList>
#include <QString>
#include <memory>

class DatabaseCore;
class SqliteDatabase;

// Topic types of the library ("thèmes", table `document_topic_types`), with
// seven defaults seeded on demand.
class DocumentTopicTypeRepository
{
public:
    static DocumentTopicTypeRepository &instance();

    // Ordered by `sort_order`, then `label` byte-wise.
    QList<DocumentTopicType> fetchAll();
    // Inserts each default whose uuid is absent (a renamed default keeps its
    // label; a deleted one comes back).
    void seedDefaults();
    // INSERT OR IGNORE: an existing uuid changes nothing.
    void insert(const DocumentTopicType &type);
    void update(const DocumentTopicType &type);
    // The type's ranges stay, untyped; tombstone, detach and delete are one
    // transaction.
    void deleteTopicType(const QString &uuid);

    struct Default
    {
        const char *uuid;
        const char *label;
        int sortOrder;
    };
    static const QList<Default> &defaults();

private:
    explicit DocumentTopicTypeRepository(DatabaseCore &core) : m_core(core) {}
    std::shared_ptr<SqliteDatabase> _db();

    DatabaseCore &m_core;
};
