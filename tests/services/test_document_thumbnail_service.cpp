/*
 * Renders the first page of PDFs to PNG thumbnails and checks size, content, failures, batches and
 * deletion. The PDFs are made on the spot: makePdf() draws good ones with Qt, while assemblePdf()
 * puts together by hand the odd ones that Qt would not write. Tests that need files call
 * initRoot(), write a PDF under biblio_documents, call the service with a path and a uuid, then
 * look at thumbnails/<uuid>.png. Failure is reported as an empty optional, and it must leave the
 * disk as it was.
 */
#include "services/app_paths.h"
#include "services/document_thumbnail_service.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPdfDocument>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QtTest>
#include <cmath>
#include <limits>

namespace {

// A one-page PDF of the given size in points, a black square in the middle.
QByteArray makePdf(const QSizeF &points)
{
    QByteArray bytes;
    {
        // The inner block matters. The painter and then the writer finish the PDF as they are
        // destroyed, in reverse order of declaration, so the bytes are complete only after the
        // closing brace.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(points, QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dots per inch one drawing unit is one point, so the page size can serve directly
        // as coordinates. The zero margins put the origin at the page corner.
        writer.setResolution(72);
        QPainter painter(&writer);
        const QRectF page(QPointF(0, 0), points);
        // A quarter of the page each way. On a 612 by 792 page that is 153 by 198, starting at
        // (229.5, 297), so the corners stay blank and the centre is black.
        QRectF square(0, 0, points.width() / 4, points.height() / 4);
        square.moveCenter(page.center());
        painter.fillRect(square, Qt::black);
    }
    return bytes;
}

// Assembles a PDF from numbered objects with a correct cross-reference table.
QByteArray assemblePdf(const QList<QByteArray> &objects, const QByteArray &trailerExtra)
{
    // Objects are numbered from 1 in list order. The first must be the catalog, because the
    // trailer names object 1 as the root, and references such as "2 0 R" inside the bodies depend
    // on the same order.
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // The offset is noted before the object is added, since the table must point at its first
        // byte. The first object starts at 9, right after the header line.
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    // Taken before the table is appended: startxref must give the place where the word "xref"
    // begins.
    const qsizetype xref = out.size();
    // The count is one more than the number of objects because entry 0, the head of the free list,
    // is part of the table. Each entry must be exactly 20 bytes, so the space before the line
    // break is needed.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Offsets are padded with zeros to ten digits: 9 becomes "0000000009".
    for (qsizetype o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R " + trailerExtra
           + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray zeroPagePdf()
{
    // The structure is valid and the page tree is empty, so a reader can open the file and then
    // finds nothing to render.
    return assemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}, {});
}

// Standard security handler whose check values match no empty password: the
// file can only be opened with a password we do not have.
QByteArray passwordProtectedPdf()
{
    // 32 bytes written as 64 hexadecimal digits, the length that /O and /U have in this revision
    // of the handler.
    const QByteArray junk32 = QByteArray(32, '\x5a').toHex();
    // Object 4 holds the encryption settings and is reached through /Encrypt in the trailer. /ID
    // has to be present as well, because this handler uses it to derive the key.
    return assemblePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                        "<< /Filter /Standard /V 1 /R 2 /O <" + junk32 + "> /U <" + junk32 + "> /P -44 >>"},
                       "/Encrypt 4 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>]");
}

QString thumbFor(const QString &uuid)
{
    return AppPaths::toAbsPath("biblio_documents/thumbnails/" + uuid + ".png");
}

} // namespace

class TestDocumentThumbnailService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Points become pixels at 150/72 and are cut down, not rounded: for A4, 841.89 gives 1753.9
    // and then 1753. A default QSize, which is invalid, means the page has no usable size.
    void targetSizeIs150DpiCapped_data()
    {
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("A4") << QSizeF(595.28, 841.89) << QSize(1240, 1753);
        QTest::newRow("US letter") << QSizeF(612, 792) << QSize(1275, 1650);
        // At 150 dpi the page would be about 1754 by 2480. Bringing the long side down to 2000
        // scales the short one to 1414.
        QTest::newRow("A3 capped, ratio kept") << QSizeF(841.89, 1190.55) << QSize(1414, 2000);
        QTest::newRow("enormous square") << QSizeF(1e7, 1e7) << QSize(2000, 2000);
        // Scaling the width to 2000 leaves the height far below one pixel, so it is raised to 1.
        // The page did have whole pixels on both sides before the cap.
        QTest::newRow("enormous strip keeps a pixel") << QSizeF(1e9, 10) << QSize(2000, 1);
        QTest::newRow("tiny") << QSizeF(1, 1) << QSize(2, 2);
        // 0.2 points make about 0.4 pixel before any cap applies, so this page gets no size,
        // unlike the strip above.
        QTest::newRow("under a pixel") << QSizeF(0.2, 100) << QSize();
        QTest::newRow("no area") << QSizeF(0, 0) << QSize();
        QTest::newRow("negative") << QSizeF(-595, 842) << QSize();
        QTest::newRow("not a number") << QSizeF(std::nan(""), 842) << QSize();
        QTest::newRow("infinite") << QSizeF(std::numeric_limits<double>::infinity(), 842) << QSize();
    }
    void targetSizeIs150DpiCapped()
    {
        QFETCH(QSizeF, points);
        QFETCH(QSize, pixels);
        QCOMPARE(DocumentThumbnailService::targetSize(points), pixels);
    }

    // Names with accents, spaces, quotes and a capital extension; relative and
    // absolute; ordinary, small and enormous pages.
    void writesFirstPageOnWhite_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<bool>("passAbsolute");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("letter, relative") << "a.pdf" << QSizeF(612, 792) << false << QSize(1275, 1650);
        QTest::newRow("odd name, absolute") << "Érable d'\"été\" – taille.PDF" << QSizeF(612, 792) << true
                                            << QSize(1275, 1650);
        // 150 points are 312.5 pixels, cut to 312.
        QTest::newRow("odd name, relative") << "Pins noirs (2).PDF" << QSizeF(300, 150) << false << QSize(625, 312);
        // Uncapped this would be 30000 by 15000 pixels. The cap keeps both the image and the
        // memory needed for it small.
        QTest::newRow("enormous page") << "poster.pdf" << QSizeF(14400, 7200) << false << QSize(2000, 1000);
    }
    void writesFirstPageOnWhite()
    {
        QFETCH(QString, fileName);
        QFETCH(QSizeF, points);
        QFETCH(bool, passAbsolute);
        QFETCH(QSize, expected);
        TestEnv env;
        const QString root = env.initRoot();
        TestEnv::writeFile(root + "/biblio_documents/" + fileName, makePdf(points));
        const QString uuid = "0b9d5c56-7a56-4f6e-9a39-1d2b8f7e0c11";

        const QString passed = passAbsolute ? root + "/biblio_documents/" + fileName : "biblio_documents/" + fileName;
        const auto out = DocumentThumbnailService::generate(passed, uuid);
        QVERIFY(out.has_value());
        // The result is relative to the root even when an absolute path was passed, and it is
        // named after the uuid, so nothing of the PDF's own name reaches it.
        QCOMPARE(*out, "biblio_documents/thumbnails/" + uuid + ".png");
        QVERIFY(env.log().has(Log::Channel::Developer, "🖼 Miniature générée → " + root + "/" + *out));

        const QImage img(root + "/" + *out);
        QCOMPARE(img.size(), expected);
        QVERIFY(!img.hasAlphaChannel());
        QCOMPARE(img.pixel(0, 0), qRgb(255, 255, 255));   // paper, not transparency
        // The centre falls inside the black square that makePdf() draws. The threshold leaves some
        // room for rendering differences.
        QVERIFY(qGray(img.pixel(img.width() / 2, img.height() / 2)) < 40);   // the drawing
    }

    void badPdfsGiveNothingAndKeepTheOldThumbnail_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("logLine");   // empty: the failure is silent
        QTest::newRow("empty file") << QByteArray() << QString();
        QTest::newRow("not a PDF") << QByteArray("this is no pdf at all\n").repeated(40) << QString();
        // The first bytes of a real PDF: enough to be recognised as one, with no page or table
        // behind them.
        QTest::newRow("header only") << makePdf(QSizeF(612, 792)).left(24) << QString();
        QTest::newRow("password-protected") << passwordProtectedPdf() << QString();
        // The one failure here that is logged. The file opens normally, so the lack of pages is
        // found in a later step than the other errors.
        QTest::newRow("no page") << zeroPagePdf() << "⚠️ [Thumbnail] PDF sans pages : biblio_documents/bad.pdf";
    }
    void badPdfsGiveNothingAndKeepTheOldThumbnail()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, logLine);
        TestEnv env;
        const QString root = env.initRoot();
        const QString uuid = "doc-1";

        // The test's own hand-made fixtures must be what they claim to be.
        TestEnv::writeFile(root + "/biblio_documents/bad.pdf", bytes);
        {
            // The probe lives in its own block so that the document is closed before generate()
            // opens the same file.
            QPdfDocument probe;
            const auto err = probe.load(root + "/biblio_documents/bad.pdf");
            if (QByteArray(QTest::currentDataTag()) == "password-protected")
                QCOMPARE(err, QPdfDocument::Error::IncorrectPassword);
            if (QByteArray(QTest::currentDataTag()) == "no page")
                QCOMPARE(probe.pageCount(), 0);
        }

        QVERIFY(!DocumentThumbnailService::generate("biblio_documents/bad.pdf", uuid).has_value());
        QVERIFY(!QFileInfo::exists(thumbFor(uuid)));
        if (!logLine.isEmpty())
            QVERIFY(env.log().has(Log::Channel::Developer, logLine));

        // A good thumbnail made earlier survives a later failure.
        TestEnv::writeFile(root + "/biblio_documents/good.pdf", makePdf(QSizeF(100, 100)));
        // The same uuid as for the bad PDF, so both calls aim at one thumbnail file and a careless
        // failure would overwrite or remove it.
        QVERIFY(DocumentThumbnailService::generate("biblio_documents/good.pdf", uuid).has_value());
        QFile f(thumbFor(uuid));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray kept = f.readAll();
        f.close();
        QVERIFY(!DocumentThumbnailService::generate("biblio_documents/bad.pdf", uuid).has_value());
        // Reopening starts again at the beginning, and the bytes are compared whole, so even a
        // rewrite with other content would show.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), kept);
    }

    void missingPdfOrUnusableUuid()
    {
        TestEnv env;
        // This call has to stay ahead of initRoot(), as it covers the state in which no data root
        // is set.
        QVERIFY(!DocumentThumbnailService::generate("biblio_documents/a.pdf", "u").has_value());   // no root yet
        const QString root = env.initRoot();
        QVERIFY(!DocumentThumbnailService::generate("biblio_documents/absent.pdf", "u").has_value());
        QVERIFY(env.log().has(Log::Channel::Developer, "⚠️ [Thumbnail] Fichier introuvable : biblio_documents/absent.pdf"));
        // A failed call must not even create the thumbnails folder.
        QVERIFY(!QFileInfo::exists(root + "/biblio_documents/thumbnails"));

        TestEnv::writeFile(root + "/biblio_documents/a.pdf", makePdf(QSizeF(100, 100)));
        // The uuid becomes a file name, so values that are empty, climb, name a sub-folder or
        // start with a dot are refused. The PDF itself is good, which leaves the uuid as the
        // cause.
        for (const QString uuid : {"", "../../escape", "sub/x", "..", ".hidden"})
            QVERIFY2(!DocumentThumbnailService::generate("biblio_documents/a.pdf", uuid).has_value(), qPrintable(uuid));
        // "../../escape" would climb from biblio_documents/thumbnails to the root, which is why
        // the file is looked for there.
        QVERIFY(!QFileInfo::exists(root + "/escape.png"));
        QVERIFY(!QFileInfo::exists(root + "/biblio_documents/thumbnails"));
    }

    void regeneratingReplacesTheFile()
    {
        TestEnv env;
        const QString root = env.initRoot();
        TestEnv::writeFile(root + "/biblio_documents/a.pdf", makePdf(QSizeF(100, 100)));
        TestEnv::writeFile(root + "/biblio_documents/b.pdf", makePdf(QSizeF(200, 100)));
        const auto first = DocumentThumbnailService::generate("biblio_documents/a.pdf", "u");
        const auto second = DocumentThumbnailService::generate("biblio_documents/b.pdf", "u");
        QVERIFY(first && second);
        QCOMPARE(*first, *second);
        // The first page would give 208 by 208, so 416 by 208 shows that the second rendering took
        // its place.
        QCOMPARE(QImage(root + "/" + *second).size(), QSize(416, 208));
        // No temporary file is left beside it.
        QCOMPARE(QDir(root + "/biblio_documents/thumbnails").entryList(QDir::Files), QStringList{"u.png"});
    }

    void batchRendersOffTheCallingThread()
    {
        TestEnv env;
        const QString root = env.initRoot();
        QList<DocumentThumbnailService::Request> requests;
        for (int i = 0; i < 12; ++i) {
            const QString name = QString("doc %1.pdf").arg(i);
            // Requests 3, 7 and 11 get a broken file. The others differ in width by one point
            // each, so that an image can be tied to its own request.
            TestEnv::writeFile(root + "/biblio_documents/" + name, i % 4 == 3 ? QByteArray("broken") : makePdf(QSizeF(100 + i, 100)));
            requests.append(DocumentThumbnailService::Request{"biblio_documents/" + name, QString("u%1").arg(i)});
        }
        requests.append(DocumentThumbnailService::Request{"biblio_documents/absent.pdf", "u-absent"});

        auto future = DocumentThumbnailService::generateBatch(requests);
        future.waitForFinished();
        const auto results = future.results();
        // A failed request still has its entry, with no path in it. Results follow the order of
        // the requests, which the uuid comparison below confirms.
        QCOMPARE(results.size(), requests.size());
        for (int i = 0; i < results.size(); ++i) {
            QCOMPARE(results[i].uuid, requests[i].uuid);
            // Index 12 is the absent file added after the loop.
            const bool good = i < 12 && i % 4 != 3;
            QCOMPARE(results[i].thumbnailPath.has_value(), good);
            // Same cut as in targetSize(): request 5 is 105 points wide, which gives 218.75 and so
            // 218 pixels.
            if (good)
                QCOMPARE(QImage(root + "/" + *results[i].thumbnailPath).width(), int((100 + i) * 150 / 72.0));
        }
    }

    // Deletion is limited to PNG files lying directly in the thumbnails folder. Rows marked false
    // that name an existing file expect it to be still there afterwards.
    void deletesOnlyThumbnails_data()
    {
        QTest::addColumn<QString>("existing");   // root-relative file made first ("" = none)
        QTest::addColumn<QString>("passed");     // ROOT/ is replaced by the root
        QTest::addColumn<bool>("deleted");
        QTest::newRow("relative") << "biblio_documents/thumbnails/u.png" << "biblio_documents/thumbnails/u.png" << true;
        QTest::newRow("absolute") << "biblio_documents/thumbnails/u.png" << "ROOT/biblio_documents/thumbnails/u.png" << true;
        QTest::newRow("backslashes") << "biblio_documents/thumbnails/u.png" << "biblio_documents\\thumbnails\\u.png" << true;
        QTest::newRow("already gone") << "" << "biblio_documents/thumbnails/u.png" << false;
        QTest::newRow("empty") << "" << "" << false;
        QTest::newRow("library pdf") << "biblio_documents/doc.pdf" << "biblio_documents/doc.pdf" << false;
        QTest::newRow("photo") << "photos/a.png" << "photos/a.png" << false;
        // The path begins with the right folder but leaves it again through "..", so comparing the
        // start of the text would not be enough.
        QTest::newRow("climbing out") << "biblio_documents/keep.png" << "biblio_documents/thumbnails/../keep.png" << false;
        QTest::newRow("sub-folder") << "biblio_documents/thumbnails/sub/x.png" << "biblio_documents/thumbnails/sub/x.png" << false;
        QTest::newRow("not a png") << "biblio_documents/thumbnails/notes.txt" << "biblio_documents/thumbnails/notes.txt" << false;
        QTest::newRow("database") << "ormelune.db" << "ROOT/ormelune.db" << false;
    }
    void deletesOnlyThumbnails()
    {
        QFETCH(QString, existing);
        QFETCH(QString, passed);
        QFETCH(bool, deleted);
        TestEnv env;
        const QString root = env.initRoot();
        QDir().mkpath(root + "/biblio_documents/thumbnails");
        if (!existing.isEmpty())
            TestEnv::writeFile(root + "/" + existing, "x");
        // The root is not known when the rows are built, hence the placeholder that is filled in
        // here.
        passed.replace("ROOT/", root + "/");
        DocumentThumbnailService::deleteThumbnail(passed);
        if (!existing.isEmpty())
            QCOMPARE(!QFileInfo::exists(root + "/" + existing), deleted);
        // The folder must outlive each case, the empty path included.
        QVERIFY(QFileInfo(root + "/biblio_documents/thumbnails").isDir());
    }

    // There is nothing to compare: an exception leaving either call would fail the test. The
    // second path is absolute and belongs to no root.
    void deleteNeverThrows()
    {
        TestEnv env;   // no data root at all
        DocumentThumbnailService::deleteThumbnail("biblio_documents/thumbnails/u.png");
        DocumentThumbnailService::deleteThumbnail("/nowhere/u.png");
    }
};

QTEST_MAIN(TestDocumentThumbnailService)
#include "test_document_thumbnail_service.moc"
