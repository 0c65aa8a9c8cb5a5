#include "services/transfer/root_switch.h"

#include "platform/known_folders.h"
#include "services/transfer/collection_mover.h"
#include "storage/app_config_service.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/collection_lock.h"
#include "storage/database_core.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QFile>
#include <QFileInfo>

namespace ormelune {

namespace {

std::optional<QByteArray> bytesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

void putBack(const QString &path, const std::optional<QByteArray> &bytes, const QString &folder)
{
    if (bytes)
        AppFile::writeFileAtomically(path, *bytes);
    else if (QFileInfo::exists(path))
        AppFile::deleteFileWithin(path, folder);
}

} // namespace

RootSwitch::Saved RootSwitch::Saved::take()
{
    Saved saved;
    saved.m_config = AppConfigService::load();
    saved.m_portableFile = bytesOf(AppConfigService::portableConfigPath());
    saved.m_supportFile = bytesOf(AppConfigService::supportConfigPath());
    return saved;
}

void RootSwitch::Saved::restore() const
{
    try {
        // save() puts the old record back in the cache; the files then get
        // their former bytes (or go away when there was none).
        AppConfigService::save(m_config);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Configuration précédente non rétablie : ") + errorText(e));
    }
    try {
        putBack(AppConfigService::portableConfigPath(), m_portableFile, KnownFolders::executableDir());
        putBack(AppConfigService::supportConfigPath(), m_supportFile, KnownFolders::appSupportDir());
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Configuration précédente non rétablie : ") + errorText(e));
    }
    AppPaths::init();
}

void RootSwitch::switchTo(Mode mode, const QString &folder, const Saved &before)
{
    try {
        switch (mode) {
        case Mode::portable: AppConfigService::enablePortableMode(); break;
        case Mode::defaultFolder: AppConfigService::save(AppConfig::defaultConfig()); break;
        case Mode::folder:
            AppConfigService::save(AppConfigService::load().copyWith(
                {.rootMode = RootMode::customFs, .rootPath = folder, .isPortable = false}));
            break;
        }
        AppPaths::init();
        // A root that fell back elsewhere (a portable folder that cannot be
        // written, say) is no switch to `folder`.
        if (!CollectionMover::samePath(AppPaths::getRoot(), folder))
            throw AppError::forGrower(QStringLiteral("Le dossier « %1 » n’a pas pu être retenu comme emplacement de la "
                                                     "collection (racine obtenue : %2).")
                                          .arg(folder, AppPaths::getRoot()));
        AppPaths::ensureAllFoldersExist();
    } catch (...) {
        before.restore();
        throw;
    }
}

void RootSwitch::useFolder(const QString &folder)
{
    // Before anything is switched: the folder may be the collection another
    // program has open.
    CollectionLock::acquireAlso(folder);
    const Saved before = Saved::take();
    try {
        switchTo(Mode::folder, folder, before);
        // New pictures now land under the new root: their rows must go into
        // that root's database, not into the file opened before.
        DatabaseCore::instance().close();
        DatabaseCore::instance().init();
    } catch (...) {
        DatabaseCore::instance().close();
        before.restore();
        CollectionLock::release(folder);
        throw;
    }
    CollectionLock::keepOnly(folder);
}

void RootSwitch::makePortableInPlace()
{
    AppConfigService::enablePortableMode();
    AppPaths::init();
    AppPaths::ensureAllFoldersExist();
    DatabaseCore::instance().init();
}

} // namespace ormelune
