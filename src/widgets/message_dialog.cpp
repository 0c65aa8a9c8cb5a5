/*
 * Builds a dialog with a title, a text and one OK button, opens it and returns without waiting for
 * an answer. The labels and the button live in the overlay's panel, and a sizer function works out
 * the panel's size from the window's.
 */
#include "widgets/message_dialog.h"

#include "widgets/app_theme.h"
#include "widgets/overlay_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ormelune {

OverlayDialog *showMessageDialog(QWidget *context, const QString &title, const QString &text, const QString &objectName)
{
    auto *dialog = new OverlayDialog(context);
    dialog->setObjectName(objectName);
    QWidget *panel = dialog->panel();
    auto *titleLabel = new QLabel(title, panel);
    titleLabel->setObjectName(QStringLiteral("messageDialogTitle"));
    titleLabel->setWordWrap(true);
    AppTheme::setRole(titleLabel, AppTheme::Role::SectionTitle);
    auto *textLabel = new QLabel(text, panel);
    textLabel->setObjectName(QStringLiteral("messageDialogText"));
    // Shows the text as it is, even where it contains something that looks like markup.
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setWordWrap(true);
    auto *ok = new QPushButton(QStringLiteral("OK"), panel);
    ok->setObjectName(QStringLiteral("messageDialogOk"));
    dialog->setMainAction(ok);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->setSpacing(AppTheme::kGapLarge);
    layout->addWidget(titleLabel);
    layout->addWidget(textLabel);
    layout->addLayout(buttons);
    dialog->setPanelSizer([panel](QSize window) {
        // At most 440 wide, with 24 left free on each side: a window of 1000 gives 440, one of 400
        // gives 352.
        const int width = qMax(0, qMin(440, window.width() - 48));
        // The height depends on the width, as both labels wrap. A negative answer means the layout
        // has no such height, and its size hint serves instead.
        int height = panel->layout()->totalHeightForWidth(width);
        if (height < 0)
            height = panel->layout()->totalSizeHint().height();
        return QSize(width, qMin(height, window.height() - 32));
    });
    dialog->setFocusProxy(ok);
    dialog->open();
    return dialog;
}

} // namespace ormelune
