#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct zip;

namespace ormelune {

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

} // namespace ormelune
