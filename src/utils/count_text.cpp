#include "utils/count_text.h"

namespace ormelune {

QString pluralEnding(qint64 n, const QString &ending)
{
    return n >= 2 ? ending : QString();
}

QString countText(qint64 n, const QString &singular, const QString &plural)
{
    const QString word = n < 2 ? singular : plural.isEmpty() ? singular + QLatin1Char('s') : plural;
    return QString::number(n) + QLatin1Char(' ') + word;
}

} // namespace ormelune
