/*
 * Serves a list of audit findings as a flat model and works out, from a finding's severity and the
 * references it carries, which buttons it gets and how their tips read. The list is set at
 * construction and not changed afterwards. The two static functions read only their arguments, so
 * they also work without a model.
 */
#include "screens/audit/finding_model.h"

namespace ormelune {

FindingModel::FindingModel(QList<AuditIssue> issues, QObject *parent)
    : QAbstractListModel(parent), m_issues(std::move(issues))
{
}

int FindingModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is itself a row, and rows have no children, so it counts 0.
    return parent.isValid() ? 0 : int(m_issues.size());
}

QVariant FindingModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_issues.size() || role != Qt::DisplayRole)
        return {};
    return m_issues.at(index.row()).category;
}

QList<FindingAction> FindingModel::actionsOf(const AuditIssue &issue)
{
    QList<FindingAction> actions;
    // Actions are appended in enum order. A warning with both a photoUuid and a folderPath, but no
    // relinkFolder, yields Fix then Remove; an error yields an empty list.
    switch (issue.severity) {
    case AuditSeverity::error: break;
    case AuditSeverity::info:
        if (issue.filePath() || issue.photos())
            actions << FindingAction::Remove;
        break;
    case AuditSeverity::warning:
        if (issue.photoUuid() || issue.travailUuid() || issue.coverRepairable())
            actions << FindingAction::Fix;
        // A folder holding pictures whose rows name another place is
        // relinked; it is never offered for deletion.
        if (issue.relinkFolder())
            actions << FindingAction::Relink;
        else if (issue.folderPath() || issue.notificationUuid() || issue.linkUuid())
            actions << FindingAction::Remove;
        break;
    }
    return actions;
}

QString FindingModel::tipOf(const AuditIssue &issue, FindingAction action)
{
    switch (action) {
    case FindingAction::Fix: return QStringLiteral("Supprimer ce doublon");
    case FindingAction::Relink: return QStringLiteral("Relier les photos à ce dossier");
    case FindingAction::Remove:
        // The first reference present names the target, so a folder wins over photos.
        if (issue.folderPath())
            return QStringLiteral("Supprimer ce dossier");
        if (issue.notificationUuid())
            return QStringLiteral("Supprimer ce rappel");
        if (issue.linkUuid())
            return QStringLiteral("Supprimer ce lien de programme");
        if (issue.photos())
            return QStringLiteral("Supprimer ces fichiers");
        return QStringLiteral("Supprimer ce fichier");
    }
    return {};
}

} // namespace ormelune
