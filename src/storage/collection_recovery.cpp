/*
 * Judges whether the collection's database file can serve, lists the backup copies able to replace
 * it, and swaps one in. The swap goes through restore(), which writes a note in the data root,
 * moves the present files to a free name, copies the backup in and removes the note. The note is
 * the only state kept between runs: unfinishedRestore() reads it back after an interruption. The
 * functions hold no data of their own and work on the paths given by AppPaths or by the caller.
 */
#include "storage/collection_recovery.h"

#include "platform/clock.h"
#include "storage/android_migration_service.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/collection_lock.h"
#include "storage/database_file_check.h"
#include "storage/safe_file.h"
#include "storage/work_folder.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/file_stamps.h"
#include "utils/french_locale.h"
#include "utils/json_util.h"
#include "utils/log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

namespace ormelune {

namespace {

const char *const kCompanions[] = {"-journal", "-wal", "-shm"};

// QFileInfo::exists() follows links and is false for a broken one. Such a link still occupies the
// name, so it counts as present here.
bool present(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString restoreNotePath()
{
    return AppPaths::getRoot() + QStringLiteral("/restauration_en_cours.json");
}

// A refused rename becomes an exception, so restore() stops before it copies anything over a file
// that could not be moved.
void renameAside(const QString &from, const QString &to)
{
    if (!SafeFile::renameWithoutReplacing(from, to))
        throw AppError::forGrower(QStringLiteral("Impossible de mettre « %1 » de côté sous « %2 ».").arg(from, to));
}

} // namespace

bool CollectionRecovery::holdsCollection(const QString &folder)
{
    if (present(folder + QStringLiteral("/ormelune.db")))
        return true;
    for (const char *copy : {"/backup_auto/latest.db", "/backup_auto/previous.db"})
        if (QFileInfo(folder + QLatin1String(copy)).isFile())
            return true;
    return false;
}

bool CollectionRecovery::holdsCollectionFiles(const QString &folder)
{
    const QDir root(folder);
    // Hidden and System make dot files and broken links count too.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = root.relativeFilePath(it.next());
        // The slash keeps the match to the folder itself: a sibling whose name merely begins the
        // same way still counts.
        if (rel.startsWith(WorkFolder::folderName() + QLatin1Char('/')))
            continue;
        // These are paths relative to the root, so an ormelune.db in a subfolder is not skipped
        // and counts as a file of the collection.
        if (rel == CollectionLock::fileName() || rel == QLatin1String("ormelune.db"))
            continue;
        if (std::any_of(std::begin(kCompanions), std::end(kCompanions), [&rel](const char *suffix) {
                return rel == QLatin1String("ormelune.db") + QLatin1String(suffix);
            }))
            continue;
        return true;
    }
    return false;
}

CollectionRecovery::Problem CollectionRecovery::problem()
{
    const QString database = AppPaths::getDatabasePath();
    if (!present(database))
        return Problem::Missing;
    switch (DatabaseFileCheck::inspect(database, false)) {
    case DatabaseFileCheck::Content::Empty:
    case DatabaseFileCheck::Content::NotADatabase:
    case DatabaseFileCheck::Content::NotOrmelune: return Problem::Unusable;
    // Every other result of the inspection leaves the file where it is, to be judged by the real
    // open.
    default: return Problem::None;
    }
}

QList<CollectionRecovery::Copy> CollectionRecovery::soundBackups()
{
    QList<Copy> copies;
    for (const QString &path : AndroidMigrationService::existingBackups()) {
        if (!DatabaseFileCheck::isSoundCopy(path)) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ [BackupAuto] Copie illisible, non proposée : ") + path);
            continue;
        }
        const QFileInfo info(path);
        copies.append({path, info.lastModified(), info.size()});
    }
    // Copies with the same modification time keep the order existingBackups() gave them.
    std::stable_sort(copies.begin(), copies.end(),
                     [](const Copy &a, const Copy &b) { return a.modified > b.modified; });
    return copies;
}

QString CollectionRecovery::asideName()
{
    const QString base =
        AppPaths::getRoot() + QStringLiteral("/ormelune_illisible_") + FileStamps::compact(Clock::now());
    // A name is free only if its companion names are free as well, since setAsideDatabase()
    // renames those too and never replaces a file.
    const auto taken = [](const QString &name) {
        if (present(name))
            return true;
        for (const char *suffix : kCompanions)
            if (present(name + QLatin1String(suffix)))
                return true;
        return false;
    };
    QString name = base + QStringLiteral(".db");
    // The first try has no number. If "X.db" or "X.db-wal" is taken, the next tries are "X_2.db",
    // then "X_3.db".
    for (int n = 2; taken(name); ++n)
        name = base + QStringLiteral("_%1.db").arg(n);
    return name;
}

QString CollectionRecovery::setAsideDatabase(const QString &chosen)
{
    const QString database = AppPaths::getDatabasePath();
    const QString aside = chosen.isEmpty() ? asideName() : chosen;
    QString moved;
    // With no database file the result stays empty, but stray companions are still moved below.
    if (present(database)) {
        renameAside(database, aside);
        moved = aside;
    }
    // A journal left beside the file would otherwise be played back into
    // whatever file takes its name.
    for (const char *suffix : kCompanions) {
        const QString companion = database + QLatin1String(suffix);
        // The suffix goes after the whole new name, as in "X.db-wal", which is where SQLite looks
        // for the journal of "X.db".
        if (present(companion))
            renameAside(companion, aside + QLatin1String(suffix));
    }
    if (!moved.isEmpty())
        LOG_CONSOLE(Info, QStringLiteral("💾 Fichier de collection illisible mis de côté : ") + moved);
    return moved;
}

void CollectionRecovery::restore(const QString &copy)
{
    const QString database = AppPaths::getDatabasePath();
    // Chosen once and passed on: asideName() depends on the clock, and the note must name the file
    // actually used.
    const QString aside = asideName();
    Json note = Json::object();
    note["aside"] = toStd(present(database) ? aside : QString());
    note["copy"] = toStd(copy);
    // Written before the first rename. If a later step throws or the program stops, the note
    // remains and tells where the old file went.
    SafeFile::write(restoreNotePath(), dumpJson(note) + '\n');
    setAsideDatabase(aside);
    AppFile::copyFileAtomically(copy, database);
    forgetUnfinishedRestore();
    LOG_CONSOLE(Info, QStringLiteral("💾 Collection restaurée depuis la copie « %1 ».").arg(copy));
}

std::optional<CollectionRecovery::UnfinishedRestore> CollectionRecovery::unfinishedRestore()
{
    QFile file(restoreNotePath());
    if (!file.exists())
        return std::nullopt;
    UnfinishedRestore found;
    try {
        // A note that cannot be opened still gives a result, with both fields empty. Only a
        // missing note gives none.
        if (file.open(QIODevice::ReadOnly)) {
            const Json note = parseJson(file.readAll());
            found.aside = fromStd(note.value("aside", std::string()));
            found.copy = fromStd(note.value("copy", std::string()));
        }
    } catch (const std::exception &e) {
        // Damaged, it still says a restore was under way.
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Note de restauration illisible : ") + errorText(e));
    }
    return found;
}

void CollectionRecovery::forgetUnfinishedRestore()
{
    // restore() calls this once the copy is in place, so a failed removal is logged and does not
    // turn a finished restore into an error.
    try {
        if (SafeFile::removeFileWithin(restoreNotePath(), AppPaths::getRoot()))
            LOG_CONSOLE(Info, QStringLiteral("🧹 Note de restauration retirée."));
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Note de restauration non retirée : ") + errorText(e));
    }
}

QString CollectionRecovery::sizeText(qint64 bytes)
{
    const QLocale french = FrenchLocale::locale();
    // Units step by 1024: 1023 stays in bytes, 35840 gives "35 Ko" and 1048576 gives "1,0 Mo".
    if (bytes < 1024)
        return countText(bytes, QStringLiteral("octet"));
    if (bytes < 1024 * 1024)
        return french.toString(double(bytes) / 1024.0, 'f', 0) + QStringLiteral(" Ko");
    return french.toString(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" Mo");
}

} // namespace ormelune
