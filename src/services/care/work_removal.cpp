/*
 * Deletes the rows of works with their reminders and photo rows, inside a transaction the caller
 * has opened. removeFuturePlanned() picks the works and hands them to removeRows(). The result
 * carries what the caller still has to do, such as the picture paths to clear once the rows are
 * committed.
 */
#include "services/care/work_removal.h"
#include "repositories/travail_writes.h"

#include "platform/sqlite_database.h"
#include "repositories/photo_repository.h"
#include "repositories/photo_writes.h"
#include "repositories/reminder_repository.h"
#include "repositories/reminder_writes.h"
#include "storage/unfinished_removals.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace ormelune {

namespace WorkRemoval {

RemovedTravaux removeRows(SqliteDatabase &db, const QStringList &uuids)
{
    // Outside a transaction each deletion below would stand alone, and a failure midway could
    // leave a work gone with its reminders or photo rows still stored.
    if (!db.inTransaction())
        throw StateError(QStringLiteral("Suppression de travaux hors transaction"));
    RemovedTravaux removed = TravailWrites::removeTravauxRows(db, uuids);
    ReminderWrites::removeNotificationsForTravaux(db, uuids);
    removed.photoPaths = PhotoWrites::removeTravauxPhotoRows(db, uuids);
    // Before the commit: a kill between it and the pictures' removal leaves
    // them to the next start.
    QStringList withPictures;
    for (const auto &[uuid, paths] : std::as_const(removed.photoPaths))
        withPictures.append(uuid);
    removed.folderNote = UnfinishedRemovals::noteOwners(UnfinishedRemovals::Owner::Work, withPictures);
    return removed;
}

RemovedTravaux removeFuturePlanned(SqliteDatabase &db, const QString &bonsaiUuid, const QStringList &stepUuids,
                                   std::optional<int> dayGroupYear)
{
    // Returns before removeRows() checks for a transaction, so an empty list of steps does not
    // throw even without one.
    if (stepUuids.isEmpty())
        return {};
    const RemovedTravaux removed = removeRows(
        db,
        TravailRepository::instance().fetchFuturePlannedTravauxForTemplate(db, bonsaiUuid, stepUuids, dayGroupYear));
    LOG_DEV(Info,
            QStringLiteral("🗑️ Travaux futurs supprimés pour bonsai=%1 (%2 travaux)")
                .arg(bonsaiUuid)
                .arg(removed.uuids.size()));
    return removed;
}

} // namespace WorkRemoval

} // namespace ormelune
