#include "services/care/work_actions.h"
#include "repositories/travail_writes.h"

#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/photo_repository.h"
#include "repositories/photo_writes.h"
#include "repositories/programme_work_ledger.h"
#include "repositories/tache_type_repository.h"
#include "services/care/culture_template_service.h"
#include "services/care/substrat_resync.h"
#include "services/care/work_removal.h"
#include "services/photos/photo_service.h"
#include "storage/database_core.h"
#include "storage/text_bounds.h"
#include "storage/unfinished_removals.h"
#include "utils/log.h"

#include <QDateTime>
#include <set>

namespace ormelune {

namespace WorkActions {

namespace {

// "[1,3,7]" for the days above 0, once each, ascending; none without one.
std::optional<QString> daysJson(const QList<int> &days)
{
    const std::set<int> kept(days.begin(), days.end());
    QStringList parts;
    for (const int d : kept)
        if (d > 0)
            parts.append(QString::number(d));
    if (parts.isEmpty())
        return std::nullopt;
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

// The edited work's own rows (TravailRepository::updateTravail), then its
// photos dated as it is: at its done date once done, else at its planned
// date. In the caller's transaction.
int updateWithPhotos(Travail &travail, TravailRepository::MixOnSave mix = TravailRepository::MixOnSave::Keep)
{
    const int updated = TravailWrites::updateTravail(travail, mix);
    if (updated == 0)
        return 0;
    PhotoWrites::redateTravailPhotos(travail.uuid(), PhotoService::travailPhotoDate(travail), travail.tacheTypeUuid());
    return updated;
}

ReminderText storedNames(const Travail &travail)
{
    ReminderText names{QStringLiteral("Bonsaï"), QStringLiteral("Travail")};
    if (!travail.bonsaiUuid().isEmpty())
        if (const auto tree = BonsaiRepository::instance().fetchBonsaiByUuid(travail.bonsaiUuid()))
            names.treeName = tree->nom();
    if (travail.tacheTypeUuid())
        names.taskLabel = TacheTypeRepository::instance().getTacheTypeLibelle(*travail.tacheTypeUuid());
    return names;
}

} // namespace

bool add(Travail &travail, const ReminderText &reminders)
{
    TextBounds::require(QStringLiteral("Commentaire"), QStringLiteral("travail"), QStringLiteral("commentaire"),
                        travail.commentaire());
    auto db = DatabaseCore::instance().database();
    return db->transaction([&] {
        if (!BonsaiRepository::instance().fetchBonsaiByUuid(travail.bonsaiUuid()))
            return false;
        TravailWrites::insertTravail(travail);
        WorkReminderBuilder::record(travail, reminders, WorkReminderBuilder::Wording::Planned);
        return true;
    });
}

int setReminders(Travail &travail, const QList<int> &days)
{
    auto db = DatabaseCore::instance().database();
    return db->transaction([&] {
        std::optional<Travail> stored = TravailRepository::instance().fetchTravailByUuid(travail.uuid());
        if (!stored)
            return 0;
        stored->remindersJson = daysJson(days);
        const int updated = updateWithPhotos(*stored);
        if (updated == 0)
            return 0;
        WorkReminderBuilder::replace(*stored, storedNames(*stored), WorkReminderBuilder::Wording::Planned);
        travail = *stored;
        return updated;
    });
}

int save(Travail &travail, const std::optional<ReminderText> &reminders, TravailRepository::MixOnSave mix)
{
    auto db = DatabaseCore::instance().database();
    return db->transaction([&] {
        // The programme day is the stored work's, which a caller that built
        // the work from a form may not carry. A work given another date keeps
        // its day group but leaves that day's works, so the day is rebuilt
        // without it (or with it again when it comes back).
        const std::optional<Travail> stored = TravailRepository::instance().fetchTravailByUuid(travail.uuid());
        // A comment stored longer than the bound (before it) stays while it is not edited.
        TextBounds::require(QStringLiteral("Commentaire"), QStringLiteral("travail"), QStringLiteral("commentaire"),
                            travail.commentaire(), stored ? stored->commentaire() : std::nullopt);
        const int updated = stored ? updateWithPhotos(travail, mix) : 0;
        if (updated == 0)
            return 0;
        if (reminders)
            WorkReminderBuilder::replace(travail, *reminders, WorkReminderBuilder::Wording::Edited);
        SubstratResync::resyncSubstratForBonsai(travail.bonsaiUuid());
        ProgrammeDays days;
        days.add(stored->templateStepUuid().value_or(QString()), stored->groupUuid().value_or(QString()));
        CultureTemplateService::rebuildProgrammeDays(days);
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
        const std::optional<QString> tree = TravailRepository::instance().fetchBonsaiUuidOfTravail(uuid);
        if (!tree)
            return RemovedTravaux{};
        // Deleted by the grower, a programme work is not planned again.
        ProgrammeWorkLedger::recordDeletedByGrower(*db, uuid);
        RemovedTravaux gone = WorkRemoval::removeRows(*db, {uuid});
        if (!tree->isEmpty() && !gone.bonsaisToResync.contains(*tree))
            gone.bonsaisToResync.append(*tree);
        // A work deleted by hand may have left a picture folder without rows.
        if (gone.photoPaths.isEmpty() && !gone.uuids.isEmpty()) {
            gone.photoPaths.append({uuid, {}});
            gone.folderNote = UnfinishedRemovals::noteOwners(UnfinishedRemovals::Owner::Work, {uuid});
        }
        resyncTrees(gone);
        CultureTemplateService::rebuildProgrammeDays(gone.programmeDays);
        return gone;
    });
    // Said once committed: a failed re-synchronisation undoes the deletion.
    if (!removed.uuids.isEmpty())
        LOG_DEV(Info, QStringLiteral("🗑️ Travail supprimé (DB) → uuid=") + uuid);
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
        const RemovedTravaux gone = WorkRemoval::removeFuturePlanned(*db, bonsaiUuid, stepUuids, dayGroupYear);
        resyncTrees(gone);
        return gone;
    });
    deleteFiles(removed);
}

void resyncTrees(const RemovedTravaux &removed)
{
    for (const QString &bonsaiUuid : removed.bonsaisToResync)
        SubstratResync::resyncSubstratForBonsai(bonsaiUuid);
}

void deleteFiles(const RemovedTravaux &removed)
{
    // Files last, once the rows are committed.
    TravailRepository::instance().deleteRemovedFiles(removed);
}

} // namespace WorkActions

} // namespace ormelune
