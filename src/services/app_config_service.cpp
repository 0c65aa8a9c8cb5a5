/*
 * Decides which config.json applies and keeps the record read from it in a process-wide cache.
 * Loading fills that cache once, while saving and switching to portable mode replace it and write
 * the file. The location is worked out again at each save, so a portable file that appears beside
 * the executable is used from then on.
 */
#include "services/app_config_service.h"

#include "platform/known_folders.h"
#include "services/app_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace {

// An empty optional means nothing has been loaded yet, which differs from a cached default
// configuration.
std::optional<AppConfig> &cache()
{
    static std::optional<AppConfig> c;
    return c;
}

// Reads a configuration file; throws on any failure.
AppConfig readConfigFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(f.errorString());
    return AppConfig::fromJson(parseJson(f.readAll()));
}

} // namespace

QString AppConfigService::portableConfigPath()
{
    return QDir(KnownFolders::executableDir()).filePath(QStringLiteral("config.json"));
}

QString AppConfigService::supportConfigPath()
{
    return QDir(KnownFolders::appSupportDir()).filePath(QStringLiteral("config.json"));
}

// A portable file wins as soon as it exists as a regular file. Otherwise the per-user folder is
// created, so that a save can write there, but the returned file itself may not exist yet.
QString AppConfigService::_getConfigFile()
{
    const QString portable = portableConfigPath();
    if (QFileInfo(portable).isFile()) {
        Log::console(QStringLiteral("⚙️ AppConfig : fichier portable détecté → ") + portable);
        return portable;
    }
    const QString dir = KnownFolders::appSupportDir();
    if (!QDir().mkpath(dir))
        throw AppError(QStringLiteral("❌ Impossible de créer le dossier de configuration : ") + dir);
    const QString path = supportConfigPath();
    Log::console(QStringLiteral("⚙️ AppConfig : fichier standard → ") + path);
    return path;
}

AppConfig AppConfigService::load()
{
    if (cache())
        return *cache();
    AppConfig config;
    try {
        const QString path = _getConfigFile();
        config = QFileInfo(path).isFile() ? readConfigFile(path) : AppConfig::defaultConfig();
    } catch (...) {
        // Defaults taken after a failure are cached like a file's content, so later calls do not
        // read the file again until the cache is replaced or reset.
        config = AppConfig::defaultConfig();
    }
    cache() = config;
    return config;
}

void AppConfigService::save(const AppConfig &config)
{
    cache() = config;
    const QString path = _getConfigFile();
    AppFile::writeFileAtomically(path, dumpJson(config.toJson()));
}

void AppConfigService::enablePortableMode()
{
    // Starts from the standard file itself, not from the cache or an earlier portable file, which
    // is overwritten below. A missing or unreadable standard file gives the defaults.
    AppConfig standard = AppConfig::defaultConfig();
    try {
        const QString path = supportConfigPath();
        if (QFileInfo(path).isFile())
            standard = readConfigFile(path);
    } catch (...) {
        standard = AppConfig::defaultConfig();
    }
    const AppConfig portable = standard.copyWith({.isPortable = true});
    const QString path = portableConfigPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw AppError(QStringLiteral("❌ Impossible de créer le dossier : ") + QFileInfo(path).absolutePath());
    AppFile::writeFileAtomically(path, dumpJson(portable.toJson()));
    // Set only once the file is written: if the write throws, the cache keeps its earlier content.
    cache() = portable;
    Log::console(QStringLiteral("💾 Mode portable activé, config stockée dans : ") + path);
}

void AppConfigService::resetCacheForTesting()
{
    cache().reset();
}
