/*
 * Runs background work on separate thread pools for pictures, reads and jobs, which are created on
 * first use and sized from the number of cores. An exit routine, registered along with the first
 * pool, waits for them all. `BesideWork` adds a single piece of work that its owner can wait for,
 * with the end of the work and its exception passed through a `Task` guarded by its own mutex.
 */
#include "utils/background_pools.h"
#include "utils/seam.h"

#include <QCoreApplication>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace ormelune {

namespace {

QThreadPool *made(QThreadPool &pool, const char *name, int threads)
{
    pool.setObjectName(QString::fromLatin1(name));
    pool.setMaxThreadCount(threads);
    // The application waits for its own work before it goes, as it does for
    // the global pool: a task never outlives what it reports to.
    static std::once_flag once;
    // One registration is enough, as `waitForDone` covers all the pools.
    std::call_once(once, [] { qAddPostRoutine(&BackgroundPools::waitForDone); });
    return &pool;
}

ORMELUNE_SEAM(CoresStoodIn, int);

int pictureThreads(bool wide)
{
    const BackgroundPools::Sizes sizes = BackgroundPools::sizesFor(BackgroundPools::cores());
    return wide ? sizes.picturesWide : sizes.pictures;
}

std::atomic<int> besideCount{0};

std::mutex widening;
int widened = 0; // holders of the wider pictures pool, under `widening`

} // namespace

int BackgroundPools::cores()
{
    if (const int stoodIn = CoresStoodIn::valueOr(0); stoodIn > 0)
        return stoodIn;
    return std::max(1, QThread::idealThreadCount());
}

void BackgroundPools::setCoresForTesting(int cores)
{
    CoresStoodIn::set(std::max(0, cores));
}

BackgroundPools::Sizes BackgroundPools::sizesFor(int cores)
{
    const int n = std::max(1, cores);
    Sizes sizes;
    // With 8 cores this gives 6 picture threads, 8 when widened, 4 reads and 4 jobs. With one core
    // the lower bounds take over: 1, 1, 2 and 2.
    sizes.pictures = std::clamp(n - 1, 1, 6);
    sizes.picturesWide = std::clamp(n, 1, 8);
    sizes.reads = std::clamp(n / 2, 2, 4);
    sizes.jobs = std::clamp(n / 2, 2, 4);
    return sizes;
}

QThreadPool *BackgroundPools::pictures()
{
    static QThreadPool pool;
    static QThreadPool *const ready = made(pool, "ormelune-pictures", pictureThreads(false));
    return ready;
}

void BackgroundPools::widenPictures()
{
    QThreadPool *pool = pictures();
    const std::lock_guard lock(widening);
    // Only the first holder widens and only the last one narrows, so uses may overlap. Resizing
    // under `widening` keeps the size in step with the count.
    if (widened++ == 0)
        pool->setMaxThreadCount(pictureThreads(true));
}

void BackgroundPools::narrowPictures()
{
    QThreadPool *pool = pictures();
    const std::lock_guard lock(widening);
    // A call with no holder left is ignored, so the count can't go below zero.
    if (widened > 0 && --widened == 0)
        pool->setMaxThreadCount(pictureThreads(false));
}

QThreadPool *BackgroundPools::reads()
{
    static QThreadPool pool;
    // Sized once, at the first call: a later change of the core count does not resize this pool.
    static QThreadPool *const ready = made(pool, "ormelune-reads", sizesFor(cores()).reads);
    return ready;
}

QThreadPool *BackgroundPools::jobs()
{
    static QThreadPool pool;
    static QThreadPool *const ready = made(pool, "ormelune-jobs", sizesFor(cores()).jobs);
    return ready;
}

QList<QThreadPool *> BackgroundPools::all()
{
    return {pictures(), reads(), jobs()};
}

int BackgroundPools::activeThreadCount()
{
    int n = 0;
    for (QThreadPool *pool : all())
        n += pool->activeThreadCount();
    return n;
}

void BackgroundPools::waitForDone()
{
    // A task may start another on a second pool (a read that asks for a
    // picture): wait until a round finds them all idle.
    do {
        for (QThreadPool *pool : all())
            pool->waitForDone();
    } while (activeThreadCount() > 0);
}

int BackgroundPools::besideStarted()
{
    return besideCount.load();
}

struct BackgroundPools::BesideWork::Task : QRunnable
{
    // The task belongs to the `unique_ptr` in BesideWork, so the pool must not delete it after
    // running it.
    explicit Task(std::function<void()> work) : work(std::move(work)) { setAutoDelete(false); }
    void run() override
    {
        std::exception_ptr thrown;
        try {
            work();
        } catch (...) {
            thrown = std::current_exception();
        }
        const std::lock_guard lock(mutex);
        failure = thrown;
        done = true;
        // Notified while the lock is held, so a waiter can't return and destroy this object before
        // the call is over.
        ended.notify_all();
    }

    std::function<void()> work;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    // Set by the first `wait`, so a failure is thrown once and the destructor's own wait stays
    // quiet afterwards.
    bool waited = false;
    std::exception_ptr failure;
};

BackgroundPools::BesideWork::BesideWork(QThreadPool *pool, std::function<void()> work)
    : m_pool(pool), m_task(std::make_unique<Task>(std::move(work)))
{
    ++besideCount;
    m_pool->start(m_task.get());
}

BackgroundPools::BesideWork::~BesideWork()
{
    try {
        // The pool holds a bare pointer to the task, so this object can't go before the work has
        // ended.
        wait();
    } catch (...) {
        // Thrown by a work nobody asked after: the caller has given up on it.
    }
}

void BackgroundPools::BesideWork::wait()
{
    // Work still queued is taken back and run on this thread. Otherwise a task waiting in a pool
    // whose threads are all busy waiting would block for good.
    if (m_pool->tryTake(m_task.get()))
        m_task->run();
    std::unique_lock lock(m_task->mutex);
    m_task->ended.wait(lock, [this] { return m_task->done; });
    if (std::exchange(m_task->waited, true))
        return;
    if (m_task->failure)
        std::rethrow_exception(std::exchange(m_task->failure, nullptr));
}

} // namespace ormelune
