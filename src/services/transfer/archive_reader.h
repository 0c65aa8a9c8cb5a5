#pragma once

#include "services/transfer/archive_pictures.h"
#include "utils/job_progress.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace ormelune {

class SqliteDatabase;

// Unpacks a transfer archive into a private temporary folder and checks what
// came out of it before anything of the live collection is touched. Entries
// that would land outside the folder (absolute names, "..", links) are
// refused; the manifest and the database must come from this program at a
// version it knows. Refusals raise AppError with a message beginning "❌".
// What an import writes besides an archive's content, and the room its disk
// had before it began.
struct ImportRoom
{
    qint64 alsoWritten = 0; // the copy of the collection made before the import
    qint64 freeBefore = -1; // measured when the archive is read, when unknown
};

class ArchiveReader
{
public:
    // What an archive may unpack to before it is refused: a deflate bomb or
    // a flood of entries stops before the disk fills. What is unpacked is
    // also held to the free space of the collection's disk, where it goes.
    struct ExtractionLimits
    {
        qint64 maxEntries = 1000000;
        qint64 maxEntryBytes = qint64(8) << 30;
        qint64 maxTotalBytes = qint64(256) << 30;
    };
    static void setExtractionLimitsForTesting(const ExtractionLimits &limits);
    static void resetExtractionLimitsForTesting();

    // An archive unpacked into a private temporary folder, removed with it.
    struct Extracted
    {
        std::unique_ptr<QTemporaryDir> work;
        QString folder;
        // The pictures left in the archive; none when everything was unpacked.
        std::unique_ptr<ArchivePictures> pictures;
    };

    // Unpacking tells `progress` the entries of the archive gone through
    // ("Lecture de l’archive : 120 / 3000").
    explicit ArchiveReader(const JobProgress &progress = JobProgress::none());

    // The archive is read where it lies, never copied: only what is
    // unpacked takes room, in a private folder of the collection's import/.
    // With `leavePictures`, the entries under photos/ (but the home
    // pictures) stay in the archive for `Extracted::pictures`.
    // What the import writes besides the archive's content, counted with it
    // against the room the disk had before the import wrote anything.
    using Room = ImportRoom;
    Extracted unzipToTemp(const QString &archivePath, bool leavePictures = false, const Room &room = {});
    // Refuses an archive from another program or a newer version.
    static void checkManifest(const QString &folder);
    // The archive's database, opened so that nothing in it runs.
    static std::unique_ptr<SqliteDatabase> openArchiveDatabase(const QString &folder);

private:
    const JobProgress &m_progress;
};

} // namespace ormelune
