#include "services/photos/photo_service.h"

#include "platform/external_opener.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/bonsai_writes.h"
#include "repositories/photo_repository.h"
#include "repositories/photo_writes.h"
#include "repositories/pot_repository.h"
#include "repositories/pot_writes.h"
#include "repositories/travail_repository.h"
#include "repositories/travail_writes.h"
#include "services/photos/photo_folder_mover.h"
#include "services/photos/photo_service_internal.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/photo_folders.h"
#include "storage/rename_journal.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <exception>

namespace ormelune {

using namespace PhotoServiceInternal;

namespace {

// `path` with the component run "photos/<oldName>/" carried to the place the
// move gave its file, or none when the path is not in that folder or its file
// did not move. Stored "\" are read as "/".
std::optional<QString> remapStoredPath(const QString &path, const QString &oldName, const QString &newName,
                                       const FolderMoves &moves)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString marker = QStringLiteral("photos/") + oldName + QLatin1Char('/');
    int at = p.indexOf(marker);
    while (at > 0 && p.at(at - 1) != QLatin1Char('/'))
        at = p.indexOf(marker, at + 1);
    if (at < 0)
        return std::nullopt;
    const auto mapped = moves.map(p.mid(at + marker.size()));
    if (!mapped)
        return std::nullopt;
    return p.left(at) + QStringLiteral("photos/") + newName + QLatin1Char('/') + *mapped;
}

} // namespace

void PhotoServiceInternal::updatePathsInDb(SqliteDatabase &db, const QString &kind, const QString &ownerUuid,
                                           const QString &oldName, const QString &newName, const FolderMoves &moves)
{
    // `kind` is checked by the callers to be "bonsai" or "pot".
    const PathRemap remap = [&](const QString &path) -> std::optional<QString> {
        const auto moved = remapStoredPath(path, oldName, newName, moves);
        return moved && *moved != path ? moved : std::nullopt;
    };
    db.transaction([&] {
        PhotoWrites::rewritePaths(db, oldName, remap);
        if (kind == QLatin1String("bonsai")) {
            TravailWrites::rewriteCoverPathsOfBonsai(db, ownerUuid, oldName, remap);
            BonsaiWrites::rewriteCoverPaths(db, oldName, remap);
        } else {
            PotWrites::rewriteCoverPaths(db, oldName, remap);
        }
    });
}

void PhotoService::renamePhotoFolder(const QString &newName, const QString &oldName, const QString &kind,
                                     const QString &ownerUuid)
{
    try {
        auto db = DatabaseCore::instance().database();
        if (kind != QLatin1String("bonsai") && kind != QLatin1String("pot"))
            return;
        checkedFolderPart(ownerUuid);
        const QString prefix = kind + QLatin1Char('_') + ownerUuid + QLatin1Char('_');
        const QString oldFolder = prefix + sanitizeFolderName(oldName);
        const QString newFolder = prefix + sanitizeFolderName(newName);
        const QString photos = AppPaths::getPhotosDir();
        const QString oldPath = join(photos, oldFolder);
        const QString newPath = join(photos, newFolder);

        if (!isRealDir(oldPath)) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Ancien dossier introuvable : ") + oldPath);
            return;
        }
        moveOwnerFolder(kind, ownerUuid, oldFolder, newFolder);
        MediaScanner::scanFolder(newPath);
        clearImageCache(oldPath);
        clearImageCache(newPath);
        LOG_CONSOLE(Info, QStringLiteral("✅ Dossier renommé (%1) : %2 → %3").arg(kind, oldFolder, newFolder));
    } catch (const std::exception &e) {
        LOG_CONSOLE(Critical, QStringLiteral("❌ renamePhotoFolder: ") + errorText(e));
    }
}

void PhotoService::renameOwner(const QString &kind, const QString &ownerUuid, const QString &oldName,
                               const QString &newName, const std::function<void()> &saveRow)
{
    const bool ownsFolder =
        (kind == QLatin1String("bonsai") || kind == QLatin1String("pot")) && PhotoFolders::isSafeFolderPart(ownerUuid);
    if (!ownsFolder) {
        saveRow();
        return;
    }
    const QString prefix = QStringLiteral("photos/") + kind + QLatin1Char('_') + ownerUuid + QLatin1Char('_');
    // Written before the row changes: a crash between the new name and the
    // folder's move is finished at the next start, which moves the folder
    // to the name the row holds then.
    RenameJournal::Intent intent(kind, ownerUuid, prefix + sanitizeFolderName(oldName),
                                 prefix + sanitizeFolderName(newName));
    try {
        intent.record();
    } catch (const AppError &e) {
        throw AppError(e.reason() + QStringLiteral(" ; le nouveau nom n’a pas été enregistré."), e.audience());
    }
    try {
        saveRow();
    } catch (...) {
        intent.complete(); // nothing was renamed
        throw;
    }
    RenameJournal::checkpoint(QStringLiteral("row"));
    renamePhotoFolder(newName, oldName, kind, ownerUuid);
    // A move that failed has put the pictures back where their rows say, or
    // left its own entry for the next start.
    intent.complete();
}

void PhotoService::moveOwnerFolder(const QString &kind, const QString &ownerUuid, const QString &oldFolder,
                                   const QString &newFolder)
{
    if (oldFolder == newFolder)
        return;
    if (kind != QLatin1String("bonsai") && kind != QLatin1String("pot"))
        throw AppError::forGrower(QStringLiteral("Genre de dossier inconnu : « %1 »").arg(kind));
    checkedFolderPart(ownerUuid);
    auto db = DatabaseCore::instance().database();
    const QString photos = AppPaths::getPhotosDir();
    const QString oldPath = join(photos, oldFolder);
    const QString newPath = join(photos, newFolder);
    const PhotoFolderMover mover(photos);
    FolderMoves moves;
    // Every move below is journaled before it is made; the entry goes once
    // the rows agree with the files again.
    RenameJournal::Intent intent(kind, ownerUuid, QStringLiteral("photos/") + oldFolder,
                                 QStringLiteral("photos/") + newFolder);
    std::exception_ptr failure;
    try {
        if (!taken(newPath)) {
            pauseIfAsked(100);
            mover.move(oldPath, newPath);
            moves.record(QString(), QString());
        } else if (PhotoFolderMover::sameEntry(oldPath, newPath)) {
            // Only the letter case changed, on a volume that ignores it.
            mover.renameSameFolder(oldPath, newPath);
            moves.record(QString(), QString());
        } else if (isRealDir(newPath)) {
            mover.mergeInto(oldPath, newPath, moves);
        } else {
            throw AppError::forGrower(QStringLiteral("« %1 » existe et n’est pas un dossier").arg(newPath));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever moved, even before an error, is followed by its rows; when
    // the rows cannot follow, the pictures go back where the rows say they
    // are (and what cannot go back is left to the next start).
    if (!moves.isEmpty()) {
        try {
            updatePathsInDb(*db, kind, ownerUuid, oldFolder, newFolder, moves);
            RenameJournal::checkpoint(QStringLiteral("rows"));
        } catch (...) {
            if (mover.moveBack(oldPath, newPath, moves))
                intent.complete();
            clearImageCache(oldPath);
            clearImageCache(newPath);
            throw;
        }
    }
    intent.complete();
    if (failure) {
        clearImageCache(oldPath);
        clearImageCache(newPath);
        std::rethrow_exception(failure);
    }
}

void PhotoService::safeRenameDirectory(const QString &source, const QString &target, FolderMoves *moves)
{
    FolderMoves local;
    FolderMoves &done = moves ? *moves : local;
    const PhotoFolderMover mover(basePhotoDirectory());
    for (int attempt = 1; attempt <= 5; ++attempt) {
        try {
            if (!isRealDir(source))
                return;
            if (taken(target)) {
                if (PhotoFolderMover::sameEntry(source, target)) {
                    mover.renameSameFolder(source, target);
                    done.record(QString(), QString());
                    return;
                }
                if (!isRealDir(target))
                    throw AppError::forGrower(QStringLiteral("« %1 » existe et n’est pas un dossier").arg(target));
                if (!QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
                    mover.mergeInto(source, target, done);
                    return;
                }
                if (!QDir().rmdir(target))
                    throw FileSystemError(QStringLiteral("Impossible de retirer le dossier vide « %1 »").arg(target),
                                          QString(), AppError::Audience::Grower);
            }
            pauseIfAsked(attempt * 200);
            mover.move(source, target);
            done.record(QString(), QString());
            return;
        } catch (const FileSystemError &e) {
            if (attempt == 5)
                throw;
            const QString message = e.osMessage().isEmpty() ? errorText(e) : e.osMessage();
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Tentative %1/5 (%2) — %3").arg(attempt).arg(source, message));
            pauseIfAsked(attempt * 400);
        }
    }
}

} // namespace ormelune
