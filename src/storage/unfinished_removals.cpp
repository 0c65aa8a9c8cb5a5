/*
 * Keeps small JSON notes on the disk of files or owners about to lose their rows, so that a
 * removal cut short can be finished later. A caller writes a note, commits its change, then
 * removes the files and forgets the note. At a start, finishAtStart reads the notes left, checks
 * each entry against the database and removes what no row holds any more. Inside, a result of true
 * from the note readers means that the note can go, not that something was removed. A mark file
 * limits the search through the picture folders to one completed pass.
 */
#include "storage/unfinished_removals.h"

#include "platform/sqlite_database.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/photo_file_guard.h"
#include "storage/photo_folders.h"
#include "storage/safe_file.h"
#include "utils/errors.h"
#include "utils/json_util.h"
#include "utils/log.h"
#include "utils/seam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>
#include <optional>

namespace ormelune {

namespace {

using Owner = UnfinishedRemovals::Owner;

// Stored in the notes, as are the names from nameOf() and typeOf(). Changing one makes a note left
// by an earlier run unknown, and an unknown note is dropped with nothing removed. It must also
// differ from the nameOf() names, since finishNote() tests it first.
const char kOwnersKind[] = "proprietaires";

ORMELUNE_SEAM(FolderListed, void(const QString &folder));

ORMELUNE_SEAM(BeforeOwnerRemoval, void());

// The owner's table, as the deletion log names its rows.
const char *typeOf(Owner owner)
{
    // The string serves as table name in SQL, as type in the deletion log and as type in the
    // notes, so the three must stay the same.
    switch (owner) {
    case Owner::Tree: return "bonsai";
    case Owner::Pot: return "pot";
    case Owner::Work: break;
    }
    return "travail";
}

std::optional<Owner> ownerOfType(const std::string &type)
{
    // Asks typeOf() for each owner, so the names are written once. A new Owner must be added to
    // this list, or its notes are dropped as unknown.
    for (Owner owner : {Owner::Tree, Owner::Pot, Owner::Work})
        if (type == typeOf(owner))
            return owner;
    return std::nullopt;
}

bool cleanFoldersOf(Owner owner, const QString &uuid)
{
    switch (owner) {
    case Owner::Tree: return PhotoFolders::cleanAllForBonsai(uuid);
    case Owner::Pot: return PhotoFolders::cleanAllForPot(uuid);
    case Owner::Work: break;
    }
    return PhotoFolders::cleanAllForTravail(uuid);
}

QString writeNote(const Json &content)
{
    const QString folder = UnfinishedRemovals::folderPath();
    if (!QDir().mkpath(folder))
        throw AppError::forGrower(QStringLiteral("Impossible de créer le dossier « %1 ».").arg(folder));
    // A fresh uuid gives each note its own file, so two changes under way do not overwrite each
    // other's. The .json ending is what finishAtStart() looks for.
    const QString notePath =
        folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".json");
    SafeFile::write(notePath, dumpJson(content));
    return notePath;
}

QString cleanAbsolute(const QString &path)
{
    // Stored and noted paths both pass through here before they are compared as strings:
    // separators, relative paths and ".." parts must come out alike, or a file still named would
    // look unnamed.
    return QDir::cleanPath(AppPaths::toAbsPath(QDir::fromNativeSeparators(path)));
}

// The attachment rows name the file, in any of their stored forms.
bool attachmentNamed(SqliteDatabase &db, const QString &absPath)
{
    // The rows are compared here and not in SQL, because an equality test on the column would miss
    // a path stored in another form.
    for (const Row &row : db.query(QStringLiteral("SELECT path FROM espece_document WHERE path IS NOT NULL")))
        if (cleanAbsolute(row.value(QStringLiteral("path")).toString()) == absPath)
            return true;
    return false;
}

const char *nameOf(UnfinishedRemovals::Kind kind)
{
    switch (kind) {
    case UnfinishedRemovals::Kind::Pictures: return "photos";
    case UnfinishedRemovals::Kind::Attachments: return "pieces_jointes";
    case UnfinishedRemovals::Kind::PictureFolders: break;
    }
    return "dossiers_photos";
}

// One noted file or folder removed, as its kind allows; true when it went.
bool removeNoted(SqliteDatabase &db, const std::string &kind, const QString &path)
{
    using Kind = UnfinishedRemovals::Kind;
    if (kind == nameOf(Kind::Pictures))
        return PhotoFileGuard::deleteIfUnreferenced(path);
    const QString absolute = cleanAbsolute(path);
    // A folder already gone returns false and is not counted, as when an earlier start removed it
    // but could not forget the note.
    if (kind == nameOf(Kind::PictureFolders))
        return QFileInfo(absolute).isDir()
            && PhotoFolders::removeFolderUnlessNamed(absolute, PhotoFolders::basePhotoDirectory());
    // The rows are asked before the file is touched. An unknown kind ends here as false, with
    // nothing deleted.
    return kind == nameOf(Kind::Attachments) && !attachmentNamed(db, absolute)
        && AppFile::deleteFileWithin(absolute, AppPaths::getEspeceDocumentsDir());
}

// The folders of a deletion's owners whose rows are gone: the deletion
// committed before a kill cut the removal of its pictures. An owner whose
// row is there was not deleted (the deletion rolled back) or came back.
bool finishOwnersNote(SqliteDatabase &db, const Json &j, int &removed)
{
    const auto type = j.find("type");
    const auto uuids = j.find("uuids");
    // A note without the expected fields cannot be acted on at a later start either, so it is let
    // go.
    if (type == j.end() || !type->is_string() || uuids == j.end() || !uuids->is_array())
        return true;
    const std::optional<Owner> owner = ownerOfType(type->get<std::string>());
    if (!owner)
        return true;
    // The name comes from typeOf(), not from the note's own text, so only one of three fixed table
    // names enters the SQL.
    const QString table = QLatin1String(typeOf(*owner));
    bool whole = true;
    for (const Json &entry : *uuids) {
        if (!entry.is_string())
            continue;
        const QString uuid = fromStd(entry.get<std::string>());
        // A row still there leaves `whole` true, so it does not hold the note. With A's row
        // present, B's folders removed and C's stuck, `removed` grows by one and the note stays
        // for C.
        if (uuid.isEmpty()
            || db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE uuid = ?").arg(table), {uuid}).toLongLong() > 0)
            continue;
        if (cleanFoldersOf(*owner, uuid))
            ++removed;
        else
            whole = false;
    }
    return whole;
}

// The files of one note that nothing names, removed; false when the note
// must stay for the next start.
bool finishNote(SqliteDatabase &db, const QString &notePath, int &removed)
{
    QFile file(notePath);
    // A note that cannot be opened now may be readable later, so it stays, unlike one whose
    // content does not parse.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    Json j;
    try {
        j = parseJson(file.readAll());
    } catch (const std::exception &) {
        // Written whole or not at all: not ours, nothing in it is trusted.
        return true;
    }
    if (!j.is_object())
        return true;
    // A missing "kind" yields a JSON null, which differs from the string, and the checks below
    // then drop the note. value() throws on anything but an object, hence the test before it.
    if (j.value("kind", Json()) == kOwnersKind)
        return finishOwnersNote(db, j, removed);
    const auto kind = j.find("kind");
    const auto paths = j.find("paths");
    if (kind == j.end() || !kind->is_string() || paths == j.end() || !paths->is_array())
        return true;
    bool whole = true;
    for (const Json &entry : *paths) {
        if (!entry.is_string())
            continue;
        const QString path = fromStd(entry.get<std::string>());
        try {
            // False does not hold the note: the file is still named, or there was nothing to
            // remove. Only an exception keeps it.
            if (removeNoted(db, kind->get<std::string>(), path))
                ++removed;
        } catch (const std::exception &e) {
            // The other paths are still tried, and the whole note is read again at the next start.
            whole = false;
            LOG_CONSOLE(Warning,
                        QStringLiteral("⚠️ Fichier d'une suppression interrompue non retiré « %1 » : %2")
                            .arg(path, errorText(e)));
        }
    }
    return whole;
}

// Owners of `kind` whose deletion is recorded and whose row is gone.
QSet<QString> deletedOwners(SqliteDatabase &db, const QString &kind)
{
    QSet<QString> uuids;
    // The inner IS NOT NULL matters: in SQL, NOT IN against a list holding a NULL is never true,
    // so one row without a uuid would hide every deleted owner. `kind` is both the table's name
    // and the logged type.
    for (const Row &row : db.query(QStringLiteral("SELECT DISTINCT uuid FROM deletion_log WHERE type = ? AND uuid "
                                                  "NOT IN (SELECT uuid FROM %1 WHERE uuid IS NOT NULL)")
                                       .arg(kind),
                                   {kind}))
        uuids.insert(row.value(QStringLiteral("uuid")).toString());
    return uuids;
}

// The uuid of `deleted` that `folderName` reads with, if any.
QString deletedOwnerOf(const QString &folderName, const QString &kind, const QSet<QString> &deleted)
{
    // A folder name can have several readings; only one found among the deleted owners counts, and
    // the empty result leaves the folder alone.
    for (const QString &uuid : PhotoFolders::uuidReadings(folderName, kind))
        if (deleted.contains(uuid))
            return uuid;
    return {};
}

QStringList foldersIn(const QString &folder)
{
    FolderListed::reached(folder);
    // Links are left out, so the search does not follow one out of the photos folder. A missing
    // folder lists as empty, which is why callers need not check for "travaux".
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
}

// The picture folders of trees, pots and works deleted here or elsewhere
// that are still on the disk. The photos root and each owner's works are
// listed once; only a folder of a deleted owner leads to its removal,
// which keeps any picture a row still names.
int removeFoldersOfDeletedOwners(SqliteDatabase &db)
{
    const QString photos = PhotoFolders::basePhotoDirectory();
    if (!QFileInfo(photos).isDir())
        return 0;
    // Read once before the loop, so each folder costs a lookup in memory and not a query.
    const QSet<QString> trees = deletedOwners(db, QStringLiteral("bonsai"));
    const QSet<QString> pots = deletedOwners(db, QStringLiteral("pot"));
    const QSet<QString> works = deletedOwners(db, QStringLiteral("travail"));
    int removed = 0;
    // Counts by looking at the disk after the cleaning, so a folder kept for a picture that a row
    // still names is not counted.
    const auto gone = [&removed](const QString &folder) {
        if (!QFileInfo::exists(folder))
            ++removed;
    };
    for (const QString &name : foldersIn(photos)) {
        const QString folder = photos + QLatin1Char('/') + name;
        if (const QString tree = deletedOwnerOf(name, QStringLiteral("bonsai"), trees); !tree.isEmpty()) {
            PhotoFolders::cleanAllForBonsai(tree);
            gone(folder);
            // The deleted tree's folder has been dealt with as a whole, so its works are not
            // listed.
            continue;
        }
        if (const QString pot = deletedOwnerOf(name, QStringLiteral("pot"), pots); !pot.isEmpty()) {
            PhotoFolders::cleanAllForPot(pot);
            gone(folder);
            continue;
        }
        // Without deleted works, no owner's "travaux" folder needs listing, and the search stops
        // at the photos root.
        if (works.isEmpty())
            continue;
        const QString travaux = folder + QStringLiteral("/travaux");
        for (const QString &workName : foldersIn(travaux))
            if (const QString work = deletedOwnerOf(workName, QStringLiteral("travail"), works); !work.isEmpty()) {
                PhotoFolders::cleanAllForTravail(work);
                gone(travaux + QLatin1Char('/') + workName);
            }
    }
    return removed;
}

} // namespace

QString UnfinishedRemovals::folderPath()
{
    return AppPaths::getRoot() + QStringLiteral("/.suppressions_en_attente");
}

QString UnfinishedRemovals::sweepMarkName()
{
    return QStringLiteral(".suppressions_verifiees");
}

QString UnfinishedRemovals::sweepMarkPath()
{
    return AppPaths::getRoot() + QLatin1Char('/') + sweepMarkName();
}

QString UnfinishedRemovals::note(Kind kind, const QStringList &paths)
{
    // Paths are noted as given and made absolute only when the note is read. An empty list still
    // writes a note, unlike noteOwners().
    Json list = Json::array();
    for (const QString &path : paths)
        list.push_back(toStd(path));
    Json j = Json::object();
    j["kind"] = nameOf(kind);
    j["paths"] = list;
    return writeNote(j);
}

QString UnfinishedRemovals::noteOwners(Owner owner, const QStringList &uuids)
{
    // forget() accepts this empty path, so the caller needs no special case when nothing is
    // deleted.
    if (uuids.isEmpty())
        return {};
    Json list = Json::array();
    for (const QString &uuid : uuids)
        list.push_back(toStd(uuid));
    Json j = Json::object();
    j["kind"] = kOwnersKind;
    j["type"] = typeOf(owner);
    j["uuids"] = list;
    return writeNote(j);
}

void UnfinishedRemovals::finishOwners(const QString &notePath, Owner owner, const QStringList &uuids,
                                      const std::function<bool(const QString &uuid)> &remove)
{
    BeforeOwnerRemoval::reached();
    bool whole = true;
    // The removal stands before `&& whole` on purpose: the other way round, one failure would skip
    // the removal of all the owners after it.
    for (const QString &uuid : uuids)
        whole = (remove ? remove(uuid) : cleanFoldersOf(owner, uuid)) && whole;
    // A folder that could not go is tried again at the next start.
    if (whole)
        forget(notePath);
}

void UnfinishedRemovals::setFolderListedForTesting(std::function<void(const QString &folder)> listed)
{
    FolderListed::set(std::move(listed));
}

void UnfinishedRemovals::setBeforeOwnerRemovalForTesting(std::function<void()> hook)
{
    BeforeOwnerRemoval::set(std::move(hook));
}

void UnfinishedRemovals::forget(const QString &notePath)
{
    if (notePath.isEmpty())
        return;
    // The caller's change is already done by now, so a failure is only logged. A note left behind
    // is checked against the rows again at the next start.
    try {
        const QString folder = QFileInfo(notePath).absolutePath();
        SafeFile::removeFileWithin(notePath, folder);
        QDir().rmdir(folder); // only when no other note waits
    } catch (const std::exception &e) {
        LOG_CONSOLE(
            Warning,
            QStringLiteral("⚠️ Note de suppression non retirée « %1 » : %2").arg(notePath, errorText(e)));
    }
}

void UnfinishedRemovals::dropNotes()
{
    try {
        const QString folder = folderPath();
        if (QFileInfo(folder).isDir() && SafeFile::removeFolderWithin(folder, AppPaths::getRoot()))
            LOG_CONSOLE(Warning,
                        QStringLiteral("⚠️ Base remplacée au démarrage : suppressions interrompues abandonnées, "
                                       "leurs fichiers sont gardés."));
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Notes de suppression non retirées : ") + errorText(e));
    }
}

int UnfinishedRemovals::finishAtStart()
{
    // Declared outside the try, so what was removed before an exception is still logged and
    // returned.
    int removed = 0;
    try {
        SqliteDatabase &db = *DatabaseCore::instance().database();
        const QString folder = folderPath();
        // The list is complete before the loop starts, so forget() can delete notes, and even the
        // folder, while it runs.
        for (const QFileInfo &note : QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
            if (note.isSymLink() || !finishNote(db, note.absoluteFilePath(), removed))
                continue;
            forget(note.absoluteFilePath());
        }
        // A note cut by a kill while it was written.
        SafeFile::removeUnfinishedWrites(folder);
        // Succeeds when only unfinished writes had kept the folder, and does nothing while a note
        // still waits in it.
        QDir().rmdir(folder);
        // Deletions note their owners; those made before they did are
        // looked for once, through every picture folder.
        if (!QFileInfo::exists(sweepMarkPath())) {
            removed += removeFoldersOfDeletedOwners(db);
            // Written only after the search returns: a kill or an exception before this leaves no
            // mark, and the next start searches again.
            SafeFile::write(sweepMarkPath(),
                            QByteArrayLiteral("Dossiers photos des suppressions d'avant les notes retirés.\n"));
        }
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Fichiers de suppressions interrompues laissés au prochain démarrage : ")
                        + errorText(e));
    }
    if (removed > 0)
        LOG_CONSOLE(Info,
                    QStringLiteral("🧹 Suppressions interrompues terminées : %1 fichier(s) ou dossier(s) retiré(s)")
                        .arg(removed));
    return removed;
}

} // namespace ormelune
