#pragma once

#include "models/db_snapshot.h"
#include "models/import_report_summary.h"

#include <QSet>
#include <functional>

namespace ormelune {

class SqliteDatabase;

// Snapshots of the eight main tables around an import, their comparison and
// the import report written into import_reports/. Reading a database never
// changes it.
namespace DbSnapshotService {

// The compared tables, in their fixed order.
const QStringList &tables();

// What a capture leaves for later: the reference findings (for
// `recheckReferences`) and the names of the tables named through their
// joins, works, pictures and substrates of a work (for `nameSourceRows`,
// once it is known which rows no other snapshot names).
struct Leave
{
    constexpr Leave(bool leaveReferences = false, bool leaveJoinNames = false)
        : references(leaveReferences), joinNames(leaveJoinNames)
    {
    }
    bool references;
    bool joinNames;
};
// Every table is read inside its own guard: a table that cannot be read
// is captured empty and logged, and the capture goes on.
// Uuids and names equal to those of `sharingWith` share its text: the
// three snapshots of an import of a large collection hold each once.
DbSnapshot capture(SqliteDatabase &db, const QString &label, const DbSnapshot *sharingWith = nullptr,
                   Leave leave = Leave());
// Gives the source snapshot of `report`, captured without the names of
// its works, pictures and substrate lines, their names: the after (else
// the before) snapshot's name of a row one of them names, as the report
// shows it, and for the others the name read from the archive's
// database; a table that cannot be read is logged.
void nameSourceRows(ImportReport &report, SqliteDatabase &archive);
// The reference findings of the archive's snapshot once the merge is
// done, each reference looked up in the archive and in the merged
// collection: a delta archive carries only the rows that changed, and
// the unchanged pot or species a tree names is found in the collection.
void recheckReferences(DbSnapshot &source, SqliteDatabase &archive, SqliteDatabase &merged);
// `findings` tells apart what the snapshots cannot: a row kept out
// because it was deleted here is no unmerged row, one that came back
// though deleted here is no plain addition, and an older version that
// differed from the local row is not an identical one.
ImportReport compare(const DbSnapshot &source, const DbSnapshot &before, const DbSnapshot &after,
                     const MergeFindings &findings = {});
// Writes import_<id>.json whole. Failures reach the caller.
void saveReport(const ImportReport &report);
// Every readable report of the folder, newest first; a file that does
// not parse is skipped with a log line. Nothing is created or removed.
QList<ImportReport> loadReports();
// The same reports handed over one at a time with their file's path, so
// that a caller keeping only a summary never holds them all at once (a
// large collection's report is tens of megabytes).
void forEachReport(const std::function<void(const QString &path, const ImportReport &report)> &visit);
// The same files, newest first, read for their summary only (the list of
// reports shows no more): a file that is not a whole report is left out,
// as by loadReports.
void forEachReportSummary(const std::function<void(const QString &path, const ImportReportSummary &summary)> &visit);
// One report file read again (by the path forEachReport gave); throws
// AppError when it is gone or no longer parses.
ImportReport readReport(const QString &path);
// Removes the file of the report `id`, which must be made of digits so
// that it can only name a file of the report folder.
void deleteReport(const QString &id);

QString reportsDir();
// "<tree> — <task> (<dd/MM/yyyy>)", with "?" for a missing tree.
QString labelTravail(const QVariant &treeName, const QVariant &plannedDate, const QVariant &taskLabel);

} // namespace DbSnapshotService

} // namespace ormelune
