/*
 * Builds the closing message of an import from its summary: a heading, the counted losses joined
 * by semicolons, then a pointer to the reports screen.
 */
#include "services/transfer/import_summary.h"

namespace ormelune {

QString ImportSummary::warningText() const
{
    if (!hasWarnings())
        return {};
    QStringList parts;
    if (const qsizetype n = missingPictures.size(); n == 1)
        parts << QStringLiteral("1 photo manquait dans l’archive et n’a pas été importée");
    else if (n > 1)
        parts << QStringLiteral("%1 photos manquaient dans l’archive et n’ont pas été importées").arg(n);
    if (const qsizetype n = refusedRows.size(); n == 1)
        parts << QStringLiteral("1 ligne de l’archive a été refusée (identifiant, nom ou chemin invalide)");
    else if (n > 1)
        parts << QStringLiteral("%1 lignes de l’archive ont été refusées (identifiant, nom ou chemin invalide)").arg(n);
    if (tidyingLeft)
        parts << QStringLiteral("le rangement de quelques fichiers se terminera au prochain démarrage");
    // Only `reportProblems` raises the heading to "problèmes"; missing pictures and refused rows
    // alone remain "avertissements".
    const QString head =
        reportProblems ? QStringLiteral("Import avec problèmes") : QStringLiteral("Import avec avertissements");
    // With only a report flag set there are no parts, so the heading ends in a full stop instead
    // of a colon.
    QString text = parts.isEmpty() ? head + QLatin1Char('.')
                                   : QStringLiteral("%1 : %2.").arg(head, parts.join(QStringLiteral(" ; ")));
    // Left-over tidying alone adds no pointer.
    if (!missingPictures.isEmpty() || !refusedRows.isEmpty() || reportProblems || reportWarnings)
        text += QStringLiteral(" Le détail est dans « Rapports d’import ».");
    return text;
}

} // namespace ormelune
