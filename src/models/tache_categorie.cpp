/*
 * Turns a stored category key into a readable name, from a fixed table or by tidying the key.
 */
#include "models/tache_categorie.h"

#include <QHash>

namespace ormelune {

namespace TacheCategorie {

QString label(const QString &key)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("divers"), QStringLiteral("Divers")},
        {QStringLiteral("acquisition"), QStringLiteral("Acquisition")},
        {QStringLiteral("mise_en_forme"), QStringLiteral("Mise en forme")},
        {QStringLiteral("entretien"), QStringLiteral("Entretien")},
        {QStringLiteral("rempotage"), QStringLiteral("Rempotage")},
        {QStringLiteral("sante"), QStringLiteral("Santé")},
    };
    // The match is exact: "sante" gives "Santé", but "Sante" falls through and stays unaccented.
    if (const auto it = labels.constFind(key); it != labels.cend())
        return *it;
    // Trimming follows the replacement, so "_soin" gives "Soin". A key of underscores alone
    // becomes empty, hence the check before the first letter.
    QString shown = QString(key).replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed();
    if (!shown.isEmpty())
        shown[0] = shown[0].toUpper();
    return shown;
}

} // namespace TacheCategorie

} // namespace ormelune
