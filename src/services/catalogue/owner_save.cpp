/*
 * Stores an owner's rows and its new cover as one unit, with the file work arranged around the
 * transaction. run() checks the picture, then calls placeAndCommit() either directly or as the
 * callback of a folder rename. There the picture is copied in first, the rows and the cover record
 * follow in one transaction, and the replaced pictures are removed once it has committed. The list
 * of replaced paths links the two halves: recordCover() fills it and removeReplaced() works
 * through it.
 */
#include "services/catalogue/owner_save.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/bonsai_writes.h"
#include "repositories/photo_repository.h"
#include "repositories/photo_writes.h"
#include "repositories/pot_repository.h"
#include "repositories/pot_writes.h"
#include "services/photos/app_image_provider.h"
#include "services/photos/photo_service.h"
#include "services/photos/picture_check.h"
#include "storage/app_file.h"
#include "storage/database_core.h"
#include "storage/photo_file_guard.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/seam.h"

#include <QFileInfo>

namespace ormelune {

namespace {

ORMELUNE_SEAM(StepHook, void(const char *step));

void step(const char *name)
{
    StepHook::reached(name);
}

// Built from the stored name even when the save renames the owner, because the folder still bears
// that name while the picture is copied in.
QString folderOf(const OwnerSave &save)
{
    const QString folder = save.kind == QLatin1String("pot")
        ? PhotoService::potFolderName(save.uuid, save.storedName)
        : PhotoService::bonsaiFolderName(save.uuid, save.storedName);
    return QStringLiteral("photos/") + folder;
}

// Inside the transaction: `path` becomes the owner's cover, recorded as its
// "cover" photo; its earlier cover rows go with their tombstones. Returns
// the paths the earlier cover named, for after the commit.
QStringList recordCover(SqliteDatabase &db, const OwnerSave &save, const QString &path)
{
    // Any kind other than "pot" is handled as a bonsai, as in folderOf().
    const bool pot = save.kind == QLatin1String("pot");
    const QString ownerColumn = pot ? QStringLiteral("pot_uuid") : QStringLiteral("bonsai_uuid");
    const QString oldKind = pot ? QStringLiteral("pot_cover") : QStringLiteral("bonsai_cover");
    QStringList replaced;
    // The cover the row names may have no row of its own, or be a face or a
    // gallery picture standing in: its file goes only if nothing names it.
    const QVariant before =
        db.scalar(QStringLiteral("SELECT cover_photo_path FROM %1 WHERE uuid = ?").arg(save.kind), {save.uuid});
    if (before.isValid() && !before.isNull())
        replaced.append(before.toString());
    replaced += PhotoWrites::removeOwnerCovers(db, ownerColumn, save.uuid, oldKind);
    const QString photoUuid = DatabaseCore::genUuid();
    const qint64 now = Clock::nowMs();
    PhotoWrites::insertPhotoRow(db,
                                Row{{QStringLiteral("uuid"), photoUuid},
                                    {QStringLiteral("path"), path},
                                    {QStringLiteral("created_at"), now},
                                    {QStringLiteral("updated_at"), now},
                                    {QStringLiteral("type"), QStringLiteral("cover")},
                                    {ownerColumn, save.uuid}},
                                ConflictRule::None);
    const int owners = pot ? PotWrites::setCoverPath(db, save.uuid, path, photoUuid, now)
                           : BonsaiWrites::setCoverPath(db, save.uuid, path, photoUuid, now);
    // No row matched, so the owner is gone: throwing rolls back the photo row inserted above,
    // which would otherwise belong to no one.
    if (owners == 0)
        throw AppError::forGrower(pot ? QStringLiteral("ce pot n’existe plus dans la collection")
                                      : QStringLiteral("ce bonsaï n’existe plus dans la collection"));
    return replaced;
}

// Runs after the commit, so a failed deletion is logged and the loop goes on to the next path. The
// path just recorded is skipped, and evict() is called whether or not the file was deleted.
void removeReplaced(const QStringList &paths, const QString &kept)
{
    for (const QString &old : paths) {
        if (old.isEmpty() || old == kept)
            continue;
        try {
            if (PhotoFileGuard::deleteIfUnreferenced(old))
                LOG_CONSOLE(Info, QStringLiteral("🗑️ Ancienne photo principale supprimée : ") + old);
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Ancienne photo principale non supprimée : ") + errorText(e));
        }
        AppImageProvider::instance().evict(old);
    }
}

// The picture, then the rows, then what they replaced.
void placeAndCommit(const OwnerSave &save)
{
    // Stays empty when no picture was chosen, which skips the cover record, the clean-up and the
    // removals below.
    QString placed;
    if (!save.picture.isEmpty()) {
        placed = PhotoService::copyToRelDir(save.picture, folderOf(save));
        step("placed");
    }
    auto db = DatabaseCore::instance().database();
    QStringList replaced;
    try {
        db->transaction([&] {
            // The owner's rows come first: a new owner has to exist before recordCover() sets its
            // cover, or that update would match no row and throw.
            if (save.writeRows)
                save.writeRows(*db);
            if (!placed.isEmpty())
                replaced = recordCover(*db, save, placed);
        });
    } catch (...) {
        // Nothing names the fresh copy: it goes, the earlier picture stays.
        if (!placed.isEmpty()) {
            // A failed clean-up is caught here so that the rethrow below still carries the error
            // that undid the save.
            try {
                AppFile::deleteFileWithin(placed, PhotoService::basePhotoDirectory());
            } catch (const std::exception &e) {
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ Copie orpheline conservée : ") + errorText(e));
            }
        }
        throw;
    }
    step("committed");
    if (!placed.isEmpty()) {
        removeReplaced(replaced, placed);
        step("replaced removed");
        LOG_CONSOLE(Info, QStringLiteral("🌿 Nouvelle photo principale (%1) → %2").arg(save.kind, placed));
    }
}

} // namespace

void OwnerSaves::run(const OwnerSave &save)
{
    // Checked ahead of renameOwner(), so that a refused picture leaves no rename begun.
    if (!save.picture.isEmpty())
        PictureCheck::require(save.picture);
    // The comparison is exact, so a change of letter case alone counts as a rename.
    const bool renamed = save.newName && *save.newName != save.storedName;
    if (renamed)
        PhotoService::renameOwner(save.kind, save.uuid, save.storedName, *save.newName,
                                  [&save] { placeAndCommit(save); });
    else
        placeAndCommit(save);
}

void OwnerSaves::setStepHookForTesting(std::function<void(const char *)> hook)
{
    StepHook::set(std::move(hook));
}

Row OwnerSaves::changedColumns(const Row &opened, const Row &edited, const QStringList &columns)
{
    Row changed;
    // With `notes` changed from "a" to "b" and `nom` untouched, the result holds `notes` = "b"
    // alone; a column missing from `columns` is ignored even if it differs.
    for (const QString &column : columns)
        if (opened.value(column) != edited.value(column))
            changed.insert(column, edited.value(column));
    return changed;
}

} // namespace ormelune
