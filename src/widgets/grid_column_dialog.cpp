/*
 * Builds a modal picker of three buttons in an overlay panel and hands the chosen number to a
 * callback. The function returns right after open(), so the answer travels through a shared
 * optional: a button's click fills it and accepts the dialog, and the finished handler passes it
 * on. Closing without a click leaves it empty, which the caller receives as no answer.
 */
#include "widgets/grid_column_dialog.h"

#include "widgets/app_theme.h"
#include "widgets/line_icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/picker_keys.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace ormelune {

OverlayDialog *showGridColumnDialog(QWidget *context, std::function<void(std::optional<int> columns)> onResult)
{
    auto *dialog = new OverlayDialog(context);
    dialog->setObjectName(QStringLiteral("gridColumnDialog"));

    auto *title = new QLabel(QStringLiteral("Nombre de miniatures par ligne"), dialog->panel());
    title->setObjectName(QStringLiteral("gridColumnTitle"));
    title->setWordWrap(true);
    AppTheme::setRole(title, AppTheme::Role::SectionTitle);

    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(4);
    layout->addWidget(title);
    layout->addSpacing(8);

    // Starts empty and is held by both the click handlers and the finished handler, so it outlives
    // this function.
    auto chosen = std::make_shared<std::optional<int>>();
    const struct
    {
        int columns;
        int cells;
        const char *text;
    } entries[] = {
        {2, 2, "2 par ligne (grandes images)"},
        {4, 4, "4 par ligne (moyennes)"},
        {6, 3, "6 par ligne (petites miniatures)"},
    };
    for (const auto &entry : entries) {
        auto *button = new QPushButton(LineIcons::grid(entry.cells, AppTheme::secondary), QString::fromUtf8(entry.text),
                                       dialog->panel());
        button->setObjectName(QStringLiteral("gridColumns%1").arg(entry.columns));
        button->setIconSize(QSize(24, 24));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(AppTheme::css(
            QStringLiteral("QPushButton { background: transparent; color: black; font-weight: 400; text-align: left;"
                           " padding: 10px 12px; border-radius: @chipRadius; }"
                           "QPushButton:hover, QPushButton:focus { background: @surfaceTint; }")));
        // Copied because the handler runs after this function has returned, when the entries array
        // no longer exists.
        const int columns = entry.columns;
        // The value is stored before accept(), since closing emits finished, whose handler reads
        // it.
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, chosen, columns] {
            *chosen = columns;
            dialog->accept();
        });
        layout->addWidget(button);
    }
    layout->addStretch(1);
    QWidget *panel = dialog->panel();
    // The arrows walk the entries, Return or Space takes one.
    PickerKeys::arrowsWalk(panel);
    // Height depends on width because the title wraps, so the width is settled first: a window 360
    // wide gives 328, one 600 wide gives 380. A negative result means the layout has no height for
    // width, and the size hint serves instead.
    dialog->setPanelSizer([panel](QSize window) {
        const int width = qMin(380, window.width() - 32);
        int height = panel->layout()->totalHeightForWidth(width);
        if (height < 0)
            height = panel->layout()->totalSizeHint().height();
        return QSize(width, qMin(height, window.height() - 32));
    });

    QObject::connect(dialog, &QDialog::finished, context, [chosen, onResult](int) {
        if (onResult)
            onResult(*chosen);
    });
    // The keyboard opens on the first entry, whose ring and tint show where
    // it is; the arrows and Tab walk the entries and Escape still closes.
    dialog->open();
    return dialog;
}

} // namespace ormelune
