#pragma once

#include <QString>

namespace ormelune {

// Characters as the grower sees them: an emoji made of several code points
// (a flag, a family, a skin tone), or a letter with its accents, is one.
namespace VisibleCharacters {

// How many code units a character may take at most before the text is
// taken for longer than what it is counted against (marks piled on one
// letter): a count never reads more than this many times its bound.
constexpr qsizetype kMaxUnitsEach = 16;

// What a picture character (an emoji: outside the first plane, or joined)
// counts for where a text's bound stands for the time to lay it out: one
// takes as long to lay out and draw as twenty letters, or more.
constexpr int kPictureWeight = 20;

// How many there are in `text`, counting no further than `stopAfter`: the
// rest of a long text is not read, and `stopAfter` + 1 then means "more".
// With `pictureWeight`, a picture character counts for that many.
qsizetype count(const QString &text, qsizetype stopAfter, int pictureWeight = 1);
// The first characters of `text` that `characters` holds (counted as
// count() does), never cutting one in two.
QString left(const QString &text, qsizetype characters, int pictureWeight = 1);
// Where those end in `text`, in code units: `text.size()` when the whole
// text fits.
qsizetype fittingEnd(const QString &text, qsizetype characters, int pictureWeight = 1);
// Keeps what a field is given within `bound` characters (counted as count()
// does), as a paste is taken: a half of a character drawn with two code
// units goes, then what passes the bound is cut from before the cursor
// `pos`, from what was just put in. True when anything past the bound was cut.
bool cutBeforeCursor(QString &input, int &pos, qsizetype bound, int pictureWeight = 1);

} // namespace VisibleCharacters

} // namespace ormelune
