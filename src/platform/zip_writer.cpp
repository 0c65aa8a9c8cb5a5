#include "platform/zip_writer.h"

#include "platform/durable_file.h"
#include "utils/seam.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

namespace ormelune {

namespace {

// Level 6 is zlib's own default, and the level `zip -r` uses.
constexpr zip_uint32_t kDeflateLevel = 6;

// Where a write is to fail as on a full disk, in bytes of the archive.
ORMELUNE_SEAM(FailWritesAfter, qint64);

// libzip hands its output over in pieces of a few kilobytes, and goes back
// to each entry's header once its data is written: the pieces are gathered
// here and written a megabyte at a time.
constexpr qint64 kWriteBuffer = qint64(1) << 20;

// The archive file as libzip sees it: a writable source that writes into the
// claimed ".part" file and, on commit, gives it the final name.
struct Sink
{
    QByteArray partPath;
    QByteArray finalPath;
    int fd = -1;
    qint64 written = 0; // bytes handed to the file
    QByteArray pending; // bytes not yet handed to the file, from `pendingAt` on
    qint64 pendingAt = 0;
    qint64 position = 0; // where libzip writes next
    qint64 end = 0;      // the archive's size as libzip wrote it
    zip_error_t error;
};

zip_int64_t failWith(Sink *s, int zipErr, int sysErr)
{
    zip_error_set(&s->error, zipErr, sysErr);
    return -1;
}

// Hands the gathered bytes to the file and asks the system to start
// writing them to the disk: the flush before the archive is named then
// waits for little. Returns 0 or an errno value.
int flushPending(Sink *s)
{
    if (s->pending.isEmpty())
        return 0;
    qint64 size = s->pending.size();
    const qint64 limit = FailWritesAfter::valueOr(-1);
    const bool simulatedFull = limit >= 0 && s->written + size > limit;
    if (simulatedFull)
        size = std::max<qint64>(0, limit - s->written);
    if (::lseek(s->fd, off_t(s->pendingAt), SEEK_SET) < 0)
        return errno;
    if (const int error = DurableFile::writeAll(s->fd, s->pending.constData(), size))
        return error;
    s->written += size;
    if (simulatedFull)
        return ENOSPC;
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(s->fd, off_t(s->pendingAt), off_t(size), SYNC_FILE_RANGE_WRITE);
#endif
    s->pending.clear();
    return 0;
}

// Takes `len` bytes at the current position: into the gathered bytes when
// they follow on or overwrite them (a header written again), else after
// handing the gathered ones to the file.
int writeAt(Sink *s, const char *data, qint64 len)
{
    const qint64 offset = s->position - s->pendingAt;
    const bool joins = offset >= 0 && offset <= s->pending.size() && offset + len <= kWriteBuffer;
    if (!joins) {
        if (const int error = flushPending(s))
            return error;
        s->pendingAt = s->position;
    }
    const qint64 at = s->position - s->pendingAt;
    if (at + len > s->pending.size())
        s->pending.resize(at + len);
    std::memcpy(s->pending.data() + at, data, size_t(len));
    s->position += len;
    s->end = std::max(s->end, s->position);
    return 0;
}

zip_int64_t sinkCallback(void *userdata, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto *s = static_cast<Sink *>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_WRITABLE;
    case ZIP_SOURCE_STAT:
        // Nothing is there yet: libzip starts a new archive.
        return failWith(s, ZIP_ER_READ, ENOENT);
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
    case ZIP_SOURCE_REMOVE: return 0;
    case ZIP_SOURCE_BEGIN_WRITE:
        if (::ftruncate(s->fd, 0) != 0 || ::lseek(s->fd, 0, SEEK_SET) < 0)
            return failWith(s, ZIP_ER_WRITE, errno);
        s->written = s->pendingAt = s->position = s->end = 0;
        s->pending.clear();
        s->pending.reserve(kWriteBuffer);
        return 0;
    case ZIP_SOURCE_WRITE:
        if (const int error = writeAt(s, static_cast<const char *>(data), qint64(len)))
            return failWith(s, ZIP_ER_WRITE, error);
        return zip_int64_t(len);
    case ZIP_SOURCE_TELL_WRITE: return zip_int64_t(s->position);
    case ZIP_SOURCE_SEEK_WRITE: {
        auto *args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &s->error);
        if (!args)
            return -1;
        const qint64 base = args->whence == SEEK_SET ? 0 : args->whence == SEEK_CUR ? s->position : s->end;
        const qint64 to = base + qint64(args->offset);
        if ((args->whence != SEEK_SET && args->whence != SEEK_CUR && args->whence != SEEK_END) || to < 0)
            return failWith(s, ZIP_ER_SEEK, EINVAL);
        s->position = to;
        return 0;
    }
    case ZIP_SOURCE_COMMIT_WRITE: {
        if (const int error = flushPending(s))
            return failWith(s, ZIP_ER_WRITE, error);
        // Flushed before it is named, so a crash never leaves a complete-
        // looking archive with missing bytes.
        if (const int error = DurableFile::syncFile(s->fd))
            return failWith(s, ZIP_ER_WRITE, error);
        const int fd = s->fd;
        s->fd = -1;
        if (::close(fd) != 0)
            return failWith(s, ZIP_ER_WRITE, errno);
        // An archive never replaces a file.
        const QString finalPath = QFile::decodeName(s->finalPath);
        if (const int error = DurableFile::renameWithoutReplacing(QFile::decodeName(s->partPath), finalPath))
            return failWith(s, ZIP_ER_RENAME, error);
        DurableFile::syncFolder(QFileInfo(finalPath).absolutePath());
        return 0;
    }
    case ZIP_SOURCE_ROLLBACK_WRITE: return 0; // the writer removes the ".part" file itself
    default:
        // A new archive is never read back while it is written.
        return failWith(s, ZIP_ER_OPNOTSUPP, 0);
    }
}

void forwardProgress(zip_t *, double value, void *userdata)
{
    (*static_cast<const std::function<void(double)> *>(userdata))(value);
}

} // namespace

struct ZipWriter::Impl
{
    QString finalPath;
    Sink sink;
    zip_t *za = nullptr;
    bool committed = false;

    ~Impl()
    {
        if (za)
            zip_discard(za);
        if (sink.fd >= 0)
            ::close(sink.fd);
        if (!committed)
            ::unlink(sink.partPath.constData());
        zip_error_fini(&sink.error);
    }

    // `detail` is libzip's own text, used only when no system error says more.
    [[noreturn]] void fail(const QString &detail, int sysErr)
    {
        if (DurableFile::refusalOf(sysErr) == DurableFile::Refusal::DiskFull)
            throw ZipWriteError(QStringLiteral("Espace disque insuffisant : l’archive « %1 » n’a pas pu être écrite. "
                                               "Libérez de la place puis recommencez l’export.")
                                    .arg(finalPath),
                                true, AppError::Audience::Grower);
        throw ZipWriteError(QStringLiteral("Écriture de l’archive « %1 » impossible : %2")
                                .arg(finalPath, sysErr != 0 ? DurableFile::reasonText(sysErr) : detail),
                            false, AppError::Audience::Grower);
    }
};

ZipWriter::ZipWriter(QString finalPath) : d(std::make_unique<Impl>())
{
    d->finalPath = std::move(finalPath);
    d->sink.finalPath = QFile::encodeName(d->finalPath);
    d->sink.partPath = d->sink.finalPath + ".part";
    zip_error_init(&d->sink.error);

    if (const int err = DurableFile::createNew(QFile::decodeName(d->sink.partPath), 0644, d->sink.fd)) {
        d->committed = true; // the ".part" name is not ours: never remove it
        d->fail(QString(), err);
    }

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *src = zip_source_function_create(sinkCallback, &d->sink, &error);
    if (src)
        d->za = zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!d->za) {
        if (src)
            zip_source_free(src);
        const QString detail = QString::fromUtf8(zip_error_strerror(&error));
        const int sysErr = zip_error_code_system(&error);
        zip_error_fini(&error);
        d->fail(detail, sysErr);
    }
    zip_error_fini(&error);
}

ZipWriter::~ZipWriter() = default;

const QString &ZipWriter::finalPath() const
{
    return d->finalPath;
}

QString ZipWriter::partPath() const
{
    return QFile::decodeName(d->sink.partPath);
}

int ZipWriter::entryCount() const
{
    return d->za ? int(zip_get_num_entries(d->za, 0)) : 0;
}

void ZipWriter::addFile(const QString &entryName, const QString &absSource, Method method)
{
    if (!d->za)
        throw ZipWriteError(QStringLiteral("Archive déjà écrite : ") + d->finalPath, false, AppError::Audience::Grower);
    if (!isSafeEntryName(entryName))
        throw ZipWriteError(QStringLiteral("🚨 Nom d’entrée refusé dans l’archive : ") + entryName, false);
    zip_source_t *src = zip_source_file(d->za, QFile::encodeName(absSource).constData(), 0, 0);
    if (!src)
        throw ZipWriteError(
            QStringLiteral("Fichier illisible « %1 » : %2").arg(absSource, QString::fromUtf8(zip_strerror(d->za))),
            false, AppError::Audience::Grower);
    const zip_int64_t index =
        zip_file_add(d->za, entryName.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(src);
        throw ZipWriteError(
            QStringLiteral("Entrée « %1 » refusée : %2").arg(entryName, QString::fromUtf8(zip_strerror(d->za))), false,
            AppError::Audience::Grower);
    }
    const zip_int32_t cm = method == Method::Deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
    if (zip_set_file_compression(d->za, zip_uint64_t(index), cm, method == Method::Deflate ? kDeflateLevel : 0) != 0)
        throw ZipWriteError(QString::fromUtf8(zip_strerror(d->za)), false);
}

void ZipWriter::commit(const std::function<void(double)> &progress)
{
    if (!d->za)
        throw ZipWriteError(QStringLiteral("Archive déjà écrite : ") + d->finalPath, false, AppError::Audience::Grower);
    if (progress)
        zip_register_progress_callback_with_state(d->za, 0.001, forwardProgress, nullptr,
                                                  const_cast<std::function<void(double)> *>(&progress));
    if (zip_close(d->za) != 0) {
        zip_error_t *error = zip_get_error(d->za);
        const QString detail = QString::fromUtf8(zip_error_strerror(error));
        const int sysErr = zip_error_code_system(error);
        zip_discard(d->za);
        d->za = nullptr;
        if (d->sink.fd >= 0) {
            ::close(d->sink.fd);
            d->sink.fd = -1;
        }
        ::unlink(d->sink.partPath.constData());
        d->fail(detail, sysErr);
    }
    d->za = nullptr;
    d->committed = true;
}

bool ZipWriter::isSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    // A "\" is a character of a file name here, but a separator to readers
    // elsewhere: read either way, no piece may be empty or climb.
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    for (const QString &piece : name.split(separators))
        if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String(".."))
            return false;
    return name.toUtf8().size() < 0xffff;
}

void ZipWriter::failWritesAfterForTesting(qint64 bytes)
{
    if (bytes < 0)
        FailWritesAfter::reset();
    else
        FailWritesAfter::set(bytes);
}

} // namespace ormelune
