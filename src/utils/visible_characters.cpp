#include "utils/visible_characters.h"

#include <QTextBoundaryFinder>

namespace ormelune {

namespace {

// Where the first `characters` of `text` end (in code units), and how many
// of them it holds up to there (`passed`). Only the start of the text that
// these may take is read: its end is no boundary unless it is the text's.
qsizetype endOf(const QString &text, qsizetype characters, qsizetype &passed)
{
    passed = 0;
    const qsizetype window = qMin(text.size(), characters * VisibleCharacters::kMaxUnitsEach + 2);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), window);
    qsizetype at = 0;
    while (passed < characters) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0 || (next == window && window < text.size()))
            break;
        at = next;
        ++passed;
    }
    return at;
}

} // namespace

qsizetype VisibleCharacters::count(const QString &text, qsizetype stopAfter)
{
    qsizetype passed = 0;
    const qsizetype end = endOf(text, stopAfter, passed);
    return end < text.size() ? stopAfter + 1 : passed;
}

QString VisibleCharacters::left(const QString &text, qsizetype characters)
{
    if (text.size() <= characters)
        return text;
    qsizetype passed = 0;
    return text.left(endOf(text, characters, passed));
}

} // namespace ormelune
