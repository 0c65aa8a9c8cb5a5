/*
 * Builds the French locale on each call and can install it as QLocale's default.
 */
#include "utils/french_locale.h"

namespace ormelune {

namespace FrenchLocale {

QLocale locale()
{
    return QLocale(QLocale::French, QLocale::France);
}

void makeDefault()
{
    QLocale::setDefault(locale());
}

} // namespace FrenchLocale

} // namespace ormelune
