#pragma once

#include <QDateTime>
#include <QString>

namespace ormelune {

// What a list of import reports shows of one report: its identifier, its
// time and whether it found errors or warnings (the flags of ImportReport).
// A large collection's report is tens of megabytes: the summary is read in
// one pass over the text, without building the report.
struct ImportReportSummary
{
    QString id;
    QDateTime importedAt;
    bool hasErrors = false;
    bool hasWarnings = false;

    // Reads a report file's text; a text that is not a whole report (cut
    // short, not JSON, a key missing or of the wrong type) throws AppError.
    static ImportReportSummary fromJson(const char *begin, const char *end);
    bool operator==(const ImportReportSummary &) const = default;
};

} // namespace ormelune
