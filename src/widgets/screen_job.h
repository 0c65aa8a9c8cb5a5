#pragma once

#include "utils/background_pools.h"
#include "utils/errors.h"
#include "utils/job_progress.h"
#include "widgets/failure_text.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace ormelune {

// Work a screen starts and hears back from later: a read that may take
// longer than a frame, an export, an import, a step of a pack import. The
// screen shows its busy state, starts the job and gets one Outcome back on
// the interface thread, whatever the work threw.
//
//   ScreenJob::start<QList<Bonsai>>(this, [] { return repo.fetchAll(); },
//       [this](ScreenJob::Outcome<QList<Bonsai>> got) { ... });
//
// `start` runs the work on a worker of the program's reads pool (never Qt's
// global pool, which painting uses), so that the window keeps answering
// meanwhile; the work must hold nothing of the screen, since it may end after
// it. `startLong` runs long work (an import, an export, a programme applied
// to many trees) on the jobs pool instead, so that the reads of the pages
// around it are never queued behind it. `startHere` runs it on the interface thread once
// the event loop has drawn the busy state: for work that must not share the
// one database connection with whatever the window does meanwhile.
//
// `done` runs only while `owner` lives: a screen closed meanwhile never hears
// of its job (and `startHere` does not even start it, nor tells it when the
// page closed while the work ran an event loop of its own).
//
// Long work that tells its progress or can be cancelled takes a Progress&
// and is followed through the Job `start` returns.
//
// A few jobs keep a QFutureWatcher of their own, for what a single outcome
// cannot carry:
// - the library's covers and its copies of imported PDFs hand over each
//   file's result as soon as it is there (resultReadyAt), not all at the end;
// - the collection's move waits for its copy when its page closes, to take
//   a half copy back before anything else runs;
// - the tidying of an interrupted import runs before the main window exists,
//   in an event loop of its own.
namespace ScreenJob {

// What the work gave, or what it threw.
template <typename T>
struct Outcome
{
    std::optional<T> value;
    // The readable text of the failure (errorText), empty when there is a value.
    QString error;
    // The failure is one of the program's own (AppError), and `reason` is its
    // text without the "❌" a failure for the grower carries.
    bool ours = false;
    QString reason;
    // What the work threw, for failureText (widgets/failure_text.h).
    std::exception_ptr failure;

    bool failed() const { return !value.has_value(); }
};

// Runs `work` and keeps what it gave or threw.
template <typename T, typename Work>
Outcome<T> capture(Work &work)
{
    Outcome<T> outcome;
    try {
        outcome.value.emplace(work());
    } catch (const AppError &e) {
        outcome.error = e.message();
        outcome.ours = true;
        outcome.reason = e.reason().trimmed();
        outcome.failure = std::current_exception();
    } catch (const std::exception &e) {
        outcome.error = failureLogText(e);
        outcome.reason = outcome.error;
        outcome.failure = std::current_exception();
    } catch (...) {
        outcome.error = QStringLiteral("erreur inconnue");
        outcome.reason = outcome.error;
    }
    return outcome;
}

// What a long work tells its page while it runs, and how it hears that the
// page no longer wants it (utils/job_progress.h). What it tells reaches the
// page through its Job, on the interface thread, in order: every range, and
// the latest value at most 25 times a second (ProgressChannel), the last one
// always.
using Progress = JobProgress;

// A job the page follows: its progress, and the way to cancel it. Copies
// name the same job; a default one names none.
class Job
{
public:
    // Who listens to the job's news: used on the interface thread only.
    struct Listeners
    {
        std::vector<std::pair<QPointer<QObject>, std::function<void(int, const QString &)>>> progress;
        std::vector<std::pair<QPointer<QObject>, std::function<void(int, int)>>> range;
    };

    Job() = default;
    Job(QFutureWatcherBase *watcher, std::shared_ptr<std::atomic_bool> cancelled, std::shared_ptr<Listeners> listeners)
        : m_watcher(watcher), m_cancelled(std::move(cancelled)), m_listeners(std::move(listeners))
    {
    }
    // The work is told (Progress::cancelled); its outcome still comes.
    void cancel() const
    {
        if (m_cancelled)
            *m_cancelled = true;
    }
    bool running() const { return m_watcher && !m_watcher->isFinished(); }
    // `told(value, text)` on the interface thread for each Progress::setValue
    // of the work, while `context` and the job's owner live.
    void onProgress(QObject *context, std::function<void(int, const QString &)> told) const
    {
        if (m_listeners)
            m_listeners->progress.emplace_back(context, std::move(told));
    }
    // `told(minimum, maximum)` for each Progress::setRange, likewise.
    void onRange(QObject *context, std::function<void(int, int)> told) const
    {
        if (m_listeners)
            m_listeners->range.emplace_back(context, std::move(told));
    }

private:
    QPointer<QFutureWatcherBase> m_watcher;
    std::shared_ptr<std::atomic_bool> m_cancelled;
    std::shared_ptr<Listeners> m_listeners;
};

// Carries a long work's news to its page. A value the work tells waits here
// until the interface thread takes it, at most once every kIntervalMs on the
// program's clock: a work telling thousands of steps a second neither floods
// the interface thread's queue nor has its page repainted for each, and a
// newer value replaces one not yet told. A range is told at once (with the
// value waiting before it), and so is whatever waits once the work is over,
// before its outcome.
class ProgressChannel
{
public:
    static constexpr qint64 kIntervalMs = 40;

    ProgressChannel(QPointer<QFutureWatcherBase> alive, std::shared_ptr<Job::Listeners> listeners)
        : m_alive(std::move(alive)), m_listeners(std::move(listeners))
    {
    }
    // From the work's thread.
    static void setRange(const std::shared_ptr<ProgressChannel> &channel, int minimum, int maximum);
    static void setValue(const std::shared_ptr<ProgressChannel> &channel, int value, const QString &text);
    // From the work's thread, once the work has returned.
    static void flush(const std::shared_ptr<ProgressChannel> &channel);

private:
    struct Value
    {
        int value = 0;
        QString text;
    };
    // On the interface thread: tells the waiting value now, or later when
    // the last one was told too recently (unless `final`).
    static void deliver(const std::shared_ptr<ProgressChannel> &channel, bool final);
    void tellValue(const Value &value) const;

    const QPointer<QFutureWatcherBase> m_alive;
    const std::shared_ptr<Job::Listeners> m_listeners;
    QMutex m_mutex;
    std::optional<Value> m_waiting;
    bool m_deliveryAsked = false; // queued, or its timer running
    std::optional<qint64> m_lastToldMs;
};

// Runs `work` on `pool`; `done` gets its outcome on the interface thread
// while `owner` lives. `work` may take a Progress& to tell how far it is and
// to hear a cancellation; a job whose owner is gone is told it is cancelled.
template <typename T, typename Work, typename Done>
Job startOn(QThreadPool *pool, QObject *owner, Work work, Done done)
{
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    auto listeners = std::make_shared<Job::Listeners>();
    auto *watcher = new QFutureWatcher<Outcome<T>>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        done(watcher->future().takeResult());
    });
    QObject::connect(watcher, &QObject::destroyed, [cancelled] { *cancelled = true; });
    if constexpr (std::is_invocable_v<Work &, Progress &>) {
        // The work's news go through the application's event queue to the
        // listeners, in order, as long as the job's owner lives.
        auto channel = std::make_shared<ProgressChannel>(QPointer<QFutureWatcherBase>(watcher), listeners);
        Progress progress(
            [channel](int minimum, int maximum) { ProgressChannel::setRange(channel, minimum, maximum); },
            [channel](int value, const QString &text) { ProgressChannel::setValue(channel, value, text); }, cancelled);
        watcher->setFuture(QtConcurrent::run(pool, [work = std::move(work), progress, channel]() mutable {
            auto bound = [&work, &progress] { return work(progress); };
            Outcome<T> outcome = capture<T>(bound);
            ProgressChannel::flush(channel);
            return outcome;
        }));
    } else {
        watcher->setFuture(QtConcurrent::run(pool, [work = std::move(work)]() mutable { return capture<T>(work); }));
    }
    return Job(watcher, std::move(cancelled), std::move(listeners));
}

// The usual case: a screen's read or write, on the reads pool.
template <typename T, typename Work, typename Done>
Job start(QObject *owner, Work work, Done done)
{
    return startOn<T>(BackgroundPools::reads(), owner, std::move(work), std::move(done));
}

// Long work the page follows with its Progress, on the jobs pool.
template <typename T, typename Work, typename Done>
Job startLong(QObject *owner, Work work, Done done)
{
    return startOn<T>(BackgroundPools::jobs(), owner, std::move(work), std::move(done));
}

template <typename T, typename Work, typename Done>
void startHere(QObject *owner, Work work, Done done)
{
    QTimer::singleShot(0, owner,
                       [owner = QPointer<QObject>(owner), work = std::move(work), done = std::move(done)]() mutable {
                           Outcome<T> got = capture<T>(work);
                           // The work may have run an event loop of its own
                           // (a file picker, a question) in which the page
                           // was closed.
                           if (owner)
                               done(std::move(got));
                       });
}

} // namespace ScreenJob

} // namespace ormelune
