#pragma once

#include <QString>

namespace ormelune {

// Characters as the grower sees them: an emoji made of several code points
// (a flag, a family, a skin tone), or a letter with its accents, is one.
namespace VisibleCharacters {

// How many a character may take at most, in code units, before the text is
// taken for longer than what it is counted against (marks piled on one
// letter): a count never walks more than this many times its bound.
constexpr qsizetype kMaxUnitsEach = 16;

// How many there are in `text`, counting no further than `stopAfter`: the
// rest of a long text is not walked, and `stopAfter` + 1 then means "more".
qsizetype count(const QString &text, qsizetype stopAfter);
// The first `characters` of `text`, never cutting one in two.
QString left(const QString &text, qsizetype characters);

} // namespace VisibleCharacters

} // namespace ormelune
