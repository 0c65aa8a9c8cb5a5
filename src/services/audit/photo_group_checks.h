#pragma once

#include "services/audit/audit_run.h"

namespace ormelune {

// The photo rows kept by the one pass, grouped by owner: duplicated covers
// and faces, species with too many pictures.
class PhotoGroupChecks
{
public:
    explicit PhotoGroupChecks(AuditRun &run) : m_run(run) { }

    template <typename Make>
    void duplicateRows(const QList<GroupedPhoto> &group, Make make);
    void duplicateCovers();
    void duplicateFaces();
    void especeExcess();

private:
    AuditRun &m_run;
};

} // namespace ormelune
