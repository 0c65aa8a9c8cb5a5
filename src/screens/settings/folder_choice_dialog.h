#pragma once

#include "screens/settings/storage_location_screen.h"

#include <functional>

namespace ormelune {

// The "Nouveau dossier sélectionné" dialog: only point the application at
// the chosen folder, or move the collection into it. Dismissing it cancels.
// Returns at once; `answered` gets the choice once made, and only while
// `parent` lives.
void askFolderChoice(QWidget *parent, const QString &path,
                     std::function<void(StorageLocationScreen::MoveAction)> answered);

} // namespace ormelune
