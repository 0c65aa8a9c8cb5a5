namespace ormelune {

#pragma once

// Installs the desktop's file, folder and image dialogs behind Pickers.
void installDialogPickers();

} // namespace ormelune
