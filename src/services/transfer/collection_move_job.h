#pragma once

#include "services/transfer/collection_move.h"

#include <QObject>
#include <atomic>
#include <exception>
#include <memory>

template <typename T>
class QFutureWatcher;

namespace ormelune {

// A collection move run for a page that follows it: each step in its turn,
// the copy and the emptying on the jobs pool, the others on the thread that
// made the job, with the progress of the whole (0 to 1000). One move at a
// time in the whole program.
//
// A job that goes away before its end (its page closed) cancels a copy under
// way and takes the move back, or waits for an emptying under way to end.
class CollectionMoveJob : public QObject
{
    Q_OBJECT

public:
    CollectionMoveJob(CollectionMove::Kind kind, const QString &oldRoot, const QString &target,
                      QObject *parent = nullptr);
    ~CollectionMoveJob() override;

    // Starts the first step; false, doing nothing, when another move runs.
    bool start();
    bool isRunning() const { return m_running; }
    static bool isAnyRunning();

    const CollectionMove &move() const { return m_move; }
    // Once finished: why the move did not go through (null when it did).
    std::exception_ptr failure() const { return m_failure; }

Q_SIGNALS:
    void stepStarted(ormelune::CollectionMove::Step step);
    void progressed(int permille);
    void finished();

private:
    // Runs the steps of this thread up to the next one for the pool, which
    // is started, or to the end.
    void next();
    void onPoolStepDone();
    void fail(std::exception_ptr failure);
    void end();

    CollectionMove m_move;
    QFutureWatcher<void> *m_watcher = nullptr;
    std::atomic_bool m_cancelled{false};
    std::shared_ptr<std::exception_ptr> m_poolFailure;
    std::exception_ptr m_failure;
    bool m_running = false;
};

} // namespace ormelune
