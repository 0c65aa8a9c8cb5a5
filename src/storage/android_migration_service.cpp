#include "storage/android_migration_service.h"

#include "platform/clock.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "utils/errors.h"
#include "utils/json_util.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

void renameOver(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw AppError(QStringLiteral("❌ Impossible de renommer « %1 » en « %2 » : %3")
                           .arg(from, to, QString::fromLocal8Bit(std::strerror(errno))));
}

// What tells one state of the database file from another: SQLite's file
// change counter (header bytes 24..27, raised by every committed write), the
// size and the modification time. Null when the file cannot vouch for its
// state: in WAL mode committed changes may still sit beside it.
Json fileState(const QString &dbPath)
{
    QFile file(dbPath);
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    const QByteArray header = file.read(100);
    struct stat st {};
    if (header.size() < 100 || !header.startsWith("SQLite format 3") || header.at(18) != 1
        || ::fstat(file.handle(), &st) != 0)
        return Json();
    Json state = Json::object();
    state["change_counter"] = qFromBigEndian<quint32>(header.constData() + 24);
    state["size"] = qint64(st.st_size);
    state["modified_ns"] = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return state;
}

// The state of the database recorded with latest.db, or null.
Json recordedState(const QString &folder)
{
    QFile file(folder + QStringLiteral("/manifest.json"));
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    try {
        const Json manifest = parseJson(file.readAll());
        if (manifest.is_object() && manifest.contains("db_state"))
            return manifest["db_state"];
    } catch (const std::exception &) {
    }
    return Json();
}

} // namespace

void AndroidMigrationService::writeAutoBackup()
{
    try {
        // A copy of the same data would only push the older previous.db out.
        const QString folder = AppPaths::getRoot() + QStringLiteral("/backup_auto");
        const Json state = fileState(DatabaseCore::instance().database()->path());
        if (!state.is_null() && QFileInfo::exists(folder + QStringLiteral("/latest.db"))
            && recordedState(folder) == state) {
            Log::console(QStringLiteral("✅ [BackupAuto] Base inchangée depuis latest.db : copies conservées."));
            return;
        }
        _writeAutoBackupNative(state);
        Log::console(QStringLiteral("✅ [BackupAuto] Rotation backup_auto/ effectuée."));
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ [BackupAuto] Erreur non bloquante : ") + errorText(e));
    }
}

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

void AndroidMigrationService::_writeAutoBackupNative(const Json &dbState)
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
    if (QFileInfo::exists(latest))
        renameOver(latest, previous);
    renameOver(fresh, latest);
    _writeManifestNative(folder, dbState);
}

void AndroidMigrationService::_writeManifestNative(const QString &folder, const Json &dbState)
{
    Json manifest = Json::object();
    manifest["version"] = 1;
    manifest["latest"] = toStd(Clock::now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    manifest["db"] = "ormelune.db";
    manifest["note"] = "Copie automatique au démarrage. Restaurer via import ZIP.";
    if (!dbState.is_null())
        manifest["db_state"] = dbState;   // the database as latest.db holds it
    AppFile::writeFileAtomically(folder + QStringLiteral("/manifest.json"), dumpJson(manifest));
}
