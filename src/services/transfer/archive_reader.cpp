#include "services/transfer/archive_reader.h"

#include "platform/sqlite_database.h"
#include "services/transfer/transfer_internal.h"
#include "services/transfer/transfer_messages.h"
#include "storage/app_paths.h"
#include "storage/database_schema.h"
#include "utils/json_util.h"
#include "utils/log.h"
#include "utils/number_text.h"
#include "utils/seam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <zip.h>

namespace ormelune {

using namespace TransferInternal;

namespace {

ORMELUNE_SEAM(LimitsSet, ArchiveReader::ExtractionLimits);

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

QString megabytes(qint64 bytes)
{
    return NumberText::shownFixed(double(bytes) / 1048576.0, 1);
}

using TransferMessages::kCollectionUnchanged;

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

[[noreturn]] void entryUnreadable(const QString &rawName, int code)
{
    throw AppError::forGrower(damaged(QStringLiteral("l’entrée « %1 » est illisible (%2)")
                                          .arg(TransferMessages::shortened(rawName), zipReason(code))));
}

[[noreturn]] void writeStopped(const QString &rawName, const QString &folder, qint64 needed)
{
    Log::console(QStringLiteral("⚠️ Extraction : ") + TransferMessages::systemReason(errno));
    throw AppError::forGrower(extractionStopped(rawName, folder, needed));
}

using ZipFile = std::unique_ptr<zip_file_t, int (*)(zip_file_t *)>;

ZipFile openEntry(zip_t *za, zip_uint64_t index, const QString &rawName)
{
    ZipFile in(zip_fopen_index(za, index, 0), zip_fclose);
    if (!in) {
        Log::console(QStringLiteral("⚠️ libzip : ") + QString::fromUtf8(zip_strerror(za)));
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
        Log::console(QStringLiteral("⚠️ libzip : ") + QString::fromUtf8(zip_file_strerror(in)));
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
                const QString &folder, qint64 needed, QByteArray &buffer, bool fresh = false)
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

// A picture entry whose name is already the clean path it would be
// unpacked to: under photos/ (but photos/home/), "/" between plain pieces,
// no "\\". Links among them are refused when a picture is asked for.
bool isPlainPictureName(const char *name)
{
    static constexpr char head[] = "photos/";
    static constexpr char home[] = "photos/home/";
    if (std::strncmp(name, head, sizeof head - 1) != 0 || std::strncmp(name, home, sizeof home - 1) == 0)
        return false;
    const char *piece = name + sizeof head - 1;
    for (const char *c = piece;; ++c) {
        if (*c == '\\')
            return false;
        if (*c == '/' || *c == '\0') {
            const std::ptrdiff_t n = c - piece;
            if (n == 0 || (n == 1 && piece[0] == '.') || (n == 2 && piece[0] == '.' && piece[1] == '.'))
                return false;
            if (*c == '\0')
                return true;
            piece = c + 1;
        }
    }
}

// Pictures left in the archive: plain files under photos/, the home
// pictures aside (they are listed from the unpacked folder), whose name is
// already the clean path they would be unpacked to.
bool leftInArchive(const QString &rawName, const QString &target, const QString &folder)
{
    static const QString head = QStringLiteral("photos/");
    static const QString home = QStringLiteral("photos/home/");
    return rawName.startsWith(head) && !rawName.startsWith(home) && target == folder + QLatin1Char('/') + rawName;
}

} // namespace

// The threads that unpack pictures beside the photo merge: the merge's
// rows and the files' creation each take about half of a large import.
// The archive is read under its lock (entries are small pictures, read
// whole); each file is written outside it. A wake-up costs a system call:
// the threads are woken for a batch of pictures, and the merge only when it
// waits for room.
struct ArchivePictures::Unpackers
{
    struct Job
    {
        qint64 index;
        QString target;
        std::function<void(const QString &)> nameTaken;
    };

    // Enough ahead to keep the threads busy, few enough to hold little.
    static constexpr size_t kQueued = 64;
    static constexpr size_t kBatch = 16;

    explicit Unpackers(ArchivePictures &pictures) : owner(pictures)
    {
        const int count = std::clamp(QThread::idealThreadCount() - 1, 1, 3);
        for (int i = 0; i < count; ++i)
            threads.emplace_back([this] { run(); });
    }

    ~Unpackers() { stop(); }

    void rethrowFailure()
    {
        if (failure)
            std::rethrow_exception(failure);
    }

    void add(Job job)
    {
        bool wake = false;
        {
            std::unique_lock lock(mutex);
            if (queue.size() >= kQueued) {
                adderWaits = true;
                work.notify_all();
                room.wait(lock, [this] { return queue.size() < kQueued || failure; });
                adderWaits = false;
            }
            rethrowFailure();
            queue.push_back(std::move(job));
            wake = idleThreads > 0 && queue.size() >= kBatch;
        }
        if (wake)
            work.notify_one();
    }

    void finish()
    {
        std::unique_lock lock(mutex);
        work.notify_all();
        idle.wait(lock, [this] { return busy == 0 && queue.empty(); });
        rethrowFailure();
    }

    // The jobs not started are dropped; the ones under way end first.
    void stop()
    {
        {
            std::lock_guard lock(mutex);
            queue.clear();
            stopping = true;
        }
        work.notify_all();
        room.notify_all();
        for (std::thread &thread : threads)
            if (thread.joinable())
                thread.join();
    }

    void run()
    {
        QByteArray buffer;
        std::unique_lock lock(mutex);
        for (;;) {
            if (queue.empty()) {
                if (busy == 0)
                    idle.notify_all();
                if (stopping)
                    return;
                ++idleThreads;
                work.wait(lock);
                --idleThreads;
                continue;
            }
            Job job = std::move(queue.front());
            queue.pop_front();
            ++busy;
            if (adderWaits)
                room.notify_one();
            lock.unlock();
            std::exception_ptr failed;
            try {
                owner.unpackOne(job.index, job.target, buffer, job.nameTaken);
            } catch (...) {
                failed = std::current_exception();
            }
            lock.lock();
            --busy;
            if (failed) {
                // Nothing more once one failed: the import is undone.
                if (!failure)
                    failure = failed;
                queue.clear();
                room.notify_all();
            }
        }
    }

    ArchivePictures &owner;
    std::mutex mutex;
    std::condition_variable work, room, idle;
    std::deque<Job> queue;
    int busy = 0, idleThreads = 0;
    bool adderWaits = false, stopping = false;
    std::exception_ptr failure;
    std::vector<std::thread> threads;
};

ArchivePictures::ArchivePictures(int fd, QString staging, qint64 pictureBytes, qint64 entries)
    : m_fd(fd),
      m_staging(std::move(staging)),
      m_pictureBytes(pictureBytes),
      m_root(AppPaths::getRoot()),
      m_unpacked(size_t(std::max<qint64>(0, entries)), false)
{
}

ArchivePictures::~ArchivePictures()
{
    close();
}

void ArchivePictures::close()
{
    m_unpackers.reset();
    std::lock_guard lock(m_zipMutex);
    if (m_zip)
        zip_discard(m_zip);
    m_zip = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_closed = true;
    m_unpacked.clear();
    m_unpacked.shrink_to_fit();
}

zip *ArchivePictures::archive()
{
    if (m_zip || m_closed)
        return m_zip;
    int err = 0;
    m_zip = openHeld(m_fd, 0, &err);
    if (!m_zip)
        throw AppError::forGrower(damaged(QStringLiteral("elle ne peut plus être lue (%1)").arg(zipReason(err))));
    return m_zip;
}

QString ArchivePictures::unpack(const QString &part)
{
    return unpackEntry(part, false);
}

qint64 ArchivePictures::locate(const QString &part)
{
    std::lock_guard lock(m_zipMutex);
    return locateHeld(part);
}

qint64 ArchivePictures::locateHeld(const QString &part)
{
    zip *za = archive();
    if (!za)
        return -1;
    const QString rawName = QStringLiteral("photos/") + part;
    const zip_int64_t index = zip_name_locate(za, rawName.toUtf8().constData(), 0);
    if (index < 0 || size_t(index) >= m_unpacked.size())
        return -1;
    if (m_unpacked[size_t(index)])
        return index;
    zip_stat_t st;
    if (zip_stat_index(za, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)
        || rawName.endsWith(QLatin1Char('/')))
        return -1;
    if (isLinkEntry(za, zip_uint64_t(index))) {
        Log::console(QStringLiteral("🚨 Entrée ZIP refusée (lien symbolique) : ") + rawName);
        return -1;
    }
    return index;
}

bool ArchivePictures::unpackTo(qint64 index, const QString &target)
{
    std::lock_guard lock(m_zipMutex);
    zip *za = archive();
    zip_stat_t st;
    if (!za || index < 0 || size_t(index) >= m_unpacked.size() || zip_stat_index(za, zip_uint64_t(index), 0, &st) != 0)
        throw AppError::forGrower(damaged(QStringLiteral("elle ne peut plus être lue")));
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    return writeEntry(za, zip_uint64_t(index), QString::fromUtf8(st.name), target, qint64(st.size), m_root,
                      m_pictureBytes, buffer, true);
}

void ArchivePictures::unpackBeside(qint64 index, const QString &target,
                                   const std::function<void(const QString &)> &nameTaken)
{
    if (m_closed)
        throw AppError::forGrower(damaged(QStringLiteral("elle ne peut plus être lue")));
    if (!m_unpackers)
        m_unpackers = std::make_unique<Unpackers>(*this);
    m_unpackers->add({index, target, nameTaken});
}

void ArchivePictures::finishUnpacking()
{
    if (m_unpackers)
        m_unpackers->finish();
}

void ArchivePictures::unpackOne(qint64 index, const QString &target, QByteArray &buffer,
                                const std::function<void(const QString &)> &nameTaken)
{
    // Larger pictures (a phone's originals) stream from the archive under
    // its lock rather than be held whole.
    constexpr qint64 kWhole = qint64(8) << 20;
    QString rawName;
    qint64 size = 0;
    {
        std::lock_guard lock(m_zipMutex);
        zip_stat_t st;
        if (!m_zip || index < 0 || size_t(index) >= m_unpacked.size()
            || zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0)
            throw AppError::forGrower(damaged(QStringLiteral("elle ne peut plus être lue")));
        rawName = QString::fromUtf8(st.name);
        size = qint64(st.size);
        if (size > kWhole) {
            buffer.resize(1 << 16);
            if (!writeEntry(m_zip, zip_uint64_t(index), rawName, target, size, m_root, m_pictureBytes, buffer, true))
                nameTaken(target);
            return;
        }
        // One byte more than announced: an entry longer than its header says
        // is refused, not cut.
        buffer.resize(size + 1);
        const ZipFile in = openEntry(m_zip, zip_uint64_t(index), rawName);
        qint64 read = 0;
        while (readPiece(in.get(), rawName, buffer.data() + read, buffer.size() - read, read, size) > 0) {
        }
    }
    const int fd = openTarget(target, true, rawName, m_root, m_pictureBytes);
    if (fd < 0) {
        nameTaken(target);
        return;
    }
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    writeBytes(fd, buffer.constData(), size, rawName, m_root, m_pictureBytes);
}

QString ArchivePictures::unpackEntry(const QString &part, bool taken)
{
    std::lock_guard lock(m_zipMutex);
    const qint64 index = locateHeld(part);
    if (index < 0)
        return {};
    const QString target = m_staging + QLatin1Char('/') + QString::number(index);
    if (m_unpacked[size_t(index)]) {
        m_unpacked[size_t(index)] = !taken;
        return target;
    }
    // The pictures go to the collection's disk: a full one is named.
    const QString rawName = QStringLiteral("photos/") + part;
    if (!m_stagingMade && !QDir().mkpath(m_staging))
        throw AppError::forGrower(extractionStopped(rawName, m_root, m_pictureBytes));
    m_stagingMade = true;
    zip_stat_t st;
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0)
        return {};
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    writeEntry(m_zip, zip_uint64_t(index), rawName, target, qint64(st.size), m_root, m_pictureBytes, buffer);
    m_unpacked[size_t(index)] = !taken;
    return target;
}

QString ArchivePictures::unpackToTake(const QString &part)
{
    return unpackEntry(part, true);
}

ArchiveReader::ArchiveReader(std::function<void(double)> progress) : m_progress(std::move(progress)) { }

void ArchiveReader::reportProgress(double value)
{
    m_progress(value);
}

void ArchiveReader::setExtractionLimitsForTesting(const ExtractionLimits &limits)
{
    LimitsSet::set(limits);
}

void ArchiveReader::resetExtractionLimitsForTesting()
{
    LimitsSet::reset();
}

namespace {

// Opens the archive held by `held`. Each entry read is checked against its
// own header and checksum; the others (pictures the collection already
// holds) are never read.
std::unique_ptr<zip_t, ZipCloser> openArchive(const HeldFile &held, const QFileInfo &sourceInfo)
{
    int err = 0;
    std::unique_ptr<zip_t, ZipCloser> za(openHeld(held.fd, ZIP_RDONLY, &err));
    if (!za) {
        zip_error_t error;
        zip_error_init_with_code(&error, err);
        Log::console(QStringLiteral("⚠️ libzip : ") + QString::fromUtf8(zip_error_strerror(&error)));
        zip_error_fini(&error);
        if (err == ZIP_ER_NOZIP)
            throw AppError::forGrower(
                QStringLiteral("« %1 » n’est pas une archive Ormelune : ce n’est pas une archive ZIP, "
                               "ou elle est tronquée. %2")
                    .arg(TransferMessages::shortened(sourceInfo.fileName()), kCollectionUnchanged));
        throw AppError::forGrower(
            damaged(QStringLiteral("« %1 » ne peut pas être lue (%2)")
                        .arg(TransferMessages::shortened(sourceInfo.fileName()), zipReason(err))));
    }
    return za;
}

// What each entry of the archive becomes.
enum Plan : quint8
{
    Skip,
    Folder,
    Unpack,
    LeftInArchive
};

struct EntryPlans
{
    std::vector<quint8> plans;
    qint64 total = 0, unpackedNow = 0, pictureBytes = 0;
};

// Decides what each of the `count` entries becomes, unpacked into `folder`,
// and adds up their sizes, before anything is written.
EntryPlans planEntries(zip_t *za, zip_int64_t count, const ArchiveReader::ExtractionLimits &limits,
                       const QString &folder, bool leavePictures)
{
    const QString guard = QDir::cleanPath(folder) + QLatin1Char('/');
    EntryPlans out;
    std::vector<quint8> &plans = out.plans;
    plans.assign(size_t(std::max<zip_int64_t>(0, count)), Skip);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t entry;
        if (zip_stat_index(za, zip_uint64_t(i), 0, &entry) != 0 || !(entry.valid & ZIP_STAT_SIZE))
            throw AppError::forGrower(damaged(QStringLiteral("son entrée n° %1 est illisible").arg(i + 1)));
        if (entry.size > zip_uint64_t(limits.maxEntryBytes))
            throw AppError::forGrower(
                QStringLiteral("Archive refusée : l’entrée « %1 » se décompresse en %2 Mo (au plus %3 Mo). %4")
                    .arg(TransferMessages::shortened(QString::fromUtf8(entry.name)), megabytes(qint64(entry.size)),
                         megabytes(limits.maxEntryBytes), kCollectionUnchanged));
        const qint64 size = qint64(entry.size);
        out.total += size;
        // Most entries of a large archive are pictures with plain names:
        // they stay in the archive, told apart on their bytes alone.
        if (leavePictures && isPlainPictureName(entry.name)) {
            plans[size_t(i)] = LeftInArchive;
            out.pictureBytes += size;
            continue;
        }

        const QString rawName = QString::fromUtf8(entry.name);
        QString name = rawName;
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QStringList pieces = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (isLinkEntry(za, zip_uint64_t(i))) {
            Log::console(QStringLiteral("🚨 Entrée ZIP refusée (lien symbolique) : ") + rawName);
            continue;
        }
        if (pieces.contains(QStringLiteral(".."))) {
            Log::console(QStringLiteral("🚨 Entrée ZIP refusée (path traversal) : ") + rawName);
            continue;
        }
        const QString target = QDir::cleanPath(folder + QLatin1Char('/') + name);
        const bool absolute = name.startsWith(QLatin1Char('/')) || (name.size() >= 2 && name.at(1) == QLatin1Char(':'));
        if (absolute || pieces.isEmpty() || !target.startsWith(guard)) {
            Log::console(QStringLiteral("🚨 Entrée ZIP refusée (hors dossier temp) : ") + rawName);
            continue;
        }
        if (name.endsWith(QLatin1Char('/'))) {
            plans[size_t(i)] = Folder;
        } else if (leavePictures && leftInArchive(rawName, target, folder)) {
            plans[size_t(i)] = LeftInArchive;
            out.pictureBytes += size;
        } else {
            plans[size_t(i)] = Unpack;
            out.unpackedNow += size;
        }
    }
    return out;
}

// Unpacks the entries `plans` marks into `folder`, reporting the
// advancement to `progress`.
void unpackEntries(zip_t *za, zip_int64_t count, const EntryPlans &planned, const QString &folder,
                   const std::function<void(double)> &progress)
{
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (zip_int64_t i = 0; i < count; ++i) {
        progress(0.2 * (double(i + 1) / double(count)));
        const quint8 plan = planned.plans[size_t(i)];
        if (plan == Skip || plan == LeftInArchive)
            continue;
        zip_stat_t entry;
        zip_stat_index(za, zip_uint64_t(i), 0, &entry);
        const QString rawName = QString::fromUtf8(entry.name);
        QString name = rawName;
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString target = QDir::cleanPath(folder + QLatin1Char('/') + name);
        if (plan == Folder) {
            QDir().mkpath(target);
            continue;
        }
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || QFileInfo(target).isDir()) {
            Log::console(QStringLiteral("⚠️ Entrée ZIP ignorée (chemin occupé) : ") + rawName);
            continue;
        }
        writeEntry(za, zip_uint64_t(i), rawName, target, qint64(entry.size), AppPaths::getRoot(), planned.unpackedNow,
                   buffer);
    }
}

} // namespace

ArchiveReader::Extracted ArchiveReader::unzipToTemp(const QString &archivePath, bool leavePictures, const Room &room)
{
    Extracted out;
    const QString source = AppPaths::isRelative(archivePath) ? AppPaths::toAbsPath(archivePath) : archivePath;
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isFile())
        throw AppError::forGrower(QStringLiteral("Archive introuvable : « %1 ». %2")
                                      .arg(TransferMessages::shortened(archivePath), kCollectionUnchanged));
    // The archive is read where it lies, through one descriptor held until
    // the import ends: a file put in its place meanwhile is never read, and
    // every entry read is checked against its checksum.
    HeldFile held(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (held.fd < 0 || ::fstat(held.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Log::console(QStringLiteral("⚠️ Archive illisible : ") + QString::fromLocal8Bit(strerror(errno)));
        throw AppError::forGrower(
            QStringLiteral("Archive illisible : « %1 » ne peut pas être ouverte (droits d’accès). %2")
                .arg(TransferMessages::shortened(archivePath), kCollectionUnchanged));
    }
    const std::unique_ptr<zip_t, ZipCloser> za = openArchive(held, sourceInfo);

    const ExtractionLimits limits = LimitsSet::valueOr({});
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count > limits.maxEntries)
        throw AppError::forGrower(QStringLiteral("Archive refusée : elle compte %1 entrées (au plus %2). %3")
                                      .arg(count)
                                      .arg(limits.maxEntries)
                                      .arg(kCollectionUnchanged));

    // Unpacked on the disk of the data root, in a folder a start after a
    // crash knows how to find: pictures reach their folders by a rename or a
    // second name of the unpacked files, without a copy.
    const QString importDir = AppPaths::getRoot() + QStringLiteral("/import");
    QDir().mkpath(importDir);
    out.work = std::make_unique<QTemporaryDir>(importDir + QStringLiteral("/.ormelune_import_XXXXXX"));
    if (!out.work->isValid())
        throw AppError::forGrower(
            QStringLiteral("Dossier de travail impossible à créer dans « %1 » (disque plein ou protégé en "
                           "écriture). %2")
                .arg(importDir, kCollectionUnchanged));
    out.folder = out.work->filePath(QStringLiteral("unzip"));

    // What each entry becomes is decided, and the sizes checked, before
    // anything is written: a deflate bomb, or an archive that does not fit
    // on the collection's disk, is refused while the disk is as it was.
    const EntryPlans planned = planEntries(za.get(), count, limits, out.folder, leavePictures);
    if (planned.total > limits.maxTotalBytes)
        throw AppError::forGrower(
            QStringLiteral("Archive refusée : son contenu décompressé (%1 Mo) dépasse la place permise "
                           "(%2 Mo). %3")
                .arg(megabytes(planned.total), megabytes(limits.maxTotalBytes), kCollectionUnchanged));
    // Everything the import writes counts, the pictures the unpacking threads
    // take out later included: an archive that cannot fit is refused before
    // the disk fills, told against the room there was.
    const qint64 needed = planned.unpackedNow + planned.pictureBytes + room.alsoWritten;
    const qint64 available = room.freeBefore >= 0 ? room.freeBefore : TransferMessages::freeSpace(AppPaths::getRoot());
    if (const QString shortage = TransferMessages::spaceShortage(
            AppPaths::getRoot(), needed, available,
            room.alsoWritten > 0 ? QStringLiteral("importer l’archive") : QStringLiteral("décompresser l’archive"));
        !shortage.isEmpty())
        throw AppError::forGrower(QStringLiteral("%1. %2").arg(shortage, kCollectionUnchanged));
    if (!QDir().mkpath(out.folder))
        throw AppError::forGrower(extractionStopped(QStringLiteral("unzip"), AppPaths::getRoot(), planned.unpackedNow));

    unpackEntries(za.get(), count, planned, out.folder, [this](double value) { reportProgress(value); });
    if (leavePictures) {
        // The archive stays held until the import ends, for the pictures the
        // photo merge asks for.
        out.pictures.reset(new ArchivePictures(held.release(), out.work->filePath(QStringLiteral("pictures")),
                                               planned.pictureBytes, count));
    }
    return out;
}

void ArchiveReader::checkManifest(const QString &folder)
{
    const QString path = folder + QLatin1Char('/') + kManifestFile;
    if (!QFileInfo::exists(path))
        return;
    // A manifest that cannot be read is taken for an old archive's; one that
    // reads and names another program or a newer version is refused.
    QString refusal;
    try {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw AppError(f.errorString());
        const Json m = parseJson(f.readAll());
        if (!m.is_object())
            throw AppError(QStringLiteral("le manifeste n’est pas un objet JSON"));
        const Json format = m.contains("format") ? m["format"] : Json();
        if (!(format.is_string() && format.get<std::string>() == "OrmeluneExport")) {
            const QString shown = format.is_string()
                ? QStringLiteral("« %1 »").arg(TransferMessages::shortened(fromStd(format.get<std::string>())))
                : QStringLiteral("format absent");
            refusal = QStringLiteral("Format d’archive non reconnu : %1. Cette archive ne vient pas d’Ormelune. %2")
                          .arg(shown, kCollectionUnchanged);
        } else if (m.contains("version")) {
            const Json &v = m["version"];
            if (!v.is_number())
                throw AppError(QStringLiteral("version non numérique : ") + fromStd(v.dump()));
            const double version = std::trunc(v.get<double>());
            if (version > 1)
                refusal = QStringLiteral("Archive trop récente (version %1). Mettez à jour l’application. %2")
                              .arg(QString::number(version, 'f', 0), kCollectionUnchanged);
        }
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Manifest illisible (archive ancienne, on continue) : ") + errorText(e));
    }
    if (!refusal.isEmpty())
        throw AppError::forGrower(refusal);
}

std::unique_ptr<SqliteDatabase> ArchiveReader::openArchiveDatabase(const QString &folder)
{
    const QString path = folder + QLatin1Char('/') + kDbFile;
    if (!QFileInfo(path).isFile())
        throw AppError::forGrower(
            QStringLiteral("Base manquante dans l’archive : elle ne contient pas de fichier « %1 ». %2")
                .arg(kDbFile, kCollectionUnchanged));
    std::unique_ptr<SqliteDatabase> db;
    int version = 0;
    bool ours = false;
    try {
        db = std::make_unique<SqliteDatabase>(path);
        db->restrictForUntrustedFile();
        // The import's own copy: read whole several times over.
        TransferInternal::readThroughMapping(*db);
        const QList<Row> check = db->query(QStringLiteral("PRAGMA quick_check"));
        if (check.size() != 1 || check.first().values().value(0).toString() != QLatin1String("ok"))
            throw DatabaseError(SQLITE_CORRUPT,
                                check.isEmpty() ? QStringLiteral("contrôle d’intégrité muet")
                                                : check.first().values().value(0).toString());
        version = db->userVersion();
        // Every version of the program has kept its trees there.
        ours = db->tableExists(QStringLiteral("bonsai"));
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Base de l'archive illisible : ") + errorText(e));
        const auto *dbError = dynamic_cast<const DatabaseError *>(&e);
        if (dbError && dbError->primaryCode() == SQLITE_NOTADB)
            throw AppError::forGrower(
                QStringLiteral("Cette archive n’est pas une archive Ormelune : son fichier « %1 » n’est "
                               "pas une base de données. %2")
                    .arg(kDbFile, kCollectionUnchanged));
        if (dbError && dbError->primaryCode() == SQLITE_CORRUPT)
            throw AppError::forGrower(damaged(QStringLiteral("sa base de données « %1 » est abîmée").arg(kDbFile)));
        throw AppError::forGrower(damaged(QStringLiteral("sa base de données « %1 » ne peut pas être lue (%2)")
                                              .arg(kDbFile, TransferMessages::reason(e))));
    }
    if (version > DatabaseSchema::kVersion)
        throw AppError::forGrower(
            QStringLiteral("Cette archive a été créée avec une version plus récente de l’application "
                           "(schéma DB v%1, app actuelle v%2). Mettez à jour l’application avant "
                           "d’importer. %3")
                .arg(version)
                .arg(DatabaseSchema::kVersion)
                .arg(kCollectionUnchanged));
    if (!ours)
        throw AppError::forGrower(
            QStringLiteral("Cette archive n’est pas une archive Ormelune : sa base de données ne contient "
                           "aucune table de bonsaïs. %1")
                .arg(kCollectionUnchanged));
    return db;
}

} // namespace ormelune
