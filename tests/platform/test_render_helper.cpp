#include "platform/pdf_page_renderer.h"
#include "platform/render_helper.h"
#include "support/pdf_fixtures.h"
#include "support/test_env.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>
#include <atomic>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace PdfFixtures;
using namespace std::chrono_literals;

class TestRenderHelper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void drawsFromFileOrBytesLikeTheRendererItself_data()
    {
        QTest::addColumn<bool>("fromFile");
        QTest::newRow("file") << true;
        QTest::newRow("bytes") << false;
    }
    void drawsFromFileOrBytesLikeTheRendererItself()
    {
        QFETCH(bool, fromFile);
        TestEnv env;
        const QByteArray pdf = manyPages(3, QSizeF(300, 200));
        const QString file = TestEnv::writeFile(env.home() + "/Érable « été ».pdf", pdf);
        RenderHelper helper;
        const RenderHelper::Opened opened = fromFile ? helper.open(file, 20s) : helper.openData(pdf, 20s);
        QVERIFY(opened.ok);
        QCOMPARE(opened.pageCount, 3);
        QCOMPARE(opened.firstPageSize, QSizeF(300, 200));

        PdfPageRenderer local;
        QVERIFY(local.openData(pdf));
        const QImage expected = local.renderPage(1, QSize(150, 100));
        const QImage drawn = helper.render(1, QSize(150, 100), 20s);
        QCOMPARE(drawn.size(), QSize(150, 100));
        QCOMPARE(drawn.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
        QCOMPARE(helper.pageSize(2, 20s), QSizeF(300, 200));
        QVERIFY(helper.pageSize(9, 20s).isEmpty());

        const QImage png = QImage::fromData(helper.renderPng(0, QSize(300, 200), 20s), "PNG");
        QCOMPARE(png.size(), QSize(300, 200));
        QVERIFY(!png.hasAlphaChannel());
        QCOMPARE(helper.lastFailure(), RenderHelper::Failure::None);
        // An unknown page is refused without ending the helper.
        QVERIFY(helper.render(7, QSize(10, 10), 20s).isNull());
        QCOMPARE(helper.lastFailure(), RenderHelper::Failure::Refused);
        QVERIFY(helper.isRunning());
    }

    void tellsWhyAFileIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("error");
        QTest::newRow("not a PDF") << QByteArray("pas un PDF\n").repeated(30) << int(PdfPageRenderer::Error::NotPdf);
        QTest::newRow("cut short") << onePage(QSizeF(100, 100)).left(30) << int(PdfPageRenderer::Error::Damaged);
        QTest::newRow("password") << passwordProtected() << int(PdfPageRenderer::Error::Encrypted);
    }
    void tellsWhyAFileIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, error);
        TestEnv env;
        RenderHelper helper;
        const RenderHelper::Opened opened = helper.open(TestEnv::writeFile(env.home() + "/x.pdf", bytes), 20s);
        QVERIFY(!opened.ok);
        QCOMPARE(helper.lastFailure(), RenderHelper::Failure::Refused);
        QCOMPARE(int(opened.error), error);
    }

    // The bomb decodes whole in one drawing step: only a kill stops it.
    void aPageStillRunningAtItsLimitIsKilledAndTheNextRequestStartsAfresh()
    {
        RenderHelper helper;
        QVERIFY(helper.openData(jbig2Bomb(40000), 20s).ok);
        const int started = RenderHelper::startedCount();
        QVERIFY(helper.render(0, QSize(600, 840), 200ms).isNull());
        QCOMPARE(helper.lastFailure(), RenderHelper::Failure::TimedOut);
        QVERIFY(!helper.isRunning());

        QVERIFY(helper.openData(onePage(QSizeF(100, 100)), 20s).ok);
        QCOMPARE(RenderHelper::startedCount(), started + 1);
        QVERIFY(!helper.render(0, QSize(50, 50), 20s).isNull());
    }

    void givingUpFromAnotherThreadEndsTheWaitAndTheProcess_data()
    {
        QTest::addColumn<bool>("byKill");
        QTest::newRow("cancel check") << false;
        QTest::newRow("kill from the interface thread") << true;
    }
    void givingUpFromAnotherThreadEndsTheWaitAndTheProcess()
    {
        QFETCH(bool, byKill);
        RenderHelper helper;
        QVERIFY(helper.openData(jbig2Bomb(65000), 20s).ok);
        std::atomic_bool gaveUp = false;
        std::atomic_int asked = 0;   // asked at each slice of the wait for the page
        auto future = QtConcurrent::run([&] {
            return helper.render(0, QSize(600, 840), 600s, [&] {
                ++asked;
                return gaveUp.load();
            });
        });
        QTRY_VERIFY(asked.load() >= 3);
        if (byKill)
            helper.kill();
        else
            gaveUp = true;
        QTRY_VERIFY(future.isFinished());
        QVERIFY(future.result().isNull());
        QCOMPARE(helper.lastFailure(), RenderHelper::Failure::Cancelled);
        QVERIFY(!helper.isRunning());
    }

    // The helper, not this program, pays for a file that wants gigabytes:
    // its address space is capped, whatever poppler then does.
    void aHelperNeverGrowsPastItsMemoryCap()
    {
        const qint64 cap = 192LL * 1024 * 1024;
        RenderHelper helper(cap);
        QVERIFY(helper.openData(jbig2Bomb(40000), 20s).ok);   // two bitmaps of 200 MB
        helper.render(0, QSize(300, 420), 60s);
        helper.kill();
        QVERIFY(helper.peakMemoryKb() > 0);
        QVERIFY2(helper.peakMemoryKb() * 1024 < cap, qPrintable(QString::number(helper.peakMemoryKb())));
    }

    // A helper taken over by the file it draws could shrink a memory file
    // under the program's mapping (a fault on reading it) or change it:
    // only a file sealed against both, holding every pixel, is mapped.
    void onlySealedMemoryHoldingEveryPixelIsMapped_data()
    {
        QTest::addColumn<int>("seals");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("mapped");
        const int all = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
        QTest::newRow("sealed") << all << 40 * 30 * 4 << true;
        QTest::newRow("not sealed") << 0 << 40 * 30 * 4 << false;
        QTest::newRow("may shrink") << (all & ~F_SEAL_SHRINK) << 40 * 30 * 4 << false;
        QTest::newRow("may change") << (all & ~F_SEAL_WRITE) << 40 * 30 * 4 << false;
        QTest::newRow("too short") << all << 40 * 29 * 4 << false;
    }
    void onlySealedMemoryHoldingEveryPixelIsMapped()
    {
        QFETCH(int, seals);
        QFETCH(int, bytes);
        QFETCH(bool, mapped);
        QImage pixels(40, 30, QImage::Format_RGB32);
        pixels.fill(QColor(12, 120, 200));
        const int fd = ::memfd_create("test-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, pixels.constBits(), size_t(bytes)), ssize_t(bytes));
        QVERIFY(seals == 0 || ::fcntl(fd, F_ADD_SEALS, seals) == 0);
        const QImage image = RenderHelper::imageFromSealedMemory(fd, pixels.size());
        ::close(fd);   // the mapping outlives the file's descriptor
        QCOMPARE(!image.isNull(), mapped);
        if (mapped)
            QCOMPARE(image, pixels);

        int pipe[2];
        QVERIFY(::pipe(pipe) == 0);
        QVERIFY(RenderHelper::imageFromSealedMemory(pipe[0], QSize(1, 1)).isNull());
        ::close(pipe[0]);
        ::close(pipe[1]);
    }

    void aMissingHelperProgramIsAFailureNotACrash()
    {
        RenderHelper::setExecutablePathForTesting("/nonexistent/ormelune-render");
        RenderHelper helper;
        QVERIFY(!helper.openData(onePage(QSizeF(100, 100)), 20s).ok);
        QCOMPARE(helper.lastFailure(), RenderHelper::Failure::NotStarted);
        QVERIFY(helper.render(0, QSize(10, 10), 20s).isNull());
        RenderHelper::setExecutablePathForTesting({});
    }
};

QTEST_MAIN(TestRenderHelper)
#include "test_render_helper.moc"
