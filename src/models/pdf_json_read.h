#pragma once

#include "utils/json_util.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace ormelune {

// Tolerant readers shared by the PDF settings models: settings travel in
// archives and presets written by other versions, so a value of the wrong
// kind falls back to its default instead of failing.
namespace PdfJsonRead {

// Shortest text of a double that still shows it is one (12.0 stays "12.0").
inline QString doubleText(double d)
{
    if (!std::isfinite(d))
        return std::isnan(d) ? QStringLiteral("NaN")
                             : (d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    QString s = QString::number(d, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')))
        s += QStringLiteral(".0");
    return s;
}

// The value as text whatever its JSON kind; null reads as empty.
inline QString textForm(const Json &v)
{
    if (v.is_null())
        return {};
    if (v.is_string())
        return fromStd(v.get<std::string>());
    if (v.is_boolean())
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.is_number_unsigned())
        return QString::number(v.get<quint64>());
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    if (v.is_number_float())
        return doubleText(v.get<double>());
    return fromStd(v.dump());
}

inline const Json *member(const Json &obj, const char *key)
{
    if (!obj.is_object())
        return nullptr;
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

// A JSON integer as qint64, bounded instead of wrapped.
inline qint64 integerOf(const Json &v)
{
    if (v.is_number_unsigned()) {
        const quint64 u = v.get<quint64>();
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    return v.get<qint64>();
}

// An integer, or the text form parsed as a decimal integer.
inline std::optional<qint64> readInteger(const Json *v)
{
    if (!v)
        return std::nullopt;
    if (v->is_number_integer())
        return integerOf(*v);
    bool ok = false;
    const qint64 n = textForm(*v).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

inline int boundedInt(qint64 n, int lo, int hi)
{
    return int(std::clamp<qint64>(n, lo, hi));
}

inline QStringList textList(const Json *v)
{
    QStringList out;
    if (!v || !v->is_array())
        return out;
    for (const Json &e : *v)
        out.append(textForm(e));
    return out;
}

inline Json toJsonArray(const QStringList &list)
{
    Json a = Json::array();
    for (const QString &s : list)
        a.push_back(toStd(s));
    return a;
}

} // namespace PdfJsonRead

} // namespace ormelune
