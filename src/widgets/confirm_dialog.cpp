/*
 * Asks yes/no questions, either in a panel over the asking widget's window or, when that window
 * isn't visible, in a message box of its own. The usual path returns at once and gives the answer
 * to a callback; the start-up path blocks until it has one. Both record the question's words, then
 * use up a queued answer if there is one, in which case nothing is shown. The queue, the recorded
 * words and the pointer to the open box are shared by all callers without a lock, so calls belong
 * on the GUI thread.
 */
#include "widgets/confirm_dialog.h"

#include "widgets/app_theme.h"
#include "widgets/focus_ring.h"
#include "widgets/overlay_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

namespace ormelune {

namespace {

// Answers are taken from the front and added at the back, one per question.
QList<bool> &queued()
{
    static QList<bool> q;
    return q;
}

QString &lastText()
{
    static QString t;
    return t;
}

QString &lastTitleText()
{
    static QString t;
    return t;
}

// The confirm green, the destructive red, or the orange of the style
// sheet's "caution" buttons.
void giveTone(QPushButton *button, ConfirmDialog::Tone tone)
{
    switch (tone) {
    case ConfirmDialog::Tone::Destructive: AppTheme::setRole(button, AppTheme::Role::Destructive); return;
    case ConfirmDialog::Tone::Caution:
        button->setProperty("role", QStringLiteral("caution"));
        // The style sheet reads the property when the button is polished, so it must be polished
        // again to take the new role.
        button->style()->unpolish(button);
        button->style()->polish(button);
        return;
    case ConfirmDialog::Tone::Confirm: break;
    }
    AppTheme::setRole(button, AppTheme::Role::Confirm);
}

// The box has no parent, so the caller must see to its deletion. The button handed back belongs to
// the box and goes with it.
QMessageBox *ownWindowBox(const ConfirmDialog::Question &question, QPushButton **yesButton)
{
    auto *box = new QMessageBox;
    box->setObjectName(QStringLiteral("confirmDialog"));
    box->setWindowTitle(question.title);
    box->setText(question.text);
    // Names put into the question show as typed, even when they look like markup.
    box->setTextFormat(Qt::PlainText);
    QPushButton *yes = box->addButton(question.yesLabel, QMessageBox::AcceptRole);
    QPushButton *no = box->addButton(question.noLabel, QMessageBox::RejectRole);
    giveTone(yes, question.tone);
    box->setDefaultButton(question.yesOnReturn ? yes : no);
    *yesButton = yes;
    return box;
}

// The question with a window of its own still open, if any.
QPointer<QMessageBox> &openOwnWindowBox()
{
    // Clears itself when the box is deleted, so nothing has to reset it after an answer.
    static QPointer<QMessageBox> box;
    return box;
}

OverlayDialog *overlayQuestion(QWidget *parent, const ConfirmDialog::Question &question)
{
    auto *dialog = new OverlayDialog(parent);
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    dialog->setWindowTitle(question.title);
    QWidget *panel = dialog->panel();
    auto *titleLabel = new QLabel(question.title, panel);
    titleLabel->setObjectName(QStringLiteral("confirmDialogTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    AppTheme::setRole(titleLabel, AppTheme::Role::SectionTitle);
    auto *textLabel = new QLabel(question.text, panel);
    textLabel->setObjectName(QStringLiteral("confirmDialogText"));
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setWordWrap(true);
    // A hidden label takes no room in the layout, so a question without text leaves no gap.
    textLabel->setVisible(!question.text.isEmpty());
    auto *no = new QPushButton(question.noLabel, panel);
    no->setObjectName(QStringLiteral("confirmDialogNo"));
    AppTheme::setRole(no, AppTheme::Role::TextButton);
    auto *yes = new QPushButton(question.yesLabel, panel);
    yes->setObjectName(QStringLiteral("confirmDialogYes"));
    giveTone(yes, question.tone);
    // A stray Return in the dialog must never delete: "no" is its main
    // action, unless "yes" loses nothing.
    QPushButton *onReturn = question.yesOnReturn ? yes : no;
    dialog->setMainAction(onReturn);
    // Both answers end in the dialog's finished signal, which open() listens to.
    QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(AppTheme::kGap);
    buttons->addStretch(1);
    buttons->addWidget(no);
    buttons->addWidget(yes);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->setSpacing(AppTheme::kGapLarge);
    layout->addWidget(titleLabel);
    layout->addWidget(textLabel);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // In a window 1000 px wide the panel is 460 wide, in one of 400 it is 352. The height follows
    // the wrapped text at that width and stops 32 px short of the window's.
    dialog->setPanelSizer([panel](QSize window) {
        const int width = qMax(0, qMin(460, window.width() - 48));
        int height = panel->layout()->totalHeightForWidth(width);
        // Negative when nothing in the layout has a height that depends on its width.
        if (height < 0)
            height = panel->layout()->totalSizeHint().height();
        return QSize(width, qMin(height, window.height() - 32));
    });
    dialog->setFocusProxy(onReturn);
    return dialog;
}

bool hasPage(const QWidget *parent)
{
    // False for a null parent and for a window not shown yet, which has nothing to lay a panel
    // over.
    return parent && parent->window() && parent->window()->isVisible();
}

// A question already waiting for its answer over `parent`'s window.
bool questionOpenOver(const QWidget *parent)
{
    // A box with its own window blocks further questions whatever their parent.
    if (openOwnWindowBox() && openOwnWindowBox()->isVisible())
        return true;
    if (!hasPage(parent))
        return false;
    // Relies on the object name set in overlayQuestion(); the two must change together.
    for (const auto *dialog : parent->window()->findChildren<OverlayDialog *>(QStringLiteral("confirmDialog")))
        if (dialog->isVisible())
            return true;
    return false;
}

} // namespace

// False means the question was refused and the callback will not run. True means it was taken: the
// callback may already have run (queued answer), may run later, or may never run if the parent is
// destroyed first.
bool ConfirmDialog::open(QWidget *parent, const Question &question, std::function<void(bool yes)> onAnswer)
{
    // Checked first, so a refused question neither replaces the recorded words nor uses up a
    // queued answer.
    if (questionOpenOver(parent))
        return false;
    lastText() = question.text;
    lastTitleText() = question.title;
    if (!queued().isEmpty()) {
        // Taken off before the callback runs, so a question asked from inside it gets the next
        // answer.
        const bool yes = queued().takeFirst();
        if (onAnswer)
            onAnswer(yes);
        return true;
    }
    if (!hasPage(parent)) {
        QPushButton *yesButton = nullptr;
        QMessageBox *box = ownWindowBox(question, &yesButton);
        box->setAttribute(Qt::WA_DeleteOnClose);
        openOwnWindowBox() = box;
        const QPointer<QPushButton> yes(yesButton);
        // With a parent as context, Qt drops the connection when the parent is destroyed, so the
        // callback can't run for a page that is gone.
        QObject *context = parent ? static_cast<QObject *>(parent) : box;
        // The answer is read from the clicked button, as the result code of a box with custom
        // buttons doesn't plainly say yes or no.
        QObject::connect(box, &QDialog::finished, context, [box, yes, onAnswer] {
            if (onAnswer)
                onAnswer(yes && box->clickedButton() == yes);
        });
        box->open();
        return true;
    }
    OverlayDialog *dialog = overlayQuestion(parent, question);
    const QMetaObject::Connection answered =
        QObject::connect(dialog, &QDialog::finished, parent, [onAnswer](int result) {
            if (onAnswer)
                onAnswer(result == QDialog::Accepted);
        });
    // The page that asked goes while its question is open (a pop, a reload
    // that rebuilds it): the question goes with it, unanswered.
    QObject::connect(parent, &QObject::destroyed, dialog, [dialog, answered] {
        // Must come before reject(), whose finished signal would otherwise pass the callback a
        // "no" that nobody gave.
        QObject::disconnect(answered);
        dialog->reject();
    });
    dialog->open();
    return true;
}

ConfirmDialog::Question ConfirmDialog::deletion(const QString &title, const QString &text)
{
    return {.title = title,
            .text = text,
            .yesLabel = QStringLiteral("Supprimer"),
            .noLabel = QStringLiteral("Annuler"),
            .tone = Tone::Destructive};
}

// The result tells whether the question was taken, not whether the answer was yes; a "no" is
// dropped silently.
bool ConfirmDialog::confirm(QWidget *parent, const Question &question, std::function<void()> onYes)
{
    return open(parent, question, [onYes = std::move(onYes)](bool yes) {
        if (yes && onYes)
            onYes();
    });
}

bool ConfirmDialog::askBeforeWindow(const Question &question)
{
    lastText() = question.text;
    lastTitleText() = question.title;
    if (!queued().isEmpty())
        return queued().takeFirst();
    QPushButton *yes = nullptr;
    // Keeps the box alive after exec() so that its clicked button can still be read.
    const std::unique_ptr<QMessageBox> box(ownWindowBox(question, &yes));
    // Asked at start-up, before the main window: Escape is the harmless
    // answer, which holds the keyboard and shows the ring from the start.
    box->setEscapeButton(box->defaultButton());
    FocusRing::showFromNow();
    box->exec();
    return box->clickedButton() == yes;
}

void ConfirmDialog::queueAnswer(bool yes)
{
    queued().append(yes);
}

// An answer left over would go to the next question asked, so the queue and the recorded words are
// emptied together.
void ConfirmDialog::clearQueuedAnswers()
{
    queued().clear();
    lastText().clear();
    lastTitleText().clear();
}

QString ConfirmDialog::lastQuestion()
{
    return lastText();
}

QString ConfirmDialog::lastTitle()
{
    return lastTitleText();
}

} // namespace ormelune
