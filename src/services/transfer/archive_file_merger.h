#pragma once

#include "services/transfer/entity_merge.h"

#include <QString>
#include <functional>

class SqliteDatabase;

// Brings the files of an unpacked archive into the data root: photos with
// their rows, home pictures, species attachments. An existing file is never
// replaced: the same content is taken as it is, a different one comes in
// beside under a free name.
class ArchiveFileMerger
{
public:
    // The photo merge reports its advancement to `progress`, from 0.6 to 0.85.
    explicit ArchiveFileMerger(std::function<void(double)> progress);

    // Photo rows of the archive, each written only when its picture was
    // copied into its owner's folder under photos/.
    EntityMerge::MergeCounts mergePhotosWithRemap(SqliteDatabase &live, SqliteDatabase &archive,
                                                  const QString &extractedPhotos);

    // Home pictures and species attachments of the archive.
    static void restoreHomePictures(const QString &folder);
    static void restoreEspeceDocuments(SqliteDatabase &live, SqliteDatabase &archive, const QString &folder);

private:
    void _progress(double value);

    std::function<void(double)> m_progress;
};
