/*
 * Brings the photo tree on disk back in line with the bonsai, pot and work rows. Folders bearing
 * an earlier name of their owner are renamed or merged first, with their stored paths rewritten;
 * then the standard folders are created, and last the face and work pictures are gathered into
 * theirs. The order counts: each gathering reads its paths from the database after the earlier
 * steps have updated them.
 */
#include "services/photos/photo_service.h"

#include "platform/sqlite_database.h"
#include "services/photos/photo_folder_mover.h"
#include "services/photos/photo_gathering.h"
#include "services/photos/photo_service_internal.h"
#include "storage/database_core.h"
#include "storage/photo_folders.h"
#include "storage/rename_journal.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QHash>
#include <QSet>

namespace ormelune {

using namespace PhotoServiceInternal;

// A failure on one stale folder is logged and the next is tried; a standard exception that gets
// past the inner handlers ends the run with a warning and does not reach the caller. Steps already
// done stay done, and a later run skips folders that bear the expected name and pictures already
// in place.
void PhotoService::relinkPhotoFoldersAfterImport()
{
    try {
        auto db = DatabaseCore::instance().database();
        const QString photos = basePhotoDirectory();
        const PhotoFolderMover mover(photos);
        const QList<Row> trees = db->query(QStringLiteral("SELECT uuid, nom FROM bonsai"));
        const QList<Row> pots = db->query(QStringLiteral("SELECT uuid, nom FROM pot"));

        // Owners that can have a folder: a uuid that is set and stays inside it.
        const auto usable = [](const Row &row) {
            // The uuid becomes part of a folder name, so one that could lead out of the photo tree
            // must be turned away before any path is built from it.
            const QString uuid = textOf(row, "uuid");
            if (uuid.isEmpty())
                return false;
            if (!PhotoFolders::isSafeFolderPart(uuid)) {
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ Identifiant ignoré pour les dossiers photos : ") + uuid);
                return false;
            }
            return true;
        };

        // Folders under an earlier name of their owner. One listing serves
        // every owner; a folder is an owner's only when its name reads with
        // that owner's uuid and no other's.
        const QStringList names =
            QDir(photos).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
        for (const QString &kind : {QStringLiteral("bonsai"), QStringLiteral("pot")}) {
            QHash<QString, QString> nameByUuid; // the first row of a uuid wins
            for (const Row &row : kind == QLatin1String("bonsai") ? trees : pots)
                if (usable(row) && !nameByUuid.contains(textOf(row, "uuid")))
                    nameByUuid.insert(textOf(row, "uuid"), textOf(row, "nom"));
            const QSet<QString> owners(nameByUuid.keyBegin(), nameByUuid.keyEnd());
            for (const QString &name : names) {
                const QString uuid = PhotoFolders::ownerOf(name, kind, owners);
                if (uuid.isEmpty())
                    continue;
                // For a pot with uuid "u1" and a name that sanitizes to "Oval", this gives
                // "pot_u1_Oval"; a folder "pot_u1_Round" of the same owner is then stale.
                const QString expected =
                    kind + QLatin1Char('_') + uuid + QLatin1Char('_') + sanitizeFolderName(nameByUuid.value(uuid));
                if (name == expected)
                    continue;
                const QString stale = join(photos, name);
                FolderMoves moves;
                RenameJournal::Intent intent(kind, uuid, QStringLiteral("photos/") + name,
                                             QStringLiteral("photos/") + expected);
                // The error is caught here and not around the whole step, because a merge can fail
                // halfway: `moves` then holds what did move, and the path update below must still
                // run for those pictures.
                try {
                    pauseIfAsked(300);
                    // With two stale folders for one owner, the first is renamed to the expected
                    // name; the second finds that name taken and, if the folder there is not
                    // empty, is merged into it.
                    safeRenameDirectory(stale, join(photos, expected), &moves);
                } catch (const std::exception &e) {
                    LOG_CONSOLE(Warning,
                                QStringLiteral("⚠️ Erreur renommage auto %1 : %2").arg(stale, errorText(e)));
                }
                // Paths follow only the pictures that did move; pictures
                // whose rows cannot follow go back.
                try {
                    if (!moves.isEmpty()) {
                        updatePathsInDb(*db, kind, uuid, name, expected, moves);
                        RenameJournal::checkpoint(QStringLiteral("rows"));
                    }
                    intent.complete();
                } catch (const std::exception &e) {
                    LOG_CONSOLE(Warning,
                                QStringLiteral("⚠️ Erreur renommage auto %1 : %2").arg(stale, errorText(e)));
                    // The journal entry is closed only when every picture went back; otherwise it
                    // stays open for those left behind.
                    if (mover.moveBack(stale, join(photos, expected), moves))
                        intent.complete();
                }
            }
        }

        // Every owner gets its folder and the standard sub-folders.
        for (const QString &kind : {QStringLiteral("bonsai"), QStringLiteral("pot")}) {
            // This comes after the renames on purpose: sub-folders made earlier would have left
            // the expected name taken by a folder that is not empty, turning each plain rename
            // into a merge.
            for (const Row &row : kind == QLatin1String("bonsai") ? trees : pots) {
                if (!usable(row))
                    continue;
                const QString folder = join(photos,
                                            kind + QLatin1Char('_') + textOf(row, "uuid") + QLatin1Char('_')
                                                + sanitizeFolderName(textOf(row, "nom")));
                for (const char *sub : {"faces", "travaux", "galerie"})
                    makeFolder(join(folder, QLatin1String(sub)));
            }
        }

        // Face pictures into faces/.
        QList<PhotoGathering::Item> faceItems;
        for (const Row &tree : trees) {
            if (!usable(tree))
                continue;
            const QString uuid = textOf(tree, "uuid");
            const QString faces =
                join(join(photos, bonsaiFolderName(uuid, textOf(tree, "nom"))), QStringLiteral("faces"));
            makeFolder(faces);
            // The alias matters: collect reads the row number under "rid".
            const QList<Row> rows = db->query(
                QStringLiteral("SELECT rowid AS rid, path FROM photo WHERE bonsai_uuid = ? AND type IN (?,?,?,?)"),
                {uuid, kFaces[0], kFaces[1], kFaces[2], kFaces[3]});
            PhotoGathering::collect(faceItems, rows, faces, false, QStringLiteral("⚠️ Déplacement faces: "));
        }
        PhotoGathering::gatherInto(*db, mover, photos, faceItems, QStringLiteral("bonsai"));

        // Work pictures into their work folder, named after the task label.
        const QList<Row> works = db->query(QStringLiteral("SELECT uuid, bonsai_uuid, tache_type_uuid FROM travail"));
        // Trees by uuid (the first row of a uuid wins): tens of thousands of
        // works must not each walk the whole list of trees.
        QHash<QString, const Row *> treeByUuid;
        QList<PhotoGathering::Item> workItems;
        for (const Row &t : trees)
            if (t.value(QStringLiteral("uuid")).isValid() && !treeByUuid.contains(textOf(t, "uuid")))
                treeByUuid.insert(textOf(t, "uuid"), &t);
        for (const Row &work : works) {
            const QVariant workUuid = work.value(QStringLiteral("uuid"));
            const QVariant treeUuid = work.value(QStringLiteral("bonsai_uuid"));
            if (!workUuid.isValid() || !treeUuid.isValid() || !PhotoFolders::isSafeFolderPart(workUuid.toString()))
                continue;
            // The pointers lead into `trees`, which must stay unchanged while they are used. A
            // work whose tree has no row gets a null pointer and is skipped.
            const Row *tree = treeByUuid.value(treeUuid.toString());
            if (!tree || !usable(*tree))
                continue;
            // This label stands when the work has no task type, the type's row is gone, or the row
            // gives no label.
            QString label = QStringLiteral("travail");
            const QString typeUuid = textOf(work, "tache_type_uuid");
            if (!typeUuid.isEmpty()) {
                const QList<Row> type =
                    db->query(QStringLiteral("SELECT libelle FROM tache_type WHERE uuid = ?"), {typeUuid});
                if (!type.isEmpty() && type.first().value(QStringLiteral("libelle")).isValid())
                    label = textOf(type.first(), "libelle");
            }
            const QString folder = join(join(join(photos, bonsaiFolderName(treeUuid.toString(), textOf(*tree, "nom"))),
                                             QStringLiteral("travaux")),
                                        travailFolderName(workUuid.toString(), label));
            makeFolder(folder);
            // Read after the face pictures were gathered, so the paths include any changes made
            // there.
            const QList<Row> rows =
                db->query(QStringLiteral("SELECT rowid AS rid, path FROM photo WHERE travail_uuid = ?"), {workUuid});
            PhotoGathering::collect(workItems, rows, folder, true, QStringLiteral("⚠️ Déplacement travaux: "));
        }
        PhotoGathering::gatherInto(*db, mover, photos, workItems, QStringLiteral("travail"));

        // Files may have moved under many owners, so the root is given here instead of each folder
        // in turn.
        clearImageCache(photos);
        LOG_CONSOLE(Info, QStringLiteral("✅ Dossiers photos réalignés."));
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ relinkPhotoFoldersAfterImport: ") + errorText(e));
    }
}

} // namespace ormelune
