#pragma once

#include <QString>
#include <QStringList>

// What an import could not bring in, told to the grower when it ends:
// pictures the archive lists but does not hold, and rows refused for an
// identifier that cannot be trusted. The import report lists both.
struct ImportSummary
{
    QStringList missingPictures;   // their paths inside the archive
    QStringList refusedRows;       // "<table> « <uuid> » : <reason>"

    bool hasWarnings() const { return !missingPictures.isEmpty() || !refusedRows.isEmpty(); }
    // "Import avec avertissements : …", or empty when nothing is to be told.
    QString warningText() const;
};
