/*
 * Runs the audit on the shared connection and wraps its findings into a report; separately, it
 * groups the species whose names compare equal. The duplicate search goes through the species
 * repository and is not part of the report.
 */
#include "services/audit/db_audit_service.h"

#include "platform/clock.h"
#include "platform/large_blocks.h"
#include "platform/sqlite_database.h"
#include "repositories/espece_repository.h"
#include "services/audit/audit_checks.h"
#include "services/audit/photo_folder_scan.h"
#include "storage/database_core.h"
#include "utils/helpers.h"
#include "utils/log.h"

#include <QHash>

namespace ormelune {

void DbAuditService::setReadableCheckForTesting(std::function<bool(const QString &)> check)
{
    PhotoFolderScan::setReadableCheckForTesting(std::move(check));
}

AuditReport DbAuditService::runFullAudit(const Progress &progress)
{
    // The audit's tables of a million rows are blocks of their own, given
    // back the moment they are freed, as the program's pictures are.
    LargeBlocks::giveBackWhenFreed();
    // Held for the whole run, so the connection stays alive while the checks use it by reference.
    const std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    AuditReport report;
    report.issues = AuditChecks::runAll(*db, progress);
    // Taken once the checks are done, so it marks the end of the run.
    report.generatedAt = Clock::now();
    return report;
}

QList<EspeceDuplicateGroup> DbAuditService::findEspeceDuplicates()
{
    EspeceRepository &repo = EspeceRepository::instance();
    // QHash keeps no order, so this list remembers the keys as first met. With names A, B, A the
    // order is A, B; only A has two species and becomes a group.
    QStringList order;
    QHash<QString, QList<Espece>> byName;
    for (const Espece &e : repo.fetchAllEspeces()) {
        const QString key = normalizeForCompare(e.nom());
        auto it = byName.find(key);
        if (it == byName.end()) {
            order << key;
            it = byName.insert(key, {});
        }
        it->append(e);
    }
    QList<EspeceDuplicateGroup> groups;
    for (const QString &key : order) {
        const QList<Espece> &especes = byName.value(key);
        if (especes.size() < 2)
            continue;
        EspeceDuplicateGroup group;
        group.especes = especes;
        // Counted only for species in a group, one query call each.
        for (const Espece &e : especes)
            group.bonsaiCounts << int(repo.countBonsaisForEspece(e));
        groups << group;
    }
    LOG_CONSOLE(Info, QStringLiteral("🔍 Doublons espèces : %1 groupe(s)").arg(groups.size()));
    return groups;
}

} // namespace ormelune
