#pragma once

#include "services/audit/audit_run.h"

namespace ormelune {

// The rows that name other rows: reminders, template links, substrate
// lines of works, and the pots several trees share.
class LinkChecks
{
public:
    explicit LinkChecks(AuditRun &run) : m_run(run) { }

    void reminders();
    void templateLinks();
    void substratLines();
    void sharedPots();

private:
    AuditRun &m_run;
};

} // namespace ormelune
