#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

namespace ormelune {

// One order-preserving JSON type for the whole program: stored formats need
// their key order kept and 4 told apart from 4.0.
using Json = nlohmann::ordered_json;

inline std::string toStd(const QString &s)
{
    return s.toStdString();
}
inline QString fromStd(const std::string &s)
{
    return QString::fromStdString(s);
}

// Parses UTF-8 bytes; throws nlohmann::json::parse_error on malformed input.
inline Json parseJson(const QByteArray &bytes)
{
    return Json::parse(bytes.constBegin(), bytes.constEnd());
}

// Compact UTF-8 encoding (no white space).
inline QByteArray dumpJson(const Json &j)
{
    return QByteArray::fromStdString(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace ormelune
