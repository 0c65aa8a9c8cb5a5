/*
 * Holds one configuration in memory and ties it to a config.json on disk. A load that finds
 * nothing in memory picks the file, decodes it key by key and fills two pieces of static state:
 * the configuration in force and, when the file was unusable, its path and the reason. Later loads
 * answer from memory. A save consults that second state to move the unusable file away before
 * writing, so it relies on a load having run first. Switching to portable mode writes a file
 * beside the executable, which later lookups prefer.
 */
#include "storage/app_config_service.h"

#include "platform/known_folders.h"
#include "storage/app_file.h"
#include "storage/safe_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace ormelune {

namespace {

std::optional<AppConfig> &cache()
{
    // Built on first use and handed out by reference, so callers fill it by assigning to cache().
    // Empty means that the next load has to go to the disk.
    static std::optional<AppConfig> c;
    return c;
}

std::optional<AppConfigService::UnreadableFile> &unreadable()
{
    static std::optional<AppConfigService::UnreadableFile> u;
    return u;
}

Json readJsonFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("lecture impossible (%1)").arg(f.errorString()));
    const QByteArray bytes = f.readAll();
    // readAll returns whatever bytes it got and signals no failure itself, so a read cut short
    // shows only here.
    if (f.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("lecture impossible (%1)").arg(f.errorString()));
    try {
        return parseJson(bytes);
    } catch (const std::exception &) {
        // The parser's own text is dropped, because this message ends up as the reason given by
        // unreadableFile().
        throw AppError(QStringLiteral("contenu illisible (ce n’est pas du JSON valide)"));
    }
}

// The keys that decide where the collection lives: one that cannot be read
// leaves the root unknown, which no default may stand for silently.
bool isRootKey(const QString &key)
{
    return key == QLatin1String("root_mode") || key == QLatin1String("root_path")
        || key == QLatin1String("is_portable");
}

// The three root values are replaced together: a path read correctly beside an unreadable mode
// would otherwise give a mixed root. The other settings stay as read.
AppConfig withDefaultRoot(AppConfig config)
{
    const AppConfig defaults = AppConfig::defaultConfig();
    config.rootMode = defaults.rootMode;
    config.rootPath = defaults.rootPath;
    config.isPortable = defaults.isPortable;
    return config;
}

// A free name beside `path` for a file set aside: "<path>.illisible", then
// "<path>.illisible-2", …
QString setAsideName(const QString &path)
{
    QString candidate = path + QStringLiteral(".illisible");
    // exists() follows links and answers false for one whose target is gone, so isSymLink() is
    // needed to see that such a name is taken.
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = path + QStringLiteral(".illisible-%1").arg(n);
    return candidate;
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

QString AppConfigService::getConfigFile()
{
    // The portable file wins whenever it exists as a regular file; a folder of that name does not
    // count. Otherwise the per-user folder is created here, even when the caller only wants to
    // read.
    const QString portable = portableConfigPath();
    if (QFileInfo(portable).isFile()) {
        LOG_CONSOLE(Info, QStringLiteral("⚙️ AppConfig : fichier portable détecté → ") + portable);
        return portable;
    }
    const QString dir = KnownFolders::appSupportDir();
    if (!QDir().mkpath(dir))
        throw AppError::forGrower(QStringLiteral("Impossible de créer le dossier de configuration : ") + dir);
    const QString path = supportConfigPath();
    LOG_CONSOLE(Info, QStringLiteral("⚙️ AppConfig : fichier standard → ") + path);
    return path;
}

AppConfig AppConfigService::load()
{
    if (cache())
        return *cache();
    // A missing file keeps these defaults and is not reported as unreadable.
    AppConfig config = AppConfig::defaultConfig();
    unreadable().reset();
    QString path;
    try {
        path = getConfigFile();
    } catch (...) {
        // No folder for the file: there can be no file either.
        cache() = config;
        return config;
    }
    if (QFileInfo(path).isFile()) {
        try {
            QStringList wrongKeys;
            config = AppConfig::fromJsonKeyByKey(readJsonFile(path), wrongKeys);
            QStringList rootKeys;
            for (const QString &key : wrongKeys) {
                LOG_CONSOLE(
                    Warning,
                    QStringLiteral("⚠️ AppConfig : valeur de type inattendu pour « %1 », valeur par défaut "
                                   "utilisée.")
                        .arg(key));
                if (isRootKey(key))
                    rootKeys.append(QStringLiteral("« %1 »").arg(key));
            }
            // If root_path holds a number, for example, root_mode and is_portable also go back to
            // their defaults, and the file is reported although its JSON is valid.
            if (!rootKeys.isEmpty()) {
                config = withDefaultRoot(config);
                unreadable() = UnreadableFile{
                    path, QStringLiteral("valeur de type inattendu pour %1").arg(rootKeys.join(QStringLiteral(", ")))};
            }
        } catch (const std::exception &e) {
            config = AppConfig::defaultConfig();
            unreadable() = UnreadableFile{path, errorText(e)};
        }
        if (unreadable())
            LOG_CONSOLE(Warning,
                        QStringLiteral("⚠️ AppConfig : fichier inutilisable « %1 » : %2")
                            .arg(unreadable()->path, unreadable()->reason));
    }
    // Defaults standing in for an unusable file are cached too, so the file is not read again and
    // the report stays until a save or a reset.
    cache() = config;
    return config;
}

void AppConfigService::save(const AppConfig &config)
{
    // Chosen before the unreadable file is renamed: once a portable config.json had moved away,
    // the lookup would fall through to the per-user folder and the save would land there.
    const QString path = getConfigFile();
    // The file the grower may still repair by hand is kept, not replaced.
    if (unreadable() && QFileInfo(unreadable()->path).isFile()) {
        const QString aside = setAsideName(unreadable()->path);
        if (!SafeFile::renameWithoutReplacing(unreadable()->path, aside))
            throw AppError::forGrower(
                QStringLiteral("Impossible de mettre de côté le fichier de configuration illisible "
                               "« %1 »")
                    .arg(unreadable()->path));
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ AppConfig : fichier illisible conservé sous « %1 »").arg(aside));
    }
    // The old file has left its name by now, so a save repeated after a failed write has nothing
    // more to set aside.
    unreadable().reset();
    AppFile::writeFileAtomically(path, dumpJson(config.toJson()));
    // Only a configuration really written is the one in force.
    cache() = config;
}

std::optional<AppConfigService::UnreadableFile> AppConfigService::unreadableFile()
{
    return unreadable();
}

void AppConfigService::enablePortableMode()
{
    AppConfig standard = AppConfig::defaultConfig();
    try {
        // Names the per-user file directly, since getConfigFile() would return a portable file
        // already present. When the per-user file is missing or cannot be decoded, the portable
        // one starts from the defaults.
        const QString path = supportConfigPath();
        QStringList wrongKeys;
        if (QFileInfo(path).isFile())
            standard = AppConfig::fromJsonKeyByKey(readJsonFile(path), wrongKeys);
    } catch (...) {
        standard = AppConfig::defaultConfig();
    }
    const AppConfig portable = standard.copyWith({.isPortable = true});
    const QString path = portableConfigPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw AppError::forGrower(QStringLiteral("Impossible de créer le dossier : ") + QFileInfo(path).absolutePath());
    AppFile::writeFileAtomically(path, dumpJson(portable.toJson()));
    // Reached only once the file is written: a failure above throws and leaves the former
    // configuration in force.
    cache() = portable;
    LOG_CONSOLE(Info, QStringLiteral("💾 Mode portable activé, config stockée dans : ") + path);
}

void AppConfigService::resetCacheForTesting()
{
    cache().reset();
    unreadable().reset();
}

} // namespace ormelune
