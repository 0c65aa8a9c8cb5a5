#pragma once

#include <QString>

namespace ormelune {

// The one plural rule of the counts on screen, French's: 0 and 1 take the
// singular, 2 and more the plural ("0 photo", "1 bonsaï", "2 bonsaïs").

// The ending of a word counted `n` times: "s" (or `ending`) from 2 on,
// nothing below.
QString pluralEnding(qint64 n, const QString &ending = QStringLiteral("s"));

// The number, its thousands grouped, and its word: "1 travail", "3 travaux",
// "2 003 interventions". Without `plural`, the
// plural is the singular with an "s".
QString countText(qint64 n, const QString &singular, const QString &plural = QString());

} // namespace ormelune
