#include "platform/french_environment.h"
#include "utils/french_locale.h"

#include <QByteArray>
#include <QLocale>
#include <QtGlobal>

namespace ormelune {

namespace FrenchEnvironment {

void apply()
{
    static const QByteArray french("fr_FR.UTF-8");
    // LC_ALL would override every other choice: the session's character set
    // moves to LC_CTYPE, where file names are decoded, and the rest is French.
    QByteArray ctype = qgetenv("LC_ALL");
    if (ctype.isEmpty())
        ctype = qgetenv("LC_CTYPE");
    if (ctype.isEmpty())
        ctype = qgetenv("LANG");
    if (!ctype.isEmpty())
        qputenv("LC_CTYPE", ctype);
    qunsetenv("LC_ALL");
    for (const char *name :
         {"LANG", "LC_NUMERIC", "LC_TIME", "LC_MONETARY", "LC_MESSAGES", "LC_MEASUREMENT", "LC_PAPER", "LC_COLLATE"})
        qputenv(name, french);
    qputenv("LANGUAGE", "fr_FR:fr");
    FrenchLocale::makeDefault();
}

} // namespace FrenchEnvironment

} // namespace ormelune
