#pragma once

#include <QString>
#include <QVariantMap>

namespace ormelune {

class ScreenPage;

// Every named route of the program (routes.h): the one place that knows
// each screen family, so the families never include one another.
class ScreenRoutes
{
public:
    // Makes build() the route factory of every navigator.
    static void install();
    // The page of a named route with its arguments; null, with a log line
    // saying why, for an unknown name or when an argument the page cannot do
    // without is missing or of another type.
    static ScreenPage *build(const QString &route, const QVariantMap &arguments);
};

} // namespace ormelune
