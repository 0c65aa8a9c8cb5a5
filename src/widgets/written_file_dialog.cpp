/*
 * Builds a dialog about a written file, wires its three buttons, gives it a sizing rule and opens
 * it without waiting for an answer. Since the function returns while the dialog is still up, the
 * click handlers hold their own copy of the path and a guarded pointer to the page. The two
 * opening buttons close the dialog first and then call the opener, with a snack bar on the page if
 * that fails.
 */
#include "widgets/written_file_dialog.h"

#include "platform/external_opener.h"
#include "widgets/app_theme.h"
#include "widgets/overlay_dialog.h"
#include "widgets/snack_bar.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace ormelune {

OverlayDialog *showWrittenFileDialog(QWidget *context, const QString &title, const QString &path,
                                     const QString &objectName, WrittenFileTitle titleKind)
{
    auto *dialog = new OverlayDialog(context);
    dialog->setObjectName(objectName);
    QWidget *panel = dialog->panel();
    const QFileInfo file(path);
    // Native separators are for display only; the openers below receive `path` as it was given.
    const QString folder = QDir::toNativeSeparators(file.absolutePath());

    auto *titleLabel = new QLabel(title, panel);
    titleLabel->setObjectName(QStringLiteral("writtenFileTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    AppTheme::setRole(titleLabel, AppTheme::Role::SectionTitle);
    auto *nameLabel = new QLabel(file.fileName(), panel);
    nameLabel->setObjectName(QStringLiteral("writtenFileName"));
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setWordWrap(true);
    nameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    AppTheme::setRole(nameLabel, AppTheme::Role::Strong);
    // The label is hidden rather than left out, so the layout and the sizer can refer to it in
    // both cases.
    nameLabel->setVisible(titleKind != WrittenFileTitle::NamesFile);
    auto *folderLabel = new QLabel(QStringLiteral("Dossier : ") + folder, panel);
    folderLabel->setObjectName(QStringLiteral("writtenFileFolder"));
    folderLabel->setTextFormat(Qt::PlainText);
    folderLabel->setWordWrap(true);
    folderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    AppTheme::setRole(folderLabel, AppTheme::Role::Secondary);

    auto *close = new QPushButton(QStringLiteral("Fermer"), panel);
    close->setObjectName(QStringLiteral("writtenFileClose"));
    AppTheme::setRole(close, AppTheme::Role::TextButton);
    auto *showFolder = new QPushButton(QStringLiteral("Afficher dans le dossier"), panel);
    showFolder->setObjectName(QStringLiteral("writtenFileShowFolder"));
    AppTheme::setRole(showFolder, AppTheme::Role::TextButton);
    auto *open = new QPushButton(QStringLiteral("Ouvrir"), panel);
    open->setObjectName(QStringLiteral("writtenFileOpen"));
    AppTheme::setRole(open, AppTheme::Role::Confirm);
    // Return closes: launching another program is asked for, never the default.
    dialog->setMainAction(close);

    // The opener is asked after the dialog has gone, so a failure message
    // lands on the page rather than on a closing dialog.
    const QPointer<QWidget> page(context);
    // The order in the condition matters: the file is opened even if the page is gone, and only
    // the message needs the page.
    QObject::connect(open, &QPushButton::clicked, dialog, [dialog, page, path] {
        dialog->accept();
        if (!ExternalOpener::openFile(path) && page)
            showErrorSnackBar(page, QStringLiteral("Aucune application n’a pu ouvrir ") + QFileInfo(path).fileName());
    });
    QObject::connect(showFolder, &QPushButton::clicked, dialog, [dialog, page, path] {
        dialog->accept();
        if (!ExternalOpener::showInFolder(path) && page)
            showErrorSnackBar(page, QStringLiteral("Le dossier n’a pas pu être affiché."));
    });
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(AppTheme::kGap);
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addWidget(showFolder);
    buttons->addWidget(open);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->setSpacing(AppTheme::kGap);
    layout->addWidget(titleLabel);
    layout->addWidget(nameLabel);
    layout->addWidget(folderLabel);
    layout->addSpacing(AppTheme::kGap);
    // Takes up any height beyond what the texts need, which keeps the buttons at the bottom of the
    // panel.
    layout->addStretch(1);
    layout->addLayout(buttons);
    // A file name has no space to wrap at: the panel widens to show it whole
    // where the window leaves room.
    dialog->setPanelSizer([panel, nameLabel](QSize window) {
        // isVisibleTo asks whether the label would show along with the panel; plain isVisible
        // would be false as long as the dialog itself is not on screen. A hidden name asks for no
        // width.
        const QMargins margins = panel->layout()->contentsMargins();
        const int nameWidth = nameLabel->isVisibleTo(panel)
            ? nameLabel->fontMetrics().horizontalAdvance(nameLabel->text()) + margins.left() + margins.right() + 2
            : 0;
        // At least 520 wide, but 32 less than the window at most, and never negative. A name 600
        // wide asks for 600 + 22 + 22 + 2 = 646: a window of 1000 grants it, one of 500 gives 468
        // and the label has to wrap or be cut.
        const int width = qMax(0, qMin(qMax(520, nameWidth), window.width() - 32));
        // The labels wrap, so the height depends on the width and is worked out after it. A
        // negative result means that the layout has no height tied to width, and its size hint
        // serves instead.
        int height = panel->layout()->totalHeightForWidth(width);
        if (height < 0)
            height = panel->layout()->totalSizeHint().height();
        return QSize(width, qMin(height, window.height() - 32));
    });
    dialog->setFocusProxy(close);
    dialog->open();
    return dialog;
}

} // namespace ormelune
