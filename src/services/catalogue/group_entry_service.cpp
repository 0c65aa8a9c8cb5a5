#include "services/catalogue/group_entry_service.h"

#include "models/travail.h"
#include "platform/sqlite_database.h"
#include "repositories/photo_repository.h"
#include "repositories/photo_writes.h"
#include "repositories/reminder_repository.h"
#include "repositories/reminder_writes.h"
#include "repositories/travail_repository.h"
#include "repositories/travail_writes.h"
#include "services/care/culture_template_service.h"
#include "services/care/substrat_resync.h"
#include "storage/database_core.h"
#include "storage/settings_service.h"
#include "storage/text_bounds.h"
#include "utils/errors.h"
#include "utils/local_date_time.h"
#include "utils/log.h"

#include <QUuid>

namespace ormelune {

int GroupEntryService::recordGroupTravaux(const QStringList &bonsaiUuids, const QString &tacheTypeUuid,
                                          const std::optional<QString> &commentaire, qint64 plannedDate)
{
    TextBounds::require(QStringLiteral("Commentaire"), QStringLiteral("travail"), QStringLiteral("commentaire"),
                        commentaire);
    const QString groupUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    int written = 0;
    // Every work is dated the same way: the reminder time is read once.
    const QTime reminderTime = SettingsService::getNotifTime();
    LocalMoments moments;
    // All the works or none: a retry after a failure never doubles a tree.
    auto db = DatabaseCore::instance().database();
    db->transaction([&] {
        written = 0;
        for (const QString &bonsaiUuid : bonsaiUuids) {
            Travail travail(bonsaiUuid, tacheTypeUuid, commentaire, 1, plannedDate, {.groupUuid = groupUuid});
            TravailWrites::insertTravail(travail, reminderTime, moments);
            ++written;
        }
    });
    LOG_DEV(Info,
            QStringLiteral("🧰 Saisie groupée : %1 travaux (groupe %2)").arg(QString::number(written), groupUuid));
    return written;
}

int GroupEntryService::validateProgrammeDay(const QString &groupUuid, const QString &templateUuid,
                                            const QDate &plannedDay, const QStringList &travailUuids, qint64 doneDate,
                                            int *trees)
{
    const QString payload =
        CultureTemplateService::dayReminderPayload(templateUuid, plannedDay.startOfDay().toMSecsSinceEpoch());
    int marked = 0;
    const QTime reminderTime = SettingsService::getNotifTime();
    LocalMoments moments;
    // One transaction: a failure anywhere, a tree's substrate text included,
    // leaves every work pending and the day's reminder in place, so the
    // grower can simply try again.
    auto db = DatabaseCore::instance().database();
    try {
        db->transaction([&] {
            // A work deleted or done elsewhere since the day was listed is
            // not ours to change.
            const MarkedDone done = TravailWrites::markTravauxDone(travailUuids, doneDate, reminderTime, moments);
            // Their photos dated at the done date, with their work's type.
            PhotoWrites::redateTravauxPhotos(done.uuids, doneDate);
            marked = done.count;
            if (trees)
                *trees = done.trees;
            // A tree's substrate text follows its latest finished repotting,
            // which only a repotting marked done can move: those trees are
            // brought up to date, each once, their latest repottings read
            // together.
            SubstratResync::resyncSubstratForBonsais(done.bonsaisToResync);
            // A done work rings no more, as one marked done on its own
            // (WorkActions::markDone): its reminder days went with the mark,
            // its own reminders go here.
            ReminderWrites::removeNotificationsForTravaux(done.uuids);
            ReminderWrites::cancelNotificationByPayload(payload);
            // The programme's reminders follow: the day keeps one only for
            // the trees still to do.
            CultureTemplateService::rebuildProgrammeDays(templateUuid, {groupUuid});
        });
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Programme %1 non validé, rien n’a été enregistré : %2")
                        .arg(groupUuid, errorText(e)));
        if (const auto *own = dynamic_cast<const AppError *>(&e); own && own->isForGrower())
            throw;
        throw AppError::forGrower(QStringLiteral("rien n’a été enregistré, les tâches restent à faire. Réessayez."));
    }
    LOG_DEV(Info, QStringLiteral("✅ Programme validé : %1 (%2 travaux)").arg(groupUuid, QString::number(marked)));
    return marked;
}

} // namespace ormelune
