#include "utils/helpers.h"

namespace ormelune {

QString normalizeForCompare(const QString &text)
{
    // Letters typed or pasted on some systems keep their accents as separate
    // combining marks ("E" + U+0301): composed first, they fold like the others.
    QString s = text.normalized(QString::NormalizationForm_C).trimmed().toLower();
    static const struct { const char16_t *from; char16_t to; } folds[] = {
        {u"éèêë", u'e'}, {u"àâä", u'a'}, {u"îï", u'i'}, {u"ôö", u'o'}, {u"ùûü", u'u'}, {u"ç", u'c'},
    };
    for (const auto &fold : folds) {
        for (const char16_t *c = fold.from; *c; ++c)
            s.replace(QChar(*c), QChar(fold.to));
    }
    // Every kind of white space counts as one plain space: a name pasted from
    // a web page or a PDF carries no-break, thin or ideographic spaces that a
    // grower cannot tell from the ones typed.
    QString out;
    out.reserve(s.size());
    bool inSpace = false;
    for (const QChar c : std::as_const(s)) {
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

} // namespace ormelune
