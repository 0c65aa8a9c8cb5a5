#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

// Sections of the report are listed in this order.
enum class AuditSeverity
{
    error,
    warning,
    info,
};

// One finding of the audit. The optional fields carry what a fix needs and
// stay absent unless the check that found the issue sets them.
struct AuditIssue
{
    AuditIssue(AuditSeverity severity, QString category, QString message)
        : severity(severity), category(std::move(category)), message(std::move(message))
    {
    }

    AuditSeverity severity;
    QString category;
    QString message;

    std::optional<QString> photoUuid;
    std::optional<QString> filePath;
    std::optional<QString> folderPath;
    std::optional<QString> notificationUuid;
    // Every photo of one species, newest first; each map holds "uuid" and "path".
    std::optional<QList<QVariantMap>> photos;
    std::optional<QString> travailUuid;
    std::optional<QString> linkUuid;
    bool coverRepairable = false;
    std::optional<QString> especeUuid;
    // Absolute path of a photo folder holding the missing pictures of an
    // owner: the fix links their rows to it and deletes nothing.
    std::optional<QString> relinkFolder;
};

// Moved as bytes when a list grows: a report may hold a finding per photo row.
Q_DECLARE_TYPEINFO(AuditIssue, Q_RELOCATABLE_TYPE);

struct AuditReport
{
    QList<AuditIssue> issues;  // in the order the checks produced them
    QDateTime generatedAt;

    QList<AuditIssue> errors() const { return ofSeverity(AuditSeverity::error); }
    QList<AuditIssue> warnings() const { return ofSeverity(AuditSeverity::warning); }
    QList<AuditIssue> infos() const { return ofSeverity(AuditSeverity::info); }
    // Info findings never make a report unclean.
    bool isClean() const;

private:
    QList<AuditIssue> ofSeverity(AuditSeverity severity) const;
};
