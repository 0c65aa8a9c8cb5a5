/*
 * Builds a centred error card with a heading, a scrolling message and an OK button, opens it and
 * returns it. Opening does not wait for an answer, so the caller gets the dialog while it is still
 * on screen. The card's size comes from a function given to the dialog, which measures the widgets
 * built here against the window.
 */
#include "screens/settings/transfer_error_dialog.h"

#include "widgets/app_theme.h"
#include "widgets/overlay_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace ormelune {

namespace {

constexpr int kSide = 20, kTop = 18, kBottom = 14, kMinHeight = 180;

} // namespace

OverlayDialog *showTransferErrorDialog(QWidget *context, const QString &text)
{
    auto *dialog = new OverlayDialog(context);
    dialog->setObjectName(QStringLiteral("errorDialog"));
    dialog->setPlacement(OverlayDialog::Placement::Centered);
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(kSide, kTop, kSide, kBottom);
    auto *heading = new QLabel(QStringLiteral("Erreur"), dialog->panel());
    heading->setObjectName(QStringLiteral("errorDialogTitle"));
    heading->setStyleSheet(AppTheme::css(QStringLiteral("font-size: @fontCardTitle; font-weight: 700;")));
    // A long message (a refused archive names what it refused) scrolls
    // inside the card rather than being cut.
    auto *scroll = new QScrollArea(dialog->panel());
    scroll->setObjectName(QStringLiteral("errorDialogScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The label follows the width of the viewport, so its text wraps there; with the horizontal
    // bar off, a wider label would be cut.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("errorDialogText"));
    // Without this, QLabel guesses the format, and a message containing something like "<b>" could
    // be rendered as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scroll->setWidget(label);
    auto *ok = new QPushButton(QStringLiteral("OK"), dialog->panel());
    ok->setObjectName(QStringLiteral("errorDialogOk"));
    dialog->setMainAction(ok);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(heading);
    layout->addWidget(scroll, 1);
    layout->addWidget(ok, 0, Qt::AlignRight);
    // As tall as the message needs, within the window.
    dialog->setPanelSizer([heading, label, ok, layout](QSize window) {
        // At most 420 wide, with 32 kept free: a 400 window gives 368, and one under 32 gives 0
        // rather than a negative width.
        const int width = std::max(0, std::min(420, window.width() - 32));
        // Room for the vertical bar is always set aside, so the height is measured at a width that
        // still holds when the bar appears.
        const int textWidth = width - 2 * kSide - label->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const int chrome =
            kTop + kBottom + heading->sizeHint().height() + ok->sizeHint().height() + 2 * layout->spacing();
        const int wanted = chrome + label->heightForWidth(textWidth) + 4;
        // std::clamp needs its upper bound not to be below the lower one. A 150 high window would
        // give 118, so the bound is raised to 180; a 600 one caps a long message at 568 and the
        // rest scrolls.
        return QSize(width, std::clamp(wanted, kMinHeight, std::max(kMinHeight, window.height() - 32)));
    });
    dialog->setFocusProxy(ok);
    dialog->open();
    return dialog;
}

} // namespace ormelune
