#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <optional>

namespace ormelune {

// A photo of a finding: the row and where its file is.
struct AuditPhoto
{
    QString uuid;
    QString path;

    bool operator==(const AuditPhoto &) const = default;
};

// Sections of the report are listed in this order.
enum class AuditSeverity
{
    error,
    warning,
    info,
};

// One finding of the audit. The optional fields carry what a fix needs and
// stay absent unless the check that found the issue sets them.
//
// A report may hold a finding per photo row: a finding is kept small. Its
// message is kept as UTF-8 and its optional fields, which few findings
// carry, in one block shared by the copies.
class AuditIssue
{
public:
    AuditIssue(AuditSeverity severity, QString category, const QString &message);

    AuditSeverity severity;
    QString category;

    QString message() const;

    std::optional<QString> photoUuid() const { return m_fix ? m_fix->photoUuid : std::nullopt; }
    std::optional<QString> filePath() const { return m_fix ? m_fix->filePath : std::nullopt; }
    std::optional<QString> folderPath() const { return m_fix ? m_fix->folderPath : std::nullopt; }
    std::optional<QString> notificationUuid() const { return m_fix ? m_fix->notificationUuid : std::nullopt; }
    // Every photo of one species, newest first.
    std::optional<QList<AuditPhoto>> photos() const { return m_fix ? m_fix->photos : std::nullopt; }
    std::optional<QString> travailUuid() const { return m_fix ? m_fix->travailUuid : std::nullopt; }
    std::optional<QString> linkUuid() const { return m_fix ? m_fix->linkUuid : std::nullopt; }
    bool coverRepairable() const { return m_fix && m_fix->coverRepairable; }
    // One of the older main pictures of an owner that has several.
    bool isDuplicateCover() const { return m_fix && m_fix->duplicateCover; }
    std::optional<QString> especeUuid() const { return m_fix ? m_fix->especeUuid : std::nullopt; }
    // Absolute path of a photo folder holding the missing pictures of an
    // owner: the fix links their rows to it and deletes nothing.
    std::optional<QString> relinkFolder() const { return m_fix ? m_fix->relinkFolder : std::nullopt; }
    // The kept copy of the collection (relative to the data root) that still
    // uses the folder of folderPath(): deleting it costs that copy pictures.
    std::optional<QString> keptCopy() const { return m_fix ? m_fix->keptCopy : std::nullopt; }

    void setPhotoUuid(const QString &v) { fix().photoUuid = v; }
    void setFilePath(const QString &v) { fix().filePath = v; }
    void setFolderPath(const QString &v) { fix().folderPath = v; }
    void setNotificationUuid(const QString &v) { fix().notificationUuid = v; }
    void setPhotos(const QList<AuditPhoto> &v) { fix().photos = v; }
    void setTravailUuid(const QString &v) { fix().travailUuid = v; }
    void setLinkUuid(const QString &v) { fix().linkUuid = v; }
    void setCoverRepairable(bool v) { fix().coverRepairable = v; }
    void setDuplicateCover(bool v) { fix().duplicateCover = v; }
    void setEspeceUuid(const QString &v) { fix().especeUuid = v; }
    void setRelinkFolder(const QString &v) { fix().relinkFolder = v; }
    void setKeptCopy(const QString &v) { fix().keptCopy = v; }

private:
    struct Fix : QSharedData
    {
        std::optional<QString> photoUuid, filePath, folderPath, notificationUuid;
        std::optional<QList<AuditPhoto>> photos;
        std::optional<QString> travailUuid, linkUuid;
        bool coverRepairable = false;
        bool duplicateCover = false;
        std::optional<QString> especeUuid, relinkFolder, keptCopy;
    };

    // UTF-8, or the UTF-16 units as they are for the rare text UTF-8 cannot
    // carry unchanged (a lone surrogate).
    QByteArray m_message;
    bool m_utf16 = false;
    QSharedDataPointer<Fix> m_fix; // null while no optional field is set

    Fix &fix()
    {
        if (!m_fix)
            m_fix = new Fix;
        return *m_fix;
    }
};

// Moved as bytes when a list grows: a report may hold a finding per photo row.
} // namespace ormelune
Q_DECLARE_TYPEINFO(ormelune::AuditIssue, Q_RELOCATABLE_TYPE);
namespace ormelune {

struct AuditReport
{
    QList<AuditIssue> issues; // in the order the checks produced them
    QDateTime generatedAt;

    QList<AuditIssue> errors() const { return ofSeverity(AuditSeverity::error); }
    QList<AuditIssue> warnings() const { return ofSeverity(AuditSeverity::warning); }
    QList<AuditIssue> infos() const { return ofSeverity(AuditSeverity::info); }
    // Info findings never make a report unclean.
    bool isClean() const;

private:
    QList<AuditIssue> ofSeverity(AuditSeverity severity) const;
};

} // namespace ormelune
