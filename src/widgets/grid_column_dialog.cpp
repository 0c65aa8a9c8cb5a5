#include "widgets/grid_column_dialog.h"

#include "screens/app_theme.h"
#include "widgets/line_icons.h"
#include "widgets/overlay_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

OverlayDialog *showGridColumnDialog(QWidget *context, std::function<void(std::optional<int> columns)> onResult)
{
    auto *dialog = new OverlayDialog(context);
    dialog->setObjectName(QStringLiteral("gridColumnDialog"));
    dialog->setPanelSizer([](QSize window) { return QSize(qMin(380, window.width() - 32), 268); });

    auto *title = new QLabel(QStringLiteral("Nombre de miniatures par ligne"), dialog->panel());
    title->setObjectName(QStringLiteral("gridColumnTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));

    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(4);
    layout->addWidget(title);
    layout->addSpacing(8);

    auto chosen = std::make_shared<std::optional<int>>();
    const struct { int columns; int cells; const char *text; } entries[] = {
        {2, 2, "2 par ligne (grandes images)"},
        {4, 4, "4 par ligne (moyennes)"},
        {6, 3, "6 par ligne (petites miniatures)"},
    };
    for (const auto &entry : entries) {
        auto *button = new QPushButton(LineIcons::grid(entry.cells, AppTheme::secondary),
                                       QString::fromUtf8(entry.text), dialog->panel());
        button->setObjectName(QStringLiteral("gridColumns%1").arg(entry.columns));
        button->setAutoDefault(false);
        button->setIconSize(QSize(24, 24));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral(
            "QPushButton { background: transparent; color: black; font-weight: 400; text-align: left;"
            " padding: 10px 12px; border-radius: 8px; }"
            "QPushButton:hover, QPushButton:focus { background: #F1F3EA; }"));
        const int columns = entry.columns;
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, chosen, columns] {
            *chosen = columns;
            dialog->accept();
        });
        layout->addWidget(button);
    }
    layout->addStretch(1);

    QObject::connect(dialog, &QDialog::finished, context, [chosen, onResult](int) {
        if (onResult)
            onResult(*chosen);
    });
    dialog->open();
    return dialog;
}
