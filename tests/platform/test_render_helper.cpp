#include "platform/pdf_page_renderer.h"
#include "platform/plain_png.h"
#include "platform/render_helper.h"
#include "support/fake_render_helper.h"
#include "support/image_fixtures.h"
#include "support/pdf_fixtures.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>
#include <atomic>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace ormelune {

using namespace PdfFixtures;
using namespace ImageFixtures;
using namespace std::chrono_literals;

namespace {

// A page of text in a font the file does not carry (drawn in a font of the
// system's), a filled-in form field and a framed annotation.
QByteArray textAndForm()
{
    const QByteArray content = "BT /F1 24 Tf 50 700 Td (Erable du Japon) Tj ET BT /F2 14 Tf 50 650 Td (Taille, "
                               "rempotage, arrosage) Tj ET 0.2 0.5 0.2 rg 50 400 200 150 re f";
    return assemble(
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] /NeedAppearances true >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font "
         "<< /F1 5 0 R /F2 6 0 R >> >> /Annots [7 0 R 8 0 R] >>",
         stream(content), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         "<< /Type /Font /Subtype /TrueType /BaseFont /Georgia-Italic /FirstChar 32 /LastChar 126 >>",
         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (nom) /V (Pin noir) /Rect [50 300 300 330] "
         "/DA (/Helv 12 Tf 0 g) /P 3 0 R >>",
         "<< /Type /Annot /Subtype /Square /Rect [320 300 500 380] /C [1 0 0] /Border [0 0 3] /P 3 0 R >>"});
}

// A landscape page filled by a photograph-like picture (deflated RGB).
QByteArray picture()
{
    QImage image(600, 400, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor((x * 2) % 256, y % 256, (x + y) % 256));
    QByteArray rows;
    for (int y = 0; y < image.height(); ++y)
        rows.append(reinterpret_cast<const char *>(image.constScanLine(y)), image.width() * 3);
    return assemble({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 595] /Contents 4 0 R /Resources << /XObject "
                     "<< /Im 5 0 R >> >> >>",
                     stream("q 800 0 0 560 20 20 cm /Im Do Q"),
                     stream(qCompress(rows).mid(4),
                            "/Type /XObject /Subtype /Image /Width 600 /Height 400 "
                            "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode")});
}

// A handout as Qt writes PDFs, like the program's own sheets: its fonts
// embedded, a gradient band, a drawing and wrapped text, over two pages.
QByteArray writtenByQt()
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(300);
        QPainter p(&writer);
        const QRect page = p.viewport();
        for (int n = 0; n < 2; ++n) {
            if (n > 0)
                writer.newPage();
            QLinearGradient band(page.topLeft(), page.topRight());
            band.setColorAt(0, QColor(0x8A, 0x9A, 0x5B));
            band.setColorAt(1, QColor(0x4D, 0x60, 0x4B));
            p.fillRect(QRect(0, 0, page.width(), page.height() / 8), band);
            QFont title = p.font();
            title.setPointSize(28);
            p.setFont(title);
            p.setPen(Qt::white);
            p.drawText(QRect(60, 0, page.width(), page.height() / 8), Qt::AlignVCenter,
                       QStringLiteral("Érable du Japon n° %1 — taille d’été").arg(n + 1));
            p.setPen(QPen(QColor(0x4D, 0x60, 0x4B), 12));
            p.setBrush(QColor(0xF4, 0xF1, 0xEA));
            p.drawEllipse(QRect(page.width() / 4, page.height() / 5, page.width() / 2, page.width() / 3));
            QFont body = p.font();
            body.setPointSize(10);
            p.setFont(body);
            p.setPen(Qt::black);
            QString text;
            for (int i = 0; i < 40; ++i)
                text += QStringLiteral("Pincer les nouvelles pousses à deux paires de feuilles, ligne %1. ").arg(i);
            p.drawText(QRect(120, page.height() / 2, page.width() - 240, page.height() / 2 - 120), Qt::TextWordWrap,
                       text);
        }
    }
    return pdf;
}

// A PNG of w × h as the helper makes them: the encoder's own chunks left
// out.
QByteArray pngOf(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 60));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return PlainPng::stripped(png);
}

// The same with the size its header claims replaced.
QByteArray withHeaderSize(QByteArray png, quint32 w, quint32 h)
{
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char(w >> (24 - 8 * i));
        png[20 + i] = char(h >> (24 - 8 * i));
    }
    return png;
}

} // namespace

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

    // Every kind of page the helper draws under its limits and its filter
    // comes out exactly as the renderer draws it here, without them: text
    // in a font of the system's or embedded, form fields, annotations,
    // pictures, scans, small and large.
    void drawsEveryKindOfPageAsTheRendererDoes_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("text and form") << textAndForm() << QSize(595, 842);
        QTest::newRow("text and form, large") << textAndForm() << QSize(2480, 3508);
        QTest::newRow("picture") << picture() << QSize(842, 595);
        QTest::newRow("picture, large") << picture() << QSize(4000, 2826);
        QTest::newRow("scan") << jbig2Bomb(3000) << QSize(600, 840);
        QTest::newRow("shapes") << onePage(QSizeF(300, 200), 400) << QSize(1500, 1000);
        QTest::newRow("written by Qt, fonts embedded") << writtenByQt() << QSize(1240, 1754);
    }
    void drawsEveryKindOfPageAsTheRendererDoes()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(QSize, pixels);
        RenderHelper helper;
        QVERIFY(helper.openData(pdf, 20s).ok);
        PdfPageRenderer local;
        QVERIFY(local.openData(pdf));
        const QImage expected = local.renderPage(0, pixels).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!expected.isNull());
        QCOMPARE(helper.render(0, pixels, 60s).convertToFormat(QImage::Format_RGB32), expected);
        QCOMPARE(QImage::fromData(helper.renderPng(0, pixels, 60s), "PNG").convertToFormat(QImage::Format_RGB32),
                 expected);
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
        std::atomic_int asked = 0; // asked at each slice of the wait for the page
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
        QVERIFY(helper.openData(jbig2Bomb(40000), 20s).ok); // two bitmaps of 200 MB
        helper.render(0, QSize(300, 420), 60s);
        helper.kill();
        QVERIFY(helper.peakMemoryKb() > 0);
        QVERIFY2(helper.peakMemoryKb() * 1024 < cap, qPrintable(QString::number(helper.peakMemoryKb())));
    }

    // The helper draws every page into the same memory file: its pixels
    // are taken out of it at once, and only from a memory file (reading it
    // never waits) that holds them all.
    void pixelsAreTakenOutOfAMemoryFileHoldingThemAll_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("taken");
        QTest::newRow("memory file") << QByteArray("memory") << true;
        QTest::newRow("memory file sealed") << QByteArray("sealed") << true;
        QTest::newRow("too short") << QByteArray("short") << false;
        QTest::newRow("file on disk") << QByteArray("disk") << false;
        QTest::newRow("pipe") << QByteArray("pipe") << false;
    }
    void pixelsAreTakenOutOfAMemoryFileHoldingThemAll()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, taken);
        QImage pixels(40, 30, QImage::Format_RGB32);
        pixels.fill(QColor(12, 120, 200));
        const auto bytes = size_t(file == "short" ? 40 * 29 * 4 : pixels.sizeInBytes());
        QTemporaryDir dir;
        int fd = -1, other = -1;
        if (file == "pipe") {
            int pipe[2];
            QVERIFY(::pipe(pipe) == 0);
            fd = pipe[0];
            other = pipe[1];
        } else {
            fd = file == "disk"
                ? ::open(QFile::encodeName(dir.filePath("page")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)
                : ::memfd_create("test-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
            other = ::dup(fd);
        }
        QVERIFY(fd >= 0 && other >= 0);
        QCOMPARE(::write(other, pixels.constBits(), bytes), ssize_t(bytes));
        if (file == "sealed")
            QCOMPARE(::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL), 0);
        const QImage image = RenderHelper::imageFromMemoryFile(fd, pixels.size());
        QCOMPARE(!image.isNull(), taken);
        if (taken) {
            QCOMPARE(image, pixels);
            // The next page drawn over them leaves this one as it was.
            if (file == "memory") {
                const QByteArray next(qsizetype(bytes), '\xff');
                QCOMPARE(::pwrite(fd, next.constData(), bytes, 0), ssize_t(bytes));
                QCOMPARE(image, pixels);
            }
        }
        ::close(fd);
        ::close(other);
    }

    // So do the pages of a real helper.
    void aPageStaysAsDrawnWhenTheNextIsDrawn()
    {
        RenderHelper helper;
        QVERIFY(helper.openData(onePage(QSizeF(100, 100)), 20s).ok);
        const QImage page = helper.render(0, QSize(100, 100), 20s);
        QCOMPARE(page.size(), QSize(100, 100));
        const QImage copy = page.copy();
        QCOMPARE(page.pixelColor(50, 50), QColor(Qt::black));
        QCOMPARE(page.pixelColor(2, 2), QColor(Qt::white));
        QVERIFY(!helper.render(0, QSize(70, 50), 20s).isNull());
        QCOMPARE(page, copy);
    }

    // A helper taken over by the file it reads says what it likes: anything
    // but the answer asked for ends it, before its payload is read (a claim
    // of gigabytes is refused at once, not read until the time limit).
    void aHelperThatAnswersOtherwiseThanAskedIsKilled_data()
    {
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("failure");
        const int crashed = int(RenderHelper::Failure::Crashed);
        const QByteArray opened = "ok 1\n100 100\n|";
        QTest::newRow("page count beyond any book") << QByteArray("ok 2147483647\n100 100\n") << "open" << crashed;
        QTest::newRow("negative page count") << QByteArray("ok -1\n") << "open" << crashed;
        QTest::newRow("page count not a number") << QByteArray("ok many\n") << "open" << crashed;
        QTest::newRow("first page infinite") << QByteArray("ok 1\ninf 100\n") << "open" << crashed;
        QTest::newRow("first page not a number") << QByteArray("ok 1\nnan nan\n") << "open" << crashed;
        QTest::newRow("first page negative") << QByteArray("ok 1\n-5 100\n") << "open" << crashed;
        QTest::newRow("first page larger than any sheet") << QByteArray("ok 1\n1e300 100\n") << "open" << crashed;
        QTest::newRow("first page thinner than any sheet") << QByteArray("ok 1\n1e-300 100\n") << "open" << crashed;
        QTest::newRow("unknown refusal") << QByteArray("err 99\n") << "open" << crashed;
        QTest::newRow("refusal without a reason") << QByteArray("err 0\n") << "open" << crashed;
        QTest::newRow("unknown answer") << QByteArray("bonjour\n") << "open" << crashed;
        QTest::newRow("line without end") << QByteArray("!flood ok ") << "open" << crashed;
        QTest::newRow("silence") << QByteArray("!silent") << "open" << int(RenderHelper::Failure::TimedOut);
        QTest::newRow("pixels larger than asked") << opened + "img 800 1035 3312000\n"
                                                  << "render" << crashed;
        QTest::newRow("pixels not their length") << opened + "img 10 10 999\n"
                                                 << "render" << crashed;
        QTest::newRow("pixels past any size") << opened + "img 2147483647 2147483647 0\n"
                                              << "render" << crashed;
        QTest::newRow("pixels of gigabytes") << opened + "!flood img 6000 6000 144000000\n"
                                             << "render" << crashed;
        QTest::newRow("memory file larger than asked") << opened + "!shm 6000 6000"
                                                       << "render" << crashed;
        QTest::newRow("memory file missing") << opened + "shm 80 103 32960\n"
                                             << "render" << crashed;
        QTest::newRow("png larger than asked") << opened + "img 200 200 100\n"
                                               << "png" << crashed;
        QTest::newRow("png of gigabytes") << opened + "!flood img 80 103 99999999999\n"
                                          << "png" << crashed;
        QTest::newRow("page size infinite") << opened + "inf 1\n"
                                            << "size" << crashed;
        QTest::newRow("page size of a hair") << opened + "612 0.5\n"
                                             << "size" << crashed;
        QTest::newRow("sizes of another document") << opened + "sizes 5 40\n"
                                                   << "sizes" << crashed;
        QTest::newRow("sizes longer than their pages") << opened + "sizes 1 999999\n"
                                                       << "sizes" << crashed;
        QTest::newRow("sizes that are not sizes") << opened + "sizes 1 8\nabc def\n"
                                                  << "sizes" << crashed;
        QTest::newRow("speaking out of turn") << QByteArray("ok 1\n100 100\nla suite\n") << "size" << crashed;
    }
    void aHelperThatAnswersOtherwiseThanAskedIsKilled()
    {
        QFETCH(QByteArray, answers);
        QFETCH(QString, request);
        QFETCH(int, failure);
        FakeRenderHelper fake(answers);
        RenderHelper helper;
        const auto limit = failure == int(RenderHelper::Failure::TimedOut) ? 300ms : 20s;
        const RenderHelper::Opened opened = helper.openData("%PDF-1.4", limit);
        if (request == "open") {
            QVERIFY(!opened.ok);
        } else {
            // The fake writes each answer in one piece: whatever comes out
            // of turn came with the answer to the open.
            QVERIFY(opened.ok);
            if (request == "render")
                QVERIFY(helper.render(0, QSize(80, 103), limit).isNull());
            else if (request == "png")
                QVERIFY(helper.renderPng(0, QSize(80, 103), limit).isEmpty());
            else if (request == "size")
                QVERIFY(helper.pageSize(0, limit).isEmpty());
            else
                QVERIFY(!helper.pageSizes(limit).has_value());
        }
        QCOMPARE(int(helper.lastFailure()), failure);
        QVERIFY(!helper.isRunning());
    }

    // A picture the helper encodes as PNG is read here, as a cover, only
    // when it is a whole PNG of the size announced within the size asked,
    // made of the chunks a picture needs and nothing else, whose pixels
    // inflate to exactly that size: a header claiming gigabytes, junk, a
    // cut file, compressed text (a bomb of exactly the size asked) or any
    // other chunk ends the helper, and nothing is kept.
    void onlyAPngOfTheSizeAnnouncedIsTaken_data()
    {
        QTest::addColumn<QByteArray>("png");
        QTest::addColumn<bool>("taken");
        const QByteArray sound = pngOf(80, 103);
        QTest::newRow("sound") << sound << true;
        QTest::newRow("a word") << QByteArray("hello") << false;
        QTest::newRow("junk of a PNG's length") << QByteArray(sound.size(), 'x') << false;
        QTest::newRow("cut short") << sound.left(sound.size() - 20) << false;
        QTest::newRow("header of a huge picture") << withHeaderSize(sound, 16000, 15990) << false;
        QTest::newRow("header of a smaller picture") << withHeaderSize(sound, 40, 50) << false;
        QTest::newRow("no header first") << sound.left(8) + sound.mid(33) << false;
        QTest::newRow("signature only") << sound.left(8) << false;
        QTest::newRow("pixels in two chunks") << pngWithSplitPixels(sound) << true;
        QImage gray(80, 103, QImage::Format_Grayscale8);
        gray.fill(90);
        QTest::newRow("grey") << PlainPng::stripped(png(gray)) << true;
        QImage indexed(80, 103, QImage::Format_Indexed8);
        indexed.setColorTable({qRgb(0, 0, 0), qRgba(255, 255, 255, 0)});
        indexed.fill(1);
        QTest::newRow("palette with transparency") << PlainPng::stripped(png(indexed)) << true;
        QTest::newRow("fifty compressed texts") << pngWith(sound, compressedText(1 << 19).repeated(50)) << false;
        QTest::newRow("one compressed text") << pngWith(sound, compressedText(16)) << false;
        QTest::newRow("text") << pngWith(sound, pngChunk("tEXt", QByteArray("Title\0x", 7))) << false;
        QTest::newRow("international text") << pngWith(sound, pngChunk("iTXt", QByteArray(20, '\0'))) << false;
        QTest::newRow("colour profile") << pngWith(sound,
                                                   pngChunk("iCCP", QByteArray("p\0\0", 3) + qCompress("x").mid(4)))
                                        << false;
        QTest::newRow("resolution") << pngWith(sound, pngChunk("pHYs", QByteArray(9, '\0'))) << false;
        QTest::newRow("a chunk of its own") << pngWith(sound, pngChunk("ruSt", "secret")) << false;
        QTest::newRow("pixels for more rows") << pngWith(pngOf(80, 104), {}, 80, 103) << false;
        QTest::newRow("pixels for fewer rows") << pngWith(pngOf(80, 102), {}, 80, 103) << false;
        QTest::newRow("bytes after the end") << sound + "tail" << false;
        QByteArray wrongSum = sound;
        wrongSum[40] = char(wrongSum[40] ^ 1);
        QTest::newRow("a wrong checksum") << wrongSum << false;
    }
    void onlyAPngOfTheSizeAnnouncedIsTaken()
    {
        QFETCH(QByteArray, png);
        QFETCH(bool, taken);
        const QByteArray answer = "img 80 103 " + QByteArray::number(png.size()) + '\n' + png;
        FakeRenderHelper fake("ok 1\n100 100\n|!hex " + answer.toHex());
        RenderHelper helper;
        QVERIFY(helper.openData("%PDF-1.4", 20s).ok);
        const QByteArray got = helper.renderPng(0, QSize(80, 103), 20s);
        QCOMPARE(got, taken ? png : QByteArray());
        QCOMPARE(helper.lastFailure(), taken ? RenderHelper::Failure::None : RenderHelper::Failure::Crashed);
        QCOMPARE(helper.isRunning(), taken);
    }

    // A helper that could not set its limits or its filter says so and
    // ends: nothing is drawn, and the file is not blamed for it, whether it
    // said so before the request was through or in answer to it. Said by a
    // helper that answered before (confined, then taken over), it is one
    // more answer out of turn.
    void aHelperThatCannotConfineItselfIsToldApart_data()
    {
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<int>("failure");
        const int unconfined = int(RenderHelper::Failure::Unconfined);
        QTest::newRow("at once") << QByteArray("!atstart unconfined\n") << unconfined;
        QTest::newRow("when asked") << QByteArray("unconfined\n") << unconfined;
        QTest::newRow("after answering") << QByteArray("ok 1\n100 100\n|unconfined\n")
                                         << int(RenderHelper::Failure::Crashed);
    }
    void aHelperThatCannotConfineItselfIsToldApart()
    {
        QFETCH(QByteArray, answers);
        QFETCH(int, failure);
        FakeRenderHelper fake(answers);
        RenderHelper helper;
        // Longer than the channel holds: the helper is gone before it is sent.
        const RenderHelper::Opened opened = helper.openData("%PDF-1.4\n" + QByteArray(8 << 20, ' '), 20s);
        if (opened.ok)
            QVERIFY(helper.pageSize(0, 20s).isEmpty());
        QCOMPARE(opened.error, PdfOpenError::None);
        QCOMPARE(int(helper.lastFailure()), failure);
        QVERIFY(!helper.isRunning());
    }

    // Every helper has a processor limit, for a long reading session too: a
    // helper that could not finish the next request within what it has left
    // is replaced by a fresh one, the document opened again, before the
    // system would end it.
    void aWornHelperIsReplacedBeforeItsProcessorLimit()
    {
        FakeRenderHelper fake("ok 1\n100 100\n|!spin 2500 100 200\n");
        RenderHelper helper(RenderHelper::kDefaultMemoryCapBytes, 8);
        QVERIFY(helper.openData("%PDF-1.4", 20s).ok);
        QCOMPARE(helper.pageSize(0, 20s), QSizeF(100, 200)); // 2.5 s of its 8 spent
        const int started = RenderHelper::startedCount();
        fake.setAnswers("ok 1\n100 100\n|300 400\n"); // what a fresh one answers
        // 5 s and a second of margin would overrun the 5.5 s left; a fresh
        // helper has the whole 5 s to start and answer.
        QCOMPARE(helper.pageSize(0, 5s), QSizeF(300, 400));
        QCOMPARE(RenderHelper::startedCount(), started + 1);
    }

    void everyPageSizeComesFromTheHelper()
    {
        RenderHelper helper;
        QByteArray pdf = manyPages(3, QSizeF(300, 200));
        QVERIFY(helper.openData(pdf, 20s).ok);
        const std::optional<QList<QSizeF>> sizes = helper.pageSizes(20s);
        QVERIFY(sizes.has_value());
        QCOMPARE(*sizes, QList<QSizeF>(3, QSizeF(300, 200)));
        QVERIFY(helper.openData(zeroPages(), 20s).ok);
        const std::optional<QList<QSizeF>> none = helper.pageSizes(20s);
        QVERIFY(none && none->isEmpty());
        QVERIFY(helper.isRunning());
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

} // namespace ormelune

QTEST_MAIN(ormelune::TestRenderHelper)
#include "test_render_helper.moc"
