#include "storage/photo_folders.h"

#include "platform/sqlite_database.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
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

void cleanOwnerFolders(const QString &kind, const QString &uuid, bool recursive, const QString &doneLine,
                       const QString &failLine)
{
    if (uuid.isEmpty())
        return;
    QString root;
    try {
        root = PhotoFolders::basePhotoDirectory();
    } catch (const std::exception &e) {
        Log::console(failLine + errorText(e));
        return;
    }
    if (!QFileInfo(root).isDir())
        return;
    for (const QString &folder : matchingFolders(root, kind + QLatin1Char('_') + uuid + QLatin1Char('_'), recursive)) {
        try {
            if (!PhotoFolders::isFolderOf(QFileInfo(folder).fileName(), kind, uuid))
                continue;
            if (AppFile::deleteDirectoryWithin(folder, root))
                Log::console(doneLine + folder);
        } catch (const std::exception &e) {
            Log::console(failLine + errorText(e));
        }
    }
}

} // namespace

QString PhotoFolders::basePhotoDirectory()
{
    try {
        return AppPaths::getPhotosDir();
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ basePhotoDirectory: ") + errorText(e));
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
            return {};   // two owners can claim it: it is neither's for sure
        found = uuid;
    }
    return found;
}

bool PhotoFolders::isClaimed(const QString &folderName, const QString &kind, const QString &except)
{
    QStringList readings = uuidReadings(folderName, kind);
    readings.removeAll(except);
    if (readings.isEmpty())
        return false;
    static const QStringList kTables{QStringLiteral("bonsai"), QStringLiteral("pot"), QStringLiteral("travail")};
    if (!kTables.contains(kind))
        return true;
    try {
        const QVariantList args(readings.cbegin(), readings.cend());
        return DatabaseCore::instance()
                   .database()
                   ->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE uuid").arg(kind) + SqliteDatabase::inList(args.size()),
                            args)
                   .toLongLong()
               > 0;
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Dossier « %1 » laissé en place : propriétaire incertain (%2)")
                         .arg(folderName, errorText(e)));
        return true;
    }
}

bool PhotoFolders::isFolderOf(const QString &folderName, const QString &kind, const QString &uuid)
{
    return !uuid.isEmpty() && uuidReadings(folderName, kind).contains(uuid) && !isClaimed(folderName, kind, uuid);
}

void PhotoFolders::cleanAllForBonsai(const QString &bonsaiUuid)
{
    cleanOwnerFolders(QStringLiteral("bonsai"), bonsaiUuid, false, QStringLiteral("🗑️ Supprimé : "),
                      QStringLiteral("⚠️ cleanAllForBonsai: "));
}

void PhotoFolders::cleanAllForPot(const QString &potUuid)
{
    cleanOwnerFolders(QStringLiteral("pot"), potUuid, false, QStringLiteral("🗑️ Supprimé pot : "),
                      QStringLiteral("⚠️ cleanAllForPot: "));
}

void PhotoFolders::cleanAllForTravail(const QString &travailUuid)
{
    cleanOwnerFolders(QStringLiteral("travail"), travailUuid, true, QStringLiteral("🗑️ Supprimé travail : "),
                      QStringLiteral("⚠️ cleanAllForTravail: "));
}

void PhotoFolders::cleanAllForEspece(const QString &especeUuid)
{
    if (especeUuid.isEmpty())
        return;
    try {
        const QString especes = basePhotoDirectory() + QStringLiteral("/especes");
        const QString folder = especes + QLatin1Char('/') + especeUuid;
        if (QFileInfo(folder).isDir() && AppFile::deleteDirectoryWithin(folder, especes))
            Log::console(QStringLiteral("🗑️ Supprimé espèce : ") + folder);
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ cleanAllForEspece: ") + errorText(e));
    }
}

bool PhotoFolders::isSafeFolderPart(const QString &uuid)
{
    if (uuid.isEmpty() || uuid == QLatin1String(".") || uuid == QLatin1String(".."))
        return false;
    for (const QChar c : uuid)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace ormelune
