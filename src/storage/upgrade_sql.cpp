/*
 * Repairs uuids, reads column names and counts, and switches how SQLite renames tables for the
 * life of a scope object. No helper opens a transaction of its own.
 */
#include "storage/upgrade_sql.h"

#include "storage/database_core.h"
#include "utils/log.h"

#include <QSet>

namespace ormelune {

int UpgradeSql::giveRowsUuids(SqliteDatabase &db, const QString &table)
{
    // A table name cannot be bound as a parameter and is pasted into the SQL, so it is checked
    // first.
    if (!SqliteDatabase::isPlainIdentifier(table))
        throw AppError::forGrower(QStringLiteral("Nom de table invalide : ") + table);
    // One pass in rowid order: a set of the uuids seen stays linear where a
    // self-join on an unindexed column would not.
    QSet<QString> seen;
    QVariantList toKey;
    for (const Row &row : db.query(QStringLiteral("SELECT rowid AS r, uuid AS u FROM %1 ORDER BY rowid").arg(table))) {
        const QVariant uuid = row.value(QStringLiteral("u"));
        const QString text = uuid.toString();
        // With uuids A, NULL, A, B in rowids 1 to 4, rows 2 and 3 are queued.
        if (!uuid.isValid() || text.isEmpty() || seen.contains(text))
            toKey << row.value(QStringLiteral("r"));
        else
            seen.insert(text);
    }
    // Writing waits until the reading loop has ended.
    for (const QVariant &rowid : toKey)
        db.execute(QStringLiteral("UPDATE %1 SET uuid = ? WHERE rowid = ?").arg(table),
                   {DatabaseCore::genUuid(), rowid});
    return int(toKey.size());
}

QStringList UpgradeSql::columnNames(SqliteDatabase &db, const QString &table)
{
    QStringList names;
    for (const Row &r : db.tableInfo(table))
        names << r.value(QStringLiteral("name")).toString();
    return names;
}

qint64 UpgradeSql::count(SqliteDatabase &db, const QString &sql, const QVariantList &params)
{
    return db.scalar(sql, params).toLongLong();
}

UpgradeSql::RenameScope::RenameScope(SqliteDatabase &db) : m_db(db)
{
    // The setting belongs to the connection. Scopes must not nest: the inner one's end switches it
    // off for the outer.
    m_db.execute(QStringLiteral("PRAGMA legacy_alter_table = ON"));
}

UpgradeSql::RenameScope::~RenameScope()
{
    // An exception leaving a destructor would end the program.
    try {
        m_db.execute(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
    } catch (const std::exception &e) {
        LOG_DEV(Warning, QStringLiteral("⚠️ legacy_alter_table non rétabli : ") + errorText(e));
    }
}

} // namespace ormelune
