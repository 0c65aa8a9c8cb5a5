#include "services/catalogue/bonsai_service.h"

#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/culture_template_repository.h"
#include "repositories/photo_repository.h"
#include "repositories/programme_work_ledger.h"
#include "repositories/reminder_repository.h"
#include "repositories/travail_repository.h"
#include "services/care/culture_template_service.h"
#include "services/photos/photo_service.h"
#include "storage/database_core.h"
#include "storage/deletion_log_service.h"
#include "utils/log.h"

namespace ormelune {

BonsaiService &BonsaiService::instance()
{
    static BonsaiService service;
    return service;
}

int BonsaiService::deleteBonsai(const QString &uuid)
{
    auto db = DatabaseCore::instance().database();
    const int deleted = db->transaction([&] {
        // The programme days it still had works to do on no longer count it.
        const ProgrammeDays days = ProgrammeWorkLedger::readPendingDaysOf(*db, uuid);
        auto &trees = BonsaiRepository::instance();
        if (!trees.bonsaiExists(uuid))
            return 0;
        // What hangs on the tree first, each family by its own repository.
        CultureTemplateRepository::instance().deleteLinksForBonsai(uuid);
        PhotoRepository::instance().deleteRowsForBonsai(uuid);
        TravailRepository::instance().deleteRowsForBonsai(*db, uuid);
        const int removed = trees.deleteBonsaiRow(uuid);
        // A tombstone for a tree this installation never had would travel in
        // transfers and delete it elsewhere: an unknown uuid changes nothing.
        if (removed > 0) {
            DeletionLogService::instance().log(*db, uuid, QStringLiteral("bonsai"));
            CultureTemplateService::instance().rebuildProgrammeDays(days);
        }
        return removed;
    });
    if (deleted == 0 && uuid.isEmpty())
        return 0;
    // Reminders and folders only once the rows are really gone. A tree
    // already gone may still have them, left by a delete whose clean-up
    // failed: trying again finishes it.
    ReminderRepository::instance().removeNotificationsForBonsaiUuid(uuid);
    PhotoService::cleanAllForBonsai(uuid);
    if (deleted > 0)
        Log::dev(QStringLiteral("🗑️ Bonsaï supprimé → uuid=") + uuid);
    return deleted;
}

} // namespace ormelune
