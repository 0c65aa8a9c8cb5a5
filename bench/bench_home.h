#pragma once

#include "storage/app_paths.h"

#include <QDir>
#include <QString>

namespace ormelune {

// Points the program's data root at `home` (a temporary folder of the
// benchmark), never at the user's own collection.
inline void useBenchHome(const QString &home)
{
    qputenv("HOME", home.toUtf8());
    qunsetenv("USERPROFILE");
    qunsetenv("BONSAI_DATA_PATH");
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    QDir().mkpath(home + "/Documents");
    AppPaths::init();
}

} // namespace ormelune
