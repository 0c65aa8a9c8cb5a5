#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <unistd.h>
#include <utility>
#include <zip.h>

namespace ormelune {

// The reading of transfer archives through libzip, shared by the archive's
// unpacking (ArchiveReader) and the pictures left in it (ArchivePictures):
// the archive opened from a held descriptor, entries read against their
// announced size, files written with the system's own calls, and libzip's
// failures told in words the grower reads.
namespace ArchiveZip {

struct ZipCloser
{
    void operator()(zip_t *za) const { zip_discard(za); }
};

// A descriptor closed when it goes, unless released.
struct HeldFile
{
    int fd;
    explicit HeldFile(int f) : fd(f) { }
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;
    ~HeldFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

using ZipFile = std::unique_ptr<zip_file_t, int (*)(zip_file_t *)>;

// Opens the archive held by `fd` without taking it (libzip reads a
// duplicate of its own, which no child process inherits); null with `err`
// set when it is no archive libzip can read.
zip_t *openHeld(int fd, int flags, int *err);

// libzip's reasons, in words the grower reads.
QString zipReason(int code);
// "Archive endommagée : <detail>. <the collection is unchanged>"
QString damaged(const QString &detail);
// An extraction that cannot write into `folder` (on the collection's disk):
// the disk is full (said with how much `stillNeeded` asks for) or refuses to
// be written.
QString extractionStopped(const QString &entry, const QString &folder, qint64 stillNeeded);
// An entry marked as a symbolic link: such entries are refused.
bool isLinkEntry(zip_t *za, zip_uint64_t index);

// The entry opened for reading; a damaged one throws AppError.
ZipFile openEntry(zip_t *za, zip_uint64_t index, const QString &rawName);
// The next piece of the entry into `at`; 0 at its end. Never more than
// `announced` in all, whatever the entry's header says.
qint64 readPiece(zip_file_t *in, const QString &rawName, char *at, qint64 room, qint64 &read, qint64 announced);
// A new file at `target` (with `fresh`, created, never over a file: -1 when
// the name is taken).
int openTarget(const QString &target, bool fresh, const QString &rawName, const QString &folder, qint64 needed);
void writeBytes(int fd, const char *data, qint64 size, const QString &rawName, const QString &folder, qint64 needed);
// Writes the entry `index` of `za` to `target`, never more than the
// `announced` size; a damaged entry or a write that fails (a full disk)
// throws, naming how much the whole extraction needs. With `fresh`, the
// file is created, never written over: false when the name is taken.
bool writeEntry(zip_t *za, zip_uint64_t index, const QString &rawName, const QString &target, qint64 announced,
                const QString &folder, qint64 needed, QByteArray &buffer, bool fresh = false);

} // namespace ArchiveZip

} // namespace ormelune
