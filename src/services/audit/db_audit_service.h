#pragma once

#include "models/audit_report.h"
#include "models/espece.h"

#include <QList>
#include <QString>
#include <functional>

namespace ormelune {

// Species whose names compare equal once normalised; bonsaiCounts[i] is the
// number of trees naming especes[i].
struct EspeceDuplicateGroup
{
    QList<Espece> especes;
    QList<int> bonsaiCounts;
};

// Reads the whole database and the photo folders and reports every
// inconsistency found. The audit only reads: it changes no row and no file.
// It may run on a worker thread: it uses only the shared connection (opened
// serialised) and the file system, never a widget or the image provider.
// The fixes change only what their finding names; a picture file is removed
// only inside photos/ and only when no other row or cover still names it.
namespace DbAuditService {

// Called between check families with the French name of the step about
// to run; may be called from the thread running the audit.
using Progress = std::function<void(const QString &step)>;

// Runs every check family in order and ends with the "Résumé" line. A
// failing integrity statement or photo-folder scan becomes a finding and
// the run goes on; any other failure is thrown and no report is made.
AuditReport runFullAudit(const Progress &progress = {});

QList<EspeceDuplicateGroup> findEspeceDuplicates();

void deleteOrphanTemplateLink(const QString &linkUuid);
void deleteOrphanNotification(const QString &notificationUuid);
// Never throws: a failure is logged. The folder goes only while nothing
// stored names one of its files.
void deleteOrphanFolder(const QString &folderPath);
// Links the rows naming missing pictures of the folder's owner to the
// files found in that folder (a rename cut short); deletes nothing.
// Returns the number of pictures relinked.
int relinkFolder(const QString &folderPath);
// The fix of an incoherent cover: a cover whose uuid names no row while
// its path names a picture on the disk gets that row back (its owner's
// newest cover), so the picture is never left for a later round to
// delete; with `clearLost`, the covers countLostCovers counts are
// cleared; then every owner's cover columns are read again from its
// rows. One transaction. Returns the rows changed: 0 when nothing could
// be repaired.
int repairAllCoverUuids(bool clearLost = false);
// The covers naming a picture found neither among the rows nor on the
// disk, of an owner with no picture left: the repair can only clear them.
int countLostCovers();
// Returns the number of duplicate cover rows removed.
int fixDuplicateCovers();
void fixSingleCover(const QString &photoUuid);
// Also re-synchronises the tree's substrate text from its latest done work.
void fixIncoherentSubstrat(const QString &travailUuid);
void fixEspeceExcess(const QString &especeUuid);
// The pictures of one folder that nothing names (a finding's photos),
// each removed only inside photos/ and while nothing names it; a removal
// killed halfway through is finished at the next start. Returns how many
// went.
int deleteStrayPictures(const QStringList &paths);

// Test seam: stands for the check that a photo folder can be listed
// (empty function = the real check), so an unreadable folder can be
// played whoever runs the tests.
void setReadableCheckForTesting(std::function<bool(const QString &folder)> check);
// Test seam: run before each file a fix removes once its rows are gone
// (empty function = nothing), to stop a fix in its file phase.
void setBeforeFileRemovalForTesting(std::function<void()> hook);

} // namespace DbAuditService

} // namespace ormelune
