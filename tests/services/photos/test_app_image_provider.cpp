#include "platform/clock.h"
#include "platform/plain_png.h"
#include "services/photos/app_image_provider.h"
#include "storage/app_paths.h"
#include "support/background_work.h"
#include "support/image_fixtures.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <QtTest>

namespace ormelune {

using namespace ImageFixtures;

class TestAppImageProvider : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { AppImageProvider::instance().clear(); }

    void orientationIsApplied_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("upright");
        QTest::addColumn<QString>("quarter");
        QTest::addColumn<QSize>("inBox"); // fitted in 10 × 10
        // Stored: 40 × 20, red top-left quarter.
        QTest::newRow("none") << 0 << QSize(40, 20) << "tl" << QSize(10, 5);
        QTest::newRow("1 as stored") << 1 << QSize(40, 20) << "tl" << QSize(10, 5);
        QTest::newRow("2 mirrored") << 2 << QSize(40, 20) << "tr" << QSize(10, 5);
        QTest::newRow("3 turned 180") << 3 << QSize(40, 20) << "br" << QSize(10, 5);
        QTest::newRow("4 flipped") << 4 << QSize(40, 20) << "bl" << QSize(10, 5);
        QTest::newRow("5 transposed") << 5 << QSize(20, 40) << "tl" << QSize(5, 10);
        QTest::newRow("6 turned 90 cw") << 6 << QSize(20, 40) << "tr" << QSize(5, 10);
        QTest::newRow("7 transversed") << 7 << QSize(20, 40) << "br" << QSize(5, 10);
        QTest::newRow("8 turned 90 ccw") << 8 << QSize(20, 40) << "bl" << QSize(5, 10);
    }
    void orientationIsApplied()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, upright);
        QFETCH(QString, quarter);
        QFETCH(QSize, inBox);
        TestEnv env;
        const QString file = write(env.home() + "/o.jpg", jpeg(marked(40, 20), orientation));

        const QImage full = AppImageProvider::decodeFile(file, {});
        QCOMPARE(full.size(), upright);
        QCOMPARE(redQuarter(full), quarter);
        // The box is meant for the upright picture, even when the stored one is turned.
        const QImage thumb = AppImageProvider::instance().image(file, QSize(10, 10));
        QCOMPARE(thumb.size(), inBox);
    }

    // A WebP file carries its orientation in an EXIF chunk, which Qt's own
    // WebP reader ignores.
    void webpOrientationIsApplied_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("upright");
        QTest::addColumn<QString>("quarter");
        QTest::newRow("none") << 0 << QSize(40, 20) << "tl";
        QTest::newRow("2 mirrored") << 2 << QSize(40, 20) << "tr";
        QTest::newRow("3 turned 180") << 3 << QSize(40, 20) << "br";
        QTest::newRow("6 turned 90 cw") << 6 << QSize(20, 40) << "tr";
        QTest::newRow("7 transversed") << 7 << QSize(20, 40) << "br";
        QTest::newRow("8 turned 90 ccw") << 8 << QSize(20, 40) << "bl";
    }
    void webpOrientationIsApplied()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, upright);
        QFETCH(QString, quarter);
        TestEnv env;
        const QByteArray bytes = webp(marked(40, 20), orientation);
        const QString file = write(env.home() + "/o.webp", bytes);
        const QImage full = AppImageProvider::decodeFile(file, {});
        QCOMPARE(full.size(), upright);
        QCOMPARE(redQuarter(full), quarter);
        QCOMPARE(redQuarter(AppImageProvider::decodeBytes(bytes, {})), quarter);
        // Scaled decoding fits the upright picture.
        QCOMPARE(AppImageProvider::decodeFile(file, QSize(10, 10)).size(), upright.scaled(10, 10, Qt::KeepAspectRatio));
    }

    void thumbnailsAreDecodedSmall()
    {
        TestEnv env;
        const QString root = env.initRoot();
        write(root + "/photos/a.jpg", jpeg(marked(1600, 1200)));
        auto &provider = AppImageProvider::instance();
        QCOMPARE(provider.image("photos/a.jpg", QSize(160, 160)).size(), QSize(160, 120));
        // Never enlarged past the stored size.
        QCOMPARE(provider.image("photos/a.jpg", QSize(4000, 4000)).size(), QSize(1600, 1200));
    }

    void cacheIsSharedByPathAndEvicted()
    {
        TestEnv env;
        const QString root = env.initRoot();
        const QString abs = write(root + "/photos/b.jpg", jpeg(marked(80, 60)));
        auto &provider = AppImageProvider::instance();
        const int before = provider.decodeCount();
        QCOMPARE(provider.image("photos/b.jpg", QSize(40, 40)).size(), QSize(40, 30));
        // The same file by its absolute path, and again: no new decode.
        provider.image(abs, QSize(40, 40));
        provider.image("photos/b.jpg", QSize(40, 40));
        QCOMPARE(provider.decodeCount(), before + 1);

        // Rewritten in place: the old picture stays until evicted.
        write(abs, jpeg(marked(40, 80)));
        QCOMPARE(provider.image("photos/b.jpg", QSize(40, 40)).size(), QSize(40, 30));
        provider.evict(abs);
        QCOMPARE(provider.image("photos/b.jpg", QSize(40, 40)).size(), QSize(20, 40));
        QCOMPARE(provider.decodeCount(), before + 2);
        // A folder moved by the photo tree's operations takes its pictures
        // along; a neighbour whose name merely starts the same stays.
        write(root + "/photos/b2/c.jpg", jpeg(marked(80, 60)));
        provider.image("photos/b2/c.jpg", QSize(40, 40));
        provider.image("photos/b.jpg", QSize(40, 40));
        const int count = provider.cachedCount();
        provider.evict(root + "/photos/b2");
        QCOMPARE(provider.cachedCount(), count - 1);
        QVERIFY(provider.cached("photos/b.jpg", QSize(40, 40)).has_value());
        provider.clear();
        QCOMPARE(provider.cachedCount(), 0);
    }

    void unreadablePicturesGiveNull_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty = no file at all
        const QByteArray good = jpeg(marked(64, 48));
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("header only") << good.left(40);
        QTest::newRow("not a picture") << QByteArray("%PDF-1.4 not a picture at all");
    }
    // A library cover, drawn by the page helper, is read again at every
    // visit: only when it is a plain picture of a cover's size, within the
    // memory its pixels take; never for what it could hide. A photo is no
    // cover.
    void aSavedCoverIsReadOnlyAsAPlainPicture_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("shown");
        const QString covers = "biblio_documents/thumbnails";
        const QByteArray earlier = png(marked(80, 103)); // with the encoder's resolution
        const QByteArray plain = PlainPng::stripped(earlier);
        QTest::newRow("as drawn now") << covers << plain << true;
        QTest::newRow("as drawn by earlier versions") << covers << earlier << true;
        QTest::newRow("fifty compressed texts")
            << covers << pngWith(plain, compressedText(1 << 19).repeated(50)) << false;
        QTest::newRow("text") << covers << pngWith(plain, pngChunk("tEXt", QByteArray("Title\0x", 7))) << false;
        QTest::newRow("pixels for more rows")
            << covers << pngWith(PlainPng::stripped(png(marked(80, 104))), {}, 80, 103) << false;
        QTest::newRow("larger than any cover") << covers << PlainPng::stripped(png(marked(2001, 20))) << false;
        QTest::newRow("a photo with text") << "photos" << pngWith(plain, compressedText(16)) << true;
    }
    void aSavedCoverIsReadOnlyAsAPlainPicture()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, shown);
        TestEnv env;
        const QString root = env.initRoot();
        write(root + '/' + folder + "/doc.png", bytes);
        const QImage image = AppImageProvider::instance().image(folder + "/doc.png", QSize(160, 220));
        QCOMPARE(!image.isNull(), shown);
        if (shown)
            QCOMPARE(image.size(), QSize(80, 103));
    }

    void unreadablePicturesGiveNull()
    {
        QFETCH(QByteArray, bytes);
        TestEnv env;
        const QString root = env.initRoot();
        if (!bytes.isEmpty())
            write(root + "/photos/bad.jpg", bytes);
        auto &provider = AppImageProvider::instance();
        QVERIFY(provider.image("photos/bad.jpg", QSize(50, 50)).isNull());
        // A known failure is remembered, not decoded again on every paint.
        QVERIFY(provider.cached("photos/bad.jpg", QSize(50, 50)).has_value());
        QVERIFY(!AppImageProvider::placeholder(QSize(50, 50)).isNull());
    }

    // A picture still being copied, or replaced after a failed decode, shows
    // once its file changed; an unchanged one is tried again after a while.
    void aFailedPictureIsTriedAgain()
    {
        TestEnv env;
        const QString root = env.initRoot();
        auto &provider = AppImageProvider::instance();
        const QSize box(50, 50);
        const QByteArray good = jpeg(marked(80, 60));

        const QString late = root + "/photos/late.jpg";
        write(late, good.left(30));
        QVERIFY(provider.image("photos/late.jpg", box).isNull());
        const int decodes = provider.decodeCount();
        QVERIFY(provider.image("photos/late.jpg", box).isNull());
        QCOMPARE(provider.decodeCount(), decodes); // remembered while the file stays as it was
        write(late, good);
        QVERIFY(!provider.cached("photos/late.jpg", box).has_value());
        QCOMPARE(provider.image("photos/late.jpg", box).size(), QSize(50, 37));

        // A missing file that appears, through the worker-thread path.
        QVERIFY(provider.image("photos/absent.jpg", box).isNull());
        write(root + "/photos/absent.jpg", good);
        QVERIFY(!provider.cached("photos/absent.jpg", box).has_value());
        QSignalSpy loaded(&provider, &AppImageProvider::imageLoaded);
        provider.request("photos/absent.jpg", box);
        QVERIFY(loaded.wait());
        QCOMPARE(provider.cached("photos/absent.jpg", box)->size(), QSize(50, 37));

        // Unchanged but broken: decoded again only after a short time.
        write(root + "/photos/broken.jpg", good.left(30));
        QVERIFY(provider.image("photos/broken.jpg", box).isNull());
        Clock::advanceMs(AppImageProvider::kFailureRetryMs - 1);
        QVERIFY(provider.cached("photos/broken.jpg", box).has_value());
        Clock::advanceMs(1);
        QVERIFY(!provider.cached("photos/broken.jpg", box).has_value());
        const int before = provider.decodeCount();
        QVERIFY(provider.image("photos/broken.jpg", box).isNull());
        QCOMPARE(provider.decodeCount(), before + 1);
        QVERIFY(provider.cached("photos/broken.jpg", box).has_value());
    }

    void halfTruncatedJpegStillShows()
    {
        TestEnv env;
        const QByteArray good = jpeg(marked(64, 48));
        const QString file = write(env.home() + "/half.jpg", good.left(good.size() / 2));
        const QImage image = AppImageProvider::decodeFile(file, {});
        // libjpeg fills the missing rows; what matters is that nothing breaks.
        QVERIFY(image.isNull() || image.size() == QSize(64, 48));
    }

    void pathsWithoutRootOrEmpty()
    {
        TestEnv env; // no root resolved
        QVERIFY(AppImageProvider::instance().image("photos/x.jpg", QSize(10, 10)).isNull());
        QVERIFY(AppImageProvider::instance().image(QString(), QSize(10, 10)).isNull());
    }

    void transparencyIsKept()
    {
        TestEnv env;
        QImage image(30, 30, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        image.setPixelColor(15, 15, Qt::green);
        const QString file = write(env.home() + "/t.png", png(image));
        const QImage decoded = AppImageProvider::decodeFile(file, {});
        QVERIFY(decoded.hasAlphaChannel());
        QCOMPARE(decoded.pixelColor(0, 0).alpha(), 0);
    }

    void hugePictureOpens()
    {
        TestEnv env;
        QString file;
        {
            // Over Qt's default 256 MiB limit once decoded to 32 bits.
            QImage huge(12000, 9000, QImage::Format_RGB888);
            huge.fill(QColor(40, 120, 60));
            file = write(env.home() + "/huge.jpg", jpeg(huge, 0, 80));
        }
        const QImage thumb = AppImageProvider::decodeFile(file, QSize(200, 200));
        QCOMPARE(thumb.size(), QSize(200, 150));
        const QImage full = AppImageProvider::decodeFile(file, {});
        QCOMPARE(full.size(), QSize(12000, 9000));
    }

    void asyncRequestAndStaleDecodes()
    {
        TestEnv env;
        const QString root = env.initRoot();
        write(root + "/photos/c.jpg", jpeg(marked(80, 60)));
        auto &provider = AppImageProvider::instance();
        QSignalSpy loaded(&provider, &AppImageProvider::imageLoaded);
        provider.request("photos/c.jpg", QSize(20, 20));
        QVERIFY(!provider.cached("photos/c.jpg", QSize(20, 20)).has_value());
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(provider.cached("photos/c.jpg", QSize(20, 20))->size(), QSize(20, 15));

        // Evicted while under way: the late result is dropped.
        provider.request("photos/c.jpg", QSize(30, 30));
        provider.evict("photos/c.jpg");
        waitForBackgroundWork();
        QVERIFY(!provider.cached("photos/c.jpg", QSize(30, 30)).has_value());
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestAppImageProvider)
#include "test_app_image_provider.moc"
