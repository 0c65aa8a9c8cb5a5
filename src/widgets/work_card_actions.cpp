/*
 * Carries out what a work's card offers, for whatever page shows it: opening its photos, its tree
 * or its mix, asking before a removal, and removing. The functions keep nothing themselves; the
 * page passes its data and a callback for what follows. A std::exception thrown while reading
 * photos or removing is told on the page and stops there, while the two page openings reload the
 * list through reloadOnReturn().
 */
#include "widgets/work_card_actions.h"

#include "services/care/work_actions.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/intervention_photos_sheet.h"
#include "widgets/navigator.h"
#include "widgets/routes.h"
#include "widgets/snack_bar.h"
#include "widgets/work_card_model.h"

#include <QPointer>

namespace ormelune {

namespace WorkCardActions {

namespace {

// Runs `reload` once back on the page, if it is still there.
std::function<void(bool)> reloadOnReturn(QWidget *page, const std::function<void()> &reload)
{
    // The function is copied, because it runs after the caller's reference may be gone. The
    // guarded pointer keeps it from acting for a deleted page, and an empty `reload` is skipped.
    return [self = QPointer<QWidget>(page), reload](bool) {
        if (self && reload)
            reload();
    };
}

} // namespace

void showPhotos(QWidget *page, QHash<QString, QList<PhotoRecord>> &photos, WorkCardModel *model, const Travail &travail,
                const std::function<void()> &reload)
{
    try {
        // When the fetch throws, nothing is inserted and `photos` keeps its former entry.
        photos.insert(travail.uuid(), PhotoRepository::instance().fetchPhotosForTravail(travail.uuid()));
    } catch (const std::exception &e) {
        tellFailure(page,
                    {.told = QStringLiteral("Les photos n’ont pas pu être lues : "),
                     .action = FailedAction::Read,
                     .logged = QStringLiteral("⚠️ Photos de l'intervention %1 illisibles : ").arg(travail.uuid())},
                    e);
        return;
    }
    // The sheet belongs to the page: what it calls back goes with it.
    InterventionPhotosSheet::showForWork(
        page, photos, travail,
        [&photos, model, travail] {
            // Looked up again at each call, so the card follows what has changed in `photos`. The
            // map and the model are held by address: both must outlive the sheet.
            model->setPicture(travail.uuid(), WorkCardModel::pictureOf(travail, photos.value(travail.uuid())));
        },
        reload);
}

void openTree(QWidget *page, const QHash<QString, Bonsai> &trees, const Travail &travail,
              const std::function<void()> &reload)
{
    const auto tree = trees.constFind(travail.bonsaiUuid());
    if (tree == trees.constEnd()) {
        showInfoSnackBar(page, QStringLiteral("Bonsaï introuvable"));
        return;
    }
    // The tree travels as a copy in the route's arguments. Without a navigator for the page,
    // nothing opens and `reload` does not run.
    if (Navigator *nav = Navigator::of(page))
        nav->pushNamed(Routes::bonsai, {{Routes::argBonsai, QVariant::fromValue(*tree)}}, reloadOnReturn(page, reload));
}

void openMix(QWidget *page, const Travail &travail, const TacheType &type, const std::function<void()> &reload)
{
    if (Navigator *nav = Navigator::of(page))
        nav->pushNamed(Routes::substratDetail, Routes::substratDetailArguments(travail, type, travail.bonsaiUuid()),
                       reloadOnReturn(page, reload));
}

void confirmRemoval(QWidget *page, const Travail &travail, const std::function<void()> &removed)
{
    // The removal is left to `removed`, handed to the dialog: this function deletes nothing
    // itself.
    ConfirmDialog::confirm(page,
                           ConfirmDialog::deletion(QStringLiteral("Supprimer l’intervention ?"),
                                                   QStringLiteral("Cette action est irréversible.")),
                           removed);
}

bool remove(QWidget *page, const Travail &travail)
{
    try {
        WorkActions::remove(travail.uuid());
    } catch (const std::exception &e) {
        tellFailure(
            page,
            {.told = QStringLiteral("L’intervention n’a pas pu être supprimée : "),
             .action = FailedAction::Delete,
             .logged = QStringLiteral("⚠️ Suppression de l'intervention %1 échouée : ").arg(travail.uuid())},
            e);
        // The failure has been told already; false only lets the caller skip what follows a
        // removal.
        return false;
    }
    return true;
}

} // namespace WorkCardActions

} // namespace ormelune
