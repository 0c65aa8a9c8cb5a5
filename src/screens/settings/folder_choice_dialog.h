#pragma once

#include "screens/settings/storage_location_screen.h"

namespace ormelune {

// The "Nouveau dossier sélectionné" dialog: only point the application at
// the chosen folder, or move the collection into it. Dismissing it cancels.
StorageLocationScreen::MoveAction askFolderChoice(QWidget *parent, const QString &path);

} // namespace ormelune
