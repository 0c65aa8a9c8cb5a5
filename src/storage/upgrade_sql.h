#pragma once

#include "platform/sqlite_database.h"

#include <QString>
#include <QStringList>

namespace ormelune {

// Small statements shared by the schema upgrade steps. Every one runs on the
// handle it is given, so inside an open it belongs to the open's transaction.
class UpgradeSql
{
public:
    // Gives a fresh uuid to every row whose uuid is NULL, empty, or repeats an
    // earlier row's (the first holder keeps it). Rows are addressed by rowid,
    // so rows with NULL or repeated integer ids each get their own. Returns
    // the number of rows given a uuid.
    static int giveRowsUuids(SqliteDatabase &db, const QString &table);

    // Column names in table order; empty for a missing table.
    static QStringList columnNames(SqliteDatabase &db, const QString &table);

    static qint64 count(SqliteDatabase &db, const QString &sql, const QVariantList &params = {});

    // While alive, renaming a table leaves the REFERENCES clauses of the
    // other tables alone. Without it SQLite rewrites them to follow the
    // renamed table, so a rebuild (rename the old table away, create the new
    // one, copy, drop the old one) would leave every table that references it
    // pointing at the dropped copy.
    class RenameScope
    {
    public:
        explicit RenameScope(SqliteDatabase &db);
        ~RenameScope();
        RenameScope(const RenameScope &) = delete;
        RenameScope &operator=(const RenameScope &) = delete;

    private:
        SqliteDatabase &m_db;
    };
};

} // namespace ormelune
