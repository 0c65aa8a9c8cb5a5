#include "screens/shell/screen_routes.h"
#include "widgets/accessible_names.h"

#include <QApplication>
#include <QCoreApplication>

namespace ormelune {

namespace {

// What the program sets up at start for every window: the routes between the
// screen families and the names a screen reader gives the glyph buttons.
void installScreenRoutes()
{
    ScreenRoutes::install();
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        AccessibleNames::install(*app);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installScreenRoutes)

} // namespace ormelune
