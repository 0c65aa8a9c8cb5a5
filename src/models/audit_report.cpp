#include "models/audit_report.h"

QList<AuditIssue> AuditReport::ofSeverity(AuditSeverity severity) const
{
    QList<AuditIssue> out;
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
