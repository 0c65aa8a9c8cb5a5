#pragma once

#include "services/transfer/entity_merge.h"
#include "utils/job_progress.h"

#include <QHash>
#include <QString>
#include <functional>

namespace ormelune {

class ArchivePictures;
class DeletedHere;
class ImportPlacement;
class SqliteDatabase;

// Brings the files of an unpacked archive into the data root: photos with
// their rows, home pictures, species attachments. An existing file is never
// replaced: the same content is taken as it is, a different one comes in
// beside under a free name. Photos and attachments are placed through the
// import's ImportPlacement, inside the import's transaction: a picture that
// cannot be written (a full disk) fails the whole import.
class ArchiveFileMerger
{
public:
    // The photo merge tells `progress` the photo rows of the archive looked
    // at ("Photos : 120 / 800").
    ArchiveFileMerger(const JobProgress &progress, ImportPlacement &placement);

    // Photo rows of the archive, each written only when its picture was
    // copied into its owner's folder under photos/. A picture that is not
    // in `extractedPhotos` is asked of `pictures`, when given. A species
    // picture follows its species into `especeRemap` (dropped uuid → kept
    // one). A row whose picture the disk cannot name is refused alone. The
    // picture an updated row named before goes after the commit, unless a
    // row still names it. A picture `deleted` keeps out (deleted here, or
    // its owner) is not brought in.
    EntityMerge::MergeCounts mergePhotosWithRemap(SqliteDatabase &live, SqliteDatabase &archive,
                                                  const QString &extractedPhotos, ArchivePictures *pictures = nullptr,
                                                  const QHash<QString, QString> &especeRemap = {},
                                                  DeletedHere *deleted = nullptr);

    // Species attachments of the archive, with their rows; `pathsBefore`
    // holds each row's path before the merge (uuid → path), whose file goes
    // after the commit when the row moved to another. Every attachment ends
    // in the folder of the species its row names (one found in another
    // species' folder is moved there). Returns the attachments refused (a
    // name the disk cannot take).
    QStringList restoreEspeceDocuments(SqliteDatabase &live, SqliteDatabase &archive, const QString &folder,
                                       const QHash<QString, QString> &pathsBefore = {});
    // Home pictures of the archive; no row names them, so they come in
    // after the commit.
    static void restoreHomePictures(const QString &folder);

private:
    // The attachments of `docs` (the unpacked espece_documents/) whose rows
    // the merge took, each into the folder of the species its row names.
    QStringList bringInEspeceDocuments(SqliteDatabase &live, SqliteDatabase &archive, const QString &docs,
                                       const QHash<QString, QString> &pathsBefore);

    const JobProgress &m_progress;
    ImportPlacement &m_placement;
};

} // namespace ormelune
