#include "services/photos/app_image_provider.h"
#include "support/background_work.h"
#include "utils/background_pools.h"
#include "widgets/collection_grid_view.h"
#include "widgets/screen_job.h"

#include <QImage>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>

namespace ormelune {

namespace {

// Every thread of Qt's global pool taken, as the raster engine takes them
// for the pieces of a large fill: work of the program that queued there
// would wait until the fill is over, and the fill behind it.
class GlobalPoolHeld
{
public:
    GlobalPoolHeld()
    {
        QThreadPool *global = QThreadPool::globalInstance();
        m_max = global->maxThreadCount();
        global->waitForDone();
        global->setMaxThreadCount(1);
        global->start([this] {
            m_started.release();
            m_release.acquire();
        });
        m_started.acquire();
    }
    ~GlobalPoolHeld()
    {
        m_release.release();
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(m_max);
    }
    // Nothing but the holder runs there.
    static bool onlyHolderRuns() { return QThreadPool::globalInstance()->activeThreadCount() == 1; }

private:
    int m_max = 0;
    QSemaphore m_started;
    QSemaphore m_release;
};

// Smaller than a card: decoded as it is, without the scaling or the
// conversion that Qt itself may split over the global pool.
QString pictureIn(const QTemporaryDir &dir, int i)
{
    QImage image(200, 150, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 53) % 360, 120, 200));
    const QString path = dir.filePath(QStringLiteral("cover%1.jpg").arg(i));
    image.save(path, "JPEG", 80);
    return path;
}

} // namespace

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

    // A grid's first screen of covers decodes on a pool with a thread for
    // every core, and no card's picture area is made beside those decodes
    // (each card draws its picture in place meanwhile); once they are all
    // in, the pool narrows again and every card on screen keeps its area.
    // A grid that goes before its covers are in narrows the pool too.
    void firstCoversDecodeOnAWiderPoolBeforeAnyAreaIsMade()
    {
        QTemporaryDir dir;
        QList<CollectionGridView::Item> items;
        QStringList covers;
        for (int i = 0; i < 8; ++i) {
            items.append({pictureIn(dir, i), QStringLiteral("Arbre %1").arg(i), QString()});
            covers.append(items.last().path);
        }
        QThreadPool *pool = BackgroundPools::pictures();
        const int narrow = pool->maxThreadCount();
        const int wide = qMin(qMax(1, QThread::idealThreadCount()), 8);
        auto &provider = AppImageProvider::instance();
        provider.clear();
        {
            CollectionGridView grid;
            grid.resize(1280, 800);
            grid.setColumnCount(2);
            // Every card's area made and nothing wide left by a grid that
            // went early.
            {
                CollectionGridView early;
                early.resize(1280, 800);
                early.setItems(items);
                early.preloadCovers(covers, 800);
                QCOMPARE(pool->maxThreadCount(), wide);
            }
            QCOMPARE(pool->maxThreadCount(), narrow);
            waitForBackgroundWork();
            provider.clear();

            grid.preloadCovers(covers, 800);
            QVERIFY(grid.firstCoversPending());
            QCOMPARE(pool->maxThreadCount(), wide);
            // The whole list arrives while they decode.
            grid.setItems(items);
            QVERIFY(grid.firstCoversPending());

            // Looked at before every paint (an area made is followed by
            // one) and as every cover arrives.
            int looks = 0;
            QStringList keptEarly;
            auto look = [&] {
                ++looks;
                if (!grid.firstCoversPending())
                    return;
                for (int index : grid.visibleIndexes())
                    if (grid.pictureKept(index))
                        keptEarly << QString::number(index);
            };
            struct BeforePaint : QObject
            {
                std::function<void()> look;
                bool eventFilter(QObject *, QEvent *event) override
                {
                    if (event->type() == QEvent::Paint)
                        look();
                    return false;
                }
            } beforePaint;
            beforePaint.look = look;
            grid.viewport()->installEventFilter(&beforePaint);
            const auto connection = connect(&provider, &AppImageProvider::imageLoaded, &grid, look);
            grid.show();
            QVERIFY(QTest::qWaitForWindowExposed(&grid));
            QTRY_VERIFY_WITH_TIMEOUT(!grid.firstCoversPending(), 30000);
            const QList<int> visible = grid.visibleIndexes();
            QVERIFY(visible.size() >= 2);
            QCOMPARE(pool->maxThreadCount(), narrow);
            QTRY_VERIFY_WITH_TIMEOUT(
                std::all_of(visible.cbegin(), visible.cend(), [&grid](int index) { return grid.pictureKept(index); }),
                30000);
            disconnect(connection);
            grid.viewport()->removeEventFilter(&beforePaint);
            QVERIFY(looks > 0);
            QVERIFY2(keptEarly.isEmpty(), qPrintable(keptEarly.join(QLatin1Char(' '))));
            waitForBackgroundWork();
        }
        QCOMPARE(pool->maxThreadCount(), narrow);
        provider.clear();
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

    // The grid's covers decode while the global pool is taken whole. The
    // grid is not drawn meanwhile: a paint of its size would itself wait for
    // that pool's threads, which is why no work of the program may hold them.
    void gridCoversDecodeBesideAFullGlobalPool()
    {
        QTemporaryDir dir;
        QList<CollectionGridView::Item> items;
        QStringList covers;
        for (int i = 0; i < 6; ++i) {
            items.append({pictureIn(dir, i), QStringLiteral("Arbre %1").arg(i), QString()});
            covers.append(items.last().path);
        }
        AppImageProvider::instance().clear();
        CollectionGridView grid;
        grid.resize(1280, 800);
        grid.setColumnCount(2);
        grid.setItems(items);
        QVERIFY(!grid.visibleIndexes().isEmpty());
        {
            GlobalPoolHeld held;
            grid.preloadCovers(covers, 800);
            QTRY_VERIFY_WITH_TIMEOUT(grid.visibleCoversSettled(), 30000);
            QVERIFY(GlobalPoolHeld::onlyHolderRuns());
        }
        // Drawn afterwards, each card's picture area made on the pictures
        // pool, the global pool left to the paint.
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.viewport()->repaint();
        waitForBackgroundWork();
        QTRY_VERIFY(grid.visibleCoversSettled());
        AppImageProvider::instance().clear();
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestBackgroundPools)
#include "test_background_pools.moc"
