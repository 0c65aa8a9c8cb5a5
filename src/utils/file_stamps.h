#pragma once

#include <QDateTime>
#include <QString>

namespace ormelune {

// The moments written into the names of the files and folders the program
// makes, in its own time (local for one read from the clock). Each shape
// stays as it is: names already on the grower's disks are read back by it
// (an export's time, the safety copy a later start looks for).
namespace FileStamps {

// "2025-03-14T09-26-53.589": the export archives.
QString isoWithMs(const QDateTime &at);

// "2025-03-14T09-26-53": a tree's PDF sheet.
QString iso(const QDateTime &at);
// The pattern of iso(), as QDateTime::fromString reads it.
QString isoFormat();

// "2025-03-14_09-26-53": the safety copy an interrupted import keeps, which
// a later start finds again by the moment the import began.
QString dashed(const QDateTime &at);

// "20250314-092653": a copy or a half copy set aside.
QString compact(const QDateTime &at);

} // namespace FileStamps

} // namespace ormelune
