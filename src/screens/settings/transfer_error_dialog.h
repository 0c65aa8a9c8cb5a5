#pragma once

#include <QString>

class QWidget;

namespace ormelune {

class OverlayDialog;

// The settings hub's "Erreur" card for a transfer that failed or was
// refused: the message whole, as tall as it needs within the window and
// scrolled inside the card beyond that, and an "OK" button. Returns at once;
// the dialog deletes itself once finished.
OverlayDialog *showTransferErrorDialog(QWidget *context, const QString &text);

} // namespace ormelune
