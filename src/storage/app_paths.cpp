/*
 * Works out which folder holds the collection, remembers it for the life of the process and
 * derives the storage paths from it. init() loads the configuration and resolves the root;
 * getRoot() returns the cached value, or resolves one on demand when none is cached. The folder
 * getters create their folder when it is missing, but look first that the root is still there,
 * because creating a folder also creates its parents. toAbsPath and toRelPath convert against the
 * same cached root, so they agree with the getters as long as the cache is not reset between
 * calls.
 */
#include "storage/app_paths.h"

#include "platform/durable_file.h"
#include "platform/known_folders.h"
#include "storage/app_config_service.h"
#include "storage/saf_service.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/seam.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace ormelune {

namespace {

// Empty until a root has been resolved. The static sits inside the function so that it is built at
// first use, whatever the order in which other files' statics start.
std::optional<QString> &rootCache()
{
    static std::optional<QString> r;
    return r;
}

std::optional<AppConfig> &configCache()
{
    static std::optional<AppConfig> c;
    return c;
}

ORMELUNE_SEAM(WritableCheck, bool(const QString &folder));

bool isWritableFolder(const QString &folder)
{
    // A check set by a test replaces the real one entirely; otherwise a refusal code of 0 means
    // the folder takes files.
    if (const auto check = WritableCheck::get())
        return check(folder);
    return DurableFile::creationRefusalIn(folder) == 0;
}

// Why `folder` (or, when it is not there, the folder it would be made in)
// takes no files, in the grower's words.
QString refusalCause(const QString &folder)
{
    const QFileInfo info(folder);
    // For a missing "/a/b" the question is put to "/a", where "b" would have to be created.
    const QString where = info.isDir() ? folder : info.absolutePath();
    const int error = DurableFile::creationRefusalIn(where);
    // The disk reports no refusal, so the sentence can only rest on whether the folder is there.
    // This happens when a test's check said no, or when the cause went away in between.
    if (error == 0)
        return info.isDir() ? QStringLiteral("le dossier refuse l’écriture")
                            : QStringLiteral("le dossier n’a pas pu être créé");
    return DurableFile::reasonText(error);
}

QString folderErrorText(CollectionFolderError::Kind kind, const QString &folder, const QString &cause)
{
    switch (kind) {
    case CollectionFolderError::Kind::Missing:
        return QStringLiteral(
                   "Le dossier de la collection « %1 » est introuvable (disque débranché, dossier déplacé ou "
                   "renommé) : rien n’a été créé à sa place.")
            .arg(folder);
    // Leaves the switch for the portable sentence below, the only one that uses `cause`.
    case CollectionFolderError::Kind::PortableUnusable: break;
    }
    return QStringLiteral("Le dossier de la collection portable « %1 » ne peut pas être utilisé (%2) : aucune autre "
                          "collection n’a été ouverte à sa place.")
        .arg(folder, cause);
}

// Puts exactly one "/" at the join when `base` ends with one or none: "/data" and "/data/" with
// "photos" both give "/data/photos".
QString joinPath(const QString &base, const QString &name)
{
    if (base.endsWith(QLatin1Char('/')))
        return base + name;
    return base + QLatin1Char('/') + name;
}

void makeFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return;
    // mkpath also creates missing parents, the root included, so a caller that must not bring back
    // a vanished root checks it before coming here.
    if (!QDir().mkpath(path))
        throw AppError::forGrower(QStringLiteral("Impossible de créer le dossier « %1 »").arg(path));
}

QString folderUnderRoot(const char *name)
{
    const QString path = joinPath(AppPaths::getRoot(), QLatin1String(name));
    // The root is checked only when the subfolder is missing: a subfolder that is there proves the
    // root is too. Without this check makeFolder would rebuild the root at an empty mount point.
    if (!QFileInfo(path).isDir())
        AppPaths::requireRoot();
    makeFolder(path);
    return path;
}

bool isWindowsDrivePath(const QString &p)
{
    // The letter and colon are enough: "C:/x", "C:x" and "C:" match, "1:/x" does not.
    return p.size() >= 2 && p.at(1) == QLatin1Char(':') && p.at(0).isLetter();
}

} // namespace

CollectionGoneError::CollectionGoneError(const QString &root)
    : AppError(QStringLiteral("Le dossier de la collection « %1 » n’existe plus (disque débranché ?) : rien n’y a été "
                              "créé.")
                   .arg(root),
               Audience::Program)
{
}

// The base class is built before the members, so folderErrorText reads `folder` and `cause` while
// they are still whole; they are moved from only afterwards.
CollectionFolderError::CollectionFolderError(Kind kind, QString folder, QString cause)
    : AppError(folderErrorText(kind, folder, cause), Audience::Grower),
      m_kind(kind),
      m_folder(std::move(folder)),
      m_cause(std::move(cause))
{
}

void AppPaths::init(MissingRoot missing)
{
    configCache() = AppConfigService::load();
    // Resolves again even when a root is cached. If this throws, the cached root stays as it was,
    // while the configuration just loaded is kept.
    rootCache() = resolveRootFromConfig(missing);
}

QString AppPaths::resolveRootFromConfig(MissingRoot missing)
{
    // The cases below are tried in order: portable, chosen folder, Android shared storage,
    // default. A mode whose path or URI is absent falls through to the default folder.
    const AppConfig config = configCache().value_or(AppConfig::defaultConfig());

    // A portable collection that cannot be used (a read-only stick) is said
    // so: opening the folder the configuration named before portable mode
    // would put the grower's new work in another collection.
    if (config.isPortable) {
        const QString root = joinPath(KnownFolders::executableDir(), QStringLiteral("Ormelune"));
        try {
            makeFolder(root);
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Échec résolution racine portable : ") + errorText(e));
            throw CollectionFolderError(CollectionFolderError::Kind::PortableUnusable, root, refusalCause(root));
        }
        // A folder that exists but cannot take files is no root either.
        if (!isWritableFolder(root)) {
            LOG_CONSOLE(
                Warning,
                QStringLiteral("⚠️ Échec résolution racine portable : dossier non accessible en écriture : ")
                    + root);
            throw CollectionFolderError(CollectionFolderError::Kind::PortableUnusable, root, refusalCause(root));
        }
        LOG_CONSOLE(Info, QStringLiteral("📁 Racine portable : ") + root);
        return root;
    }

    if (config.rootMode == RootMode::customFs && config.rootPath) {
        const QString root = *config.rootPath;
        // A relative folder would be taken from wherever the program was
        // started, and another, empty collection created there.
        if (!QDir::isAbsolutePath(root))
            throw AppError::forGrower(
                QStringLiteral("Le dossier de la collection indiqué dans config.json (« %1 ») n’est pas "
                               "un chemin absolu : indiquez le chemin complet du dossier.")
                    .arg(root));
        // The folder of a disk that is not plugged in: creating it would
        // start an empty collection in place of the grower's.
        const QFileInfo info(root);
        // A plain file at this path passes the test and then fails in makeFolder, so Missing is
        // kept for a path where nothing is found.
        if (!info.isDir() && !info.exists() && missing == MissingRoot::refuse)
            throw CollectionFolderError(CollectionFolderError::Kind::Missing, root);
        makeFolder(root);
        LOG_CONSOLE(Info, QStringLiteral("📁 Racine (dossier choisi) : ") + root);
        return root;
    }

    if (config.rootMode == RootMode::androidSaf && config.androidSafUri) {
        // No folder is created in this branch, unlike the others: the root is a display path, with
        // the collection prefix added when there is one.
        QString root = SafService::getDisplayPath(*config.androidSafUri);
        const QString prefix = normalizeSafPrefix(config.androidSafCollectionPrefix);
        if (!prefix.isEmpty())
            root = joinPath(root, prefix);
        LOG_CONSOLE(Info, QStringLiteral("📁 Racine du stockage partagé (affichage) : ") + root);
        return root;
    }

    const QString root = getDefaultRoot();
    makeFolder(root);
    LOG_CONSOLE(Info, QStringLiteral("📁 Racine par défaut : ") + root);
    return root;
}

QString AppPaths::getRoot()
{
    // Once a root is cached, neither BONSAI_DATA_PATH nor the configuration is looked at again
    // here.
    if (rootCache())
        return *rootCache();
    try {
        const QString env = qEnvironmentVariable("BONSAI_DATA_PATH").trimmed();
        // A variable holding only spaces counts as unset, because the value was trimmed.
        if (!env.isEmpty()) {
            makeFolder(env);
            LOG_CONSOLE(Info, QStringLiteral("📁 Racine (BONSAI_DATA_PATH) : ") + env);
            rootCache() = env;
            return env;
        }
        if (!configCache())
            configCache() = AppConfigService::load();
        // Nobody has asked for a new collection on this path, so a missing chosen folder is
        // refused rather than created.
        rootCache() = resolveRootFromConfig(MissingRoot::refuse);
        return *rootCache();
    } catch (const CollectionFolderError &) {
        throw; // the default folder may hold another collection
    } catch (const std::exception &e) {
        // Reached by the other failures, such as a chosen folder that is not absolute. The
        // fallback is cached like a normal root, so later calls return it without trying the
        // configuration again; if it cannot be created either, that error goes to the caller and
        // nothing is cached.
        const QString fallback = joinPath(KnownFolders::documentsDir(), QStringLiteral("Ormelune"));
        makeFolder(fallback);
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Erreur AppPaths.getRoot() : ") + errorText(e)
                        + QStringLiteral(" → fallback: ") + fallback);
        rootCache() = fallback;
        return fallback;
    }
}

// Only computes the path and creates nothing: a profile of "/home/u" gives
// "/home/u/Documents/Ormelune".
QString AppPaths::getDefaultRoot()
{
    // USERPROFILE names the profile on Windows; elsewhere HOME does.
    QString profile = qEnvironmentVariable("USERPROFILE");
    if (profile.isEmpty())
        profile = qEnvironmentVariable("HOME");
    if (profile.isEmpty()) {
        LOG_CONSOLE(Critical, QStringLiteral("❌ Dossier par défaut inconnu : ni USERPROFILE ni HOME ne sont définis"));
        throw AppError::forGrower(QStringLiteral("Votre dossier personnel est introuvable : le dossier par défaut de "
                                                 "la collection ne peut pas être choisi"));
    }
    return joinPath(joinPath(profile, QStringLiteral("Documents")), QStringLiteral("Ormelune"));
}

QString AppPaths::getDatabasePath()
{
    // Unlike the folder getters, this neither checks nor creates anything below the root.
    const QString path = joinPath(getRoot(), QStringLiteral("ormelune.db"));
    LOG_CONSOLE(Info, QStringLiteral("💾 Base SQLite : ") + path);
    return path;
}

QString AppPaths::getPhotosDir()
{
    return folderUnderRoot("photos");
}

QString AppPaths::getHomePhotosDir()
{
    const QString path = joinPath(getPhotosDir(), QStringLiteral("home"));
    // getPhotosDir() has just found or made the parent, but the disk can go between the two calls,
    // and makeFolder would then recreate the whole chain.
    if (!QFileInfo(path).isDir())
        requireRoot();
    makeFolder(path);
    return path;
}

QString AppPaths::getExportDir()
{
    return folderUnderRoot("exports");
}
QString AppPaths::getBiblioDocumentsDir()
{
    return folderUnderRoot("biblio_documents");
}
QString AppPaths::getEspeceDocumentsDir()
{
    return folderUnderRoot("espece_documents");
}

// Failures are logged and not passed on, those of getRoot() included. The first one ends the loop,
// so the folders after it in the list are not attempted.
void AppPaths::ensureAllFoldersExist()
{
    try {
        const QString root = getRoot();
        for (const char *name : {"photos", "import", "exports", "espece_documents", "biblio_documents"}) {
            const QString path = joinPath(root, QLatin1String(name));
            if (QFileInfo(path).isDir())
                continue;
            makeFolder(path);
            LOG_CONSOLE(Info, QStringLiteral("📁 Dossier créé : ") + path);
        }
        LOG_CONSOLE(Info, QStringLiteral("✅ Tous les dossiers sont prêts dans ") + root);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur lors de la création des dossiers : ") + errorText(e));
    }
}

void AppPaths::requireRoot()
{
    // A cached root comes back without a look at the disk, so the isDir test below is what notices
    // that the folder has gone.
    const QString root = getRoot();
    if (!QFileInfo(root).isDir()) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Dossier de la collection introuvable, rien n’est créé : ") + root);
        throw CollectionGoneError(root);
    }
}

QString AppPaths::toAbsPath(const QString &relPath)
{
    // Reads the cache instead of calling getRoot(), so that converting a path never resolves a
    // root or creates a folder.
    if (!rootCache())
        throw StateError(QStringLiteral("AppPaths.init() non appelé"));
    QString p = relPath;
    // Done before the tests below, so that a share written "\\srv\x" becomes "//srv/x" and is
    // recognised by its leading "/".
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.isEmpty())
        return *rootCache();
    // An absolute path (Unix, drive letter or network share) stands for itself.
    if (p.startsWith(QLatin1Char('/')) || isWindowsDrivePath(p))
        return p;
    // With root "/data", "photos\a.jpg" gives "/data/photos/a.jpg". Segments such as ".." are kept
    // as they are, not resolved.
    return joinPath(*rootCache(), p);
}

QString AppPaths::toRelPath(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // With no root cached this is empty, the prefix test is skipped and only the folder names
    // below can match.
    QString r = rootCache().value_or(QString());
    r.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "/data/" becomes "/data", so that the single "/" added below matches; the size test keeps a
    // bare "/" from becoming empty.
    while (r.size() > 1 && r.endsWith(QLatin1Char('/')))
        r.chop(1);
    // The added "/" keeps root "/data" from matching "/database/x". For "/data/photos/a.jpg" the
    // cut is at 5 + 1, leaving "photos/a.jpg".
    if (!r.isEmpty() && p.startsWith(r + QLatin1Char('/')))
        return p.mid(r.size() + 1);
    // Handles a path stored under another root: "/old/photos/a.jpg" gives "photos/a.jpg". The
    // names are tried in list order, not by their place in the path.
    for (const char *marker : {"photos/", "espece_documents/", "biblio_documents/", "exports/", "import/"}) {
        const int at = p.indexOf(QLatin1String(marker));
        if (at >= 0)
            return p.mid(at);
    }
    // Nothing matched: the path goes back as received, backslashes included.
    return path;
}

bool AppPaths::isRelative(const QString &path)
{
    if (path.isEmpty())
        return true;
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
        return false;
    // Keeps at(1) below within bounds; a single character that is not a slash is a relative name.
    if (path.size() < 2)
        return true;
    return path.at(1) != QLatin1Char(':');
}

std::optional<QString> AppPaths::cachedRoot()
{
    return rootCache();
}

void AppPaths::resetForTesting()
{
    // Both caches go together, so the next getRoot() loads the configuration afresh. A writable
    // check set by a test stays in place.
    rootCache().reset();
    configCache().reset();
}

void AppPaths::setWritableCheckForTesting(std::function<bool(const QString &)> check)
{
    WritableCheck::set(std::move(check));
}

} // namespace ormelune
