/*
 * Reads typed values from the statement's current row by column position. Positions are found once
 * by name, then each reader asks for the value's kind before it fetches the value, and either
 * converts it, gives none or throws through RowReader.
 */
#include "models/positional_row_reader.h"

#include "models/row_reader.h"

namespace ormelune {

// The lookup runs on a view of the bytes, so a repeated text costs no new string. The map keeps
// its own copy of the key and does not depend on the caller's bytes afterwards.
QString PositionalRowReader::TextPool::take(QByteArrayView utf8)
{
    const std::string_view key(utf8.data(), size_t(utf8.size()));
    const auto found = m_texts.find(key);
    if (found != m_texts.end())
        return found->second;
    QString text = QString::fromUtf8(utf8.data(), utf8.size());
    m_texts.emplace(std::string(key), text);
    return text;
}

void PositionalRowReader::locate(const StatementRow &row, std::span<Column> columns)
{
    // Positions left from an earlier statement are cleared, so a column this one lacks ends at -1.
    for (Column &c : columns)
        c.index = -1;
    const int count = row.columnCount();
    for (int i = 0; i < count; ++i) {
        const QString name = row.columnName(i);
        // The scan does not stop at a match: with columns uuid, nom, uuid, the position of uuid
        // ends at 2.
        for (Column &c : columns)
            if (name == QLatin1String(c.name))
                c.index = i;
    }
}

// Turns an unlocated column into Null before the row is touched. The readers fetch a value only
// after a kind other than Null, so -1 never reaches the row as a position.
StatementRow::Kind PositionalRowReader::kindOf(const Column &c) const
{
    return c.index < 0 ? StatementRow::Kind::Null : m_row.kind(c.index);
}

bool PositionalRowReader::isMissing(const Column &c) const
{
    return kindOf(c) == StatementRow::Kind::Null;
}

std::optional<QString> PositionalRowReader::text(const Column &c, TextPool *pool) const
{
    switch (kindOf(c)) {
    case StatementRow::Kind::Null: return std::nullopt;
    case StatementRow::Kind::Text: return pool ? pool->take(m_row.utf8(c.index)) : m_row.text(c.index);
    default: RowReader::throwWrongKind(m_table, c.name, "un texte", m_row.value(c.index));
    }
}

std::optional<qint64> PositionalRowReader::lenientInteger(const Column &c) const
{
    switch (kindOf(c)) {
    case StatementRow::Kind::Integer: return m_row.integer(c.index);
    case StatementRow::Kind::Text: return RowReader::parseWholeNumber(m_row.text(c.index));
    default:
        // A real's text form always carries a fraction or an exponent; a
        // blob is no number.
        return std::nullopt;
    }
}

std::optional<qint64> PositionalRowReader::integer(const Column &c) const
{
    switch (kindOf(c)) {
    case StatementRow::Kind::Null: return std::nullopt;
    case StatementRow::Kind::Integer: return m_row.integer(c.index);
    default: RowReader::throwWrongKind(m_table, c.name, "un entier", m_row.value(c.index));
    }
}

std::optional<double> PositionalRowReader::numberAsReal(const Column &c) const
{
    switch (kindOf(c)) {
    case StatementRow::Kind::Integer: return double(m_row.integer(c.index));
    case StatementRow::Kind::Real: return m_row.real(c.index);
    default: return std::nullopt;
    }
}

QString PositionalRowReader::anyText(const Column &c) const
{
    switch (kindOf(c)) {
    case StatementRow::Kind::Null: return {};
    case StatementRow::Kind::Text: return m_row.text(c.index);
    default: return RowReader::textForm(m_row.value(c.index));
    }
}

} // namespace ormelune
