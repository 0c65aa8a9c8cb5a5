#include "support/background_work.h"
#include "support/image_fixtures.h"
#include "widgets/cropped_pictures.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace ormelune {

namespace {

const QColor kBlue(20, 20, 220);
const QColor kGreen(20, 200, 20);
const QColor kRed(220, 20, 20);

// Three bands along its longer side, the middle one green: whatever is
// cut to cover a box centred on it shows green in the middle.
QImage bands(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    const bool wide = size.width() >= size.height();
    const int length = wide ? size.width() : size.height();
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int at = wide ? x : y;
            image.setPixelColor(x, y, at < length / 3 ? kBlue : at < 2 * length / 3 ? kGreen : kRed);
        }
    return image;
}

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 60 && qAbs(a.green() - b.green()) < 60 && qAbs(a.blue() - b.blue()) < 60;
}

} // namespace

class TestCroppedPictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A picture comes out at the exact size it is painted at, cut to cover
    // it from its middle (never letter-boxed nor stretched), its corners
    // rounded; a turned photo is cut as it is shown.
    void cutToCoverTheBox_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<qreal>("radius");
        QTest::newRow("wide photo, round") << QSize(900, 300) << 0 << QSize(32, 32) << 1.0 << 16.0;
        QTest::newRow("tall photo, round, dpr 2") << QSize(300, 900) << 0 << QSize(32, 32) << 2.0 << 16.0;
        QTest::newRow("wide photo, tall cell") << QSize(900, 300) << 0 << QSize(60, 90) << 1.0 << 12.0;
        QTest::newRow("smaller than the cell") << QSize(30, 12) << 0 << QSize(120, 114) << 1.0 << 12.0;
        QTest::newRow("stored wide, shown tall") << QSize(900, 300) << 6 << QSize(100, 40) << 1.0 << 0.0;
    }
    void cutToCoverTheBox()
    {
        QFETCH(QSize, stored);
        QFETCH(int, orientation);
        QFETCH(QSize, box);
        QFETCH(qreal, dpr);
        QFETCH(qreal, radius);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        ImageFixtures::write(path, ImageFixtures::jpeg(bands(stored), orientation));
        const QImage made = CroppedPictures::make(path, box, dpr, radius);
        QCOMPARE(made.size(), box * dpr);
        QCOMPARE(made.devicePixelRatio(), dpr);
        const int w = made.width(), h = made.height();
        QVERIFY(near(made.pixelColor(w / 2, h / 2), kGreen));
        // Every edge's middle is picture, none is ground.
        for (const QPoint at : {QPoint(w / 2, 1), QPoint(w / 2, h - 2), QPoint(1, h / 2), QPoint(w - 2, h / 2)})
            QVERIFY2(made.pixelColor(at).alpha() == 255, qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
        // Rounded corners are cut away.
        QCOMPARE(made.pixelColor(0, 0).alpha() == 0, radius > 0);
    }

    // Made on the pictures pool, once: asked again meanwhile it is still
    // being made, then it is there; a file that cannot be read gives a null
    // picture.
    void madeOnceBesideTheWindow()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        ImageFixtures::write(path, ImageFixtures::jpeg(bands(QSize(400, 300))));
        CroppedPictures pictures;
        QSignalSpy ready(&pictures, &CroppedPictures::ready);
        QVERIFY(!pictures.picture(path, QSize(40, 40), 1.0, 20));
        QVERIFY(!pictures.picture(path, QSize(40, 40), 1.0, 20));
        QCOMPARE(pictures.pending(), 1);
        QTRY_COMPARE(ready.count(), 1);
        QCOMPARE(ready.at(0).at(0).toString(), path);
        const std::optional<QImage> shown = pictures.picture(path, QSize(40, 40), 1.0, 20);
        QVERIFY(shown && !shown->isNull());
        QCOMPARE(shown->size(), QSize(40, 40));
        QCOMPARE(pictures.pending(), 0);

        const QString gone = dir.filePath(QStringLiteral("gone.jpg"));
        QVERIFY(!pictures.picture(gone, QSize(40, 40), 1.0, 20));
        QTRY_COMPARE(ready.count(), 2);
        const std::optional<QImage> missing = pictures.picture(gone, QSize(40, 40), 1.0, 20);
        QVERIFY(missing && missing->isNull());
        QVERIFY(pictures.picture(QString(), QSize(40, 40), 1.0, 20)->isNull());
        waitForBackgroundWork();
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestCroppedPictures)
#include "test_cropped_pictures.moc"
