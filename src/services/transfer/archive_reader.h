#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct zip;

namespace ormelune {

class SqliteDatabase;

// The pictures of an archive, left in it until the photo merge asks for
// one: an import into a collection that already holds them unpacks, and
// then removes, nothing. Each is unpacked at most once, into a flat folder
// of the extraction, on the disk of the collection.
class ArchivePictures
{
public:
    ArchivePictures(const ArchivePictures &) = delete;
    ArchivePictures &operator=(const ArchivePictures &) = delete;
    ~ArchivePictures();

    // The unpacked file of the archive's entry `photos/<part>`, unpacked on
    // the first call; empty when the archive has no such picture. A damaged
    // entry or a full disk throws AppError.
    QString unpack(const QString &part);
    // The same, for the caller to move the file away (into the photo tree):
    // it no longer counts as unpacked, and another call unpacks it again.
    QString unpackToTake(const QString &part);
    // The entry of the picture `photos/<part>`, or -1 when the archive holds
    // no such picture (or it is a link, refused).
    qint64 locate(const QString &part);
    // Unpacks the entry `index` (from locate) straight into a new file at
    // `target`, never over a file: false when the name is taken. A damaged
    // entry or a full disk throws AppError, what was written left in place.
    bool unpackTo(qint64 index, const QString &target);
    // The same on threads of their own, beside the caller's work: the file
    // may not be there yet when this returns. A name found taken is told
    // by `nameTaken`, which throws; a failure is thrown by the next call or
    // by finishUnpacking, and nothing more is unpacked after it.
    void unpackBeside(qint64 index, const QString &target, const std::function<void(const QString &)> &nameTaken);
    // Waits until every picture asked of unpackBeside is written, and throws
    // the first failure. Anything that reads those files, or commits rows
    // naming them, comes after it.
    void finishUnpacking();
    // Lets the archive go for good: what was unpacked stays, and nothing
    // more can be. Pictures still waiting to be unpacked beside are dropped,
    // the ones under way finished first.
    void close();

private:
    friend class ArchiveReader;
    // The archive (already checked whole, held open by `fd` so that a file
    // put in its place meanwhile is never read) is opened on the first
    // picture asked for: its directory of entries is large on a large
    // collection, and an import into a collection that holds every picture
    // never needs it. Takes `fd`.
    ArchivePictures(int fd, QString staging, qint64 pictureBytes, qint64 entries);
    struct Unpackers;
    zip *archive();
    qint64 locateHeld(const QString &part);
    QString unpackEntry(const QString &part, bool taken);
    void unpackOne(qint64 index, const QString &target, QByteArray &buffer,
                   const std::function<void(const QString &)> &nameTaken);

    // Held while the archive is read: the unpacking threads read it too.
    std::mutex m_zipMutex;
    std::unique_ptr<Unpackers> m_unpackers;
    zip *m_zip = nullptr;
    bool m_closed = false;
    bool m_stagingMade = false;
    int m_fd = -1;
    QString m_staging;
    qint64 m_pictureBytes;
    QString m_root; // the collection's, where the pictures go
    std::vector<bool> m_unpacked;
};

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

    // Unpacking reports its advancement to `progress`, from 0 to 0.2.
    explicit ArchiveReader(std::function<void(double)> progress);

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
    void reportProgress(double value);

    std::function<void(double)> m_progress;
};

} // namespace ormelune
