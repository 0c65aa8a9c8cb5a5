#pragma once

#include <QString>

namespace ormelune {

// The start-up question when the collection's file is gone or cannot be
// read while start-up copies exist: quit, restore the newest sound copy, or
// start a new empty collection. Tests either queue the answer (no dialog is
// shown then) or click the buttons of the real dialog.
class CollectionRecoveryDialog
{
public:
    enum class Choice
    {
        Quit,
        Restore,
        StartEmpty,
    };

    // `restoreLabel` empty: no copy can be restored and that choice is not
    // offered. The buttons are "recoveryQuitButton", "recoveryRestoreButton"
    // and "recoveryStartEmptyButton"; closing the dialog is quitting.
    static Choice ask(const QString &title, const QString &text, const QString &restoreLabel);

    static void queueAnswer(Choice choice);
    static void clearQueuedAnswers();
    // The text of the last question asked (shown or answered from the queue).
    static QString lastQuestion();
};

} // namespace ormelune
