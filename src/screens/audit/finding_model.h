#pragma once

#include "models/audit_report.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace ormelune {

// What the grower can do about one finding, in the order its buttons stand.
enum class FindingAction
{
    Fix,
    Relink,
    Remove,
};

// Findings of one run of a report section, for a FindingList: the rows
// carry the findings as the audit gave them, and what each offers to do.
class FindingModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit FindingModel(QList<AuditIssue> issues, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // The category on DisplayRole; the rest is read through issueAt.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const AuditIssue &issueAt(int row) const { return m_issues.at(row); }
    // The actions a finding offers: a fix (a duplicate cover, a substrate
    // without its repotting, the covers' uuids), a relink of a folder, or a
    // removal (a stray file, folder, reminder or programme link). A relink
    // is never offered beside a removal of the same folder.
    static QList<FindingAction> actionsOf(const AuditIssue &issue);
    // The tool tip of an action's button, named by what it changes.
    static QString tipOf(const AuditIssue &issue, FindingAction action);

private:
    QList<AuditIssue> m_issues;
};

} // namespace ormelune
