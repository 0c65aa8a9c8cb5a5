#pragma once

#include <QString>
#include <optional>

class QWidget;

// A yes/no question in a modal dialog. Tests queue the answer a user would
// click; with an answer queued no dialog is shown.
class ConfirmDialog
{
public:
    static bool ask(QWidget *parent, const QString &title, const QString &text,
                    const QString &yesLabel = QStringLiteral("Oui"), const QString &noLabel = QStringLiteral("Annuler"),
                    bool destructive = false);

    static void queueAnswer(bool yes);
    static void clearQueuedAnswers();
    // The text of the last question asked (shown or answered from the queue).
    static QString lastQuestion();
};
