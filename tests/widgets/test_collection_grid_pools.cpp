#include "services/photos/app_image_provider.h"
#include "support/background_work.h"
#include "support/global_pool_held.h"
#include "utils/background_pools.h"
#include "widgets/collection_grid_view.h"

#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtTest>
#include <algorithm>
#include <functional>

// The grid's covers on the pictures pool. Kept apart from the pools' own
// test, which also runs under ThreadSanitizer: a grid hands its covers over
// through Qt's thread pool and events, which Debian's Qt synchronises out of
// that tool's sight.

namespace ormelune {

namespace {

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

class TestCollectionGridPools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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

QTEST_MAIN(ormelune::TestCollectionGridPools)
#include "test_collection_grid_pools.moc"
