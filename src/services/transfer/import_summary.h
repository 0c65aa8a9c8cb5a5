#pragma once

#include "models/db_snapshot.h"

#include <QString>
#include <QStringList>

namespace ormelune {

// What a merged import could not bring in, told to the grower when it ends:
// pictures the archive lists but does not hold, rows refused one by one
// (an identifier that cannot be trusted, a name the disk cannot take, a path
// outside its folder), and tidying of files left to the next start. The
// import report lists the first two.
struct ImportSummary
{
    QStringList missingPictures; // their paths inside the archive
    QStringList refusedRows;     // "<table> « <uuid> » : <reason>"
    // The rows are committed but some files were not tidied yet (old names
    // of moved pictures, emptied folders): the next start finishes it.
    bool tidyingLeft = false;
    // The import report found problems, or things to look at (rows without
    // their owner, lost rows…): the end of the import says so too, never a
    // plain success.
    bool reportProblems = false;
    bool reportWarnings = false;
    // What the merge alone could tell of the rows, for the import report.
    MergeFindings findings;

    bool hasWarnings() const
    {
        return !missingPictures.isEmpty() || !refusedRows.isEmpty() || tidyingLeft || reportProblems || reportWarnings;
    }
    // "Import avec problèmes : …" or "Import avec avertissements : …", as
    // the import report's own banner; empty when nothing is to be told.
    QString warningText() const;
};

} // namespace ormelune
