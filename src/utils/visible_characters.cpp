#include "utils/visible_characters.h"

#include <algorithm>

#include <QTextBoundaryFinder>

namespace ormelune {

namespace {

// A character drawn from a picture font: beyond the first plane, or joined
// or turned into a picture by a selector.
bool isPicture(const QChar *unit, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        if (unit[i].isSurrogate() || unit[i] == QChar(0x200D) || unit[i] == QChar(0xFE0F))
            return true;
    return false;
}

// Where the characters that `characters` holds end in `text` (in code
// units), and what they count for (`passed`). Only the start of the text
// that these may take is read: its end is no boundary unless it is the
// text's.
qsizetype endOf(const QString &text, qsizetype characters, int pictureWeight, qsizetype &passed)
{
    const qsizetype widest = qMin(text.size(), characters * VisibleCharacters::kMaxUnitsEach + 2);
    // Most characters take one or two code units: the boundaries are first
    // looked for in that much of the text, in more only when the characters
    // run on past it, so that a long paste is read about as far as it is kept.
    for (qsizetype window = qMin(widest, characters * 2 + 2);; window = qMin(widest, window * 8)) {
        passed = 0;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), window);
        qsizetype at = 0;
        bool windowEnded = false;
        while (passed < characters) {
            const qsizetype next = finder.toNextBoundary();
            if (next < 0 || (next == window && window < text.size())) {
                windowEnded = next == window;
                break;
            }
            const qsizetype weight =
                pictureWeight > 1 && isPicture(text.constData() + at, next - at) ? pictureWeight : 1;
            if (passed + weight > characters) {
                passed = characters + 1; // one more would go past the bound
                break;
            }
            at = next;
            passed += weight;
        }
        if (!windowEnded || window == widest)
            return at;
    }
}

} // namespace

qsizetype VisibleCharacters::fittingEnd(const QString &text, qsizetype characters, int pictureWeight)
{
    qsizetype passed = 0;
    return endOf(text, characters, pictureWeight, passed);
}

qsizetype VisibleCharacters::count(const QString &text, qsizetype stopAfter, int pictureWeight)
{
    qsizetype passed = 0;
    const qsizetype end = endOf(text, stopAfter, pictureWeight, passed);
    return end < text.size() ? stopAfter + 1 : passed;
}

QString VisibleCharacters::left(const QString &text, qsizetype characters, int pictureWeight)
{
    if (text.size() <= characters && pictureWeight <= 1)
        return text;
    qsizetype passed = 0;
    return text.left(endOf(text, characters, pictureWeight, passed));
}

bool VisibleCharacters::cutBeforeCursor(QString &input, int &pos, qsizetype bound, int pictureWeight)
{
    for (qsizetype i = input.size() - 1; i >= 0; --i) {
        const QChar c = input.at(i);
        const bool lone = c.isHighSurrogate() ? i + 1 >= input.size() || !input.at(i + 1).isLowSurrogate()
            : c.isLowSurrogate()              ? i == 0 || !input.at(i - 1).isHighSurrogate()
                                              : false;
        if (lone) {
            input.remove(i, 1);
            if (pos > i)
                --pos;
        }
    }
    if (count(input, bound, pictureWeight) <= bound)
        return false;
    pos = int(std::clamp<qsizetype>(pos, 0, input.size()));
    const QString after = input.mid(pos);
    const qsizetype room = qMax<qsizetype>(0, bound - count(after, bound, pictureWeight));
    const QString before = left(input.left(pos), room, pictureWeight);
    input = before + after;
    pos = int(before.size());
    return true;
}

} // namespace ormelune
