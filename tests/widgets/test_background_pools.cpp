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
#include <atomic>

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
