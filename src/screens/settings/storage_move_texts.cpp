/*
 * Words the French texts shown around moving or opening a collection, choosing each one from what
 * the folders hold at the moment of the call. The obstacle check runs its tests in a fixed order
 * and returns at the first that matches, so the reader is told of one obstacle at a time and may
 * meet another on the next try. No state is kept between calls, so an answer can be outdated as
 * soon as a folder changes.
 */
#include "screens/settings/storage_move_texts.h"

#include "services/transfer/collection_mover.h"
#include "services/transfer/interrupted_move.h"
#include "utils/french_dates.h"

#include <QFileInfo>
#include <QStringList>

namespace ormelune {

namespace {

constexpr int kNamesShown = 5;

// « a », « b » … et 3 autres éléments
QString namesText(const QStringList &quoted)
{
    // Five names are listed in full; six give five names and « et 1 autre élément », eight give
    // five and « et 3 autres éléments ». Callers test for an empty list first, as it would give an
    // empty text.
    if (quoted.size() <= kNamesShown)
        return quoted.join(QStringLiteral(", "));
    const qsizetype more = quoted.size() - kNamesShown;
    return quoted.mid(0, kNamesShown).join(QStringLiteral(", "))
        + (more == 1 ? QStringLiteral(" et 1 autre élément") : QStringLiteral(" et %1 autres éléments").arg(more));
}

} // namespace

namespace StorageMoveTexts {

std::optional<Notice> defaultFolderObstacle(const QString &oldRoot, const QString &defaultRoot)
{
    const QString keep = QStringLiteral("Votre collection reste où elle est, dans « %1 ».").arg(oldRoot);
    // Comes first because the later tests treat what lies in the default folder as foreign to the
    // collection, which does not hold once one folder is inside the other.
    if (CollectionMover::overlaps(defaultRoot, oldRoot))
        return Notice{QStringLiteral("Le dossier par défaut n’est pas libre"),
                      QStringLiteral("Le dossier par défaut « %1 » et le dossier actuel de la collection sont "
                                     "imbriqués l’un dans l’autre : la collection ne peut pas y être déplacée.\n\n%2")
                          .arg(defaultRoot, keep)};
    // Tested before the database, since a half-made copy may already hold an ormelune.db and would
    // then be offered as a collection to open. The optional has three outcomes: no value lets the
    // checks go on, an empty source drops the « depuis » part, and a path is named in the text.
    if (const auto source = InterruptedMove::unfinishedSource(defaultRoot)) {
        // Decides the advice: a copy of the current collection only needs a restart, while one
        // from elsewhere or of unknown source is left to the user to delete.
        const bool ours = !source->isEmpty() && CollectionMover::samePath(*source, oldRoot);
        return Notice{
            QStringLiteral("Le dossier par défaut n’est pas libre"),
            QStringLiteral("Le dossier par défaut « %1 » contient une copie inachevée d’une collection : son "
                           "déplacement%2 a été interrompu avant la fin. Votre collection n’y est pas déplacée.\n\n%3"
                           "\n\n%4")
                .arg(defaultRoot, source->isEmpty() ? QString() : QStringLiteral(" depuis « %1 »").arg(*source),
                     ours ? QStringLiteral("Cette copie vient de votre collection actuelle : Ormelune la retire au "
                                           "prochain démarrage ; revenez ici ensuite.")
                          : QStringLiteral("Supprimez vous-même ce dossier s’il ne vous sert plus, puis revenez ici."),
                     keep)};
    }
    // exists() follows links and is false for one whose target is gone, so isSymLink() is needed
    // for such a link to count as occupying the name.
    const QFileInfo database(defaultRoot + QStringLiteral("/ormelune.db"));
    if (database.exists() || database.isSymLink())
        return Notice{
            QStringLiteral("Une autre collection occupe le dossier par défaut"),
            QStringLiteral(
                "Le dossier par défaut « %1 » contient déjà une base Ormelune (ormelune.db, modifiée le %2) : "
                "votre collection n’y est pas déplacée, pour ne pas la remplacer.\n\n"
                "Vous pouvez :\n"
                "• ouvrir la collection de ce dossier : « Choisir un autre dossier… », choisissez ce "
                "dossier, puis « Utiliser ce dossier » ;\n"
                "• ou, si elle ne vous sert plus, déplacer, renommer ou supprimer vous-même ce dossier, puis "
                "revenir ici.\n\n%3")
                .arg(defaultRoot, FrenchDates::momentAt(database.lastModified()), keep)};
    // Reached only when the default folder has no ormelune.db, so what remains to find is other
    // entries whose names collide.
    const QStringList clashes = CollectionMover::nameClashes(oldRoot, defaultRoot, false);
    if (!clashes.isEmpty())
        return Notice{QStringLiteral("Le dossier par défaut n’est pas libre"),
                      QStringLiteral("Le dossier par défaut « %1 » contient déjà %2 : votre collection n’y est pas "
                                     "déplacée, pour ne rien remplacer.\n\n"
                                     "Déplacez, renommez ou supprimez vous-même ces éléments, puis revenez ici.\n\n%3")
                          .arg(defaultRoot, namesText(clashes), keep)};
    return std::nullopt;
}

QString backToDefaultQuestion(const QString &oldRoot, const QString &defaultRoot)
{
    const QString question = QStringLiteral("La collection sera déplacée vers :\n") + defaultRoot;
    QStringList others;
    // Names are quoted here because namesText joins them as given. A single entry foreign to the
    // collection is enough to announce that the old folder stays.
    for (const QString &name : CollectionMover::otherEntries(oldRoot))
        others << QStringLiteral("« %1 »").arg(name);
    if (others.isEmpty())
        return question + QStringLiteral("\n\nL’ancien dossier sera supprimé.");
    // Both values go into one arg() call, which replaces the markers in a single pass. With
    // chained calls, a folder named "a%2" would have its own "%2" replaced by the list.
    return question
        + QStringLiteral(
              "\n\nL’ancien dossier « %1 » sera conservé, avec ce qui n’appartient pas à la collection : %2.")
              .arg(oldRoot, namesText(others));
}

QString unfinishedCopyRefusal(const QString &folder, const QString &source, const QString &currentRoot)
{
    const QString from = source.isEmpty() ? QString() : QStringLiteral(" depuis « %1 »").arg(source);
    // An empty source never reaches samePath and takes the second advice, since nothing then shows
    // that the copy came from the open collection.
    const QString then = !source.isEmpty() && CollectionMover::samePath(source, currentRoot)
        ? QStringLiteral("Cette copie vient de votre collection actuelle, qui est complète : "
                         "Ormelune la retire au prochain démarrage.")
        : QStringLiteral("Supprimez vous-même ce dossier s’il ne vous sert plus, ou choisissez-en "
                         "un autre.");
    return QStringLiteral("❌ Le dossier « %1 » contient une copie inachevée d’une collection : son déplacement%2 a été "
                          "interrompu avant la fin. Il n’est pas ouvert, pour ne pas vous montrer une collection "
                          "incomplète.\n\n%3")
        .arg(folder, from, then);
}

} // namespace StorageMoveTexts

} // namespace ormelune
