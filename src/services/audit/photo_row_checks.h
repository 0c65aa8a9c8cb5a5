#pragma once

#include "services/audit/audit_run.h"

namespace ormelune {

// The photo rows in one pass (missing files, unknown owners, rows of no
// owner), the covers of pots and the pictures of species, the coherence of
// cover paths and uuids, then the findings of the photo folders.
class PhotoRowChecks
{
public:
    explicit PhotoRowChecks(AuditRun &run) : m_run(run) { }

    void photoRows();
    void potCovers();
    void especePhotos();
    void checkCoverUuid(const QString &label, const QVariant &coverPath, const QVariant &coverUuid);
    void coverCoherence();
    void photoFolders();
    void scanFolders();

private:
    AuditRun &m_run;
};

} // namespace ormelune
