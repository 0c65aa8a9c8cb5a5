#include "widgets/confirm_dialog.h"
#include "widgets/app_theme.h"

#include <QList>
#include <QMessageBox>
#include <QPushButton>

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

} // namespace

bool ConfirmDialog::ask(QWidget *parent, const QString &title, const QString &text, const QString &yesLabel,
                        const QString &noLabel, bool destructive)
{
    lastText() = text;
    if (!queued().isEmpty())
        return queued().takeFirst();
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("confirmDialog"));
    box.setWindowTitle(title);
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    QPushButton *yes = box.addButton(yesLabel, QMessageBox::AcceptRole);
    QPushButton *no = box.addButton(noLabel, QMessageBox::RejectRole);
    AppTheme::setRole(yes, destructive ? AppTheme::Role::Destructive : AppTheme::Role::Confirm);
    box.setDefaultButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void ConfirmDialog::queueAnswer(bool yes)
{
    queued().append(yes);
}

void ConfirmDialog::clearQueuedAnswers()
{
    queued().clear();
    lastText().clear();
}

QString ConfirmDialog::lastQuestion()
{
    return lastText();
}
