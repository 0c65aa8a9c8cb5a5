#include "utils/count_text.h"
#include "utils/french_locale.h"

#include <QLocale>

namespace ormelune {

QString pluralEnding(qint64 n, const QString &ending)
{
    return n >= 2 ? ending : QString();
}

QString countText(qint64 n, const QString &singular, const QString &plural)
{
    const QString word = n < 2 ? singular : plural.isEmpty() ? singular + QLatin1Char('s') : plural;
    // French groups thousands with a narrow no-break space: "2 003 interventions".
    return FrenchLocale::locale().toString(n) + QLatin1Char(' ') + word;
}

} // namespace ormelune
