#include "services/audit/audit_checks.h"

#include "services/audit/audit_run.h"
#include "services/audit/link_checks.h"
#include "services/audit/photo_group_checks.h"
#include "services/audit/photo_row_checks.h"
#include "services/audit/tree_work_checks.h"

#include <functional>
#include <utility>

namespace AuditChecks {

QList<AuditIssue> runAll(SqliteDatabase &db, const Progress &progress)
{
    AuditRun run(db);
    TreeWorkChecks treesAndWorks(run);
    PhotoRowChecks photoRows(run);
    PhotoGroupChecks photoGroups(run);
    LinkChecks links(run);
    const struct
    {
        const char *step;
        std::function<void()> check;
    } families[] = {
        {"Intégrité de la base", [&] { treesAndWorks.integrity(); }},
        {"Bonsaïs", [&] { treesAndWorks.trees(); }},
        {"Travaux", [&] { treesAndWorks.works(); }},
        {"Photos", [&] { photoRows.photoRows(); }},
        {"Covers des pots", [&] { photoRows.potCovers(); }},
        {"Photos des espèces", [&] { photoRows.especePhotos(); }},
        {"Cohérence des covers", [&] { photoRows.coverCoherence(); }},
        {"Covers dupliquées", [&] { photoGroups.duplicateCovers(); }},
        {"Faces dupliquées", [&] { photoGroups.duplicateFaces(); }},
        {"Photos en excès", [&] { photoGroups.especeExcess(); }},
        {"Dossiers photos", [&] { photoRows.photoFolders(); }},
        {"Notifications", [&] { links.reminders(); }},
        {"Liens template", [&] { links.templateLinks(); }},
        {"Substrats des travaux", [&] { links.substratLines(); }},
        {"Modes de substrat", [&] { links.substratModes(); }},
        {"Pots partagés", [&] { links.sharedPots(); }},
    };
    run.startWalk();
    for (const auto &family : families) {
        if (progress)
            progress(QString::fromUtf8(family.step));
        family.check();
    }
    run.issues.append(AuditIssue(AuditSeverity::info, QStringLiteral("Résumé"),
                                 QStringLiteral("%1 bonsaïs · %2 travaux · %3 photos · %4 notifications")
                                     .arg(run.bonsais.size())
                                     .arg(run.travailCount)
                                     .arg(run.photoCount)
                                     .arg(run.notificationCount)));
    return std::move(run.issues);
}

} // namespace AuditChecks
