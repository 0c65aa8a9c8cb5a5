/*
 * Runs what follows a saved work as a chain of callbacks: an optional yes/no question, the mix
 * page, the pot picker and, from the picker, a loop through the pot form. An answer may come long
 * after the function that asked has returned, so each later step is a lambda holding copies of its
 * data and a QPointer to the page; once the page is gone the chain stops without calling `done`. A
 * failure to read or link pots is told to the user and ends the chain with no pot. The picker
 * override is the one state kept between calls.
 */
#include "widgets/work_follow_up.h"

#include "repositories/pot_repository.h"
#include "services/care/work_actions.h"
#include "services/catalogue/bonsai_service.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/navigator.h"
#include "widgets/routes.h"
#include "widgets/snack_bar.h"

#include <QPointer>
#include <memory>

namespace ormelune {

namespace WorkFollowUp {

namespace {

// Returns a reference to one function-local static, so what setPotPicker stores is what showPicker
// later tests; it starts empty, which selects the built-in dialog.
PotPicker &potPicker()
{
    static PotPicker picker;
    return picker;
}

void showPicker(QWidget *page, const QList<Pot> &pots, const std::optional<Pot> &current, PotAnswer answer)
{
    if (potPicker()) {
        potPicker()(page, pots, current, std::move(answer));
        return;
    }
    showPotPickerDialog(page, pots, current, std::move(answer));
}

// The pot form for a new pot; `made` is told the pot it saved, if any.
void openNewPotForm(QWidget *page, std::function<void(const std::optional<Pot> &made)> closed)
{
    Navigator *nav = Navigator::of(page);
    if (!nav) {
        closed(std::nullopt);
        return;
    }
    // Shared between two callbacks: the form's save fills it, the form's closing reads it. It
    // stays empty when the form is left without saving, and the shared pointer keeps it alive
    // after this function returns.
    auto made = std::make_shared<std::optional<Pot>>();
    const Routes::PotSaved onSaved = [made](const Pot &pot) { *made = pot; };
    QPointer<QWidget> self(page);
    nav->pushNamed(Routes::newPot, {{Routes::argOnPotSaved, QVariant::fromValue(onSaved)}}, [self, made, closed](bool) {
        // This test lets `closed` use the page again without checking it a second time.
        if (self)
            closed(*made);
    });
}

} // namespace

void setPotPicker(PotPicker picker)
{
    potPicker() = std::move(picker);
}

void offerPot(QWidget *page, const QString &bonsaiUuid, const std::optional<Pot> &current,
              std::function<void(const std::optional<Pot> &linked)> done)
{
    QList<Pot> pots;
    try {
        pots = PotRepository::instance().fetchAvailablePotsForBonsai(bonsaiUuid);
    } catch (const std::exception &e) {
        tellFailure(page,
                    {.told = QStringLiteral("Les pots libres n’ont pas pu être lus : "),
                     .action = FailedAction::Read,
                     .logged = QStringLiteral("⚠️ Pots libres non lus (arbre %1) : ").arg(bonsaiUuid)},
                    e);
        done(std::nullopt);
        return;
    }
    // The current pot as the list has it (it may have changed meanwhile).
    std::optional<Pot> chosen;
    // A current pot that is not among the pots just read leaves `chosen` empty, so the picker
    // opens with none chosen.
    if (current)
        for (const Pot &pot : pots)
            if (pot.uuid() == current->uuid())
                chosen = pot;
    QPointer<QWidget> self(page);
    // The lambda keeps `current`, not `chosen`: on a new round the pot is looked up again in a
    // fresh list.
    showPicker(page, pots, chosen, [self, bonsaiUuid, current, done](const PotPickerResult &result) {
        if (!self)
            return;
        if (result.kind == PotPickerResult::Kind::NewPot) {
            openNewPotForm(self, [self, bonsaiUuid, current, done](const std::optional<Pot> &made) {
                // The pot just made is the one chosen, found by its uuid
                // (never a namesake); without one, the pot chosen before.
                offerPot(self, bonsaiUuid, made ? made : current, done);
            });
            return;
        }
        // Reached for an answer that is neither a new pot nor a picked one; `done` still runs, so
        // the caller's flow goes on without a link.
        if (result.kind != PotPickerResult::Kind::Pot || !result.pot) {
            done(std::nullopt);
            return;
        }
        try {
            BonsaiService::linkPot(bonsaiUuid, result.pot->uuid());
        } catch (const std::exception &e) {
            tellFailure(self,
                        {.told = QStringLiteral("Le pot n’a pas pu être associé à l’arbre : "),
                         .logged = QStringLiteral("⚠️ Pot %1 non associé à l’arbre %2 : ")
                                       .arg(result.pot->uuid(), bonsaiUuid)},
                        e);
            done(std::nullopt);
            return;
        }
        // Only here, after linkPot has returned without throwing, does `done` receive a pot.
        done(result.pot);
    });
}

void enterMix(QWidget *page, const Travail &travail, const TacheType &type, const Options &options,
              std::function<void()> done)
{
    QPointer<QWidget> self(page);
    // Captured by value because it may run from the question's answer, when the caller's
    // references are no longer valid.
    auto open = [self, travail, type, options, done] {
        if (!self)
            return;
        Navigator *nav = Navigator::of(self);
        if (!nav) {
            // Without a navigator the mix page can't open, but the caller is still told that the
            // chain has ended.
            done();
            return;
        }
        // The mix page brings the tree's substrate text up to date itself
        // (or applies this mix when asked): nothing is written here after it.
        nav->pushNamed(Routes::substratDetail, Routes::substratDetailArguments(travail, type, travail.bonsaiUuid()),
                       [self, travail, type, options, done](bool) {
                           // The page may have gone while the mix page was open, so it is tested
                           // again. The bool handed back is ignored: the pot step depends on the
                           // options and the work, not on how the mix page closed.
                           if (!self)
                               return;
                           if (!options.offerPot || !WorkActions::offersPotAfterMix(travail, type)) {
                               done();
                               return;
                           }
                           offerPot(self, travail.bonsaiUuid(), options.currentPot,
                                    [done, potLinked = options.potLinked](const std::optional<Pot> &linked) {
                                        // `potLinked` goes first so that the page's copy of the
                                        // tree is current when `done` runs.
                                        if (linked && potLinked)
                                            potLinked(*linked);
                                        done();
                                    });
                       });
    };
    if (!options.askFirst) {
        open();
        return;
    }
    // Unlike `open`, which makes its own test, `done` knows nothing of the page, so the guard is
    // added here.
    auto later = [self, done] {
        if (self)
            done();
    };
    const bool asked = ConfirmDialog::open(
        page,
        {QStringLiteral("Substrat"), QStringLiteral("Souhaitez-vous saisir le substrat utilisé pour ce travail ?"),
         QStringLiteral("Oui"), QStringLiteral("Plus tard")},
        [open, later](bool yes) {
            if (yes)
                open();
            else
                later();
        });
    // Another question already open over the page: this one counts as "Plus tard".
    if (!asked)
        later();
}

} // namespace WorkFollowUp

} // namespace ormelune
