#pragma once

#include "models/app_config.h"

#include <optional>

namespace ormelune {

// Finds, loads, caches and saves config.json: beside the executable when a
// file is there (portable mode), else in the per-user application folder.
class AppConfigService
{
public:
    // The cached configuration, or the file's, or the defaults; never fails.
    // A key holding a value of the wrong type takes its default alone (a
    // "⚠️" line names it). A file that cannot be read or decoded, or whose
    // root keys have the wrong type, gives the defaults for the root and is
    // reported by unreadableFile(): where the collection lives is unknown then.
    static AppConfig load();
    // Caches the record, then writes the file whole (temporary file + rename).
    // A file reported unreadable is first set aside under a free name
    // ("config.json.illisible", …), never overwritten. A write failure throws
    // AppError; the cache already holds the record.
    static void save(const AppConfig &config);

    struct UnreadableFile
    {
        QString path;
        QString reason; // French, without a leading mark
    };
    // Set by the load that found the file unusable, until a save sets it aside.
    static std::optional<UnreadableFile> unreadableFile();
    // Copies the standard file's settings into a portable file with
    // is_portable true.
    static void enablePortableMode();

    static QString portableConfigPath();
    static QString supportConfigPath();

    static void resetCacheForTesting();

private:
    static QString getConfigFile();
};

} // namespace ormelune
