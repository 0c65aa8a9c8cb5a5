#pragma once

#include <QRect>
#include <QSize>

namespace ormelune {

// Installs the desktop's file, folder and image dialogs behind Pickers.
void installDialogPickers();

// The size of a file dialog on a screen whose free area is `available`:
// most of it, so that the columns of a large screen are not cut, never less
// than the dialog's own `hint` nor more than the screen holds.
QSize fileDialogSize(const QSize &hint, const QRect &available);

} // namespace ormelune
