#pragma once

#include "utils/row.h"

#include <QDateTime>
#include <QPair>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <optional>

namespace ormelune {

// Reads the columns of one row for a record's fromMap, by the few kinds the
// records accept. A key that is absent reads like NULL ("missing"). A value of
// a kind the caller does not accept throws AppError naming the table and the
// column, so a damaged row is refused whole instead of half-read.
//
// Also holds the small writing and log-text helpers the records share.
class RowReader
{
public:
    RowReader(const Row &row, const char *table) : m_row(row), m_table(table) { }

    bool isMissing(const char *key) const;

    // Text or none; any other kind throws.
    std::optional<QString> text(const char *key) const;
    // Text; missing or any other kind throws.
    QString requiredText(const char *key) const;
    // Integer or none; a real, a text or any other kind throws.
    std::optional<qint64> integer(const char *key) const;
    // Integer, or `fallback` when missing; other kinds throw.
    qint64 integer(const char *key, qint64 fallback) const { return integer(key).value_or(fallback); }
    // Integer read as a flag: exactly 1 is true; missing gives `fallback`.
    bool flag(const char *key, bool fallback) const;
    // The value's own text form (42 → "42"); missing gives "". Never throws.
    QString anyText(const char *key) const;
    // The same text form of any value; invalid or NULL gives "".
    static QString textForm(const QVariant &v);
    // An integer or a real as a real; anything else gives none. Never throws.
    std::optional<double> numberAsReal(const char *key) const;
    // An integer as is; missing gives none; any other value is parsed from its
    // text form by parseWholeNumber, so a real (3.0 included) gives none.
    // Never throws.
    std::optional<qint64> lenientInteger(const char *key) const;

    // Whole number in decimal, or hexadecimal after "0x"; an optional sign
    // and surrounding white space allowed; none when it does not parse or
    // does not fit in 64 bits.
    static std::optional<qint64> parseWholeNumber(const QString &text);

    // The AppError of a value of the wrong kind in `table`.`column`.
    [[noreturn]] static void throwWrongKind(const char *table, const char *column, const char *expected,
                                            const QVariant &found);

    // A fresh random version-4 uuid, lower case, without braces.
    static QString freshUuid();

    // Column values for toMap: none becomes NULL.
    static QVariant nullable(const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant(); }
    static QVariant nullable(const std::optional<qint64> &v) { return v ? QVariant(*v) : QVariant(); }
    static QVariant nullable(const std::optional<double> &v) { return v ? QVariant(*v) : QVariant(); }
    static QVariant trimmedOrNull(const std::optional<QString> &v) { return v ? QVariant(v->trimmed()) : QVariant(); }

    // Log text of a record: "Name{label: value, label: null}".
    static QString describe(const char *className, std::initializer_list<QPair<const char *, QString>> pairs);
    static QString show(const QString &v) { return v; }
    static QString show(const std::optional<QString> &v) { return v ? *v : QStringLiteral("null"); }
    static QString show(qint64 v) { return QString::number(v); }
    static QString show(const std::optional<qint64> &v) { return v ? QString::number(*v) : QStringLiteral("null"); }
    static QString show(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

private:
    QVariant present(const char *key) const; // invalid when missing
    [[noreturn]] void wrongKind(const char *key, const char *expected, const QVariant &found) const;

    const Row &m_row;
    const char *m_table;
};

} // namespace ormelune
