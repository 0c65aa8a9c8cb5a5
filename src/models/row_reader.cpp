/*
 * Checks and converts the generic values of a row for the records. Each keyed reader goes through
 * present(), which folds an absent key, an invalid value and NULL into one missing case, then
 * sorts the value by its stored type. Strict readers turn a wrong kind into an AppError, while
 * lenient ones fall back to a text form, a parsed number or none. The static helpers keep no
 * state, and the positional reader uses some of them so that both readers follow the same rules.
 */
#include "models/row_reader.h"

#include "utils/errors.h"

#include <QLocale>
#include <QMetaType>
#include <QUuid>
#include <limits>

namespace ormelune {

namespace {

// Bool is not in the list, so a boolean value is refused by integer() and flag() instead of
// counting as 0 or 1.
bool isInteger(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: return true;
    default: return false;
    }
}

bool isReal(const QVariant &v)
{
    const int id = v.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

bool isText(const QVariant &v)
{
    return v.metaType().id() == QMetaType::QString;
}

// Missing is tested first because a null value can still carry a type and would otherwise be named
// after it.
QString kindName(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("aucune valeur");
    if (isInteger(v))
        return QStringLiteral("un entier");
    if (isReal(v))
        return QStringLiteral("un réel");
    if (isText(v))
        return QStringLiteral("un texte");
    if (v.metaType().id() == QMetaType::QByteArray)
        return QStringLiteral("des données binaires");
    return QStringLiteral("une valeur de type %1").arg(QLatin1String(v.metaType().name()));
}

// Text form of a real as the rest of the program prints numbers: 12.0 keeps
// its ".0" so that a real never reads like an integer.
QString realText(double d)
{
    QString s = QString::number(d, 'g', QLocale::FloatingPointShortest);
    // 3.0 prints as "3" and gains ".0". A text with an exponent, such as "1e+20", already differs
    // from an integer, and "inf" and "nan" must stay as they are.
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1String("inf"))
        && !s.contains(QLatin1String("nan")))
        s += QLatin1String(".0");
    return s;
}

// Accepts ASCII digits only and must consume the whole text: one foreign character, a space
// included, gives none, as does an empty text.
std::optional<quint64> parseDigits(QStringView digits, int base)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : digits) {
        int d;
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            d = u - u'0';
        else if (base == 16 && u >= u'a' && u <= u'f')
            d = 10 + (u - u'a');
        else if (base == 16 && u >= u'A' && u <= u'F')
            d = 10 + (u - u'A');
        else
            return std::nullopt;
        if (d >= base)
            return std::nullopt;
        // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently. In
        // base 10, 1844674407370955161 may still take a final 5, which gives the largest 64-bit
        // value, but a 6 is refused.
        if (value > (std::numeric_limits<quint64>::max() - quint64(d)) / quint64(base))
            return std::nullopt;
        value = value * quint64(base) + quint64(d);
    }
    return value;
}

} // namespace

QVariant RowReader::present(const char *key) const
{
    const QVariant v = m_row.value(QLatin1String(key));
    if (!v.isValid() || v.isNull())
        return {};
    return v;
}

bool RowReader::isMissing(const char *key) const
{
    return !present(key).isValid();
}

void RowReader::wrongKind(const char *key, const char *expected, const QVariant &found) const
{
    throwWrongKind(m_table, key, expected, found);
}

// One arg() call fills all four places, so a percent sign inside an inserted text is not taken for
// a placeholder. The expected kind is decoded as UTF-8 because it may hold accents.
void RowReader::throwWrongKind(const char *table, const char *column, const char *expected, const QVariant &found)
{
    throw AppError::forGrower(
        QStringLiteral("Donnée invalide dans %1.%2 : %3 attendu, %4 trouvé")
            .arg(QLatin1String(table), QLatin1String(column), QString::fromUtf8(expected), kindName(found)));
}

std::optional<QString> RowReader::text(const char *key) const
{
    const QVariant v = present(key);
    if (!v.isValid())
        return std::nullopt;
    if (!isText(v))
        wrongKind(key, "un texte", v);
    return v.toString();
}

// A missing value also goes to wrongKind, which then reports "aucune valeur" as found. An empty
// text is present and passes.
QString RowReader::requiredText(const char *key) const
{
    const QVariant v = present(key);
    if (!v.isValid() || !isText(v))
        wrongKind(key, "un texte", v);
    return v.toString();
}

std::optional<qint64> RowReader::integer(const char *key) const
{
    const QVariant v = present(key);
    if (!v.isValid())
        return std::nullopt;
    if (!isInteger(v))
        wrongKind(key, "un entier", v);
    return v.toLongLong();
}

// The fallback covers a missing value only: a stored 0 or 2 gives false even when the fallback is
// true.
bool RowReader::flag(const char *key, bool fallback) const
{
    const auto v = integer(key);
    return v ? *v == 1 : fallback;
}

QString RowReader::anyText(const char *key) const
{
    return textForm(present(key));
}

// Reals take their own path to keep the ".0", and binary data is decoded as UTF-8.
QString RowReader::textForm(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (isReal(v))
        return realText(v.toDouble());
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.metaType().id() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

std::optional<double> RowReader::numberAsReal(const char *key) const
{
    const QVariant v = present(key);
    if (v.isValid() && (isInteger(v) || isReal(v)))
        return v.toDouble();
    return std::nullopt;
}

// Where integer() would throw on the text "42", this gives 42. Binary data and booleans give none.
std::optional<qint64> RowReader::lenientInteger(const char *key) const
{
    const QVariant v = present(key);
    if (!v.isValid())
        return std::nullopt;
    if (isInteger(v))
        return v.toLongLong();
    if (isReal(v))
        return std::nullopt; // its text form always carries a fraction or exponent
    if (!isText(v))
        return std::nullopt;
    return parseWholeNumber(v.toString());
}

// The sign is taken off before the prefix, so " -0x1F " reads as base 16, magnitude 31, result
// -31. A second sign or a space after the sign fails in parseDigits.
std::optional<qint64> RowReader::parseWholeNumber(const QString &text)
{
    QStringView s = QStringView(text).trimmed();
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'+' || s.front() == u'-')) {
        negative = s.front() == u'-';
        s = s.mid(1);
    }
    int base = 10;
    // A bare "0x" is too short for the prefix; it stays decimal and fails on the "x".
    if (s.size() > 2 && s.front() == u'0' && (s.at(1) == u'x' || s.at(1) == u'X')) {
        base = 16;
        s = s.mid(2);
    }
    const auto magnitude = parseDigits(s, base);
    if (!magnitude)
        return std::nullopt;
    constexpr quint64 maxPositive = quint64(std::numeric_limits<qint64>::max());
    if (negative) {
        // The negative side reaches one further than the positive one. That magnitude,
        // 9223372036854775808, does not fit in a qint64 before negation, so the minimum is
        // returned directly.
        if (*magnitude > maxPositive + 1)
            return std::nullopt;
        return *magnitude == maxPositive + 1 ? std::numeric_limits<qint64>::min() : -qint64(*magnitude);
    }
    if (*magnitude > maxPositive)
        return std::nullopt;
    return qint64(*magnitude);
}

QString RowReader::freshUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Labels and values are joined as they are, without quoting or escaping, so the result is for
// reading and not for parsing back.
QString RowReader::describe(const char *className, std::initializer_list<QPair<const char *, QString>> pairs)
{
    QStringList parts;
    for (const auto &p : pairs)
        parts.append(QLatin1String(p.first) + QLatin1String(": ") + p.second);
    return QLatin1String(className) + QLatin1Char('{') + parts.join(QLatin1String(", ")) + QLatin1Char('}');
}

} // namespace ormelune
