#include "storage/android_migration_service.h"

#include "platform/clock.h"
#include "platform/durable_file.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/database_file_check.h"
#include "storage/database_file_state.h"
#include "storage/safe_file.h"
#include "utils/errors.h"
#include "utils/file_stamps.h"
#include "utils/json_util.h"
#include "utils/log.h"
#include "utils/seam.h"
#include "utils/unmarked_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <functional>
#include <utility>

namespace ormelune {

namespace {

// The state of the collection's database (DatabaseFileState), or null when
// the file cannot vouch for it.
Json fileState(const QString &dbPath)
{
    const auto state = DatabaseFileState::of(dbPath, true);
    return state ? state->toJson() : Json();
}

// Two recorded states are the same state of the file.
bool sameState(const Json &a, const Json &b)
{
    const auto left = DatabaseFileState::fromJson(a);
    return left && left == DatabaseFileState::fromJson(b);
}

// A copy as written: its own change counter and size. A rename keeps them,
// and anything that rewrites the file changes them.
Json copyStamp(const QString &path)
{
    const auto state = DatabaseFileState::of(path);
    return state ? state->toJson() : Json();
}

QString manifestPath(const QString &folder)
{
    return folder + QStringLiteral("/manifest.json");
}

Json readManifest(const QString &folder)
{
    QFile file(manifestPath(folder));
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

ORMELUNE_SEAM(StepHook, void(const char *step));

void reached(const char *step)
{
    StepHook::reached(step);
}

// What this start knows of the database: its state before the open, and
// whether latest.db holds this start's collection (for noteStartupWrites).
struct StartState
{
    Json beforeOpen;
    bool covered = false;
};

StartState &startState()
{
    static StartState state;
    return state;
}

// The database is in a state the manifest records: the one latest.db holds,
// or the one the start after that copy left it in.
bool knownState(const Json &manifest, const Json &state)
{
    return sameState(recorded(manifest, "db_state"), state)
        || sameState(recorded(manifest, "db_state_after_start"), state);
}

// previous.db becomes a second name of latest.db in one rename, so that
// latest.db stays in place until the fresh copy replaces it. Where the file
// system has no hard links, latest.db is renamed instead: the fresh copy,
// complete and named by the manifest, is then the second copy meanwhile.
void copyLatestToPrevious(const QString &latest, const QString &previous)
{
    const QString link = previous + QStringLiteral(".lien");
    QFile::remove(link); // our own name, left by an interrupted run
    if (DurableFile::link(latest, link) == 0) {
        SafeFile::commit(link, previous);
        // A rename between two names of one file (previous.db already
        // latest.db, after an interrupted run) leaves both names.
        QFile::remove(link);
        return;
    }
    SafeFile::commit(latest, previous);
}

// A latest.db that does not open as a sound copy is kept for whoever wants
// to look at it, under a name no rotation uses, and previous.db stays.
QString setAsideDamaged(const QString &folder, const QString &latest)
{
    const QString base = folder + QStringLiteral("/latest_endommage_") + FileStamps::compact(Clock::now());
    QString aside = base + QStringLiteral(".db");
    for (int n = 2; !SafeFile::renameWithoutReplacing(latest, aside); ++n)
        aside = base + QStringLiteral("_%1.db").arg(n);
    return aside;
}

// Puts the complete copy `fresh` in place as latest.db, the former one
// becoming previous.db once it proved sound. Every step is one rename, and at
// every moment two sound copies exist (latest.db and previous.db, or one of
// them and the fresh copy that the manifest names), so a crash anywhere costs
// no older copy; the next start finishes what was begun.
void rotate(const QString &folder, const QString &fresh)
{
    const QString latest = folder + QStringLiteral("/latest.db");
    const QString previous = folder + QStringLiteral("/previous.db");
    if (QFileInfo::exists(latest)) {
        if (DatabaseFileCheck::isSoundCopy(latest)) {
            copyLatestToPrevious(latest, previous);
        } else {
            const QString aside = setAsideDamaged(folder, latest);
            LOG_CONSOLE(Warning,
                        QStringLiteral("⚠️ [BackupAuto] latest.db ne s’ouvre pas : mis de côté sous « %1 », "
                                       "previous.db conservé.")
                            .arg(aside));
        }
    }
    reached("rotation");
    SafeFile::commit(fresh, latest);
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
            rotate(folder, path);
            LOG_CONSOLE(Info, QStringLiteral("🔧 [BackupAuto] Rotation interrompue terminée : ") + name);
        } else {
            AppFile::deleteFileWithin(path, folder);
        }
    }
}

// latest.db is the copy the manifest describes: its change counter and size
// are the ones recorded. A manifest of an earlier program records none, or
// the size and time of the file (which a copy of the folder changes):
// latest.db is then checked once, and its own state recorded from now on.
bool latestAsRecorded(const QString &folder, Json &manifest)
{
    const Json stamp = copyStamp(folder + QStringLiteral("/latest.db"));
    if (stamp.is_null())
        return false;
    const Json known = recorded(manifest, "copy_file");
    if (known.is_object() && known.contains("change_counter"))
        return sameState(known, stamp);
    if (!DatabaseFileCheck::isSoundCopy(folder + QStringLiteral("/latest.db")))
        return false;
    manifest["copy_file"] = stamp;
    SafeFile::write(manifestPath(folder), dumpJson(manifest));
    return true;
}

} // namespace

void AndroidMigrationService::noteDatabaseBeforeOpen()
{
    startState().beforeOpen = fileState(AppPaths::getDatabasePath());
}

AndroidMigrationService::Outcome AndroidMigrationService::writeAutoBackup()
{
    const Json beforeOpen = std::exchange(startState().beforeOpen, Json());
    startState().covered = false;
    try {
        const QString folder = AppPaths::getRoot() + QStringLiteral("/backup_auto");
        if (!QDir().mkpath(folder))
            throw AppError::forGrower(QStringLiteral("Impossible de créer le dossier « %1 »").arg(folder));
        finishInterruptedRotation(folder, readManifest(folder));
        // A copy of the same collection would only push the older previous.db
        // out. The open's repairs may have written since the file was left
        // as the manifest records: what they write is made again from the
        // same collection.
        const Json state = fileState(DatabaseCore::instance().database()->path());
        Json manifest = readManifest(folder);
        const bool sameCollection = knownState(manifest, state) || knownState(manifest, beforeOpen);
        if (sameCollection && latestAsRecorded(folder, manifest)) {
            LOG_CONSOLE(Info, QStringLiteral("✅ [BackupAuto] Base inchangée depuis latest.db : copies conservées."));
            startState().covered = true;
            return {Outcome::Kind::Unchanged, {}};
        }
        writeAutoBackupNative(state);
        startState().covered = true;
        LOG_CONSOLE(Info, QStringLiteral("✅ [BackupAuto] Rotation backup_auto/ effectuée."));
        return {Outcome::Kind::Written, {}};
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ [BackupAuto] Erreur non bloquante : ") + errorText(e));
        return {Outcome::Kind::Failed,
                QStringLiteral("❌ La copie automatique de votre collection n’a pas pu être faite à ce démarrage : %1 "
                               "Les copies précédentes du dossier « backup_auto » sont conservées.")
                    .arg(unmarkedErrorText(e))};
    }
}

void AndroidMigrationService::noteStartupWrites()
{
    if (!std::exchange(startState().covered, false))
        return;
    try {
        const Json state = fileState(DatabaseCore::instance().database()->path());
        const QString folder = AppPaths::getRoot() + QStringLiteral("/backup_auto");
        Json manifest = readManifest(folder);
        if (state.is_null() || !manifest.is_object() || knownState(manifest, state))
            return;
        manifest["db_state_after_start"] = state;
        SafeFile::write(manifestPath(folder), dumpJson(manifest));
        LOG_CONSOLE(Info,
                    QStringLiteral("💾 [BackupAuto] Base mise à jour par le démarrage : latest.db garde la "
                                   "collection d’avant ces mises à jour."));
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ [BackupAuto] État après le démarrage non noté : ") + errorText(e));
    }
}

void AndroidMigrationService::setStepHookForTesting(std::function<void(const char *step)> hook)
{
    StepHook::set(std::move(hook));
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
    const QString base =
        AppPaths::getRoot() + QStringLiteral("/backup_auto_conserve_") + FileStamps::compact(Clock::now());
    QString folder = base;
    for (int n = 2; QFileInfo::exists(folder) || QFileInfo(folder).isSymLink(); ++n)
        folder = base + QStringLiteral("_%1").arg(n);
    if (!QDir().mkpath(folder))
        throw AppError::forGrower(QStringLiteral("Impossible de créer le dossier « %1 »").arg(folder));
    for (const QString &backup : existingBackups()) {
        // The folder is new: nothing there can be replaced.
        SafeFile::copy(backup, folder + QLatin1Char('/') + QFileInfo(backup).fileName());
    }
    LOG_CONSOLE(Info, QStringLiteral("💾 [BackupAuto] Copies automatiques conservées dans : ") + folder);
    return folder;
}

void AndroidMigrationService::writeAutoBackupNative(const Json &dbState)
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
        writeManifestNative(folder, dbState, token, copyStamp(fresh));
    } catch (...) {
        QFile::remove(fresh); // named by no manifest: our own unfinished copy
        throw;
    }
    reached("manifeste");
    rotate(folder, fresh);
}

void AndroidMigrationService::writeManifestNative(const QString &folder, const Json &dbState, const QString &token,
                                                  const Json &copyFile)
{
    Json manifest = Json::object();
    manifest["version"] = 1;
    manifest["latest"] = toStd(Clock::now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    manifest["db"] = "ormelune.db";
    manifest["note"] = "Copie automatique au démarrage. Restaurer via import ZIP.";
    if (!dbState.is_null())
        manifest["db_state"] = dbState; // the database as latest.db holds it
    manifest["copy"] = toStd(token);    // the copy this manifest describes
    if (!copyFile.is_null())
        manifest["copy_file"] = copyFile; // its size and time, kept by the renames
    SafeFile::write(manifestPath(folder), dumpJson(manifest));
}

} // namespace ormelune
