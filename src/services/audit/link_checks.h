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
    void checkSubstratMode(const QVariant &t, QSet<QString> &reported);
    void substratModes();
    void sharedPots();

private:
    AuditRun &m_run;
    // The findings of the substrate modes, gathered during the one pass over
    // the substrate lines and listed after those of the lines themselves.
    QList<AuditIssue> m_modeIssues;
};

} // namespace ormelune
