#pragma once

#include <functional>
#include <optional>

class QWidget;

namespace ormelune {

class OverlayDialog;

// The dialog "Nombre de miniatures par ligne": three entries answering 2, 4
// or 6; a click outside or Escape answers none (the caller keeps its count).
// The current choice is not marked. Returns at once; `onResult` runs when
// the dialog closes, never once `context` is gone.
//
// Usage:
//   showGridColumnDialog(this, [this](std::optional<int> n) { if (n) setColumns(*n); });
OverlayDialog *showGridColumnDialog(QWidget *context, std::function<void(std::optional<int> columns)> onResult);

} // namespace ormelune
