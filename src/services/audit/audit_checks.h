#pragma once

#include "models/audit_report.h"

#include <QList>
#include <QString>
#include <functional>

namespace ormelune {

class SqliteDatabase;

// The check families of the audit, run over one database and the photo
// folders. They only read.
namespace AuditChecks {

// Called between check families with the French name of the step about to run.
using Progress = std::function<void(const QString &step)>;

// Every check family in order, then the "Résumé" line. A failing integrity
// statement or photo-folder scan becomes a finding and the run goes on; any
// other failure is thrown.
QList<AuditIssue> runAll(SqliteDatabase &db, const Progress &progress);

} // namespace AuditChecks

} // namespace ormelune
