#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace ormelune {

// A yes/no question over the page: the question in bold, its explanation
// below, "no" as the default button, the page dimmed behind. Tests queue the
// answer a user would click; with an answer queued no dialog is shown and the
// answer comes back at once.
//
// The question never waits in an event loop of its own: it opens and returns,
// and the caller goes on in the function it hands over, which runs only if
// the widget that asked still exists when the answer comes (a page closed or
// reloaded under the question cannot be acted on twice or once too late).
//
// Usage:
//   ConfirmDialog::confirm(this,
//                          {QStringLiteral("Supprimer ce pot ?"), details, QStringLiteral("Supprimer"),
//                           QStringLiteral("Annuler"), ConfirmDialog::Tone::Destructive},
//                          [this] { deleteNow(); });
class ConfirmDialog
{
public:
    // The colour of the "yes" button: the theme's confirm green, red for an
    // action that deletes or loses something, orange for one that goes on
    // despite a warning.
    enum class Tone
    {
        Confirm,
        Destructive,
        Caution
    };

    struct Question
    {
        QString title;
        QString text;
        QString yesLabel = QStringLiteral("Oui");
        QString noLabel = QStringLiteral("Annuler");
        Tone tone = Tone::Confirm;
        // Return answers "yes", the filled button, rather than "no": only
        // for a question whose "yes" loses nothing.
        bool yesOnReturn = false;
    };

    // A question before deleting something: "Supprimer" in red, "Annuler".
    static Question deletion(const QString &title, const QString &text);

    // Asks over `parent`'s window and returns at once; `onAnswer` hears the
    // answer (an Escape, a click beside the card or the window going away are
    // "no") unless `parent` is gone by then. While a question is already open
    // over that window, nothing is asked and false is returned: a second click
    // on the same button neither stacks a second question nor acts twice.
    static bool open(QWidget *parent, const Question &question, std::function<void(bool yes)> onAnswer);
    // The same, going on only with "yes".
    static bool confirm(QWidget *parent, const Question &question, std::function<void()> onYes);

    // Before the main window exists (questions of the start-up, before the
    // application's event loop runs): the question in a window of its own,
    // answered before this returns.
    static bool askBeforeWindow(const Question &question);

    static void queueAnswer(bool yes);
    static void clearQueuedAnswers();
    // The text of the last question asked (shown or answered from the queue).
    static QString lastQuestion();
    // The question (the bold line) of the last dialog asked.
    static QString lastTitle();
};

} // namespace ormelune
