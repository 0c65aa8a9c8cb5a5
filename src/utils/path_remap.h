#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace ormelune {

// Where a stored path goes once its file moved: the new path, or none when
// the path stays as it is. The repositories rewrite their own path columns
// with it, the service that moved the files saying where each one went.
using PathRemap = std::function<std::optional<QString>(const QString &storedPath)>;

} // namespace ormelune
