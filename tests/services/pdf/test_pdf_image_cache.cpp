/*
 * Tests how pictures are prepared for PDFs and kept in an on-disk cache. Some tests call
 * PdfImageCache directly and look at the returned bytes, the decode counter and the files in the
 * fixture's private cache directory. Others generate whole sheets through PdfService and count the
 * pictures placed in them, or see which cache files remain. File times matter throughout: they are
 * part of a cache entry's identity and decide its purge, so age() sets them by hand.
 */
#include "pdf_fixture.h"

#include "platform/clock.h"
#include "services/pdf/pdf_service.h"
#include "utils/errors.h"

#include <QBuffer>
#include <QImageReader>

namespace ormelune {

namespace {

// QImageReader ignores orientation tags unless told otherwise, so this shows the pixels as stored:
// a picture is upright here only if it was really turned. Undecodable bytes give a null image.
QImage decode(const QByteArray &bytes)
{
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    QImageReader r(&b);
    return r.read();
}

QStringList cacheFiles(const PdfFixture &f)
{
    return QDir(f.cache.path()).entryList(QDir::Files, QDir::Name);
}

// Moves the modification time back from Clock's now. The file must be open for setFileTime to
// work. A failed QVERIFY marks the test as failed but returns only from this helper.
void age(const QString &path, qint64 days)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(Clock::now().addDays(-days), QFileDevice::FileModificationTime));
}

} // namespace

class TestPdfImageCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondPreparationReadsTheCacheAndATouchedFileIsPreparedAgain()
    {
        PdfFixture f;
        const QString rel = f.putPicture("a.jpg", ImageFixtures::jpeg(PdfFixture::scene(3000, 2000, Qt::darkGreen)));
        // The counter is a running total, so the checks compare with its value at the start.
        const int decodes = PdfImageCache::decodeCount();
        const QByteArray first = PdfImageCache::loadAndDownscaleForPdf(rel, 1600, 83);
        const QByteArray second = PdfImageCache::loadAndDownscaleForPdf(rel, 1600, 83);
        QCOMPARE(PdfImageCache::decodeCount(), decodes + 1);
        QCOMPARE(first, second);
        // 2000 × 1600 / 3000 = 1066.67, and the fraction is dropped.
        QCOMPARE(decode(first).size(), QSize(1600, 1066));
        QCOMPARE(cacheFiles(f).size(), 1);
        QVERIFY(cacheFiles(f).first().startsWith("pdfimg_") && cacheFiles(f).first().endsWith(".jpg"));
        // "pdfimg_", forty characters that identify the entry, and ".jpg".
        QCOMPARE(cacheFiles(f).first().size(), 7 + 40 + 4);

        age(f.root + "/" + rel, 1); // a new modification time
        PdfImageCache::loadAndDownscaleForPdf(rel, 1600, 83);
        QCOMPARE(PdfImageCache::decodeCount(), decodes + 2);
        // The entry for the old modification time stays beside the new one; it is not replaced.
        QCOMPARE(cacheFiles(f).size(), 2);
        // Width and quality also belong to the key, so other settings give a third file.
        PdfImageCache::loadAndDownscaleForPdf(rel, 1400, 75);
        QCOMPARE(cacheFiles(f).size(), 3);
    }

    void picturesComeOutUprightNarrowedAndInTheirFormat_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("red");
        QTest::addColumn<bool>("png");
        QTest::newRow("narrower stays") << ImageFixtures::jpeg(ImageFixtures::marked(1200, 900)) << 1600
                                        << QSize(1200, 900) << "tl" << false;
        // Tag 6 asks for a quarter turn clockwise: 800 × 400 becomes 400 × 800 and the red corner
        // moves from top left to top right.
        QTest::newRow("turned by its tag")
            << ImageFixtures::jpeg(ImageFixtures::marked(800, 400), 6) << 1600 << QSize(400, 800) << "tr" << false;
        // The limit applies to the width after turning: 2400 × 1200 turns into 1200 × 2400, then
        // shrinks to 1000 × 2000. Narrowing first would give 500 × 1000.
        QTest::newRow("turned then narrowed")
            << ImageFixtures::jpeg(ImageFixtures::marked(2400, 1200), 8) << 1000 << QSize(1000, 2000) << "bl" << false;
        QImage alpha(300, 200, QImage::Format_ARGB32);
        alpha.fill(QColor(255, 0, 0, 120));
        QTest::newRow("transparency kept as PNG") << ImageFixtures::png(alpha) << 1600 << QSize(300, 200) << "" << true;
    }

    void picturesComeOutUprightNarrowedAndInTheirFormat()
    {
        QFETCH(QByteArray, source);
        QFETCH(int, maxWidth);
        QFETCH(QSize, size);
        QFETCH(QString, red);
        QFETCH(bool, png);
        PdfFixture f;
        // The .img name says nothing of the format, so the loader has to go by the content.
        const QByteArray bytes = PdfImageCache::loadAndDownscaleForPdf(f.putPicture("p.img", source), maxWidth, 83);
        QCOMPARE(bytes.startsWith("\x89PNG"), png);
        const QImage image = decode(bytes);
        QCOMPARE(image.size(), size);
        if (!red.isEmpty())
            QCOMPARE(ImageFixtures::redQuarter(image), red);
    }

    void aHugePictureIsNarrowedWithoutFailing()
    {
        PdfFixture f;
        // 108 million pixels take 108 MB at one byte each, and would take 432 MB at 32 bits a
        // pixel.
        QImage huge(12000, 9000, QImage::Format_Grayscale8);
        huge.fill(90);
        const QString rel = f.putPicture("huge.jpg", ImageFixtures::jpeg(huge, 0, 70));
        // Frees the source pixels before the loader decodes the file.
        huge = QImage();
        QCOMPARE(decode(PdfImageCache::loadAndDownscaleForPdf(rel, 1600, 83)).size(), QSize(1600, 1200));
    }

    void missingAndUndecodablePictures()
    {
        PdfFixture f;
        try {
            // A missing file throws, while a file that is there but cannot be decoded gives an
            // empty optional. Neither leaves anything in the cache.
            PdfImageCache::prepare("photos/none.jpg", 1600, 83);
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), QStringLiteral("Image introuvable : photos/none.jpg"));
        }
        const QString broken = f.putPicture("broken.jpg", QByteArray(4096, 'x'));
        QVERIFY(!PdfImageCache::prepare(broken, 1600, 83).has_value());
        QVERIFY(cacheFiles(f).isEmpty());
    }

    void purgeDeletesOnlyOldCacheFilesOnFullSheets()
    {
        PdfFixture f;
        f.addTree("t", "Buis");
        const QString old = f.cache.path() + "/pdfimg_old.jpg";
        const QString recent = f.cache.path() + "/pdfimg_recent.jpg";
        const QString foreign = f.cache.path() + "/notes.txt";
        for (const QString &p : {old, recent, foreign})
            ImageFixtures::write(p, "x");
        // Eight and six days lie on either side of the purge limit. The foreign file is older than
        // both, so only its name can spare it.
        age(old, 8);
        age(recent, 6);
        age(foreign, 30);
        // The call that must not purge comes first, while the old file is still there to be kept.
        PdfService::generateBonsaiPdfCustomBytes("t", PdfConfig(), true, true);
        QVERIFY(QFile::exists(old));
        PdfService::generateBonsaiPdfCustomBytes("t", PdfConfig(), true);
        QVERIFY(!QFile::exists(old));
        QVERIFY(QFile::exists(recent));
        QVERIFY(QFile::exists(foreign));
    }

    void loadersSkipTinyCacheFilesAndUnlistedFormats()
    {
        PdfFixture f;
        f.addTree("t", "Buis");
        const QString cover = f.putPicture("cover.jpg", ImageFixtures::jpeg(PdfFixture::scene(800, 600, Qt::cyan)));
        f.addPhoto("c", cover, "cover", "t");
        PdfConfig coverOnly;
        // With the other views off, the cover is the only picture that can be counted.
        coverOnly.coverOptions.showLeft = coverOnly.coverOptions.showRight = coverOnly.coverOptions.showBack = false;
        QCOMPARE(f.imageCount(PdfService::generateBonsaiPdfCustomBytes("t", coverOnly, false, true)), 1);

        // A damaged cache entry of 20 bytes stands for the cover photo.
        const QString abs = f.root + "/" + cover;
        const QString cacheFile = f.cache.path() + "/"
            + PdfImageCache::cacheFileName(abs, 2400, 83, QFileInfo(abs).lastModified().toMSecsSinceEpoch());
        // The name is rebuilt from the path, width, quality and file time that the sheet uses. If
        // any of them differed, the real entry would survive and the count below would stay at 1.
        QFile::remove(cacheFile);
        ImageFixtures::write(cacheFile, QByteArray(20, 'z'));
        QCOMPARE(f.imageCount(PdfService::generateBonsaiPdfCustomBytes("t", coverOnly, false, true)), 0);

        // Without a photo block only .jpg, .jpeg and .png files are taken.
        f.addWork("w", "t", {}, PdfFixture::ms(2025, 1, 1), PdfFixture::ms(2025, 1, 1));
        const QByteArray jpeg = ImageFixtures::jpeg(PdfFixture::scene(400, 300, Qt::yellow));
        f.addPhoto("p1", f.putPicture("one.JPEG", jpeg), "travail", "t", "w", 1);
        // The same JPEG bytes under another extension, so only the file name can exclude it; the
        // upper-case JPEG above is accepted.
        f.addPhoto("p2", f.putPicture("two.webp", jpeg), "travail", "t", "w", 2);
        PdfConfig sheet = coverOnly;
        // Takes the cover out of the count, leaving only the photos of the work.
        sheet.coverOptions.showCover = false;
        sheet.selectedTravailUuids = {"w"};
        QCOMPARE(f.imageCount(PdfService::generateBonsaiPdfCustomBytes("t", sheet, false)), 1);
        // With a block every photo of the work is looked up by uuid.
        sheet.travailPhotos = {{"w", PdfTravailPhotoBlock()}};
        QCOMPARE(f.imageCount(PdfService::generateBonsaiPdfCustomBytes("t", sheet, false)), 2);
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestPdfImageCache)
#include "test_pdf_image_cache.moc"
