#include "utils/helpers.h"

namespace ormelune {

namespace {

// What the general rule below makes of each character up to U+00FF, worked
// out once from that rule: such text needs no composition, and its lower
// case and folds stay single characters of the same range, so most names
// are keyed in one pass without building intermediate strings.
struct Latin1Keys
{
    char16_t key[256];
    bool space[256];
    bool keyed[256]; // false: left to the general rule
};

QString lowerAndFold(QString s)
{
    s = s.toLower();
    static const struct
    {
        const char16_t *from;
        char16_t to;
    } folds[] = {
        {u"éèêë", u'e'}, {u"àâä", u'a'}, {u"îï", u'i'}, {u"ôö", u'o'}, {u"ùûü", u'u'}, {u"ç", u'c'},
    };
    for (const auto &fold : folds) {
        for (const char16_t *c = fold.from; *c; ++c)
            s.replace(QChar(*c), QChar(fold.to));
    }
    return s;
}

const Latin1Keys &latin1Keys()
{
    static const Latin1Keys keys = [] {
        Latin1Keys k{};
        for (int c = 0; c < 256; ++c) {
            const QChar ch(c);
            k.space[c] = ch.isSpace();
            const QString folded = lowerAndFold(QString(ch));
            k.keyed[c] = k.space[c] || (folded.size() == 1 && folded.at(0).unicode() < 256 && !folded.at(0).isSpace());
            k.key[c] = folded.size() == 1 ? folded.at(0).unicode() : u'\0';
        }
        return k;
    }();
    return keys;
}

QString generalKey(const QString &text)
{
    // Letters typed or pasted on some systems keep their accents as separate
    // combining marks ("E" + U+0301): composed first, they fold like the others.
    const QString s = lowerAndFold(text.normalized(QString::NormalizationForm_C).trimmed());
    // Every kind of white space counts as one plain space: a name pasted from
    // a web page or a PDF carries no-break, thin or ideographic spaces that a
    // grower cannot tell from the ones typed.
    QString out;
    out.reserve(s.size());
    bool inSpace = false;
    for (const QChar c : s) {
        if (c.isSpace()) {
            if (!inSpace)
                out += QLatin1Char(' ');
            inSpace = true;
            continue;
        }
        inSpace = false;
        out += c;
    }
    return out;
}

} // namespace

QString normalizeForCompare(const QString &text)
{
    const Latin1Keys &keys = latin1Keys();
    QString out(text.size(), Qt::Uninitialized);
    QChar *to = out.data();
    qsizetype n = 0;
    bool spaceBefore = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u > 0xff || !keys.keyed[u])
            return generalKey(text);
        if (keys.space[u]) {
            // Leading and trailing spaces go, a run inside is one space.
            spaceBefore = n > 0;
            continue;
        }
        if (spaceBefore)
            to[n++] = QLatin1Char(' ');
        spaceBefore = false;
        to[n++] = QChar(keys.key[u]);
    }
    out.truncate(n);
    return out;
}

} // namespace ormelune
