#include "widgets/confirm_dialog.h"

#include "widgets/app_theme.h"
#include "widgets/overlay_dialog.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace ormelune {

namespace {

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
    case ConfirmDialog::Tone::Destructive:
        AppTheme::setRole(button, AppTheme::Role::Destructive);
        return;
    case ConfirmDialog::Tone::Caution:
        button->setProperty("role", QStringLiteral("caution"));
        button->style()->unpolish(button);
        button->style()->polish(button);
        return;
    case ConfirmDialog::Tone::Confirm:
        break;
    }
    AppTheme::setRole(button, AppTheme::Role::Confirm);
}

// Before the main window exists (questions asked during start-up) there is
// no page to dim: the question gets a window of its own.
bool askInOwnWindow(const QString &title, const QString &text, const QString &yesLabel, const QString &noLabel,
                    ConfirmDialog::Tone tone)
{
    QMessageBox box;
    box.setObjectName(QStringLiteral("confirmDialog"));
    box.setWindowTitle(title);
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    QPushButton *yes = box.addButton(yesLabel, QMessageBox::AcceptRole);
    QPushButton *no = box.addButton(noLabel, QMessageBox::RejectRole);
    giveTone(yes, tone);
    box.setDefaultButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

} // namespace

bool ConfirmDialog::ask(QWidget *parent, const QString &title, const QString &text, const QString &yesLabel,
                        const QString &noLabel, bool destructive)
{
    return ask(parent, title, text, yesLabel, noLabel, destructive ? Tone::Destructive : Tone::Confirm);
}

bool ConfirmDialog::ask(QWidget *parent, const QString &title, const QString &text, const QString &yesLabel,
                        const QString &noLabel, Tone tone)
{
    lastText() = text;
    lastTitleText() = title;
    if (!queued().isEmpty())
        return queued().takeFirst();
    if (!parent || !parent->window() || !parent->window()->isVisible())
        return askInOwnWindow(title, text, yesLabel, noLabel, tone);

    QPointer<OverlayDialog> dialog = new OverlayDialog(parent);
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    dialog->setWindowTitle(title);
    QWidget *panel = dialog->panel();
    auto *titleLabel = new QLabel(title, panel);
    titleLabel->setObjectName(QStringLiteral("confirmDialogTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    AppTheme::setRole(titleLabel, AppTheme::Role::SectionTitle);
    auto *textLabel = new QLabel(text, panel);
    textLabel->setObjectName(QStringLiteral("confirmDialogText"));
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setWordWrap(true);
    textLabel->setVisible(!text.isEmpty());
    auto *no = new QPushButton(noLabel, panel);
    no->setObjectName(QStringLiteral("confirmDialogNo"));
    AppTheme::setRole(no, AppTheme::Role::TextButton);
    auto *yes = new QPushButton(yesLabel, panel);
    yes->setObjectName(QStringLiteral("confirmDialogYes"));
    giveTone(yes, tone);
    // A stray Return in the dialog must never delete: "no" is its main action.
    dialog->setMainAction(no);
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
    dialog->setPanelSizer([panel](QSize window) {
        const int width = qMax(0, qMin(460, window.width() - 48));
        int height = panel->layout()->totalHeightForWidth(width);
        if (height < 0)
            height = panel->layout()->totalSizeHint().height();
        return QSize(width, qMin(height, window.height() - 32));
    });
    dialog->setFocusProxy(no);

    // The callers read the answer on return, as with any modal question; the
    // loop also ends when the window (and the dialog with it) goes away.
    bool accepted = false;
    QEventLoop loop;
    QObject::connect(dialog, &QDialog::finished, &loop, [&](int result) {
        accepted = result == QDialog::Accepted;
        loop.quit();
    });
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    dialog->open();
    loop.exec(QEventLoop::DialogExec);
    return accepted;
}

void ConfirmDialog::queueAnswer(bool yes)
{
    queued().append(yes);
}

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
