/*
 * Carries out the corrections chosen on the audit screen. Plain deletions hand their service call
 * to confirmThenFix, which runs it through applyFix; covers, relinking, merging and single files
 * have a confirmed step of their own because they report their outcome differently. The lambdas
 * hold copies of the uuids and paths they need, since the finding these came from may be gone when
 * the dialog is answered. m_coversBusy and m_mergingUuid mark a cover repair or a merge under way,
 * and are cleared before run(), whose rebuild reads them.
 */
#include "screens/audit/db_audit_screen.h"

#include "screens/audit/audit_look.h"
#include "services/transfer/espece_pack_service.h"
#include "storage/photo_file_guard.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/snack_bar.h"

#include <QFileInfo>
#include <QPushButton>

#include <algorithm>

// The audit screen's changes of the data: each asks first (a deletion as a
// deletion), runs one call of the audit's services, tells how it went and
// runs the audit again.

namespace ormelune {

using AuditLook::treeCount;

// fix is copied into the dialog's callback, so it must own what it uses rather than refer to its
// caller's arguments, which may be gone when the answer comes.
void DbAuditScreen::confirmThenFix(const QString &title, const QString &text, const std::function<void()> &fix)
{
    ConfirmDialog::confirm(this, ConfirmDialog::deletion(title, text), [this, fix] { applyFix(fix); });
}

// A std::exception from fix ends here as a message and a log line, and the code below runs either
// way. A fix that succeeds shows no message: the report that run() builds is what shows the
// result.
void DbAuditScreen::applyFix(const std::function<void()> &fix)
{
    try {
        fix();
    } catch (const std::exception &e) {
        tellFailure(this,
                    {.told = QStringLiteral("Erreur pendant la correction : "),
                     .logged = QStringLiteral("⚠️ [audit] Correction impossible : ")},
                    e);
    }
    // Even a fix that failed half-way may have changed something.
    markChanged();
    run();
}

void DbAuditScreen::fixSingleCover(const QString &photoUuid)
{
    confirmThenFix(
        QStringLiteral("Supprimer cette photo ?"),
        QStringLiteral("La photo sera supprimée de la base, et son fichier du disque s’il ne sert plus ailleurs."),
        [photoUuid] { DbAuditService::fixSingleCover(photoUuid); });
}

void DbAuditScreen::fixIncoherentSubstrat(const QString &travailUuid)
{
    confirmThenFix(QStringLiteral("Supprimer la composition de substrat ?"),
                   QStringLiteral("Les lignes de substrat de cette intervention seront supprimées de la base."),
                   [travailUuid] { DbAuditService::fixIncoherentSubstrat(travailUuid); });
}

// photoCount serves the wording alone; the service gets just the species and picks the photos
// itself. With 6 photos, 6 - 5 = 1 gives the singular sentence; with 8 the text speaks of the 3
// oldest.
void DbAuditScreen::autoFixEspeceExcess(const QString &especeUuid, int photoCount)
{
    confirmThenFix(
        QStringLiteral("Garder les 5 photos les plus récentes ?"),
        photoCount - 5 < 2
            ? QStringLiteral("La photo la plus ancienne de cette espèce sera supprimée de la base et du disque.")
            : QStringLiteral(
                  "Les %1 photos les plus anciennes de cette espèce seront supprimées de la base et du disque.")
                  .arg(photoCount - 5),
        [especeUuid] { DbAuditService::fixEspeceExcess(especeUuid); });
}

// Works in up to two passes. The first, with clearLostAsked false, counts the lost covers and, if
// there are some, stops at the question without having repaired anything. The dialog then calls
// the method again with true, which skips the count, and so the question, and passes the consent
// on to the service.
void DbAuditScreen::repairCoverUuids(bool clearLostAsked)
{
    // A cover whose picture is lost, on an owner with no other, can only be
    // cleared: that is asked first.
    int lost = 0;
    try {
        lost = clearLostAsked ? 0 : DbAuditService::countLostCovers();
    } catch (const std::exception &e) {
        // A failed count leaves lost at 0, so the repair goes on without the question, but still
        // with clearLostAsked false: the service is not told that clearing was agreed to.
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ [audit] Lecture des photos principales impossible : ") + errorText(e));
    }
    if (lost > 0) {
        ConfirmDialog::confirm(
            this,
            {QStringLiteral("Effacer les photos principales perdues ?"),
             QStringLiteral("%1 sans aucune photo désigne une photo principale introuvable. Sa photo principale sera "
                            "effacée ; vous pourrez en choisir une autre.")
                 .arg(lost == 1 ? QStringLiteral("Un élément") : QString::number(lost) + QStringLiteral(" éléments")),
             QStringLiteral("Effacer"), QStringLiteral("Annuler"), ConfirmDialog::Tone::Destructive},
            [this] { repairCoverUuids(true); });
        return;
    }
    m_coversBusy = true;
    updateAppBar();
    // Stays empty when the repair throws. That keeps a failure, already told in the catch, apart
    // from a repair that ran and changed 0 covers, which gets its own message below.
    std::optional<int> changed;
    try {
        changed = DbAuditService::repairAllCoverUuids(clearLostAsked);
    } catch (const std::exception &e) {
        tellFailure(this,
                    {.told = QStringLiteral("Erreur pendant la réparation des photos principales : "),
                     .logged = QStringLiteral("⚠️ [audit] Réparation des covers impossible : ")},
                    e);
    }
    m_coversBusy = false;
    if (changed && *changed > 0)
        showInfoSnackBar(this, QStringLiteral("Photos principales réparées"));
    else if (changed)
        showErrorSnackBar(this, QStringLiteral("Aucune photo principale n’a pu être réparée"));
    markChanged();
    run();
}

void DbAuditScreen::deleteOrphanFile(const QString &filePath)
{
    ConfirmDialog::confirm(
        this,
        ConfirmDialog::deletion(QStringLiteral("Supprimer ce fichier ?"),
                                QStringLiteral("Le fichier « %1 » sera supprimé définitivement du dossier des photos.")
                                    .arg(QFileInfo(filePath).fileName())),
        [this, filePath] { deleteOrphanFileConfirmed(filePath); });
}

void DbAuditScreen::deleteOrphanFileConfirmed(const QString &filePath)
{
    // Only inside photos/ and only while nothing names it; a refusal or a
    // failure leaves the file, and the next run shows it again.
    try {
        PhotoFileGuard::deleteIfUnreferenced(filePath);
    } catch (const std::exception &e) {
        // Unlike a failure in applyFix, this one goes to the log alone, with no message on the
        // screen.
        LOG_CONSOLE(
            Warning,
            QStringLiteral("⚠️ [audit] Impossible de supprimer le fichier %1 : %2").arg(filePath, errorText(e)));
    }
    markChanged();
    run();
}

void DbAuditScreen::deleteStrayPictures(const QList<AuditPhoto> &photos)
{
    // The pictures of one folder that nothing names: one confirmation, one run.
    QStringList paths;
    // The paths are copied out before asking, so the callback does not depend on the finding's
    // list of photos.
    for (const AuditPhoto &photo : photos)
        paths << photo.path;
    confirmThenFix(QStringLiteral("Supprimer ces fichiers ?"),
                   QStringLiteral("Les %1 sans référence de ce dossier seront supprimées définitivement "
                                  "du dossier des photos.")
                       .arg(countText(paths.size(), QStringLiteral("photo"))),
                   [paths] { DbAuditService::deleteStrayPictures(paths); });
}

// When keptCopy is set, the question gains a warning about restoring that copy, placed before the
// usual sentence. The deletion itself is the same either way.
void DbAuditScreen::deleteOrphanFolder(const QString &folderPath, const std::optional<QString> &keptCopy)
{
    const QString gone = QStringLiteral("Le dossier et tous ses fichiers seront supprimés définitivement.");
    confirmThenFix(QStringLiteral("Supprimer ce dossier ?"),
                   keptCopy ? QStringLiteral("Aucun bonsaï, pot ou intervention de la base actuelle ne possède ce "
                                             "dossier, mais la copie conservée « %1 » l’utilise encore : une fois "
                                             "le dossier supprimé, restaurer cette copie donnerait une collection "
                                             "sans ces photos.\n\n%2")
                                  .arg(*keptCopy, gone)
                            : gone,
                   [folderPath] { DbAuditService::deleteOrphanFolder(folderPath); });
}

void DbAuditScreen::relinkFolder(const QString &folderPath)
{
    ConfirmDialog::confirm(
        this,
        {QStringLiteral("Relier les photos à ce dossier ?"),
         QStringLiteral("Les photos introuvables à leur emplacement enregistré seront reliées aux fichiers du dossier "
                        "« %1 ». Aucun fichier n’est supprimé.")
             .arg(QFileInfo(folderPath).fileName()),
         QStringLiteral("Relier"), QStringLiteral("Annuler")},
        [this, folderPath] { relinkFolderConfirmed(folderPath); });
}

// Does not go through applyFix because it has a number to tell: the service returns how many
// photos it relinked, and the message shows it before the new audit starts.
void DbAuditScreen::relinkFolderConfirmed(const QString &folderPath)
{
    try {
        const int relinked = DbAuditService::relinkFolder(folderPath);
        showSuccessSnackBar(
            this,
            QStringLiteral("%1 reliée%2").arg(countText(relinked, QStringLiteral("photo")), pluralEnding(relinked)));
    } catch (const std::exception &e) {
        tellFailure(this,
                    {.told = QStringLiteral("Erreur pendant la liaison des photos : "),
                     .logged = QStringLiteral("⚠️ [audit] Liaison impossible du dossier %1 : ").arg(folderPath)},
                    e);
    }
    markChanged();
    run();
}

void DbAuditScreen::deleteOrphanNotification(const QString &notificationUuid)
{
    confirmThenFix(QStringLiteral("Supprimer ce rappel ?"), QStringLiteral("Le rappel sera supprimé de la base."),
                   [notificationUuid] { DbAuditService::deleteOrphanNotification(notificationUuid); });
}

void DbAuditScreen::deleteOrphanTemplateLink(const QString &linkUuid)
{
    confirmThenFix(
        QStringLiteral("Supprimer ce lien de programme ?"),
        QStringLiteral("Ce lien pointe vers un bonsaï ou un programme qui n’existe plus. Il sera supprimé de la base."),
        [linkUuid] { DbAuditService::deleteOrphanTemplateLink(linkUuid); });
}

// The checks cover a call that comes at the wrong moment: before a report exists, while covers are
// being worked on, or when the report holds no duplicate cover. updateAppBar hides or disables the
// button in these cases, but the question must not depend on the button alone.
void DbAuditScreen::fixCovers()
{
    if (!m_report || m_coversBusy)
        return;
    const bool any = std::any_of(m_report->issues.cbegin(), m_report->issues.cend(),
                                 [](const AuditIssue &issue) { return issue.isDuplicateCover(); });
    if (!any)
        return;
    ConfirmDialog::confirm(
        this,
        {QStringLiteral("Nettoyer les photos principales en double ?"),
         QStringLiteral("Les photos de couverture obsolètes (les plus anciennes) seront supprimées de la base et du "
                        "disque.\n\nLa photo principale la plus récente de chaque bonsaï / pot est conservée."),
         QStringLiteral("Nettoyer"), QStringLiteral("Annuler"), ConfirmDialog::Tone::Destructive},
        [this] { fixCoversConfirmed(); });
}

void DbAuditScreen::fixCoversConfirmed()
{
    m_coversBusy = true;
    updateAppBar();
    try {
        const int removed = DbAuditService::fixDuplicateCovers();
        showInfoSnackBar(this,
                         removed < 1 ? QStringLiteral("Aucun doublon trouvé")
                                     : QStringLiteral("%1 supprimé%2")
                                           .arg(countText(removed, QStringLiteral("doublon")), pluralEnding(removed)));
    } catch (const std::exception &e) {
        tellFailure(this,
                    {.told = QStringLiteral("Erreur pendant le nettoyage des photos principales : "),
                     .action = FailedAction::Delete,
                     .logged = QStringLiteral("⚠️ [audit] Nettoyage des covers impossible : ")},
                    e);
    }
    // Cleared after the catch, so that a failure does not leave the button disabled, and before
    // run(), whose rebuild sets the button from this flag.
    m_coversBusy = false;
    markChanged();
    run();
}

// keepIndex says which of the first two species survives, and 1 - keepIndex is the other: 0 keeps
// the first and absorbs the second, 1 does the reverse. A merge under way, a group of fewer than
// two or an index other than 0 and 1 ends the call without a question.
void DbAuditScreen::mergeEspeces(const EspeceDuplicateGroup &group, int keepIndex)
{
    if (m_mergingUuid || group.especes.size() < 2 || keepIndex < 0 || keepIndex > 1)
        return;
    const Espece kept = group.especes.at(keepIndex);
    const Espece absorbed = group.especes.at(1 - keepIndex);
    // One arg() call fills the four values in a single pass; with chained calls, a species name
    // containing "%3" would be taken for a placeholder. value() gives 0 for a missing count
    // instead of failing on the index.
    const QString text =
        QStringLiteral("L’espèce « %1 » (%2) sera absorbée par « %3 » (%4).\n\n"
                       "Tous les bonsaïs, photos et documents attachés seront réattribués à l’espèce conservée.\n\n"
                       "Cette action est irréversible.")
            .arg(absorbed.nom(), treeCount(group.bonsaiCounts.value(1 - keepIndex)), kept.nom(),
                 treeCount(group.bonsaiCounts.value(keepIndex)));
    ConfirmDialog::confirm(this,
                           {QStringLiteral("Confirmer la fusion"), text, QStringLiteral("Fusionner"),
                            QStringLiteral("Annuler"), ConfirmDialog::Tone::Caution},
                           [this, absorbed, kept] { mergeEspecesConfirmed(absorbed, kept); });
}

// A failed merge returns early and keeps the report on the screen, so the buttons disabled at the
// start have to be enabled again here. After a success run() discards the report with its buttons,
// and m_mergingUuid is already reset when the new ones are built.
void DbAuditScreen::mergeEspecesConfirmed(const Espece &absorbed, const Espece &kept)
{
    m_mergingUuid = absorbed.uuid();
    for (QPushButton *b : findChildren<QPushButton *>(QStringLiteral("keepEspeceButton")))
        b->setEnabled(false);
    try {
        EspecePackService::mergeEspeces(absorbed, kept);
    } catch (const std::exception &e) {
        m_mergingUuid.reset();
        for (QPushButton *b : findChildren<QPushButton *>(QStringLiteral("keepEspeceButton")))
            b->setEnabled(true);
        tellFailure(this, {.told = QStringLiteral("Erreur lors de la fusion : ")}, e);
        return;
    }
    m_mergingUuid.reset();
    markChanged();
    showSuccessSnackBar(this, QStringLiteral("« %1 » fusionné dans « %2 ».").arg(absorbed.nom(), kept.nom()));
    run();
}

} // namespace ormelune
