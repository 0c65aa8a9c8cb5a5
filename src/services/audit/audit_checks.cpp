/*
 * Runs the audit's check families one after another over a single shared run object, which holds
 * the database, the findings and the totals. The table below fixes both the order of the checks
 * and the step names reported to the caller. After the last family, a summary line is added and
 * the findings are handed over.
 */
#include "services/audit/audit_checks.h"

#include "services/audit/audit_run.h"
#include "services/audit/link_checks.h"
#include "services/audit/photo_group_checks.h"
#include "services/audit/photo_row_checks.h"
#include "services/audit/tree_work_checks.h"
#include "utils/count_text.h"

#include <functional>
#include <utility>

namespace ormelune {

namespace AuditChecks {

QList<AuditIssue> runAll(SqliteDatabase &db, const Progress &progress)
{
    // Declared before the check objects, which are built from it, so it is destroyed after them.
    AuditRun run(db);
    TreeWorkChecks treesAndWorks(run);
    PhotoRowChecks photoRows(run);
    PhotoGroupChecks photoGroups(run);
    LinkChecks links(run);
    // Each entry pairs a step name with a call on one of the check objects above. They are
    // captured by reference, so several steps share one object: photoRows serves the photo steps
    // and, later, the folder step.
    const struct
    {
        const char *step;
        std::function<void()> check;
    } families[] = {
        {"Intégrité de la base", [&] { treesAndWorks.integrity(); }},
        {"Bonsaïs", [&] { treesAndWorks.trees(); }},
        {"Travaux", [&] { treesAndWorks.works(); }},
        {"Photos", [&] { photoRows.photoRows(); }},
        {"Photos principales des pots", [&] { photoRows.potCovers(); }},
        {"Photos des espèces", [&] { photoRows.especePhotos(); }},
        {"Cohérence des photos principales", [&] { photoRows.coverCoherence(); }},
        {"Photos principales en double", [&] { photoGroups.duplicateCovers(); }},
        {"Faces dupliquées", [&] { photoGroups.duplicateFaces(); }},
        {"Photos en excès", [&] { photoGroups.especeExcess(); }},
        {"Dossiers photos", [&] { photoRows.photoFolders(); }},
        {"Rappels", [&] { links.reminders(); }},
        {"Liens de programme", [&] { links.templateLinks(); }},
        {"Substrats des travaux", [&] { links.substratLines(); }},
        {"Pots partagés", [&] { links.sharedPots(); }},
    };
    run.startWalk();
    for (const auto &family : families) {
        // The callback may be empty, and calling an empty std::function would throw.
        if (progress)
            progress(QString::fromUtf8(family.step));
        family.check();
    }
    // Appended after the loop, so the totals are read once every family has run, and the list has
    // an entry even when nothing was found.
    run.issues.append(AuditIssue(AuditSeverity::info, QStringLiteral("Résumé"),
                                 QStringList{countText(run.bonsais.size(), QStringLiteral("bonsaï")),
                                             countText(run.travailCount, QStringLiteral("intervention")),
                                             countText(run.photoCount, QStringLiteral("photo")),
                                             countText(run.notificationCount, QStringLiteral("rappel"))}
                                     .join(QStringLiteral(" · "))));
    // A member of a local object is not moved implicitly on return; without std::move the whole
    // list would be copied.
    return std::move(run.issues);
}

} // namespace AuditChecks

} // namespace ormelune
