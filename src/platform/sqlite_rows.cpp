/*
 * Turns the rows of a running statement into Qt values. query and forEachRow both give run a
 * callback, which is called for each row while the gate is held: query copies the row into a Row,
 * forEachRow wraps the statement in a StatementRow that reads columns on demand. scalar is built
 * on query and keeps one value of its result.
 */
#include "platform/sqlite_database.h"

#include <QSet>
#include <sqlite3.h>

namespace ormelune {

// Rows as they come out of a statement: generic rows, or read in place.

namespace {

QVariant columnValue(sqlite3_stmt *stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
        // The text is asked for before its size: the first call may convert the value to UTF-8,
        // and the size must be that of the converted bytes. Passing the size also keeps text that
        // contains a zero character whole.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt, i)));
    }
    case SQLITE_BLOB: {
        // For a blob of length zero SQLite gives a null pointer and size 0, which makes an empty
        // QByteArray in a valid QVariant, still distinct from the invalid one of SQL NULL.
        const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt, i));
        return QVariant(QByteArray(data, sqlite3_column_bytes(stmt, i)));
    }
    default: return QVariant();
    }
}

} // namespace

QList<Row> SqliteDatabase::query(const QString &sql, const QVariantList &params)
{
    QList<Row> rows;
    // Read once the first row is there: a kept statement is prepared again
    // by its first step when the schema changed meanwhile (ALTER TABLE adds
    // a column to "SELECT *").
    int columns = -1;
    QStringList names;
    bool distinctNames = true;
    run(sql, params, [&](sqlite3_stmt *stmt) {
        if (columns < 0) {
            columns = sqlite3_column_count(stmt);
            for (int i = 0; i < columns; ++i)
                names.append(QString::fromUtf8(sqlite3_column_name(stmt, i)));
            // "SELECT a.id, b.id" gives two names but a set of one, so its rows must go through
            // insert, which can meet a name already in the row.
            distinctNames = QSet<QString>(names.cbegin(), names.cend()).size() == names.size();
        }
        // A row of distinct column names is filled without looking each
        // name up.
        Row row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i) {
            if (distinctNames)
                row.appendNew(names.at(i), columnValue(stmt, i));
            else
                row.insert(names.at(i), columnValue(stmt, i));
        }
        rows.append(std::move(row));
    });
    return rows;
}

void SqliteDatabase::forEachRow(const QString &sql, const QVariantList &params,
                                const std::function<void(const StatementRow &)> &fn)
{
    // fn runs with the gate held, so other threads' statements on this connection wait until the
    // last row is done. A statement fn starts itself on the same thread enters the gate as a
    // nested one. If fn throws, the run stops and the statement is finalized instead of cached.
    run(sql, params, [&](sqlite3_stmt *stmt) { fn(StatementRow(stmt)); });
}

int StatementRow::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString StatementRow::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

StatementRow::Kind StatementRow::kind(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER: return Kind::Integer;
    case SQLITE_FLOAT: return Kind::Real;
    case SQLITE_TEXT: return Kind::Text;
    case SQLITE_BLOB: return Kind::Blob;
    default: return Kind::Null;
    }
}

qint64 StatementRow::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double StatementRow::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString StatementRow::text(int column) const
{
    const QByteArrayView bytes = utf8(column);
    return QString::fromUtf8(bytes.data(), bytes.size());
}

QByteArrayView StatementRow::utf8(int column) const
{
    // A NULL column gives an empty view. Reading a number this way converts it inside the
    // statement, so kind must be asked before, not after.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return QByteArrayView(text, sqlite3_column_bytes(m_stmt, column));
}

QVariant StatementRow::value(int column) const
{
    return columnValue(m_stmt, column);
}

QVariant SqliteDatabase::scalar(const QString &sql, const QVariantList &params)
{
    // The whole result is read even though one value is kept. No row and a NULL value both come
    // back as an invalid QVariant.
    const QList<Row> rows = query(sql, params);
    if (rows.isEmpty() || rows.first().isEmpty())
        return {};
    return rows.first().entries().first().second;
}

} // namespace ormelune
