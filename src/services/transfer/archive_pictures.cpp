#include "services/transfer/archive_pictures.h"

#include "services/transfer/archive_zip.h"
#include "services/transfer/transfer_internal.h"
#include "services/transfer/transfer_messages.h"
#include "storage/app_paths.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <thread>
#include <utility>

namespace ormelune {

using namespace TransferInternal;
using namespace ArchiveZip;

// The threads that unpack pictures beside the photo merge: the merge's
// rows and the files' creation each take about half of a large import.
// The archive is read under its lock (entries are small pictures, read
// whole); each file is written outside it. A wake-up costs a system call:
// the threads are woken for a batch of pictures, and the merge only when it
// waits for room. They are threads of their own, not the jobs pool's: they
// live as long as the photo merge and sleep between batches, which would
// hold the pool's few threads from every other job meanwhile, and the merge
// (a job of that pool) waits on them. Their work is told through the merge's
// own count of photos.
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
        LOG_CONSOLE(Warning, QStringLiteral("🚨 Entrée ZIP refusée (lien symbolique) : ") + rawName);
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

} // namespace ormelune
