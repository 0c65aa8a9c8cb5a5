#pragma once

#include <QString>

namespace ormelune {

// The operating system's known folders, each replaceable by a test.
class KnownFolders
{
public:
    enum class Kind
    {
        Executable,
        AppSupport,
        Documents
    };

    static QString executableDir(); // folder of the running executable
    static QString appSupportDir(); // per-user application data (config.json, settings)
    static QString documentsDir();  // the user's Documents folder
    // The read-only assets (seed data, fonts, icon, home pictures): beside
    // the executable in the build folder, under share/ormelune once
    // installed, or in a data folder of the system or the user. The first
    // candidate is returned when none holds them, so messages name a place.
    static QString assetsDir();

    static void setOverride(Kind kind, const QString &path);
    static void clearOverrides();
};

} // namespace ormelune
