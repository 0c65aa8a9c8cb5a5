/*
 * Drives a CollectionMove from start to end, switching between the job's own thread and the jobs
 * pool. next() runs the short steps in a loop, hands a long one to the pool and returns; the
 * watcher's finished signal leads back to next() through onPoolStepDone(). A step that throws, on
 * either side, ends in fail(), which takes the move back before finished() is emitted. A count
 * shared by all jobs keeps a second move from starting.
 */
#include "services/transfer/collection_move_job.h"

#include "utils/background_pools.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

namespace ormelune {

namespace {

int &runningMoves()
{
    static int running = 0;
    return running;
}

} // namespace

CollectionMoveJob::CollectionMoveJob(CollectionMove::Kind kind, const QString &oldRoot, const QString &target,
                                     QObject *parent)
    : QObject(parent), m_move(kind, oldRoot, target), m_watcher(new QFutureWatcher<void>(this))
{
    connect(m_watcher, &QFutureWatcher<void>::progressValueChanged, this, &CollectionMoveJob::progressed);
    connect(m_watcher, &QFutureWatcher<void>::finished, this, &CollectionMoveJob::onPoolStepDone);
}

CollectionMoveJob::~CollectionMoveJob()
{
    if (!m_running)
        return;
    // The pool's task uses this object, so it must end before the members go; no slot may run
    // meanwhile.
    m_watcher->disconnect(this);
    m_cancelled = true;
    QFuture<void> future = m_watcher->future();
    future.waitForFinished();
    // A copy cancelled or not yet switched to is taken back; once switched,
    // an emptying not done is the next start's.
    m_move.takeBack();
    end();
}

bool CollectionMoveJob::isAnyRunning()
{
    return runningMoves() > 0;
}

bool CollectionMoveJob::start()
{
    if (m_running || isAnyRunning())
        return false;
    m_running = true;
    ++runningMoves();
    // Runs the first steps at once: if one fails, finished() is emitted before start() returns
    // true.
    next();
    return true;
}

void CollectionMoveJob::next()
{
    while (!m_move.isOver() && !CollectionMove::runsOnWorker(m_move.step())) {
        Q_EMIT stepStarted(m_move.step());
        try {
            m_move.runStep({}, m_cancelled);
        } catch (...) {
            fail(std::current_exception());
            return;
        }
    }
    if (m_move.isOver()) {
        end();
        Q_EMIT finished();
        return;
    }
    const CollectionMove::Step step = m_move.step();
    Q_EMIT stepStarted(step);
    // The copy is most of the work; the emptying the rest.
    const int from = step == CollectionMove::Step::copy ? 0 : 900;
    const int to = step == CollectionMove::Step::copy ? 900 : 1000;
    Q_EMIT progressed(from);
    // A new holder for each pool step, so that onPoolStepDone() reads only that step's failure.
    m_poolFailure = std::make_shared<std::exception_ptr>();
    m_watcher->setFuture(
        QtConcurrent::run(BackgroundPools::jobs(), [this, from, to, failure = m_poolFailure](QPromise<void> &promise) {
            promise.setProgressRange(0, 1000);
            try {
                m_move.runStep(
                    [&promise, from, to](qint64 done, qint64 total) {
                        // A copy at 300 of 400 bytes gives 0 + 300 * 900 / 400 = 675; an empty
                        // plan goes straight to the end of its range.
                        promise.setProgressValue(total > 0 ? int(from + done * (to - from) / total) : to);
                    },
                    m_cancelled);
            } catch (...) {
                *failure = std::current_exception();
            }
            promise.setProgressValue(to);
        }));
}

void CollectionMoveJob::onPoolStepDone()
{
    if (m_poolFailure && *m_poolFailure) {
        fail(*m_poolFailure);
        return;
    }
    next();
}

void CollectionMoveJob::fail(std::exception_ptr failure)
{
    m_failure = std::move(failure);
    m_move.takeBack();
    end();
    Q_EMIT finished();
}

void CollectionMoveJob::end()
{
    // Lowers the count once per start, however often it is called.
    if (!m_running)
        return;
    m_running = false;
    --runningMoves();
}

} // namespace ormelune
