#pragma once

#include "platform/statement_row.h"

#include <QString>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ormelune {

// Reads the columns of the row a statement stands on by position, with the
// rules of RowReader: a column the statement lacks, or NULL, is missing; a
// value of a kind the caller does not accept throws the same AppError naming
// the table and the column, so a damaged row is refused whole.
//
// Whole-table reads use it to fill their records without a generic row per
// record. A "SELECT *" read finds its columns by name once, on its first row.
class PositionalRowReader
{
public:
    // A column a record reads: its name, and its position once located
    // (-1: the statement has no such column).
    struct Column
    {
        const char *name;
        int index = -1;
    };

    // Texts that many rows repeat (a tree's uuid on each of its works, a task
    // type, a reminder list) converted once and shared by every record that
    // holds them. Lives for one read.
    class TextPool
    {
    public:
        QString take(QByteArrayView utf8);

    private:
        struct Hash
        {
            using is_transparent = void;
            size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
        };
        std::unordered_map<std::string, QString, Hash, std::equal_to<>> m_texts;
    };

    PositionalRowReader(const StatementRow &row, const char *table) : m_row(row), m_table(table) { }

    // Sets each column's position from the statement's column names; of two
    // columns of the same name the last one counts, as in a generic row.
    static void locate(const StatementRow &row, std::span<Column> columns);

    bool isMissing(const Column &c) const;
    // Text or none; any other kind throws. With a pool, the text is shared
    // with the earlier rows that held the same one.
    std::optional<QString> text(const Column &c, TextPool *pool = nullptr) const;
    // An integer as is; any other value is parsed from its text form by
    // RowReader::parseWholeNumber, so a real gives none. Never throws.
    std::optional<qint64> lenientInteger(const Column &c) const;
    // Integer or none; any other kind throws.
    std::optional<qint64> integer(const Column &c) const;
    // An integer or a real as a real; anything else gives none. Never throws.
    std::optional<double> numberAsReal(const Column &c) const;
    // The value's own text form (42 → "42"); missing gives "". Never throws.
    QString anyText(const Column &c) const;

private:
    StatementRow::Kind kindOf(const Column &c) const;

    const StatementRow &m_row;
    const char *m_table;
};

} // namespace ormelune
