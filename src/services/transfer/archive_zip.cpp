#include "services/transfer/archive_zip.h"

#include "services/transfer/transfer_messages.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QFile>
#include <QScopeGuard>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace ormelune {

namespace ArchiveZip {

using TransferMessages::kCollectionUnchanged;

namespace {

[[noreturn]] void entryUnreadable(const QString &rawName, int code)
{
    throw AppError::forGrower(damaged(QStringLiteral("l’entrée « %1 » est illisible (%2)")
                                          .arg(TransferMessages::shortened(rawName), zipReason(code))));
}

[[noreturn]] void writeStopped(const QString &rawName, const QString &folder, qint64 needed)
{
    LOG_CONSOLE(Warning, QStringLiteral("⚠️ Extraction : ") + TransferMessages::systemReason(errno));
    throw AppError::forGrower(extractionStopped(rawName, folder, needed));
}

} // namespace

// Opens the archive held by `fd` without taking it: libzip reads a
// duplicate of its own, which no child process inherits. (zip_fdopen would
// make yet another duplicate, without close-on-exec.)
zip_t *openHeld(int fd, int flags, int *err)
{
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    FILE *stream = copy >= 0 ? ::fdopen(copy, "rb") : nullptr;
    if (!stream) {
        if (copy >= 0)
            ::close(copy);
        *err = ZIP_ER_OPEN;
        return nullptr;
    }
    zip_error_t error;
    zip_error_init(&error);
    // The source owns the stream from here on, and closes it when freed.
    zip_source_t *source = zip_source_filep_create(stream, 0, -1, &error);
    zip_t *za = source ? zip_open_from_source(source, flags, &error) : nullptr;
    if (!source)
        ::fclose(stream);
    else if (!za)
        zip_source_free(source);
    *err = za ? ZIP_ER_OK : zip_error_code_zip(&error);
    zip_error_fini(&error);
    return za;
}

// libzip's reasons, in words the grower reads.
QString zipReason(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP: return QStringLiteral("ce n’est pas une archive ZIP");
    case ZIP_ER_CRC: return QStringLiteral("son contenu ne correspond plus à sa somme de contrôle");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("elle utilise une compression inconnue");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return QStringLiteral("elle est protégée par un mot de passe");
    case ZIP_ER_MEMORY: return QStringLiteral("la mémoire est insuffisante");
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK: return QStringLiteral("le fichier n’a pas pu être lu");
    default: return QStringLiteral("elle est tronquée ou abîmée");
    }
}

QString damaged(const QString &detail)
{
    return QStringLiteral("Archive endommagée : %1. %2").arg(detail, kCollectionUnchanged);
}

// An extraction that cannot write into `folder` (on the collection's disk):
// the disk is full (say how much `stillNeeded` asks for) or refuses to be
// written.
QString extractionStopped(const QString &entry, const QString &folder, qint64 stillNeeded)
{
    const QString shortage =
        TransferMessages::spaceShortage(folder, stillNeeded, QStringLiteral("décompresser l’archive"));
    if (!shortage.isEmpty())
        return QStringLiteral("%1. %2").arg(shortage, kCollectionUnchanged);
    return QStringLiteral("Extraction interrompue : « %1 » n’a pas pu être écrit dans « %2 » "
                          "(disque plein ou protégé en écriture). %3")
        .arg(TransferMessages::shortened(entry), folder, kCollectionUnchanged);
}

// Symbolic links are never created: an entry marked as one is refused.
bool isLinkEntry(zip_t *za, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0 || opsys != ZIP_OPSYS_UNIX)
        return false;
    return ((attributes >> 16) & 0170000) == 0120000;
}

ZipFile openEntry(zip_t *za, zip_uint64_t index, const QString &rawName)
{
    ZipFile in(zip_fopen_index(za, index, 0), zip_fclose);
    if (!in) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ libzip : ") + QString::fromUtf8(zip_strerror(za)));
        entryUnreadable(rawName, zip_error_code_zip(zip_get_error(za)));
    }
    return in;
}

// The next piece of the entry into `buffer` at `at`; 0 at its end. Never
// more than `announced` in all, whatever the entry's header says.
qint64 readPiece(zip_file_t *in, const QString &rawName, char *at, qint64 room, qint64 &read, qint64 announced)
{
    const zip_int64_t n = zip_fread(in, at, zip_uint64_t(room));
    if (n < 0) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ libzip : ") + QString::fromUtf8(zip_file_strerror(in)));
        entryUnreadable(rawName, zip_error_code_zip(zip_file_get_error(in)));
    }
    read += n;
    if (read > announced)
        throw AppError::forGrower(QStringLiteral("Archive refusée : l’entrée « %1 » dépasse la taille annoncée. %2")
                                      .arg(TransferMessages::shortened(rawName), kCollectionUnchanged));
    return qint64(n);
}

// A new file at `target` (with `fresh`, created, never over a file: -1
// when the name is taken), written with the system's own calls: a large
// archive unpacks hundreds of thousands of small pictures.
int openTarget(const QString &target, bool fresh, const QString &rawName, const QString &folder, qint64 needed)
{
    const int fd = ::open(QFile::encodeName(target).constData(),
                          O_WRONLY | O_CREAT | (fresh ? O_EXCL : O_TRUNC) | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && fresh && errno == EEXIST)
        return -1;
    if (fd < 0)
        writeStopped(rawName, folder, needed);
    return fd;
}

void writeBytes(int fd, const char *data, qint64 size, const QString &rawName, const QString &folder, qint64 needed)
{
    for (qint64 done = 0; done < size;) {
        const ssize_t w = ::write(fd, data + done, size_t(size - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            writeStopped(rawName, folder, needed);
        done += w;
    }
}

// Writes the entry `index` of `za` to `target`, never more than the
// `announced` size; a damaged entry or a write that fails (a full disk)
// throws, naming how much the whole extraction needs. With `fresh`, the
// file is created, never written over: false when the name is taken.
bool writeEntry(zip_t *za, zip_uint64_t index, const QString &rawName, const QString &target, qint64 announced,
                const QString &folder, qint64 needed, QByteArray &buffer, bool fresh)
{
    const ZipFile in = openEntry(za, index, rawName);
    const int fd = openTarget(target, fresh, rawName, folder, needed);
    if (fd < 0)
        return false;
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    qint64 read = 0;
    while (const qint64 n = readPiece(in.get(), rawName, buffer.data(), buffer.size(), read, announced))
        writeBytes(fd, buffer.constData(), n, rawName, folder, needed);
    return true;
}

} // namespace ArchiveZip

} // namespace ormelune
