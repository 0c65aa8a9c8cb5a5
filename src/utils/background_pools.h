#pragma once

#include <QList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QThreadPool;

namespace ormelune {

// The program's own worker pools. Qt's raster engine splits large fills and
// line drawing over QThreadPool::globalInstance() and the interface thread
// waits for those pieces; work of ours queued there (a cover's decode, a
// list's read) would make a paint wait behind it. So nothing of ours runs on
// the global pool: each kind of work has a pool of its own, sized for it and
// named after it (its threads carry the name, as a debugger or `top -H`
// shows them).
namespace BackgroundPools {

// The cores this process may run on (its affinity, as `taskset` sets it), at
// least one. Work that only helps when a core is free for it asks here.
int cores();
// Tests stand in another count (0 gives the machine's back). The pools made
// already keep their sizes.
void setCoresForTesting(int cores);

// The threads of each pool on `cores` cores.
struct Sizes
{
    int pictures = 1;
    int picturesWide = 1; // while a grid's first screen of covers decodes
    int reads = 1;
    int jobs = 1;
};
Sizes sizesFor(int cores);

// Pictures decoded and scaled for the screen: covers, tiles, crops. One core
// is left for the interface thread and the reads.
QThreadPool *pictures();
// While a grid's first screen of covers decodes, the interface thread has
// little to draw but the cards that wait for them: the pictures pool then
// takes a thread for every core, and gives the one back when the last of
// those who widened it narrows it again.
void widenPictures();
void narrowPictures();
// A screen's reads and writes started beside the event loop (ScreenJob), the
// search keys, the calendar's index, the database's deferred checks.
QThreadPool *reads();
// Long work a screen follows with its progress: copies, moves, audits, PDF
// sheets and previews.
QThreadPool *jobs();

QList<QThreadPool *> all();
// Tasks running on the program's pools right now.
int activeThreadCount();
// Waits until every pool is idle (tests, and the application's end).
void waitForDone();

// The pieces of work started beside another (BesideWork) since the start:
// tests see that a long job's side work went through the pools.
int besideStarted();

// A piece of work started on `pool` beside the caller's, which waits for it
// later (a copy made while an archive is read). When no thread of the pool
// has taken it by then, the caller runs it itself: a job of the pool that
// waits for work queued behind it on the same pool would otherwise wait
// forever. The destructor waits too, what the work threw kept to itself.
class BesideWork
{
public:
    BesideWork(QThreadPool *pool, std::function<void()> work);
    ~BesideWork();
    BesideWork(const BesideWork &) = delete;
    BesideWork &operator=(const BesideWork &) = delete;
    // Waits for the work, running it here when it has not begun; throws
    // what it threw (once).
    void wait();

private:
    struct Task;
    QThreadPool *m_pool;
    std::unique_ptr<Task> m_task;
};

// The same for work that gives a value.
template <typename T>
class Beside
{
public:
    template <typename Work>
    Beside(QThreadPool *pool, Work work)
        : m_work(pool, [this, work = std::move(work)]() mutable { m_value.emplace(work()); })
    {
    }
    Beside(const Beside &) = delete;
    Beside &operator=(const Beside &) = delete;
    // Waits without taking the value; nothing thrown.
    void wait() noexcept
    {
        try {
            m_work.wait();
        } catch (...) {
            m_failure = std::current_exception();
        }
    }
    // The value, or what the work threw.
    T get()
    {
        wait();
        if (m_failure)
            std::rethrow_exception(std::exchange(m_failure, nullptr));
        return std::move(*m_value);
    }

private:
    std::optional<T> m_value;
    std::exception_ptr m_failure;
    BesideWork m_work; // last: waited for before the value goes
};

} // namespace BackgroundPools

} // namespace ormelune
