#pragma once

#include <QString>

namespace ormelune {

// The key under which names of trees, pots and species are compared and
// searched, the one normalisation of every search and suggestion: trimmed,
// lower-cased, French accents folded (composed or not), white space collapsed.
QString normalizeForCompare(const QString &text);

} // namespace ormelune
