/*
 * Finds and removes the picture folders of an owner while keeping the pictures that rows still
 * name. A clean-up lists folders by name prefix, asks isFolderOf whether each name belongs to this
 * owner alone, and passes the matches to removeFolderUnlessNamed; species folders go there
 * directly, their whole name being the uuid. The owner's rows must be deleted first, since
 * pictures they still name are kept like those of other owners. When the database cannot answer,
 * the folder is left in place.
 */
#include "storage/photo_folders.h"

#include "platform/sqlite_database.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/stored_path_columns.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

namespace ormelune {

namespace {

// Folders whose own name starts with `prefix`: the direct entries of `root`,
// or every level below it when `recursive`. The listing is taken whole before
// anything is deleted, and symbolic links are never followed nor returned, so
// a link placed in the tree cannot lead a clean-up outside it.
QStringList matchingFolders(const QString &root, const QString &prefix, bool recursive)
{
    QStringList found;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isSymLink())
            continue;
        if (it.fileName().startsWith(prefix))
            found.append(it.filePath());
    }
    // Parents before their children, so a nested match already gone is skipped.
    std::sort(found.begin(), found.end());
    return found;
}

// False when a folder could not be looked for or removed.
bool cleanOwnerFolders(const QString &kind, const QString &uuid, bool recursive, const QString &doneLine,
                       const QString &failLine)
{
    // With an empty uuid there is no owner to clean for, and the prefix would become "bonsai__".
    // Nothing to do counts as success.
    if (uuid.isEmpty())
        return true;
    QString root;
    try {
        root = PhotoFolders::basePhotoDirectory();
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, failLine + errorText(e));
        return false;
    }
    // No photos folder means no owner folders either, so this is a success and not a failed
    // clean-up.
    if (!QFileInfo(root).isDir())
        return true;
    bool whole = true;
    // The prefix is only a first sieve: for tree "a", "bonsai_a_" also matches "bonsai_a_b_Pin",
    // which may belong to tree "a_b". isFolderOf settles it inside the loop.
    for (const QString &folder : matchingFolders(root, kind + QLatin1Char('_') + uuid + QLatin1Char('_'), recursive)) {
        try {
            if (!PhotoFolders::isFolderOf(QFileInfo(folder).fileName(), kind, uuid))
                continue;
            if (PhotoFolders::removeFolderUnlessNamed(folder, root))
                LOG_CONSOLE(Info, doneLine + folder);
        } catch (const std::exception &e) {
            // Caught per folder, so one failure does not stop the remaining ones from being tried.
            LOG_CONSOLE(Warning, failLine + errorText(e));
            whole = false;
        }
    }
    return whole;
}

} // namespace

QString PhotoFolders::basePhotoDirectory()
{
    try {
        return AppPaths::getPhotosDir();
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ basePhotoDirectory: ") + errorText(e));
        throw AppError::forGrower(QStringLiteral("Le dossier des photos de la collection est inaccessible : ")
                                  + errorText(e));
    }
}

QStringList PhotoFolders::uuidReadings(const QString &folderName, const QString &kind)
{
    const QString head = kind + QLatin1Char('_');
    if (kind.isEmpty() || !folderName.startsWith(head))
        return {};
    const QStringView tail = QStringView(folderName).mid(head.size());
    QStringList readings;
    // Each "_" after the first character ends one possible uuid. For "bonsai_a_b_Pin" the tail is
    // "a_b_Pin", with "_" at 1 and 3, which gives "a" and "a_b". Starting at 1 rules out an empty
    // uuid, and "bonsai_a", with no further "_", gives no reading.
    for (qsizetype i = 1; i < tail.size(); ++i)
        if (tail.at(i) == QLatin1Char('_'))
            readings.append(tail.left(i).toString());
    return readings;
}

QString PhotoFolders::ownerOf(const QString &folderName, const QString &kind, const QSet<QString> &owners)
{
    QString found;
    for (const QString &uuid : uuidReadings(folderName, kind)) {
        if (!owners.contains(uuid))
            continue;
        if (!found.isEmpty())
            return {}; // two owners can claim it: it is neither's for sure
        found = uuid;
    }
    return found;
}

bool PhotoFolders::isClaimed(const QString &folderName, const QString &kind, const QString &except)
{
    QStringList readings = uuidReadings(folderName, kind);
    // Once the caller's own uuid is set aside, a name with no other reading cannot belong to
    // anyone else, and the database is not asked.
    readings.removeAll(except);
    if (readings.isEmpty())
        return false;
    static const QStringList kTables{QStringLiteral("bonsai"), QStringLiteral("pot"), QStringLiteral("travail")};
    // The kind is put into the SQL text as a table name, so only these three may reach it. Another
    // kind counts as claimed, which makes isFolderOf refuse the folder.
    if (!kTables.contains(kind))
        return true;
    try {
        const QVariantList args(readings.cbegin(), readings.cend());
        return DatabaseCore::instance()
                   .database()
                   ->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE uuid").arg(kind)
                                + SqliteDatabase::inList(args.size()),
                            args)
                   .toLongLong()
            > 0;
    } catch (const std::exception &e) {
        // Doubt counts as claimed: the folder stays on disk instead of being deleted on a guess.
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Dossier « %1 » laissé en place : propriétaire incertain (%2)")
                        .arg(folderName, errorText(e)));
        return true;
    }
}

bool PhotoFolders::isFolderOf(const QString &folderName, const QString &kind, const QString &uuid)
{
    // The name is tested before the database is asked. "bonsai_a_b_Pin" is a folder of tree "a"
    // only while no tree "a_b" is stored.
    return !uuid.isEmpty() && uuidReadings(folderName, kind).contains(uuid) && !isClaimed(folderName, kind, uuid);
}

bool PhotoFolders::cleanAllForBonsai(const QString &bonsaiUuid)
{
    return cleanOwnerFolders(QStringLiteral("bonsai"), bonsaiUuid, false, QStringLiteral("🗑️ Supprimé : "),
                             QStringLiteral("⚠️ cleanAllForBonsai: "));
}

bool PhotoFolders::cleanAllForPot(const QString &potUuid)
{
    return cleanOwnerFolders(QStringLiteral("pot"), potUuid, false, QStringLiteral("🗑️ Supprimé pot : "),
                             QStringLiteral("⚠️ cleanAllForPot: "));
}

bool PhotoFolders::cleanAllForTravail(const QString &travailUuid)
{
    return cleanOwnerFolders(QStringLiteral("travail"), travailUuid, true,
                             QStringLiteral("🗑️ Supprimé travail : "),
                             QStringLiteral("⚠️ cleanAllForTravail: "));
}

void PhotoFolders::cleanAllForEspece(const QString &especeUuid)
{
    // An empty uuid would make the path below "especes/", the folder that holds those of all
    // species.
    if (especeUuid.isEmpty())
        return;
    try {
        const QString especes = basePhotoDirectory() + QStringLiteral("/especes");
        const QString folder = especes + QLatin1Char('/') + especeUuid;
        if (QFileInfo(folder).isDir() && removeFolderUnlessNamed(folder, especes))
            LOG_CONSOLE(Info, QStringLiteral("🗑️ Supprimé espèce : ") + folder);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ cleanAllForEspece: ") + errorText(e));
    }
}

QSet<QString> PhotoFolders::namedPicturesUnder(const QString &folder)
{
    // The closing slash keeps a neighbour out: without it "/photos/pot_a" would also match
    // "/photos/pot_ab/1.jpg".
    const QString inside = QDir::cleanPath(folder) + QLatin1Char('/');
    // Every written form of a path under the folder holds its own name: the
    // tables are searched for that name, the forms compared once read.
    const QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
    QSet<QString> named;
    if (name.isEmpty())
        return named;
    SqliteDatabase &db = *DatabaseCore::instance().database();
    const auto note = [&](const QString &form) {
        const QString abs = QDir::cleanPath(AppPaths::toAbsPath(form));
        if (abs.startsWith(inside))
            named.insert(abs);
    };
    for (const StoredPathColumn &pc : StoredPathColumns::pictures()) {
        // instr looks for plain text, whereas LIKE would read the "_" of folder names as a
        // wildcard. It may return too many rows, for instance when the name occurs elsewhere in a
        // path; note() then keeps only paths truly under the folder.
        const QList<Row> rows =
            db.query(QStringLiteral("SELECT %1 FROM %2 WHERE instr(%1, ?) > 0").arg(pc.column, pc.table), {name});
        for (const Row &row : rows) {
            const QString stored = row.entries().first().second.toString();
            note(stored);
            if (!AppPaths::isRelative(stored))
                note(AppPaths::toRelPath(stored)); // written under another root
        }
    }
    return named;
}

bool PhotoFolders::removeFolderUnlessNamed(const QString &folder, const QString &allowedFolder)
{
    QSet<QString> named;
    try {
        named = namedPicturesUnder(folder);
    } catch (const std::exception &e) {
        LOG_CONSOLE(
            Warning,
            QStringLiteral("⚠️ Dossier « %1 » laissé en place : photos utilisées ailleurs inconnues (%2)")
                .arg(folder, errorText(e)));
        return false;
    }
    if (named.isEmpty())
        return AppFile::deleteDirectoryWithin(folder, allowedFolder);

    // A cover or a row of another owner names a picture here: it stays, the
    // rest goes. The listing is taken whole first; links are removed, never
    // followed.
    QStringList files, folders;
    qsizetype kept = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir::cleanPath(it.next());
        // A link to a folder goes with the files, so the link itself is deleted and what it points
        // to is left alone.
        if (it.fileInfo().isDir() && !it.fileInfo().isSymLink())
            folders.append(path);
        else
            files.append(path);
        // Counts the named pictures really found on disk; a row may also name a file that is
        // already gone.
        if (named.contains(path))
            ++kept;
    }
    // The rows name only missing files, so there is nothing to keep and the folder can go whole.
    if (kept == 0)
        return AppFile::deleteDirectoryWithin(folder, allowedFolder);
    for (const QString &file : files) {
        if (named.contains(file))
            continue;
        // A file that cannot be deleted is logged and the others are still tried. Its folder is
        // then not empty, so rmdir below leaves it too.
        try {
            AppFile::deleteFileWithin(file, allowedFolder);
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Fichier non supprimé %1 : %2").arg(file, errorText(e)));
        }
    }
    // Deepest first; rmdir only ever removes an empty folder.
    std::sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // A child's path is longer than its parent's, so sorting by length empties children before
    // parents. Failures are expected and ignored: a folder that leads to a kept picture is not
    // empty. `folder` itself is not in the list and stays.
    for (const QString &sub : folders)
        QDir().rmdir(sub);
    LOG_CONSOLE(Info,
                QStringLiteral("📁 Dossier conservé, %1 encore utilisée%2 ailleurs : %3")
                    .arg(countText(kept, QStringLiteral("photo")), pluralEnding(kept), folder));
    return false;
}

int PhotoFolders::removeEmptyFoldersAbove(const QString &path, const QString &allowedFolder)
{
    int removed = 0;
    // Worked out from the path text alone, so the file may already be deleted.
    QString folder = QFileInfo(AppPaths::toAbsPath(path)).absolutePath();
    // With "photos" allowed, removing the last file of "photos/bonsai_a_Pin/travail_t_Taille"
    // takes away that folder, then "bonsai_a_Pin" if it is now empty, and stops at "photos": the
    // result is 2.
    while (AppFile::isInside(folder, allowedFolder)) {
        const QFileInfo info(folder);
        // Hidden and system entries are asked for explicitly, because a folder holding only a
        // hidden file must not count as empty.
        if (info.isSymLink() || !info.isDir()
            || !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            break;
        // rmdir removes an empty folder only: whatever came in meanwhile stays.
        if (!QDir().rmdir(folder))
            break;
        ++removed;
        folder = QFileInfo(folder).absolutePath();
    }
    return removed;
}

bool PhotoFolders::isSafeFolderPart(const QString &uuid)
{
    // These names would mean the parent folder itself or the one above it. Dots within a longer
    // name, as in "a..b", do not climb and are accepted.
    if (uuid.isEmpty() || uuid == QLatin1String(".") || uuid == QLatin1String(".."))
        return false;
    // Both separators are refused on every system, so a uuid accepted on one is not read as a path
    // on another.
    for (const QChar c : uuid)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace ormelune
