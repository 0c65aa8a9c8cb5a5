/*
 * Feeds PdfPageRenderer small PDFs built in memory, from bytes or through a file in a temporary
 * home, and checks what it reports and draws. Each test opens a document first, then asks for page
 * sizes or images and samples their pixels. Refused files must leave the renderer closed, with a
 * matching error and text. The last tests cover the limits on a render (largest side, time, abort
 * check) and separate renderers working in parallel.
 */
#include "platform/pdf_page_renderer.h"
#include "support/pdf_fixtures.h"
#include "support/test_env.h"

#include <QtConcurrent/QtConcurrentMap>
#include <QtTest>
#include <atomic>

namespace ormelune {

using namespace PdfFixtures;

namespace {

// Page 1 (200 × 200 pt, no content of its own) carries a free-text note whose
// appearance is a black square at the bottom left, and a filled-in text field
// whose appearance is a blue square at the top right. Page 2 is 200 × 100 pt
// turned a quarter.
QByteArray annotatedPdf()
{
    // The references follow each string's place in the list, counted from 1: the catalog is 1, the
    // first page 3, its annotations 4 and 5, their appearances 6 and 7, the turned page 8.
    // Inserting an object anywhere but at the end means renumbering the references to those after
    // it.
    return assemble({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R 8 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R] >>",
        "<< /Type /Annot /Subtype /FreeText /Rect [10 10 90 90] /Contents (Taille en juin) /DA (0 g /Helv 12 Tf)"
        " /AP << /N 6 0 R >> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (espece) /V (Erable) /Rect [110 110 190 190] /P 3 0 R"
        " /AP << /N 7 0 R >> >>",
        stream("0 0 0 rg 0 0 80 80 re f", "/Type /XObject /Subtype /Form /BBox [0 0 80 80]"),
        stream("0 0 1 rg 0 0 80 80 re f", "/Type /XObject /Subtype /Form /BBox [0 0 80 80]"),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate 90 >>",
    });
}

// Compares channel by channel, each allowed to differ by less than 40, and ignores alpha. White
// against yellow fails on blue alone, 255 against 0.
bool near(QRgb pixel, QColor expected)
{
    return std::abs(qRed(pixel) - expected.red()) < 40 && std::abs(qGreen(pixel) - expected.green()) < 40
        && std::abs(qBlue(pixel) - expected.blue()) < 40;
}

} // namespace

class TestPdfPageRenderer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rendersFromFileOrBytesOnWhite_data()
    {
        QTest::addColumn<bool>("fromFile");
        QTest::newRow("file") << true;
        QTest::newRow("bytes") << false;
    }
    void rendersFromFileOrBytesOnWhite()
    {
        QFETCH(bool, fromFile);
        TestEnv env;
        const QByteArray pdf = onePage(QSizeF(612, 792));
        const QString file = TestEnv::writeFile(env.home() + "/Érable « été ».pdf", pdf);
        PdfPageRenderer renderer;
        QVERIFY(fromFile ? renderer.open(file) : renderer.openData(pdf));
        QVERIFY(renderer.isOpen());
        QCOMPARE(renderer.error(), PdfPageRenderer::Error::None);
        QVERIFY(renderer.errorText().isEmpty());
        QCOMPARE(renderer.pageCount(), 1);
        QCOMPARE(renderer.pageSizePoints(0), QSizeF(612, 792));
        // Pages count from 0, so 1 is already past the end of this one-page file; the answer is an
        // empty size.
        QVERIFY(renderer.pageSizePoints(1).isEmpty());

        // A point is 1/72 inch: 612 × 150 / 72 = 1275 and 792 × 150 / 72 = 1650.
        const QImage atDpi = renderer.renderPageAtDpi(0, 150);
        QCOMPARE(atDpi.size(), QSize(1275, 1650));
        // Exactly the size asked, even with other proportions.
        const QImage image = renderer.renderPage(0, QSize(301, 200));
        QCOMPARE(image.size(), QSize(301, 200));
        QCOMPARE(image.format(), QImage::Format_RGB32);
        // The corner shows the white laid under the page, the middle the dark content drawn over
        // it.
        QCOMPARE(image.pixel(0, 0), qRgb(255, 255, 255));
        QVERIFY(qGray(image.pixel(150, 100)) < 40);
        QVERIFY(renderer.renderPage(1, QSize(10, 10)).isNull());
        QVERIFY(renderer.renderPage(0, QSize(0, 10)).isNull());

        renderer.close();
        QVERIFY(!renderer.isOpen());
        QCOMPARE(renderer.pageCount(), 0);
    }

    void drawsAnnotationsAndFormFields()
    {
        PdfPageRenderer renderer;
        QVERIFY(renderer.openData(annotatedPdf()));
        QCOMPARE(renderer.pageCount(), 2);
        QCOMPARE(renderer.pageSizePoints(1), QSizeF(100, 200)); // turned a quarter

        const QImage page = renderer.renderPageAtDpi(0, 72);
        QCOMPARE(page.size(), QSize(200, 200));
        // PDF counts y from the bottom and the image from the top, one pixel to a point at 72 dpi.
        // Pixel (50, 150) is therefore point (50, 50), inside the note's rectangle, and pixel
        // (150, 50) is point (150, 150), inside the field's. Pixel (5, 5) lies outside both.
        QVERIFY(near(page.pixel(5, 5), Qt::white));
        QVERIFY2(near(page.pixel(50, 150), Qt::black), "the free-text note is missing");
        QVERIFY2(near(page.pixel(150, 50), Qt::blue), "the form field is missing");
        QCOMPARE(renderer.renderPageAtDpi(1, 72).size(), QSize(100, 200));
    }

    // A filled-in field saved without its own picture: the value is drawn
    // from the field's settings.
    void drawsAFieldThatOnlyHasItsValue()
    {
        // The widget has no /AP entry, so its yellow background must come from /MK and its text
        // from /V, set in the font and size of /DA.
        const QByteArray pdf = assemble({
            "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /NeedAppearances true"
            " /DR << /Font << /Helv 5 0 R >> >> /DA (/Helv 0 Tf 0 g) >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [4 0 R] >>",
            "<< /Type /Annot /Subtype /Widget /FT /Tx /T (nom) /V (MMMMMMMM) /Rect [10 10 190 90] /P 3 0 R"
            " /DA (/Helv 40 Tf 0 g) /MK << /BG [1 1 0] >> >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        });
        PdfPageRenderer renderer;
        QVERIFY(renderer.openData(pdf));
        const QImage page = renderer.renderPageAtDpi(0, 72);
        // Pixels are counted over the whole page rather than sampled, because where the letters
        // fall depends on the font used.
        int dark = 0, yellow = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb p = page.pixel(x, y);
                // A comparison adds 0 or 1. Pure yellow has a grey value of 215, so the background
                // never counts as dark.
                dark += qGray(p) < 60;
                yellow += near(p, Qt::yellow);
            }
        QVERIFY2(yellow > 1000, "the field's background is missing");
        QVERIFY2(dark > 200, "the field's value is missing");
    }

    void refusesWhatItCannotOpen_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("missing") << QByteArray() << int(PdfPageRenderer::Error::NotFound)
                                 << "Le fichier PDF est introuvable ou illisible.";
        // The text contains the letters PDF but no "%PDF-" header, which is what must tell it from
        // a damaged file.
        QTest::newRow("not a PDF") << QByteArray("GIF89a, pas un PDF\n").repeated(50)
                                   << int(PdfPageRenderer::Error::NotPdf) << "Ce fichier n’est pas un PDF.";
        // Cut after 24 bytes, the data still starts like a PDF but has lost the rest of the
        // document, hence Damaged rather than NotPdf.
        QTest::newRow("header only") << onePage(QSizeF(612, 792)).left(24) << int(PdfPageRenderer::Error::Damaged)
                                     << "Ce PDF est endommagé et ne peut pas être lu.";
        QTest::newRow("password") << passwordProtected() << int(PdfPageRenderer::Error::Encrypted)
                                  << "Ce PDF est protégé par un mot de passe.";
    }
    void refusesWhatItCannotOpen()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, error);
        QFETCH(QString, text);
        TestEnv env;
        const QString file = env.home() + "/x.pdf";
        // The "missing" row writes nothing, so its path names no file.
        if (!bytes.isEmpty())
            TestEnv::writeFile(file, bytes);
        PdfPageRenderer renderer;
        QVERIFY(renderer.openData(onePage(QSizeF(100, 100))));
        // A failed open leaves nothing of the previous document behind.
        QVERIFY(!renderer.open(file));
        QCOMPARE(int(renderer.error()), error);
        QCOMPARE(renderer.errorText(), text);
        QVERIFY(!renderer.isOpen());
        QCOMPARE(renderer.pageCount(), 0);
        QVERIFY(renderer.renderPageAtDpi(0, 72).isNull());
        // A missing file has no counterpart in memory; the other rows must give the same error
        // from bytes as from disk.
        if (!bytes.isEmpty()) {
            QVERIFY(!renderer.openData(bytes));
            QCOMPARE(int(renderer.error()), error);
        }
    }

    // Real files carry mail headers or printer junk before "%PDF-"; whatever
    // poppler opens is shown, however far the header is.
    void opensWhatPopplerOpensWhateverComesFirst_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("a line of junk") << QByteArray("From: scanner@example.org\r\n");
        // 9 bytes × 300 put the header 2700 bytes in.
        QTest::newRow("past the first kilobyte") << QByteArray("garbage \n").repeated(300);
        // The length is given because the literal starts with a zero byte; without it the array
        // would end there and be empty.
        QTest::newRow("binary bytes") << QByteArray("\x00\xff\xfe\x01%%\n", 6).repeated(20);
    }
    void opensWhatPopplerOpensWhateverComesFirst()
    {
        QFETCH(QByteArray, before);
        TestEnv env;
        // A PDF records the byte offsets of its objects, so whatever is put in front shifts them
        // all.
        const QByteArray bytes = before + onePage(QSizeF(200, 200));
        const QString file = TestEnv::writeFile(env.home() + "/junk before.pdf", bytes);
        PdfPageRenderer renderer;
        QVERIFY2(renderer.open(file), qPrintable(renderer.errorText()));
        QCOMPARE(renderer.pageCount(), 1);
        const QImage page = renderer.renderPage(0, QSize(100, 100));
        QVERIFY(qGray(page.pixel(50, 50)) < 40);
        QVERIFY(renderer.openData(bytes));
    }

    // A page the size of a wall at 600 dpi would need tens of gigabytes: the
    // cap must apply before anything is drawn.
    void capsTheSizeBeforeDrawing()
    {
        PdfPageRenderer renderer;
        QVERIFY(renderer.openData(onePage(QSizeF(14400, 7200))));
        // Uncapped, this is 14400 / 72 × 600 = 120000 by 60000 pixels, about 29 GB at four bytes
        // each. The page is twice as wide as high, so the expected 3000 holds only while
        // kDefaultMaxSide is 6000.
        QCOMPARE(renderer.renderPageAtDpi(0, 600).size(), QSize(PdfPageRenderer::kDefaultMaxSide, 3000));
        renderer.setMaxSide(500);
        QCOMPARE(renderer.renderPage(0, QSize(200000, 100000)).size(), QSize(500, 250));
        // Scaling by 500 / 1000000 would leave a width of 0.05; it is kept at 1 so that the image
        // still exists.
        QCOMPARE(renderer.cappedSize(QSize(100, 1000000)), QSize(1, 500));
        QCOMPARE(renderer.cappedSize(QSize(400, 300)), QSize(400, 300));
        QVERIFY(renderer.cappedSize(QSize(-4, 300)).isEmpty());
        // No finite size follows from this resolution. A capped image passes, and so does a null
        // one, whose width is 0.
        QVERIFY(renderer.renderPageAtDpi(0, std::numeric_limits<double>::infinity()).size().width() <= 500);
    }

    // The limit is the test's: spent before the first look at it, or never
    // reached however busy the machine is.
    void abortsARenderThatRunsTooLong()
    {
        PdfPageRenderer renderer;
        QVERIFY(renderer.openData(onePage(QSizeF(600, 600), 4000)));
        renderer.setTimeLimit(std::chrono::milliseconds(0));
        QVERIFY(renderer.renderPageAtDpi(0, 72).isNull());
        QVERIFY(renderer.lastRenderAborted());

        renderer.setTimeLimit(std::chrono::milliseconds::max());
        int asked = 0;
        // Answers false twice and true the third time, so the page must take long enough to draw
        // for three looks. The counter is captured by reference and has to outlive the check's
        // use.
        renderer.setAbortCheck([&asked] { return ++asked > 2; });
        QVERIFY(renderer.renderPageAtDpi(0, 72).isNull());
        QVERIFY(renderer.lastRenderAborted());
        QVERIFY(asked > 2);

        // An empty function removes the check. The time limit is still the largest possible, so
        // this render must finish and clear the aborted flag left by the one before.
        renderer.setAbortCheck({});
        QVERIFY(!renderer.renderPageAtDpi(0, 72).isNull());
        QVERIFY(!renderer.lastRenderAborted());
    }

    void instancesWorkOnSeveralThreadsAtOnce()
    {
        const QByteArray pdf = onePage(QSizeF(300, 300), 200);
        QList<int> jobs(16);
        std::iota(jobs.begin(), jobs.end(), 0);
        // Each job has its own renderer and shares only the constant bytes, which outlive the jobs
        // because the call blocks until all are done. Results come back in job order, and the
        // width 100 + i shows whether each one belongs to its job.
        const QList<QSize> sizes = QtConcurrent::blockingMapped(jobs, [&pdf](int i) {
            PdfPageRenderer renderer;
            // QVERIFY returns without a value, which a lambda returning QSize cannot do. A failed
            // open gives an invalid size instead, and the comparison on the test's own thread
            // catches it.
            if (!renderer.openData(pdf))
                return QSize();
            return renderer.renderPage(0, QSize(100 + i, 100)).size();
        });
        for (int i = 0; i < sizes.size(); ++i)
            QCOMPARE(sizes[i], QSize(100 + i, 100));
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestPdfPageRenderer)
#include "test_pdf_page_renderer.moc"
