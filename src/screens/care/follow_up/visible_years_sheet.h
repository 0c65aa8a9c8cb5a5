#pragma once

#include "widgets/overlay_dialog.h"

#include <QPointer>
#include <QSet>
#include <functional>

namespace ormelune {

class SuiviSoinsScreen;

// The years the care follow-up shows: a box per year that has something,
// and the current year, the last three or all of them at once. Each choice
// is handed to `apply` at once; the boxes then show the screen's years.
class VisibleYearsSheet : public OverlayDialog
{
public:
    VisibleYearsSheet(SuiviSoinsScreen *screen, std::function<void(const QSet<int> &)> apply);
};

} // namespace ormelune
