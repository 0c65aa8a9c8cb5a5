/*
 * Stores the work edited in a dialog and decides how the dialog and its page go on. What is needed
 * from the dialog is read first, then the save ends in one of three ways. An exception leaves the
 * dialog open, a count of zero rejects it and runs `gone`, and another count accepts it and passes
 * the work to `saved`.
 */
#include "widgets/edited_work_save.h"

#include "services/care/work_actions.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/snack_bar.h"
#include "widgets/travail_edit_dialog.h"

#include <QPointer>

namespace ormelune {

namespace EditedWorkSave {

void save(QWidget *page, TravailEditDialog *dialog, const QString &treeName, const std::function<void()> &gone,
          const Saved &saved)
{
    // Closing the dialog or showing a message can run code that deletes either widget; these
    // pointers then read null instead of dangling.
    QPointer<QWidget> self(page);
    QPointer<TravailEditDialog> dialogGuard(dialog);
    Travail work = dialog->editedTravail();
    const TacheType type = dialog->chosenType();
    const bool wasDone = dialog->wasDone();
    int updated = 0;
    try {
        updated = WorkActions::save(work, WorkActions::ReminderText{treeName, type.libelle()},
                                    dialog->dropsMix() ? TravailRepository::MixOnSave::Drop
                                                       : TravailRepository::MixOnSave::Keep);
    } catch (const std::exception &e) {
        tellFailure(self,
                    {.told = QStringLiteral("❌ L’intervention n’a pas été enregistrée : "),
                     .logged = QStringLiteral("⚠️ Intervention %1 non enregistrée : ").arg(work.uuid())},
                    e);
        return;
    }
    if (updated == 0) {
        // Deleted meanwhile (with its tree, or elsewhere): nothing was written.
        if (dialogGuard)
            dialogGuard->reject();
        if (!self)
            return;
        showErrorSnackBar(self, QStringLiteral("Cette intervention n’existe plus : rien n’a été enregistré."));
        gone();
        return;
    }
    // Closed before `saved` runs, so that whatever the page opens next does not appear while this
    // dialog is still waiting.
    if (dialogGuard)
        dialogGuard->accept();
    if (self)
        saved(work, type, WorkActions::nextAfterSave(type, wasDone, work) == WorkActions::Next::AskForMix);
}

} // namespace EditedWorkSave

} // namespace ormelune
