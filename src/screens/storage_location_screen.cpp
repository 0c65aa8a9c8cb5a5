/*
 * Builds a static page in its constructor: a caption and the data root path, stacked at the top of
 * the body.
 */
#include "screens/storage_location_screen.h"

#include "services/app_paths.h"

#include <QLabel>
#include <QVBoxLayout>

StorageLocationScreen::StorageLocationScreen(QWidget *parent)
    : ScreenPage(QStringLiteral("Emplacement de stockage"), parent)
{
    setObjectName(QStringLiteral("storageLocationScreen"));

    auto *about = new QLabel(QStringLiteral("Emplacement de stockage de la collection."), body());
    about->setObjectName(QStringLiteral("storageLocationAbout"));
    // The path is read once, here; with no cached root the label shows a dash.
    auto *root = new QLabel(AppPaths::cachedRoot().value_or(QStringLiteral("—")), body());
    root->setObjectName(QStringLiteral("storageRootLabel"));
    // Plain text keeps characters of the path from being taken as markup.
    root->setTextFormat(Qt::PlainText);
    root->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    layout->addWidget(about);
    layout->addWidget(root);
    layout->addStretch(1);
}
