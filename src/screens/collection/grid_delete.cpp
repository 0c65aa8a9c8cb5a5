/*
 * Runs a grid's deletion behind a confirmation and keeps the success callback apart from the
 * failure path.
 */
#include "screens/collection/grid_delete.h"

#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/snack_bar.h"

namespace ormelune {

void confirmGridDelete(QWidget *screen, const GridDeleteTexts &texts, std::function<void()> remove,
                       std::function<void()> done)
{
    // The texts and both callbacks are captured by value, because the caller's own are gone by the
    // time the question is answered.
    ConfirmDialog::confirm(screen,
                           {texts.title, QStringLiteral("Confirmer la suppression de '%1' ?").arg(texts.name),
                            QStringLiteral("Supprimer"), QStringLiteral("Annuler")},
                           [screen, texts, remove = std::move(remove), done = std::move(done)] {
                               try {
                                   remove();
                               } catch (const std::exception &e) {
                                   tellFailure(screen,
                                               {.told = texts.failureMessage,
                                                .action = FailedAction::Delete,
                                                .logged = texts.failureLog,
                                                .withCause = false},
                                               e);
                                   // `done` stays outside the try block, so an exception thrown
                                   // while the grid reloads is not reported as a failed deletion.
                                   return;
                               }
                               if (done)
                                   done();
                           });
}

} // namespace ormelune
