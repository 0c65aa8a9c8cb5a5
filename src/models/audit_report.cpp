#include "models/audit_report.h"

#include <algorithm>

QList<AuditIssue> AuditReport::ofSeverity(AuditSeverity severity) const
{
    QList<AuditIssue> out;
    // Sized once: a report may hold a finding per photo row.
    out.reserve(std::count_if(issues.cbegin(), issues.cend(),
                              [severity](const AuditIssue &issue) { return issue.severity == severity; }));
    for (const AuditIssue &issue : issues)
        if (issue.severity == severity)
            out.append(issue);
    return out;
}

bool AuditReport::isClean() const
{
    for (const AuditIssue &issue : issues)
        if (issue.severity != AuditSeverity::info)
            return false;
    return true;
}
