#include "services/care/work_actions.h"

#include "platform/sqlite_database.h"
#include "repositories/substrat_repository.h"
#include "services/care/culture_template_service.h"
#include "services/care/notification_service.h"
#include "storage/database_core.h"
#include "utils/log.h"

#include <QDateTime>

namespace ormelune {

namespace WorkActions {

int save(Travail &travail, const std::optional<ReminderText> &reminders)
{
    auto db = DatabaseCore::instance().database();
    return db->transaction([&] {
        const int updated = TravailRepository::instance().updateTravail(travail);
        if (updated == 0)
            return 0;
        if (reminders)
            NotificationService::rescheduleTravailReminders(reminders->treeName, travail.commentaire(), travail,
                                                            reminders->taskLabel);
        SubstratRepository::instance().resyncSubstratForBonsai(travail.bonsaiUuid());
        ProgrammeDays days;
        days.add(travail.templateStepUuid().value_or(QString()), travail.groupUuid().value_or(QString()));
        CultureTemplateService::instance().rebuildProgrammeDays(days);
        return updated;
    });
}

int markDone(Travail &travail, const QDate &day)
{
    travail.done = 1;
    travail.doneDate = QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
    // The reminder days go with the reminders, so they never come back.
    travail.remindersJson.reset();
    return save(travail, ReminderText{});
}

Next nextAfterSave(const TacheType &type, bool wasDone, const Travail &saved)
{
    return type.hasSubstrat() && !wasDone && saved.done == 1 ? Next::AskForMix : Next::Nothing;
}

bool offersPotAfterMix(const Travail &travail, const TacheType &type)
{
    return type.substratIsAuto() && !travail.uuid().isEmpty() && !travail.bonsaiUuid().isEmpty();
}

int remove(const QString &uuid)
{
    auto db = DatabaseCore::instance().database();
    const RemovedTravaux removed = db->transaction([&] {
        const RemovedTravaux gone = TravailRepository::instance().deleteTravailRows(uuid);
        resyncTrees(gone);
        CultureTemplateService::instance().rebuildProgrammeDays(gone.programmeDays);
        return gone;
    });
    // Said once committed: a failed re-synchronisation undoes the deletion.
    if (!removed.uuids.isEmpty())
        Log::dev(QStringLiteral("🗑️ Travail supprimé (DB) → uuid=") + uuid);
    deleteFiles(removed);
    return int(removed.uuids.size());
}

void removeFuturePlannedForTemplate(const QString &bonsaiUuid, const QStringList &stepUuids,
                                    std::optional<int> dayGroupYear)
{
    if (stepUuids.isEmpty())
        return;
    auto db = DatabaseCore::instance().database();
    const RemovedTravaux removed = db->transaction([&] {
        const RemovedTravaux gone = TravailRepository::instance().removeFuturePlannedTravauxForTemplate(
            *db, bonsaiUuid, stepUuids, dayGroupYear);
        resyncTrees(gone);
        return gone;
    });
    deleteFiles(removed);
}

void resyncTrees(const RemovedTravaux &removed)
{
    for (const QString &bonsaiUuid : removed.bonsaisToResync)
        SubstratRepository::instance().resyncSubstratForBonsai(bonsaiUuid);
}

void deleteFiles(const RemovedTravaux &removed)
{
    // Files last, once the rows are committed.
    TravailRepository::instance().deleteRemovedFiles(removed);
}

} // namespace WorkActions

} // namespace ormelune
