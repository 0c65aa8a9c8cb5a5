#pragma once

#include "models/audit_report.h"

// Reads the whole database and the photo folders and reports every
// inconsistency found. The audit only reads: it changes no row and no file
// (asking for the photos folder may create it when it is missing).
class DbAuditService
{
public:
    static DbAuditService &instance();

    // Runs every check family in order and ends with the "Résumé" line. A
    // failing integrity statement or photo-folder scan becomes a finding and
    // the run goes on; any other failure is thrown and no report is made.
    AuditReport runFullAudit();

private:
    DbAuditService() = default;
};
