#pragma once

#include <QString>

namespace ormelune {

// The fixes offered for the audit's findings. Each changes only what its
// finding names, rows in one transaction; a picture file is removed only
// inside photos/, after the commit, and only when no other row or cover
// still names it.
namespace AuditFixes {

void deleteOrphanTemplateLink(const QString &linkUuid);
void deleteOrphanNotification(const QString &notificationUuid);
// Never throws: a failure is logged. The folder goes only while nothing
// stored names one of its files.
void deleteOrphanFolder(const QString &folderPath);
// Links the rows naming missing pictures of the folder's owner to the files
// found in the folder; deletes nothing. Returns the pictures relinked.
int relinkFolder(const QString &folderPath);
void repairAllCoverUuids();
// The fix of an incoherent cover: a cover whose uuid names no row while its
// path names a picture on the disk gets that row back (its owner's newest
// cover), so the picture is never left for a later round to delete; then
// repairAllCoverUuids.
void repairIncoherentCovers();
// Returns the number of duplicate cover rows removed.
int fixDuplicateCovers();
void fixSingleCover(const QString &photoUuid);
// Also re-synchronises the tree's substrate text from its latest done work.
void fixIncoherentSubstrat(const QString &travailUuid);
void fixEspeceExcess(const QString &especeUuid);

} // namespace AuditFixes

} // namespace ormelune
