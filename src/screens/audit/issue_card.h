#pragma once

#include "models/audit_report.h"

#include <QFrame>
#include <functional>

namespace ormelune {

// One finding: thumbnail or severity icon, category, message, path, and the
// fix, delete and relink buttons it was given.
class IssueCard : public QFrame
{
public:
    IssueCard(const AuditIssue &issue, std::function<void()> fix, std::function<void()> remove, QWidget *parent,
              std::function<void()> relink = {});
};

} // namespace ormelune
