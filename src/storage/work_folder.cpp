/*
 * Gives temporary work a private folder under the collection's root, for SQLite and for working
 * copies alike. `path` is worked out from the current root at each call, so after the root moves
 * the next `useForSqlite` changes the library's setting and the next `runFolder` replaces its kept
 * folder. `make` reports failure by throwing, while those two log it and fall back to the choice
 * of SQLite or of the system.
 */
#include "storage/work_folder.h"

#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <sqlite3.h>
#include <sys/stat.h>
#include <vector>

namespace ormelune {

namespace {

// `folder` is what SQLite was last given, empty when the choice is its own. `mutex` covers it,
// `names` and the write to `sqlite3_temp_directory`.
struct SqliteSetting
{
    QMutex mutex;
    QString folder;
    // Every name handed to SQLite stays allocated for the whole run: a
    // connection of another thread may still be reading an earlier one.
    std::vector<char *> names;
};

SqliteSetting &sqliteSetting()
{
    // Never destroyed: SQLite may read the folder's name until the very end.
    static auto *setting = new SqliteSetting;
    return *setting;
}

// Made for this program's account alone: what SQLite writes there is the
// collection's data.
bool makeFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    // mkdir makes a single level, so the root has to exist. EEXIST counts as success when a folder
    // appeared between the check and the call, but not when a plain file has the name.
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || (errno == EEXIST && QFileInfo(folder).isDir());
}

} // namespace

QString WorkFolder::path()
{
    return AppPaths::getRoot() + QLatin1Char('/') + folderName();
}

QString WorkFolder::folderName()
{
    return QStringLiteral(".ormelune_tmp");
}

void WorkFolder::useForSqlite()
{
    QString folder;
    try {
        folder = path();
        if (!makeFolder(folder)) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Dossier de travail impossible à créer : ") + folder);
            folder.clear();
        }
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Dossier de travail inconnu : ") + errorText(e));
        folder.clear();
    }
    SqliteSetting &setting = sqliteSetting();
    QMutexLocker lock(&setting.mutex);
    if (folder == setting.folder)
        return;
    char *name = nullptr;
    if (!folder.isEmpty()) {
        name = sqlite3_mprintf("%s", QFile::encodeName(folder).constData());
        // Out of memory: the earlier setting stays in force, and `setting.folder` is unchanged, so
        // a later call tries again.
        if (!name)
            return;
        setting.names.push_back(name);
    }
    sqlite3_temp_directory = name;
    setting.folder = folder;
    LOG_DEV(Info,
            QStringLiteral("📁 Fichiers temporaires de SQLite : ")
                + (folder.isEmpty() ? QStringLiteral("(choix de SQLite)") : folder));
}

std::unique_ptr<QTemporaryDir> WorkFolder::make(const QString &prefix)
{
    AppPaths::requireRoot();
    const QString folder = path();
    std::unique_ptr<QTemporaryDir> dir;
    if (makeFolder(folder))
        dir = std::make_unique<QTemporaryDir>(folder + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
    if (!dir || !dir->isValid())
        throw AppError::forGrower(QStringLiteral("Dossier de travail impossible à créer dans « %1 » (disque plein ou "
                                                 "protégé en écriture).")
                                      .arg(folder));
    return dir;
}

QString WorkFolder::runFolder(const QString &prefix)
{
    static QHash<QString, std::shared_ptr<QTemporaryDir>> folders;
    std::shared_ptr<QTemporaryDir> &dir = folders[prefix];
    const QString within = path() + QLatin1Char('/');
    // The kept folder serves again only if it still exists and lies under the current root. One in
    // the system's temporary folder fails the last test, so the next call tries the collection's
    // disk again.
    if (dir && dir->isValid() && QFileInfo(dir->path()).isDir() && dir->path().startsWith(within))
        return dir->path();
    try {
        dir = make(prefix);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ ") + errorText(e)
                        + QStringLiteral(" Dossier temporaire du système utilisé."));
        dir = std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ormelune-") + prefix
                                              + QStringLiteral("XXXXXX"));
    }
    return dir->path();
}

int WorkFolder::removeLeftovers()
{
    const QString folder = path();
    int removed = 0;
    for (const QFileInfo &entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString leftover = entry.absoluteFilePath();
        try {
            // isDir follows symbolic links, so without the second test a link to a folder would go
            // to the directory deletion.
            const bool gone = entry.isDir() && !entry.isSymLink() ? AppFile::deleteDirectoryWithin(leftover, folder)
                                                                  : AppFile::deleteFileWithin(leftover, folder);
            if (gone) {
                ++removed;
                LOG_CONSOLE(Info, QStringLiteral("🧹 Reste d'un travail interrompu supprimé : ") + leftover);
            }
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning,
                        QStringLiteral("⚠️ Reste d'un travail interrompu non supprimé %1 : %2")
                            .arg(leftover, errorText(e)));
        }
    }
    return removed;
}

} // namespace ormelune
