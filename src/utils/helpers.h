#pragma once

#include <QString>

// The key under which names of trees, pots and species are compared and
// searched: trimmed, lower-cased, French accents folded, white space collapsed.
QString normalizeForCompare(const QString &text);
