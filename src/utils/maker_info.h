#pragma once

#include <QString>

namespace ormelune {

// Who made the program and where its documentation lives: shown in the
// welcome dialog and at the foot of the home page, opened in the browser
// from there. Kept here only, so changing them touches one file.
namespace MakerInfo {

inline QString name()
{
    return QStringLiteral("Atelier des Trois Argiles");
}
inline QString siteUrl()
{
    return QStringLiteral("https://docs.ormelune.example/");
}
// The address as it is shown.
inline QString siteLabel()
{
    return QStringLiteral("docs.ormelune.example");
}

} // namespace MakerInfo

} // namespace ormelune
