/*
 * Puts a yes/no question over a page through ConfirmDialog and routes the answer to one of two
 * callbacks.
 */
#include "widgets/substrat_question.h"

#include "widgets/confirm_dialog.h"

namespace ormelune {

void askToEnterSubstrat(QWidget *page, std::function<void()> enter, std::function<void()> later)
{
    const bool asked = ConfirmDialog::open(
        page,
        {QStringLiteral("Substrat"), QStringLiteral("Souhaitez-vous saisir le substrat utilisé pour ce travail ?"),
         QStringLiteral("Oui"), QStringLiteral("Plus tard")},
        [enter, later](bool yes) {
            const auto &next = yes ? enter : later;
            // Calling an empty std::function throws, and `later` is empty by default.
            if (next)
                next();
        });
    if (!asked && later)
        later();
}

} // namespace ormelune
