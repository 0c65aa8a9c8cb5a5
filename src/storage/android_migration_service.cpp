#include "storage/android_migration_service.h"

#include "platform/clock.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/database_file_check.h"
#include "utils/errors.h"
#include "utils/json_util.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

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

Json readManifest(const QString &folder)
{
    QFile file(folder + QStringLiteral("/manifest.json"));
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    try {
        const Json manifest = parseJson(file.readAll());
        if (manifest.is_object())
            return manifest;
    } catch (const std::exception &) {
    }
    return Json();
}

// What the manifest records under `key`, or null.
Json recorded(const Json &manifest, const char *key)
{
    return manifest.is_object() && manifest.contains(key) ? manifest[key] : Json();
}

// The fresh copy waits under this name until the rotation puts it in place;
// the manifest names it, written before the rotation begins.
QString pendingName(const QString &token)
{
    return QStringLiteral("latest.db.") + token + QStringLiteral(".new");
}

std::function<void(const char *)> &stepHook()
{
    static std::function<void(const char *)> hook;
    return hook;
}

void reached(const char *step)
{
    if (stepHook())
        stepHook()(step);
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// previous.db becomes a second name of latest.db in one rename, so that
// latest.db stays in place until the fresh copy replaces it. Where the file
// system has no hard links, latest.db is renamed instead: the fresh copy,
// complete and named by the manifest, is then the second copy meanwhile.
void copyLatestToPrevious(const QString &latest, const QString &previous)
{
    const QString link = previous + QStringLiteral(".lien");
    QFile::remove(link);   // our own name, left by an interrupted run
    if (::link(QFile::encodeName(latest).constData(), QFile::encodeName(link).constData()) == 0) {
        renameOver(link, previous);
        // A rename between two names of one file (previous.db already
        // latest.db, after an interrupted run) leaves both names.
        QFile::remove(link);
        return;
    }
    renameOver(latest, previous);
}

// A latest.db that does not open as a sound copy is kept for whoever wants
// to look at it, under a name no rotation uses, and previous.db stays.
QString setAsideDamaged(const QString &folder, const QString &latest)
{
    const QString base = folder + QStringLiteral("/latest_endommage_")
                         + Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = base + QStringLiteral(".db");
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = base + QStringLiteral("_%1.db").arg(n);
    renameOver(latest, aside);
    return aside;
}

// Puts the complete copy `fresh` in place as latest.db, the former one
// becoming previous.db. Every step is one rename, and at every moment two
// sound copies exist (latest.db and previous.db, or one of them and the
// fresh copy that the manifest names), so a crash anywhere costs no older
// copy; the next start finishes what was begun.
void rotate(const QString &folder, const QString &fresh, bool latestSound)
{
    const QString latest = folder + QStringLiteral("/latest.db");
    const QString previous = folder + QStringLiteral("/previous.db");
    if (QFileInfo::exists(latest)) {
        if (latestSound) {
            copyLatestToPrevious(latest, previous);
        } else {
            const QString aside = setAsideDamaged(folder, latest);
            Log::console(QStringLiteral("⚠️ [BackupAuto] latest.db ne s’ouvre pas : mis de côté sous « %1 », "
                                        "previous.db conservé.")
                             .arg(aside));
        }
    }
    reached("rotation");
    renameOver(fresh, latest);
    syncFolder(folder);
}

// A run stopped after its manifest (a crash, a power cut) left the fresh
// copy under its pending name: the rotation is finished now. Pending copies
// that no manifest names were never complete and go.
void finishInterruptedRotation(const QString &folder, const Json &manifest)
{
    const Json token = recorded(manifest, "copy");
    const QString named = token.is_string() ? pendingName(QString::fromStdString(token.get<std::string>())) : QString();
    const QStringList leftovers = QDir(folder).entryList(
        {QStringLiteral("latest.db.*"), QStringLiteral("previous.db.lien")}, QDir::Files | QDir::Hidden);
    for (const QString &name : leftovers) {
        const QString path = folder + QLatin1Char('/') + name;
        if (name == named && DatabaseFileCheck::isSoundCopy(path)) {
            rotate(folder, path, DatabaseFileCheck::isSoundCopy(folder + QStringLiteral("/latest.db")));
            Log::console(QStringLiteral("🔧 [BackupAuto] Rotation interrompue terminée : ") + name);
        } else {
            AppFile::deleteFileWithin(path, folder);
        }
    }
}

} // namespace

void AndroidMigrationService::writeAutoBackup()
{
    try {
        const QString folder = AppPaths::getRoot() + QStringLiteral("/backup_auto");
        if (!QDir().mkpath(folder))
            throw AppError(QStringLiteral("❌ Impossible de créer le dossier « %1 »").arg(folder));
        finishInterruptedRotation(folder, readManifest(folder));
        const QString latest = folder + QStringLiteral("/latest.db");
        const bool latestSound = DatabaseFileCheck::isSoundCopy(latest);
        // A copy of the same data would only push the older previous.db out.
        const Json state = fileState(DatabaseCore::instance().database()->path());
        if (!state.is_null() && latestSound && recorded(readManifest(folder), "db_state") == state) {
            Log::console(QStringLiteral("✅ [BackupAuto] Base inchangée depuis latest.db : copies conservées."));
            return;
        }
        _writeAutoBackupNative(state, latestSound);
        Log::console(QStringLiteral("✅ [BackupAuto] Rotation backup_auto/ effectuée."));
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ [BackupAuto] Erreur non bloquante : ") + errorText(e));
    }
}

void AndroidMigrationService::setStepHookForTesting(std::function<void(const char *step)> hook)
{
    stepHook() = std::move(hook);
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

void AndroidMigrationService::_writeAutoBackupNative(const Json &dbState, bool latestSound)
{
    const QString folder = AppPaths::getRoot() + QStringLiteral("/backup_auto");
    const QString token = QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString fresh = folder + QLatin1Char('/') + pendingName(token);

    // The new copy is complete, and the manifest names it, before the
    // rotation touches anything: a copy that fails (a full disk) leaves both
    // earlier copies in place, and a crash after the manifest is finished by
    // the next start.
    DatabaseCore::instance().backupTo(fresh);
    reached("copie");
    try {
        _writeManifestNative(folder, dbState, token);
    } catch (...) {
        QFile::remove(fresh);   // named by no manifest: our own unfinished copy
        throw;
    }
    reached("manifeste");
    rotate(folder, fresh, latestSound);
}

void AndroidMigrationService::_writeManifestNative(const QString &folder, const Json &dbState, const QString &token)
{
    Json manifest = Json::object();
    manifest["version"] = 1;
    manifest["latest"] = toStd(Clock::now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    manifest["db"] = "ormelune.db";
    manifest["note"] = "Copie automatique au démarrage. Restaurer via import ZIP.";
    if (!dbState.is_null())
        manifest["db_state"] = dbState;   // the database as latest.db holds it
    manifest["copy"] = toStd(token);      // the copy this manifest describes
    AppFile::writeFileAtomically(folder + QStringLiteral("/manifest.json"), dumpJson(manifest));
}
