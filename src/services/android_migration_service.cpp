/*
 * Keeps a small rotation of database copies under the data root. A backup is first written in full
 * under a temporary name, then two renames move it into place, and a manifest with the time of the
 * copy follows. The start-up entry point logs failures instead of passing them on, while the steps
 * beneath it throw AppError. A separate path copies the current backups into a time-stamped folder
 * that the rotation does not touch.
 */
#include "services/android_migration_service.h"

#include "platform/clock.h"
#include "services/app_file.h"
#include "services/app_paths.h"
#include "services/database_core.h"
#include "utils/errors.h"
#include "utils/json_util.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// POSIX rename replaces an existing target in one step, which the rotation relies on;
// QFile::rename would refuse when the target exists.
void renameOver(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw AppError(QStringLiteral("❌ Impossible de renommer « %1 » en « %2 » : %3")
                           .arg(from, to, QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

void AndroidMigrationService::writeAutoBackup()
{
    try {
        _writeAutoBackupNative();
        Log::console(QStringLiteral("✅ [BackupAuto] Rotation backup_auto/ effectuée."));
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ [BackupAuto] Erreur non bloquante : ") + errorText(e));
    }
}

// Lists the newest copy first and skips a name that is absent or is not a regular file, so the
// result may be empty. A leftover latest.db.new is not listed.
QStringList AndroidMigrationService::existingBackups()
{
    const QString folder = AppPaths::getRoot() + QStringLiteral("/backup_auto");
    QStringList found;
    for (const char *name : {"latest.db", "previous.db"}) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        if (QFileInfo(path).isFile())
            found.append(path);
    }
    return found;
}

QString AndroidMigrationService::keepBackupsAside()
{
    const QString base = AppPaths::getRoot() + QStringLiteral("/backup_auto_conserve_")
                         + Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString folder = base;
    // exists() follows links and reports false for a dangling one, hence the second test. If the
    // name for that second is taken, the suffix starts at _2, then _3, until a free name is found.
    for (int n = 2; QFileInfo::exists(folder) || QFileInfo(folder).isSymLink(); ++n)
        folder = base + QStringLiteral("_%1").arg(n);
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("❌ Impossible de créer le dossier « %1 »").arg(folder));
    for (const QString &backup : existingBackups()) {
        // The folder is new: nothing there can be replaced.
        AppFile::copyFileAtomically(backup, folder + QLatin1Char('/') + QFileInfo(backup).fileName());
    }
    Log::console(QStringLiteral("💾 [BackupAuto] Copies automatiques conservées dans : ") + folder);
    return folder;
}

void AndroidMigrationService::_writeAutoBackupNative()
{
    const QString folder = AppPaths::getRoot() + QStringLiteral("/backup_auto");
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("❌ Impossible de créer le dossier « %1 »").arg(folder));
    const QString latest = folder + QStringLiteral("/latest.db");
    const QString previous = folder + QStringLiteral("/previous.db");
    const QString fresh = folder + QStringLiteral("/latest.db.new");

    // The new copy is complete before the rotation touches anything: a copy
    // that fails (a full disk) leaves both earlier copies in place.
    DatabaseCore::instance().backupTo(fresh);
    // The older copy must move first, or the new one would overwrite it. With A in previous.db, B
    // in latest.db and C just written, B replaces A and then C takes the name latest.db. On the
    // first run there is no latest.db and this step is skipped.
    if (QFileInfo::exists(latest))
        renameOver(latest, previous);
    renameOver(fresh, latest);
    // Written last, so its date describes a copy already in place.
    _writeManifestNative(folder);
}

void AndroidMigrationService::_writeManifestNative(const QString &folder)
{
    Json manifest = Json::object();
    manifest["version"] = 1;
    manifest["latest"] = toStd(Clock::now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    manifest["db"] = "ormelune.db";
    manifest["note"] = "Copie automatique au démarrage. Restaurer via import ZIP.";
    AppFile::writeFileAtomically(folder + QStringLiteral("/manifest.json"), dumpJson(manifest));
}
