#pragma once

#include "models/app_config.h"

#include <QString>
#include <functional>
#include <optional>

namespace ormelune {

// Resolves the data root once at start-up, hands out its standard folders and
// converts between absolute paths and the root-relative paths stored in the
// database ("/" separators; stored "\" are read as "/").
class AppPaths
{
public:
    static void init();
    static QString getRoot();
    static QString getDefaultRoot();
    static QString getDatabasePath();
    static QString getPhotosDir();
    static QString getHomePhotosDir();
    static QString getExportDir();
    static QString getBiblioDocumentsDir();
    static QString getEspeceDocumentsDir();
    static void ensureAllFoldersExist();

    static QString toAbsPath(const QString &relPath);
    static QString toRelPath(const QString &path);
    static bool isRelative(const QString &path);

    // The cached root, when one is known (no resolution, no side effect).
    static std::optional<QString> cachedRoot();

    static void resetForTesting();
    // Test seam: stands for the check that a folder can take files (empty
    // function = the real check), so a folder that refuses writing can be
    // played whoever runs the tests.
    static void setWritableCheckForTesting(std::function<bool(const QString &folder)> check);

private:
    static QString resolveRootFromConfig();
};

} // namespace ormelune
