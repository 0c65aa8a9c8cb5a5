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
class DocumentTopicTypeRepository
{
public:
    static DocumentTopicTypeRepository &instance();

    // Ordered by `sort_order`, then `label` byte-wise.
    QList<DocumentTopicType> fetchAll();
    // Writes the seven defaults into a library that has never had a theme:
    // none stored and none ever deleted (a tombstone in the deletion log).
    // Otherwise writes nothing, so a deleted default does not come back.
    void seedDefaults();
    // INSERT OR IGNORE: an existing uuid changes nothing.
    void insert(const DocumentTopicType &type);
    void update(const DocumentTopicType &type);
    // Tombstone and row, in one transaction (joining an open one). The
    // ranges of the type are DocumentTopicTypeService's to detach first.
    void deleteTopicType(const QString &uuid);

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
