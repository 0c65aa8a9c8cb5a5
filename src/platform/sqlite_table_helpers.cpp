/*
 * Writes the SQL of common table operations and hands it to query, run or execute. SQLite cannot
 * bind names as parameters, so table and column names are joined into the text, after a check by
 * isPlainIdentifier where they are, while row values travel as bound parameters. The where and
 * orderBy pieces are inserted as given: they must be SQL written by the program, with outside
 * values passed through whereArgs.
 */
#include "platform/sqlite_database.h"

#include <QStringList>
#include <sqlite3.h>

namespace ormelune {

// The statements the helpers write from a table's name and a row's columns,
// which must be plain identifiers.

namespace {

void requireIdentifier(const QString &name)
{
    if (!SqliteDatabase::isPlainIdentifier(name))
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("nom de table ou de colonne refusé : « %1 »").arg(name));
}

const char *conflictWord(ConflictRule rule)
{
    switch (rule) {
    case ConflictRule::Ignore: return "INSERT OR IGNORE INTO ";
    case ConflictRule::Replace: return "INSERT OR REPLACE INTO ";
    case ConflictRule::None: break;
    }
    return "INSERT INTO ";
}

} // namespace

QList<Row> SqliteDatabase::queryTable(const QString &table, const QStringList &columns, const QString &where,
                                      const QVariantList &whereArgs, const QString &orderBy, int limit)
{
    requireIdentifier(table);
    for (const QString &c : columns)
        requireIdentifier(c);
    // Table t, columns a and b, where "a = ?" and limit 5 give "SELECT a, b FROM t WHERE a = ?
    // LIMIT 5". whereArgs must hold one value for each placeholder, or run throws SQLITE_RANGE.
    QString sql = QStringLiteral("SELECT ")
        + (columns.isEmpty() ? QStringLiteral("*") : columns.join(QStringLiteral(", "))) + QStringLiteral(" FROM ")
        + table;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy;
    // Zero is a real limit that returns no rows; a negative one means no limit.
    if (limit >= 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);
    return query(sql, whereArgs);
}

qint64 SqliteDatabase::insert(const QString &table, const Row &row, ConflictRule rule)
{
    requireIdentifier(table);
    if (row.isEmpty())
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("insertion sans colonne dans %1").arg(table));
    QStringList marks;
    for (const QString &key : row.keys()) {
        requireIdentifier(key);
        marks.append(QStringLiteral("?"));
    }
    // The placeholders are positional, so this relies on keys() and values() giving the columns in
    // the same order. A row with a and b becomes "INSERT INTO t (a, b) VALUES (?, ?)".
    const QString sql = QLatin1String(conflictWord(rule)) + table + QStringLiteral(" (")
        + row.keys().join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "))
        + QStringLiteral(")");
    // Stays 0 when ConflictRule::Ignore skips the row, as run reports a rowid only if something
    // changed.
    qint64 rowid = 0;
    run(sql, row.values(), {}, &rowid);
    return rowid;
}

int SqliteDatabase::update(const QString &table, const Row &values, const QString &where, const QVariantList &whereArgs)
{
    requireIdentifier(table);
    if (values.isEmpty())
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("mise à jour sans colonne dans %1").arg(table));
    QStringList sets;
    for (const QString &key : values.keys()) {
        requireIdentifier(key);
        sets.append(key + QStringLiteral(" = ?"));
    }
    QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    // The SET placeholders come first in the text, so their values must come first too: a = 1 and
    // b = 2 with where "id = ?" and 7 bind 1, 2, 7.
    return execute(sql, values.values() + whereArgs);
}

int SqliteDatabase::remove(const QString &table, const QString &where, const QVariantList &whereArgs)
{
    requireIdentifier(table);
    // An empty where deletes every row of the table, just as it makes update change every row.
    QString sql = QStringLiteral("DELETE FROM ") + table;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return execute(sql, whereArgs);
}

QList<Row> SqliteDatabase::tableInfo(const QString &table)
{
    requireIdentifier(table);
    // A table that does not exist gives an empty list, not an error, so columnExists answers false
    // for it.
    return query(QStringLiteral("PRAGMA table_info(") + table + QStringLiteral(")"));
}

bool SqliteDatabase::tableExists(const QString &table)
{
    // The name is bound as a value here and needs no identifier check. The comparison is
    // case-sensitive, unlike SQLite's own lookup of table names.
    return !query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=?"), {table}).isEmpty();
}

bool SqliteDatabase::indexExists(const QString &index)
{
    return !query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND name=?"), {index}).isEmpty();
}

bool SqliteDatabase::columnExists(const QString &table, const QString &column)
{
    for (const Row &r : tableInfo(table))
        if (r.value(QStringLiteral("name")).toString() == column)
            return true;
    return false;
}

bool SqliteDatabase::isPlainIdentifier(const QString &name)
{
    // Looked at for every column of every row written: a plain loop, not a
    // regular expression.
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        // A digit is accepted anywhere but first: "col_2" passes, "2col" does not. Accented
        // letters, spaces, quotes and dots are refused.
        if (!letter && (i == 0 || c < u'0' || c > u'9'))
            return false;
    }
    return true;
}

QString SqliteDatabase::inList(qsizetype count)
{
    // The leading space lets the result follow a column name directly: 3 gives " IN (?, ?, ?)".
    // Zero gives " IN ()", which SQLite accepts and which matches nothing.
    QString marks = QStringLiteral(" IN (");
    for (qsizetype i = 0; i < count; ++i)
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return marks + QLatin1Char(')');
}

} // namespace ormelune
