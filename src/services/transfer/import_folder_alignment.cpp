#include "services/transfer/import_folder_alignment.h"

#include "platform/sqlite_database.h"
#include "services/photos/photo_service.h"
#include "services/transfer/import_placement.h"
#include "storage/app_paths.h"
#include "storage/photo_folders.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <limits>

namespace ormelune {

namespace {

QString text(const Row &row, const char *column)
{
    const QVariant v = row.value(QLatin1String(column));
    return v.isValid() ? v.toString() : QString();
}

bool isFace(const QString &type)
{
    return type == QLatin1String("nebari") || type == QLatin1String("arriere") || type == QLatin1String("gauche")
        || type == QLatin1String("droite");
}

struct Work
{
    QString tree, typeUuid;
};

// A stored path split as photos/<owner folder>/<rest>; empty parts when the
// path does not lie in an owner folder of the photo tree.
struct Place
{
    QString owner, rest;
};

Place placeOf(const QString &rel)
{
    if (!rel.startsWith(QLatin1String("photos/")))
        return {};
    const QString inside = rel.mid(7);
    const int slash = inside.indexOf(QLatin1Char('/'));
    if (slash <= 0)
        return {};
    return {inside.left(slash), inside.mid(slash + 1)};
}

QString folderOf(const QString &rel)
{
    return rel.left(rel.lastIndexOf(QLatin1Char('/')));
}

// Removes `folder` when it holds nothing but empty folders; anything else
// in it (a file of any kind) keeps it, whole.
void removeWhenEmpty(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink())
        return;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (!entry.isDir() || entry.isSymLink())
            return;
        removeWhenEmpty(entry.absoluteFilePath());
    }
    QDir().rmdir(folder); // refused by the system when anything is left
}

} // namespace

ImportFolderAlignment::ImportFolderAlignment(SqliteDatabase &live, ImportPlacement &placement)
    : m_live(live), m_placement(placement)
{
}

int ImportFolderAlignment::align()
{
    QHash<QString, QString> treeFolders, potFolders, typeLabels;
    for (const Row &r : m_live.query(QStringLiteral("SELECT uuid, nom FROM bonsai")))
        if (PhotoFolders::isSafeFolderPart(text(r, "uuid")) && !treeFolders.contains(text(r, "uuid")))
            treeFolders.insert(text(r, "uuid"), PhotoService::bonsaiFolderName(text(r, "uuid"), text(r, "nom")));
    for (const Row &r : m_live.query(QStringLiteral("SELECT uuid, nom FROM pot")))
        if (PhotoFolders::isSafeFolderPart(text(r, "uuid")) && !potFolders.contains(text(r, "uuid")))
            potFolders.insert(text(r, "uuid"), PhotoService::potFolderName(text(r, "uuid"), text(r, "nom")));
    for (const Row &r : m_live.query(QStringLiteral("SELECT uuid, libelle FROM tache_type")))
        if (r.value(QStringLiteral("libelle")).isValid())
            typeLabels.insert(text(r, "uuid"), text(r, "libelle"));
    QHash<QString, Work> works;
    for (const Row &r : m_live.query(QStringLiteral("SELECT uuid, bonsai_uuid, tache_type_uuid FROM travail")))
        if (!works.contains(text(r, "uuid")))
            works.insert(text(r, "uuid"), {text(r, "bonsai_uuid"), text(r, "tache_type_uuid")});
    // A folder belongs to the one owner its name reads with, uuid whole:
    // "bonsai_a_b_Pin" is not a folder of tree "a" while a tree "a_b" exists.
    // Many pictures share a folder: each name is read once.
    QHash<QString, QSet<QString>> owners;
    owners.insert(QStringLiteral("bonsai"), QSet<QString>(treeFolders.keyBegin(), treeFolders.keyEnd()));
    owners.insert(QStringLiteral("pot"), QSet<QString>(potFolders.keyBegin(), potFolders.keyEnd()));
    owners.insert(QStringLiteral("travail"), QSet<QString>(works.keyBegin(), works.keyEnd()));
    QHash<QString, QString> ownerByFolder;
    const auto ownerOf = [&](const QString &folderName, const QString &kind) {
        const QString key = kind + QLatin1Char('/') + folderName;
        auto found = ownerByFolder.constFind(key);
        if (found == ownerByFolder.constEnd())
            found = ownerByFolder.insert(key, PhotoFolders::ownerOf(folderName, kind, owners.value(kind)));
        return *found;
    };

    const QString root = AppPaths::getRoot();
    QHash<QString, QString> moved; // old name → new name, for rows sharing a picture
    int count = 0;
    constexpr int kPage = 5000;
    qint64 last = std::numeric_limits<qint64>::min();
    // The rows are read by position, a page at a time: the photo table of a
    // large collection does not sit in memory whole, and rows move while
    // the pages are read.
    struct PhotoRow
    {
        qint64 rid;
        QString path, type, tree, pot, work;
    };
    const auto textAt = [](const StatementRow &r, int column) {
        return r.kind(column) == StatementRow::Kind::Null ? QString() : r.text(column);
    };
    for (;;) {
        QList<PhotoRow> page;
        page.reserve(kPage);
        m_live.forEachRow(
            QStringLiteral("SELECT rowid, path, type, bonsai_uuid, pot_uuid, travail_uuid FROM photo "
                           "WHERE rowid > ? ORDER BY rowid LIMIT %1")
                .arg(kPage),
            {last}, [&](const StatementRow &r) {
                page.append({r.integer(0), textAt(r, 1), textAt(r, 2), textAt(r, 3), textAt(r, 4), textAt(r, 5)});
            });
        for (const PhotoRow &row : std::as_const(page)) {
            QString rel = row.path;
            rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
            const Place place = placeOf(rel);
            if (place.owner.isEmpty())
                continue;
            const QString &treeUuid = row.tree;
            const QString &potUuid = row.pot;
            const QString &workUuid = row.work;
            QString wanted; // the folder the picture belongs in, when not the one it is in
            const auto work = works.constFind(workUuid);
            if (!workUuid.isEmpty() && work != works.constEnd() && PhotoFolders::isSafeFolderPart(workUuid)
                && treeFolders.contains(work->tree)) {
                const QString treeFolder = treeFolders.value(work->tree);
                const QString workFolder = folderOf(place.rest).section(QLatin1Char('/'), -1);
                const bool inItsTree =
                    place.owner == treeFolder && folderOf(place.rest) == QStringLiteral("travaux/") + workFolder;
                if (!(inItsTree && ownerOf(workFolder, QStringLiteral("travail")) == workUuid)) {
                    const QString label = work->typeUuid.isEmpty()
                        ? QStringLiteral("travail")
                        : typeLabels.value(work->typeUuid, QStringLiteral("travail"));
                    wanted = QStringLiteral("photos/") + treeFolder + QStringLiteral("/travaux/")
                        + PhotoService::travailFolderName(workUuid, label);
                }
            } else if (!treeUuid.isEmpty() && treeFolders.contains(treeUuid) && workUuid.isEmpty()) {
                const QString treeFolder = treeFolders.value(treeUuid);
                const bool ownFolder = ownerOf(place.owner, QStringLiteral("bonsai")) == treeUuid;
                if (isFace(row.type) && !(place.owner == treeFolder && folderOf(place.rest) == QLatin1String("faces")))
                    wanted = QStringLiteral("photos/") + treeFolder + QStringLiteral("/faces");
                else if (ownFolder && place.owner != treeFolder)
                    wanted = QStringLiteral("photos/") + treeFolder
                        + (place.rest.contains(QLatin1Char('/')) ? QLatin1Char('/') + folderOf(place.rest) : QString());
            } else if (treeUuid.isEmpty() && !potUuid.isEmpty() && potFolders.contains(potUuid)) {
                const QString potFolder = potFolders.value(potUuid);
                if (ownerOf(place.owner, QStringLiteral("pot")) == potUuid && place.owner != potFolder)
                    wanted = QStringLiteral("photos/") + potFolder
                        + (place.rest.contains(QLatin1Char('/')) ? QLatin1Char('/') + folderOf(place.rest) : QString());
            }
            if (wanted.isEmpty() || folderOf(rel) == wanted)
                continue;
            // A row whose picture is missing is left as it is.
            const QFileInfo info(root + QLatin1Char('/') + rel);
            if (!info.isFile() || info.isSymLink())
                continue;
            try {
                QString newRel = moved.value(rel);
                if (newRel.isEmpty() || folderOf(newRel) != wanted) {
                    newRel = m_placement.secondName(rel, wanted);
                    moved.insert(rel, newRel);
                }
                const QVariantList olds{row.path, rel};
                m_live.execute(QStringLiteral("UPDATE photo SET path = ? WHERE rowid = ?"), {newRel, row.rid});
                // The covers of this picture's owners, found by their uuid.
                if (!workUuid.isEmpty())
                    m_live.execute(
                        QStringLiteral(
                            "UPDATE travail SET cover_photo_path = ? WHERE uuid = ? AND cover_photo_path IN (?, ?)"),
                        {newRel, workUuid, olds[0], olds[1]});
                if (!treeUuid.isEmpty())
                    m_live.execute(
                        QStringLiteral(
                            "UPDATE bonsai SET cover_photo_path = ? WHERE uuid = ? AND cover_photo_path IN (?, ?)"),
                        {newRel, treeUuid, olds[0], olds[1]});
                if (!potUuid.isEmpty())
                    m_live.execute(
                        QStringLiteral(
                            "UPDATE pot SET cover_photo_path = ? WHERE uuid = ? AND cover_photo_path IN (?, ?)"),
                        {newRel, potUuid, olds[0], olds[1]});
                ++count;
            } catch (const std::exception &e) {
                // The rows are those of the import's transaction: a failure
                // there, or a picture that cannot be given its place (a full
                // disk), fails the import.
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ Déplacement photo %1 : %2").arg(rel, errorText(e)));
                throw;
            }
        }
        if (page.size() < kPage)
            break;
        last = page.last().rid;
    }
    if (count > 0)
        LOG_CONSOLE(Info, QStringLiteral("📁 %1 photo(s) rangée(s) dans le dossier de leur propriétaire").arg(count));
    return count;
}

void ImportFolderAlignment::afterCommit(const QStringList &leftNames)
{
    try {
        const QString root = AppPaths::getRoot();
        // Folders emptied by the moves, from the deepest up to the owner
        // folder; a folder that still holds anything stays.
        QStringList folders;
        for (const QString &rel : leftNames) {
            QString folder = folderOf(rel);
            while (folder.count(QLatin1Char('/')) >= 2) {
                folders.append(folder);
                folder = folderOf(folder);
            }
            folders.append(folder);
        }
        std::sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) {
            return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
        });
        folders.removeDuplicates();
        for (const QString &folder : folders) {
            // An attachment that followed its species leaves the folder of
            // the species merged away.
            if (folder.startsWith(QLatin1String("espece_documents/")) && folder.count(QLatin1Char('/')) == 1) {
                QDir().rmdir(root + QLatin1Char('/') + folder); // only an empty folder goes
                continue;
            }
            if (!folder.startsWith(QLatin1String("photos/")))
                continue;
            if (folder.count(QLatin1Char('/')) == 1)
                removeWhenEmpty(root + QLatin1Char('/') + folder); // an owner folder left with empty faces/…
            else
                QDir().rmdir(root + QLatin1Char('/') + folder); // only an empty folder goes
        }
        if (!folders.isEmpty())
            LOG_CONSOLE(Info, QStringLiteral("✅ Dossiers photos réalignés."));
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Réalignement des dossiers photos après l’import : ") + errorText(e));
    }
}

} // namespace ormelune
