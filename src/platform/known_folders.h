#pragma once

#include <QString>

// The operating system's known folders, each replaceable by a test.
class KnownFolders
{
public:
    enum class Kind { Executable, AppSupport, Documents };

    static QString executableDir();   // folder of the running executable
    static QString appSupportDir();   // per-user application data (config.json, settings)
    static QString documentsDir();    // the user's Documents folder

    static void setOverride(Kind kind, const QString &path);
    static void clearOverrides();
};
