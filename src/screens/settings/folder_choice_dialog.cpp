/*
 * Asks what to do with a newly chosen folder and passes the answer to a callback. The function
 * builds the dialog, sizes it to its wrapped text, opens it and returns before anything is
 * answered. Each button writes its action into a shared value and accepts the dialog; the finished
 * signal then hands that value on, whichever way the dialog was closed.
 */
#include "screens/settings/folder_choice_dialog.h"

#include "widgets/app_theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace ormelune {

void askFolderChoice(QWidget *parent, const QString &path,
                     std::function<void(StorageLocationScreen::MoveAction)> answered)
{
    auto *dialog = new QDialog(parent);
    // Nobody keeps a pointer to the dialog, so it frees itself once closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("folderChoiceDialog"));
    dialog->setWindowTitle(QStringLiteral("Nouveau dossier sélectionné"));
    auto *layout = new QVBoxLayout(dialog);

    auto *chosenTitle = new QLabel(QStringLiteral("Dossier choisi :"), dialog);
    AppTheme::setRole(chosenTitle, AppTheme::Role::Strong);
    auto *chosen = new QLabel(path, dialog);
    // A folder name may hold characters that look like markup; as plain text the path is shown
    // exactly as it is.
    chosen->setTextFormat(Qt::PlainText);
    chosen->setWordWrap(true);
    auto *question = new QLabel(QStringLiteral("Que souhaitez-vous faire ?"), dialog);
    AppTheme::setRole(question, AppTheme::Role::Strong);
    auto *explain = new QLabel(
        QStringLiteral("• « Utiliser ce dossier » : l’application pointera vers ce dossier, à vous de copier "
                       "manuellement votre collection existante si besoin.\n"
                       "• « Déplacer ma collection » : la base de données et les photos seront déplacées "
                       "automatiquement vers ce dossier."),
        dialog);
    explain->setTextFormat(Qt::PlainText);
    explain->setWordWrap(true);
    for (QWidget *w : {static_cast<QWidget *>(chosenTitle), static_cast<QWidget *>(chosen),
                       static_cast<QWidget *>(question), static_cast<QWidget *>(explain)})
        layout->addWidget(w);

    using MoveAction = StorageLocationScreen::MoveAction;
    // Shared by the button handlers and the finished handler, which all run after this function
    // has returned; a local variable would be gone by then.
    auto answer = std::make_shared<MoveAction>(MoveAction::none); // dismissing the dialog cancels
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto addButton = [&](const QString &text, const char *name, MoveAction action, bool raised) {
        auto *b = new QPushButton(text, dialog);
        b->setObjectName(QLatin1String(name));
        b->setFlat(!raised);
        // The action is captured by value, as the parameters of addButton end with each call. It
        // is stored before accept(), because accept() emits finished, which reads it.
        QObject::connect(b, &QPushButton::clicked, dialog, [answer, dialog, action] {
            *answer = action;
            dialog->accept();
        });
        buttons->addWidget(b);
    };
    // Cancelling stores the same value the answer starts with, so the button and a plain dismissal
    // look alike to the caller.
    addButton(QStringLiteral("Annuler"), "folderChoiceCancel", MoveAction::none, false);
    addButton(QStringLiteral("Utiliser ce dossier"), "folderChoiceUseOnly", MoveAction::useOnly, false);
    addButton(QStringLiteral("Déplacer ma collection"), "folderChoiceMove", MoveAction::moveCollection, true);
    layout->addLayout(buttons);
    // Sized for its wrapped lines, which a window of its own does not do by
    // itself: else the explanation pushes the buttons below its edge. The
    // style's fonts and paddings count, so they are applied first.
    dialog->ensurePolished();
    // At least 520 px wide, more if the buttons need it: a minimum of 480 gives 520, one of 610
    // stays 610. The height is then worked out for that very width, since wrapped labels grow
    // taller as they get narrower.
    const int width = qMax(layout->totalMinimumSize().width(), 520);
    const int height = layout->totalHeightForWidth(width);
    dialog->setMinimumSize(width, height);
    dialog->resize(width, height);
    // With the parent as context, Qt drops this connection when the parent is destroyed, so the
    // callback cannot run on a page that is gone.
    QObject::connect(dialog, &QDialog::finished, parent,
                     [answer, answered = std::move(answered)](int) { answered(*answer); });
    dialog->open();
}

} // namespace ormelune
