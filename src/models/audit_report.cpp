/*
 * Keeps the message of a finding in a compact form that gives the same text back, and filters a
 * report's findings by severity.
 */
#include "models/audit_report.h"

#include <algorithm>

namespace ormelune {

AuditIssue::AuditIssue(AuditSeverity severity, QString category, const QString &message)
    : severity(severity), category(std::move(category))
{
    // Only a surrogate can make the round trip through UTF-8 lose something, so other texts skip
    // the comparison. A proper pair, such as an emoji, passes it and stays UTF-8.
    const bool surrogates = std::any_of(message.cbegin(), message.cend(), [](QChar c) { return c.isSurrogate(); });
    m_message = message.toUtf8();
    // The conversion reserves room for the worst case.
    m_message.squeeze();
    if (surrogates && QString::fromUtf8(m_message) != message) {
        // Two bytes per unit, which message() halves again: 3 units are kept as 6 bytes.
        m_message = QByteArray(reinterpret_cast<const char *>(message.utf16()), message.size() * 2);
        m_utf16 = true;
    }
}

QString AuditIssue::message() const
{
    if (m_utf16)
        return QString(reinterpret_cast<const QChar *>(m_message.constData()), m_message.size() / 2);
    return QString::fromUtf8(m_message);
}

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

// Stops at the first error or warning; a report without findings is clean.
bool AuditReport::isClean() const
{
    for (const AuditIssue &issue : issues)
        if (issue.severity != AuditSeverity::info)
            return false;
    return true;
}

} // namespace ormelune
