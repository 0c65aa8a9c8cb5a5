#pragma once

#include <QDialog>
#include <QList>

class QBoxLayout;
class QPushButton;

namespace ormelune {

// The start-up question when the folder the configuration names for the
// collection cannot be used: missing, empty where the collection should be,
// or (portable mode) refusing to be written. The grower may look again once
// the disk is back, and, where `otherWays` allows it, choose the folder the
// collection now lives in or start a new collection there on purpose.
// Closing the dialog (Escape) is quitting; Return looks again.
//
// Tests either queue the answer (no dialog is shown then) or drive the real
// dialog ("collectionFolderDialog") with its buttons "folderQuitButton",
// "folderRetryButton", "folderChooseButton" and "folderStartNewButton".
class CollectionFolderDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Choice
    {
        Quit,
        Retry,
        ChooseFolder,
        StartNew,
    };

    static Choice ask(const QString &title, const QString &text, bool otherWays);

    static void queueAnswer(Choice choice);
    static void clearQueuedAnswers();
    // The text of the last question asked (shown or answered from the queue).
    static QString lastQuestion();

    CollectionFolderDialog(const QString &title, const QString &text, bool otherWays, QWidget *parent = nullptr);
    Choice choice() const { return m_choice; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPushButton *addChoice(const QString &label, const char *name, Choice choice);
    // The buttons stand in a row when they fit, one above the other on a
    // narrow screen rather than cut their labels.
    void arrangeButtons(int width);

    QBoxLayout *m_buttons = nullptr;
    QList<QPushButton *> m_choiceButtons;
    Choice m_choice = Choice::Quit;
};

} // namespace ormelune
