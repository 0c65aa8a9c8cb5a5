#pragma once

#include "models/app_config.h"

// Finds, loads, caches and saves config.json: beside the executable when a
// file is there (portable mode), else in the per-user application folder.
class AppConfigService
{
public:
    // The cached configuration, or the file's, or the defaults; never fails.
    static AppConfig load();
    // Caches the record, then writes the file whole (temporary file + rename).
    // A write failure throws AppError; the cache already holds the record.
    static void save(const AppConfig &config);
    // Copies the standard file's settings into a portable file with
    // is_portable true.
    static void enablePortableMode();

    static QString portableConfigPath();
    static QString supportConfigPath();

    static void resetCacheForTesting();

private:
    static QString _getConfigFile();
};
