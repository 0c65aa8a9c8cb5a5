#pragma once

#include <QColor>
#include <QString>

namespace ormelune {

// Reads a colour stored as text ("#RRGGBB", task types, care programmes).
// Only "#" followed by exactly six hexadecimal digits parses, giving an
// opaque colour; with `allowAlpha`, "#AARRGGBB" parses too. Anything else
// ("#ABC", "rouge", "", "#GG0000", surrounding junk) gives `fallback`, so a
// damaged value never shows as transparent or as a random colour.
//
// Usage: QColor c = colorFromText(type.couleur, QColor(0x9E, 0x9E, 0x9E));
QColor colorFromText(const QString &text, const QColor &fallback, bool allowAlpha = false);

} // namespace ormelune
