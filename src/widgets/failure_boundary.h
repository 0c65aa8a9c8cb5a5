#pragma once

#include "widgets/failure_text.h"

#include <QString>
#include <exception>
#include <source_location>

class QWidget;

namespace ormelune {

// What the grower asked for that failed, in the words the page tells it.
struct FailedStep
{
    // What the grower reads before the cause ("L’intervention n’a pas été
    // enregistrée : ", "Erreur : "); the whole message when `withCause` is
    // false.
    QString told;
    // What the plain words of an unknown cause speak of.
    FailedAction action = FailedAction::Save;
    // The log line's start, when the log names the step otherwise than the
    // grower reads it ("❌ Erreur lors de la suppression du bonsaï : ");
    // else "❌ " and `told`.
    QString logged = {};
    // False for a page whose message stands alone, without the cause.
    bool withCause = true;
};

// The one boundary between a failed action of the grower and what is said of
// it. One line goes to the developer log, with the technical detail, on the
// logging category of the caller's folder; then, while `page` lives, its
// window's error strip tells what failed and why (failureText's words).
//
// `page` is the page, the dialog or the sheet the grower acted in; a caller
// whose page may have closed during the failed call passes its QPointer,
// which is null by then: the line is still logged, nothing is shown.
//
// Returns the message as told (or as it would have been), for a page that
// also keeps it in place.
//
//   } catch (const std::exception &e) {
//       tellFailure(self, {QStringLiteral("Le thème n’a pas pu être ajouté : ")}, e);
//       return;
//   }
QString tellFailure(QWidget *page, const FailedStep &step, const std::exception &e,
                    const std::source_location &where = std::source_location::current());

} // namespace ormelune
