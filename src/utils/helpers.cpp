#include "utils/helpers.h"

#include <QRegularExpression>

QString normalizeForCompare(const QString &text)
{
    QString s = text.trimmed().toLower();
    static const struct { const char16_t *from; char16_t to; } folds[] = {
        {u"éèêë", u'e'}, {u"àâä", u'a'}, {u"îï", u'i'}, {u"ôö", u'o'}, {u"ùûü", u'u'}, {u"ç", u'c'},
    };
    for (const auto &fold : folds) {
        for (const char16_t *c = fold.from; *c; ++c)
            s.replace(QChar(*c), QChar(fold.to));
    }
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    s.replace(spaces, QStringLiteral(" "));
    return s;
}
