#include "services/catalogue/group_entry_service.h"

#include "models/travail.h"
#include "platform/sqlite_database.h"
#include "repositories/reminder_repository.h"
#include "repositories/substrat_repository.h"
#include "repositories/travail_repository.h"
#include "storage/database_core.h"
#include "storage/settings_service.h"
#include "utils/local_date_time.h"
#include "utils/log.h"

#include <QHash>
#include <QSet>
#include <QUuid>

namespace ormelune {

GroupEntryService &GroupEntryService::instance()
{
    static GroupEntryService service;
    return service;
}

int GroupEntryService::recordGroupTravaux(const QStringList &bonsaiUuids, const QString &tacheTypeUuid,
                                          const std::optional<QString> &commentaire, qint64 plannedDate)
{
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
            TravailRepository::instance().insertTravail(travail, reminderTime, moments);
            ++written;
        }
    });
    Log::dev(QStringLiteral("🧰 Saisie groupée : %1 travaux (groupe %2)").arg(QString::number(written), groupUuid));
    return written;
}

int GroupEntryService::validateProgrammeDay(const QString &groupUuid, const QString &templateUuid,
                                            const QDate &plannedDay, const QStringList &travailUuids, qint64 doneDate)
{
    const QString payload = QStringLiteral("template:") + templateUuid + QLatin1Char(':')
        + QString::number(plannedDay.startOfDay().toMSecsSinceEpoch());
    int marked = 0;
    const QTime reminderTime = SettingsService::getNotifTime();
    LocalMoments moments;
    // One transaction: a failure part-way leaves every work pending and
    // the day's reminder in place, so the grower can simply try again.
    auto db = DatabaseCore::instance().database();
    db->transaction([&] {
        marked = 0;
        TravailRepository &works = TravailRepository::instance();
        // Read inside the transaction, so nothing changes them before they
        // are written; a uuid listed twice is marked once.
        QHash<QString, Travail> listed = works.fetchTravauxByUuids(travailUuids);
        // The trees' substrates are brought up to date once every work is
        // marked, their latest repottings read for all of them at once.
        QStringList trees;
        QSet<QString> seen;
        for (const QString &uuid : travailUuids) {
            std::optional<Travail> travail;
            if (auto found = listed.find(uuid); found != listed.end()) {
                travail = std::move(*found);
                listed.erase(found);
            }
            // Deleted or done elsewhere since the day was listed: not ours to change.
            if (!travail || travail->done == 1)
                continue;
            travail->done = 1;
            travail->doneDate = doneDate;
            if (works.updateTravail(*travail, reminderTime, moments) > 0) {
                ++marked;
                if (!seen.contains(travail->bonsaiUuid())) {
                    seen.insert(travail->bonsaiUuid());
                    trees.append(travail->bonsaiUuid());
                }
            }
        }
        SubstratRepository::instance().resyncSubstratForBonsais(trees);
        ReminderRepository::instance().cancelNotificationByPayload(payload);
    });
    Log::dev(QStringLiteral("✅ Programme validé : %1 (%2 travaux)").arg(groupUuid, QString::number(marked)));
    return marked;
}

} // namespace ormelune
