#pragma once

#include "services/audit/audit_run.h"

namespace ormelune {

// The integrity of the database file, then the trees and the works: their
// links to species, pots, trees and task types, and their cover pictures.
class TreeWorkChecks
{
public:
    explicit TreeWorkChecks(AuditRun &run) : m_run(run) { }

    void integrity();
    void trees();
    void works();

private:
    AuditRun &m_run;
};

} // namespace ormelune
