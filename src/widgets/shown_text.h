#pragma once

#include <QFontMetrics>
#include <QString>

namespace ormelune {

// What a label, a card or a list row shows of a grower's text, read no
// further than it can show. A text stored before its field had a bound
// (an older collection, a species pack, an archive) can be tens of
// thousands of emoji or millions of letters: laying it out whole to cut
// it, to measure it or to show it in a tooltip freezes the window.
namespace ShownText {

// What a label of several lines or a tooltip shows at most, counted as
// VisibleCharacters counts, a picture character for several letters.
constexpr int kMostShown = 10000;
// What a label of one line holds at most: more than the widest window
// shows on one line.
constexpr int kMostOnOneLine = 500;

// The beginning of `text`, `most` characters at most (a picture character
// counting for several), ending with "…" when text is left out.
QString head(const QString &text, qsizetype most = kMostShown);
// The beginning of `text` that `lines` lines `width` pixels wide can hold,
// whatever the font (no character is narrower than a pixel but those that
// join others), ending with "…" when text is left out.
QString forWidth(const QString &text, qreal width, int lines = 1);
// `text` on one line cut with "…" at `width`, as QFontMetrics::elidedText
// cuts it, laying out only the beginning the width can hold.
QString elided(const QFontMetrics &metrics, const QString &text, int width);
QString elided(const QFontMetricsF &metrics, const QString &text, qreal width);

// How wide `text` is on one line, or a width over `most` when it is wider
// than that, measuring no more of it than `most` needs.
qreal advance(const QFontMetricsF &metrics, const QString &text, qreal most);

// The most characters (code units) one call of the functions above kept of
// a text since resetForTesting(): for the tests.
qint64 longestKeptForTesting();
void resetForTesting();

} // namespace ShownText

} // namespace ormelune
