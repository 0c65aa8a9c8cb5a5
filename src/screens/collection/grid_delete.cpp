#include "screens/collection/grid_delete.h"

#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/confirm_dialog.h"
#include "widgets/snack_bar.h"

namespace ormelune {

bool confirmGridDelete(QWidget *screen, const GridDeleteTexts &texts, const std::function<void()> &remove)
{
    if (!ConfirmDialog::ask(screen, texts.title, QStringLiteral("Confirmer la suppression de '%1' ?").arg(texts.name),
                            QStringLiteral("Supprimer"), QStringLiteral("Annuler")))
        return false;
    try {
        remove();
    } catch (const std::exception &e) {
        Log::console(texts.failureLog + errorText(e));
        showErrorSnackBar(screen, texts.failureMessage);
        return false;
    }
    return true;
}

} // namespace ormelune
