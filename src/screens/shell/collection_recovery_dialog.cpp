/*
 * Shows a warning box with two or three ways out and translates the clicked button into a Choice.
 * As a first step, ask records the text and lets a queued answer stand in for the box. Every
 * outcome other than a click on the restore or start-empty button comes back as Quit.
 */
#include "screens/shell/collection_recovery_dialog.h"

#include "widgets/focus_ring.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace ormelune {

namespace {

// Shared by all calls in the process and consumed in order; an answer not taken stays for the next
// ask until clearQueuedAnswers.
QList<CollectionRecoveryDialog::Choice> &queued()
{
    static QList<CollectionRecoveryDialog::Choice> q;
    return q;
}

QString &lastText()
{
    static QString t;
    return t;
}

} // namespace

CollectionRecoveryDialog::Choice CollectionRecoveryDialog::ask(const QString &title, const QString &text,
                                                               const QString &restoreLabel)
{
    lastText() = text;
    if (!queued().isEmpty())
        return queued().takeFirst();
    QMessageBox box;
    box.setObjectName(QStringLiteral("collectionRecoveryDialog"));
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(title);
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    QPushButton *quit = box.addButton(QStringLiteral("Quitter"), QMessageBox::RejectRole);
    quit->setObjectName(QStringLiteral("recoveryQuitButton"));
    QPushButton *restore = nullptr;
    // An empty label means there is nothing to offer for restoring: the button is left out and
    // restore stays null.
    if (!restoreLabel.isEmpty()) {
        restore = box.addButton(restoreLabel, QMessageBox::AcceptRole);
        restore->setObjectName(QStringLiteral("recoveryRestoreButton"));
    }
    QPushButton *startEmpty =
        box.addButton(QStringLiteral("Commencer une nouvelle collection vide"), QMessageBox::DestructiveRole);
    startEmpty->setObjectName(QStringLiteral("recoveryStartEmptyButton"));
    // Nothing is changed unless the grower picks a way out.
    box.setDefaultButton(quit);
    box.setEscapeButton(quit);
    // On a narrow screen the three long choices stand one above the other
    // rather than cut their labels.
    if (auto *buttons = box.findChild<QDialogButtonBox *>()) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        // The 160 pixels allow for what surrounds the buttons: a 700-pixel row counts as 860 and
        // is stacked on a screen 800 wide.
        if (screen && buttons->sizeHint().width() + 160 > screen->availableGeometry().width())
            buttons->setOrientation(Qt::Vertical);
    }
    FocusRing::showFromNow();
    box.exec();
    // The null check matters: clickedButton can be null too, and two nulls would compare equal and
    // report a restore nobody chose.
    if (restore && box.clickedButton() == restore)
        return Choice::Restore;
    if (box.clickedButton() == startEmpty)
        return Choice::StartEmpty;
    return Choice::Quit;
}

void CollectionRecoveryDialog::queueAnswer(Choice choice)
{
    queued().append(choice);
}

void CollectionRecoveryDialog::clearQueuedAnswers()
{
    queued().clear();
    lastText().clear();
}

QString CollectionRecoveryDialog::lastQuestion()
{
    return lastText();
}

} // namespace ormelune
