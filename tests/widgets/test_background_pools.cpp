#include "services/photos/app_image_provider.h"
#include "support/background_work.h"
#include "support/global_pool_held.h"
#include "utils/background_pools.h"
#include "widgets/screen_job.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>

namespace ormelune {

class TestBackgroundPools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The pools are the program's own, named after their work, and none is
    // Qt's global pool.
    void poolsAreOwnAndNamed()
    {
        const QList<QThreadPool *> pools = BackgroundPools::all();
        QCOMPARE(pools.size(), 3);
        QStringList names;
        for (QThreadPool *pool : pools) {
            QVERIFY(pool != QThreadPool::globalInstance());
            QVERIFY(pool->maxThreadCount() >= 1);
            names << pool->objectName();
        }
        QCOMPARE(names, QStringList({"ormelune-pictures", "ormelune-reads", "ormelune-jobs"}));
    }

    // Each pool's threads on one, two and eight cores: pictures leave a core
    // to the interface unless a grid's first screen widens them; reads and
    // jobs keep two threads however few the cores.
    void poolSizesFollowTheCores_data()
    {
        QTest::addColumn<int>("cores");
        QTest::addColumn<QList<int>>("sizes"); // pictures, widened, reads, jobs
        QTest::newRow("one core") << 1 << QList<int>{1, 1, 2, 2};
        QTest::newRow("two cores") << 2 << QList<int>{1, 2, 2, 2};
        QTest::newRow("eight cores") << 8 << QList<int>{6, 8, 4, 4};
    }
    void poolSizesFollowTheCores()
    {
        QFETCH(int, cores);
        QFETCH(QList<int>, sizes);
        const BackgroundPools::Sizes got = BackgroundPools::sizesFor(cores);
        QCOMPARE((QList<int>{got.pictures, got.picturesWide, got.reads, got.jobs}), sizes);
    }

    // The pictures pool widens for as long as anyone holds it wide, by one
    // thread, and a narrowing too many leaves it as it was.
    void picturesPoolWidensWhileHeld()
    {
        QThreadPool *pool = BackgroundPools::pictures();
        const int narrow = pool->maxThreadCount();
        const int cores = qMax(1, QThread::idealThreadCount());
        const int wide = qMin(cores, 8);
        QCOMPARE(narrow, qBound(1, cores - 1, 6));
        BackgroundPools::widenPictures();
        BackgroundPools::widenPictures();
        QCOMPARE(pool->maxThreadCount(), wide);
        BackgroundPools::narrowPictures();
        QCOMPARE(pool->maxThreadCount(), wide);
        BackgroundPools::narrowPictures();
        QCOMPARE(pool->maxThreadCount(), narrow);
        BackgroundPools::narrowPictures();
        QCOMPARE(pool->maxThreadCount(), narrow);
        BackgroundPools::widenPictures();
        QCOMPARE(pool->maxThreadCount(), wide);
        BackgroundPools::narrowPictures();
        QCOMPARE(pool->maxThreadCount(), narrow);
    }

    // Work started beside a job and waited for by it: when no thread of the
    // pool has taken it, the waiter runs it itself (a job of the pool that
    // waited for work queued behind it would wait forever); when a thread
    // has, the waiter waits for it. What it gave or threw reaches the
    // waiter, a failure once.
    void besideWorkEndsWhateverThePoolHolds()
    {
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        const int before = BackgroundPools::besideStarted();

        QSemaphore started, go;
        std::atomic<Qt::HANDLE> ranOn = nullptr;
        {
            BackgroundPools::BesideWork running(&pool, [&] {
                ranOn = QThread::currentThreadId();
                started.release();
                go.acquire();
            });
            started.acquire();
            go.release();
            running.wait();
        }
        QVERIFY(ranOn.load() != QThread::currentThreadId());

        // The pool's one thread held: the work waits in its queue.
        pool.start([&] { go.acquire(); });
        {
            BackgroundPools::Beside<int> value(&pool, [&] {
                ranOn = QThread::currentThreadId();
                return 7;
            });
            QCOMPARE(value.get(), 7);
        }
        QCOMPARE(ranOn.load(), QThread::currentThreadId());
        BackgroundPools::BesideWork failing(&pool, [] { throw std::runtime_error("disque plein"); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, failing.wait());
        failing.wait();
        QCOMPARE(BackgroundPools::besideStarted() - before, 3);
        go.release();
        pool.waitForDone();
    }

    // A screen's job runs, and hears back, while the global pool is taken
    // whole; it runs on a thread of the reads pool.
    void screenJobsRunBesideAFullGlobalPool()
    {
        QObject owner;
        QString thread;
        bool globalFree = false;
        bool done = false;
        {
            GlobalPoolHeld held;
            ScreenJob::start<QString>(
                &owner,
                [&globalFree] {
                    globalFree = GlobalPoolHeld::onlyHolderRuns();
                    return QThread::currentThread()->objectName();
                },
                [&](ScreenJob::Outcome<QString> got) {
                    done = true;
                    thread = got.value.value_or(got.error);
                });
            QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        }
        QCOMPARE(thread, QString("ormelune-reads"));
        QVERIFY(globalFree);
        waitForBackgroundWork();
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestBackgroundPools)
#include "test_background_pools.moc"
