#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>

struct sqlite3_stmt;

namespace ormelune {

class SqliteDatabase;

// The row a statement stands on, read by column position: nothing is copied
// or converted until a column is asked for. Lives only for the duration of
// the callback SqliteDatabase::forEachRow hands it to.
class StatementRow
{
public:
    enum class Kind
    {
        Null,
        Integer,
        Real,
        Text,
        Blob
    };

    int columnCount() const;
    // The column's name as the statement gives it (its alias when it has one).
    QString columnName(int column) const;
    Kind kind(int column) const;
    // Only meaningful for a column of that kind.
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    // The UTF-8 bytes of a text column, valid until the next column read of
    // the same column or the next row.
    QByteArrayView utf8(int column) const;
    // The value as the generic rows hold it (NULL → invalid QVariant).
    QVariant value(int column) const;

private:
    friend class SqliteDatabase;
    explicit StatementRow(sqlite3_stmt *stmt) : m_stmt(stmt) { }
    sqlite3_stmt *m_stmt;
};

} // namespace ormelune
