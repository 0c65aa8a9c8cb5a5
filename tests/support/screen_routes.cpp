#include "screens/shell/screen_routes.h"

#include <QCoreApplication>

namespace ormelune {

namespace {

void installScreenRoutes()
{
    ScreenRoutes::install();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installScreenRoutes)

} // namespace ormelune
