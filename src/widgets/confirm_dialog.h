#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace ormelune {

// A yes/no question over the page: the question in bold, its explanation
// below, "no" as the default button, the page dimmed behind. Tests queue the
// answer a user would click; with an answer queued no dialog is shown.
//
// Usage:
//   if (!ConfirmDialog::ask(this, QStringLiteral("Supprimer ce pot ?"), details,
//                           QStringLiteral("Supprimer"), QStringLiteral("Annuler"), ConfirmDialog::Tone::Destructive))
//       return;
class ConfirmDialog
{
public:
    // The colour of the "yes" button: the theme's confirm green, red for an
    // action that deletes or loses something, orange for one that goes on
    // despite a warning.
    enum class Tone { Confirm, Destructive, Caution };

    static bool ask(QWidget *parent, const QString &title, const QString &text,
                    const QString &yesLabel = QStringLiteral("Oui"), const QString &noLabel = QStringLiteral("Annuler"),
                    bool destructive = false);
    static bool ask(QWidget *parent, const QString &title, const QString &text, const QString &yesLabel,
                    const QString &noLabel, Tone tone);

    static void queueAnswer(bool yes);
    static void clearQueuedAnswers();
    // The text of the last question asked (shown or answered from the queue).
    static QString lastQuestion();
    // The question (the bold line) of the last dialog asked.
    static QString lastTitle();
};

} // namespace ormelune
