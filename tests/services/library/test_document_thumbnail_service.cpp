/*
 * Exercises DocumentThumbnailService, which draws the first page of a library PDF into a PNG named
 * after the document's uuid and keeps a note of files that failed. The tests work in a TestEnv,
 * whose initRoot gives the data root, and check the returned path, the files on disk and the
 * developer log. Drawing is done by a helper process; where a test needs a fixed answer, a
 * FakeRenderHelper takes its place for as long as it lives. Limits set for testing outlast the
 * call that sets them, so the test that changes them has to put them back.
 */
#include "platform/pdf_page_renderer.h"
#include "platform/plain_png.h"
#include "platform/render_helper.h"
#include "services/library/document_thumbnail_service.h"
#include "storage/app_paths.h"
#include "storage/document_thumbnail_files.h"
#include "support/fake_render_helper.h"
#include "support/image_fixtures.h"
#include "support/pdf_fixtures.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>
#include <cmath>
#include <limits>
#include <optional>

namespace ormelune {

using namespace PdfFixtures;

namespace {

QByteArray makePdf(const QSizeF &points)
{
    return onePage(points);
}

QString thumbFor(const QString &uuid)
{
    return AppPaths::toAbsPath("biblio_documents/thumbnails/" + uuid + ".png");
}

} // namespace

// Qt Test calls a slot ending in _data first, to fill a table; the slot of the same name without
// the ending then runs once per row, and QFETCH reads that row's columns.
class TestDocumentThumbnailService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Points become pixels at 150 / 72 and the fraction is dropped, not rounded: A4 comes to
    // 1240.17 by 1753.94 and gives 1240 × 1753. An invalid QSize() stands for a page that gets no
    // picture.
    void targetSizeIs150DpiCapped_data()
    {
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("A4") << QSizeF(595.28, 841.89) << QSize(1240, 1753);
        QTest::newRow("US letter") << QSizeF(612, 792) << QSize(1275, 1650);
        // The page would be 2480.3 pixels high, so both sides shrink by 2000 / 2480.3 and the
        // width goes from 1753.9 to 1414.3.
        QTest::newRow("A3 capped, ratio kept") << QSizeF(841.89, 1190.55) << QSize(1414, 2000);
        QTest::newRow("enormous square") << QSizeF(1e7, 1e7) << QSize(2000, 2000);
        QTest::newRow("enormous strip") << QSizeF(1e9, 10) << QSize();
        // 14400 × 5 points is 30000 × 10.4 pixels, which looks usable until the cap divides it by
        // 15 and the height falls to 0.69. The smallest side therefore has to be judged after the
        // cap.
        QTest::newRow("long ribbon once capped") << QSizeF(14400, 5) << QSize();
        // 2 points make 4.17 pixels and are accepted, while 1 point makes 2.08 and is refused, so
        // the smallest side allowed lies between the two.
        QTest::newRow("smallest usable") << QSizeF(2, 2) << QSize(4, 4);
        QTest::newRow("tiny") << QSizeF(1, 1) << QSize();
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
        QTest::newRow("odd name, absolute")
            << "Érable d'\"été\" – taille.PDF" << QSizeF(612, 792) << true << QSize(1275, 1650);
        // 150 points make 312.5 pixels, and the half is dropped.
        QTest::newRow("odd name, relative") << "Pins noirs (2).PDF" << QSizeF(300, 150) << false << QSize(625, 312);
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
        // The result is relative to the root even when the PDF was passed as an absolute path, and
        // its name comes from the uuid, not from the PDF.
        QCOMPARE(*out, "biblio_documents/thumbnails/" + uuid + ".png");

        const QImage img(root + "/" + *out);
        QCOMPARE(img.size(), expected);
        QVERIFY(!img.hasAlphaChannel());
        QCOMPARE(img.pixel(0, 0), qRgb(255, 255, 255));                    // paper, not transparency
        QVERIFY(qGray(img.pixel(img.width() / 2, img.height() / 2)) < 40); // the drawing
    }

    void badPdfsGiveNothingAndKeepTheOldThumbnail_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("logLine");
        // The reason fills %1, so the rows also tell apart a file that is no PDF and one that is a
        // damaged PDF.
        const QString unreadable = "⚠️ [Thumbnail] PDF illisible : biblio_documents/bad.pdf (%1)";
        QTest::newRow("empty file") << QByteArray() << unreadable.arg("Ce fichier n’est pas un PDF.");
        QTest::newRow("not a PDF") << QByteArray("this is no pdf at all\n").repeated(40)
                                   << unreadable.arg("Ce fichier n’est pas un PDF.");
        QTest::newRow("header only") << makePdf(QSizeF(612, 792)).left(24)
                                     << unreadable.arg("Ce PDF est endommagé et ne peut pas être lu.");
        QTest::newRow("password-protected")
            << passwordProtected() << "⚠️ [Thumbnail] PDF protégé par un mot de passe : biblio_documents/bad.pdf";
        QTest::newRow("no page") << zeroPages() << "⚠️ [Thumbnail] PDF sans pages : biblio_documents/bad.pdf";
        // This file is valid but its page is 600 × 1 points, or 1250 × 2 pixels: opening succeeds
        // and the failure comes at the drawing stage, with its own log line.
        QTest::newRow("ribbon page") << makePdf(QSizeF(600, 1))
                                     << "⚠️ [Thumbnail] Rendu échoué pour : biblio_documents/bad.pdf";
    }
    void badPdfsGiveNothingAndKeepTheOldThumbnail()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, logLine);
        TestEnv env;
        const QString root = env.initRoot();
        const QString uuid = "doc-1";

        TestEnv::writeFile(root + "/biblio_documents/bad.pdf", bytes);
        QVERIFY(!DocumentThumbnailService::generate("biblio_documents/bad.pdf", uuid).has_value());
        QVERIFY(!QFileInfo::exists(thumbFor(uuid)));
        QVERIFY2(env.log().has(Log::Channel::Developer, logLine), qPrintable(env.log().all().join('\n')));

        // A good thumbnail made earlier survives a later failure.
        TestEnv::writeFile(root + "/biblio_documents/good.pdf", makePdf(QSizeF(100, 100)));
        // Both PDFs share one uuid, hence one thumbnail file. This success also clears the failure
        // noted for bad.pdf, so the next call opens that file again instead of skipping it.
        QVERIFY(DocumentThumbnailService::generate("biblio_documents/good.pdf", uuid).has_value());
        QFile f(thumbFor(uuid));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray kept = f.readAll();
        f.close();
        QVERIFY(!DocumentThumbnailService::generate("biblio_documents/bad.pdf", uuid).has_value());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), kept);
    }

    void missingPdfOrUnusableUuid()
    {
        TestEnv env;
        QVERIFY(!DocumentThumbnailService::generate("biblio_documents/a.pdf", "u").has_value()); // no root yet
        const QString root = env.initRoot();
        QVERIFY(!DocumentThumbnailService::generate("biblio_documents/absent.pdf", "u").has_value());
        QVERIFY(env.log().has(Log::Channel::Developer,
                              "⚠️ [Thumbnail] Fichier introuvable : biblio_documents/absent.pdf"));
        QVERIFY(!QFileInfo::exists(root + "/biblio_documents/thumbnails"));

        TestEnv::writeFile(root + "/biblio_documents/a.pdf", makePdf(QSizeF(100, 100)));
        // The uuid becomes a file name, so an empty one, one with a separator or one starting with
        // a dot is refused. Taken as it is, "../../escape" would climb from
        // biblio_documents/thumbnails to the root and give the escape.png looked for below.
        for (const QString uuid : {"", "../../escape", "sub/x", "..", ".hidden"})
            QVERIFY2(!DocumentThumbnailService::generate("biblio_documents/a.pdf", uuid).has_value(), qPrintable(uuid));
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
        // The path depends on the uuid alone, so the second PDF replaces the first one's picture.
        // The size tells which is on disk: 200 × 100 points give 416 × 208, the first PDF would
        // give 208 × 208.
        QCOMPARE(*first, *second);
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
            // Files 3, 7 and 11 are broken and each good page has its own width, so a result at
            // the wrong index or a picture saved under the wrong uuid is noticed.
            TestEnv::writeFile(root + "/biblio_documents/" + name,
                               i % 4 == 3 ? QByteArray("broken") : makePdf(QSizeF(100 + i, 100)));
            requests.append(DocumentThumbnailService::Request{"biblio_documents/" + name, QString("u%1").arg(i)});
        }
        requests.append(DocumentThumbnailService::Request{"biblio_documents/absent.pdf", "u-absent"});

        auto future = DocumentThumbnailService::generateBatch(requests);
        // This blocks without running the event loop, so a batch that needed the calling thread to
        // deliver something would hang here.
        future.waitForFinished();
        const auto results = future.results();
        QCOMPARE(results.size(), requests.size());
        for (int i = 0; i < results.size(); ++i) {
            QCOMPARE(results[i].uuid, requests[i].uuid);
            const bool good = i < 12 && i % 4 != 3;
            QCOMPARE(results[i].thumbnailPath.has_value(), good);
            // The fraction is dropped as in targetSize: for i = 5, 105 × 150 / 72 = 218.75 gives
            // 218.
            if (good)
                QCOMPARE(QImage(root + "/" + *results[i].thumbnailPath).width(), int((100 + i) * 150 / 72.0));
        }
    }

    void deletesOnlyThumbnails_data()
    {
        QTest::addColumn<QString>("existing"); // root-relative file made first ("" = none)
        QTest::addColumn<QString>("passed");   // ROOT/ is replaced by the root
        QTest::addColumn<bool>("deleted");
        QTest::newRow("relative") << "biblio_documents/thumbnails/u.png"
                                  << "biblio_documents/thumbnails/u.png" << true;
        QTest::newRow("absolute") << "biblio_documents/thumbnails/u.png"
                                  << "ROOT/biblio_documents/thumbnails/u.png" << true;
        QTest::newRow("backslashes") << "biblio_documents/thumbnails/u.png"
                                     << "biblio_documents\\thumbnails\\u.png" << true;
        QTest::newRow("already gone") << ""
                                      << "biblio_documents/thumbnails/u.png" << false;
        QTest::newRow("empty") << ""
                               << "" << false;
        QTest::newRow("library pdf") << "biblio_documents/doc.pdf"
                                     << "biblio_documents/doc.pdf" << false;
        QTest::newRow("photo") << "photos/a.png"
                               << "photos/a.png" << false;
        // The text starts with the thumbnails folder but the path leads back to biblio_documents,
        // so a check on the prefix alone would delete keep.png.
        QTest::newRow("climbing out") << "biblio_documents/keep.png"
                                      << "biblio_documents/thumbnails/../keep.png" << false;
        // Thumbnails sit directly in their folder; a PNG any deeper does not count as one.
        QTest::newRow("sub-folder") << "biblio_documents/thumbnails/sub/x.png"
                                    << "biblio_documents/thumbnails/sub/x.png" << false;
        QTest::newRow("not a png") << "biblio_documents/thumbnails/notes.txt"
                                   << "biblio_documents/thumbnails/notes.txt" << false;
        QTest::newRow("database") << "ormelune.db"
                                  << "ROOT/ormelune.db" << false;
    }
    void deletesOnlyThumbnails()
    {
        QFETCH(QString, existing);
        QFETCH(QString, passed);
        QFETCH(bool, deleted);
        TestEnv env;
        const QString root = env.initRoot();
        // Made beforehand so that the last check also means something in the rows with no file: an
        // empty or unknown path must not take the folder itself.
        QDir().mkpath(root + "/biblio_documents/thumbnails");
        if (!existing.isEmpty())
            TestEnv::writeFile(root + "/" + existing, "x");
        passed.replace("ROOT/", root + "/");
        DocumentThumbnailService::deleteThumbnail(passed);
        if (!existing.isEmpty())
            QCOMPARE(!QFileInfo::exists(root + "/" + existing), deleted);
        QVERIFY(QFileInfo(root + "/biblio_documents/thumbnails").isDir());
    }

    void aFailedWriteIsLoggedAndKeepsTheOldThumbnail()
    {
        TestEnv env;
        const QString root = env.initRoot();
        TestEnv::writeFile(root + "/biblio_documents/a.pdf", makePdf(QSizeF(100, 100)));
        // A folder where the file should go: the rename over it must fail.
        QVERIFY(QDir().mkpath(thumbFor("u")));
        // A file inside makes the folder harder to replace than an empty one, and shows afterwards
        // that nothing was cleared out to make room.
        TestEnv::writeFile(thumbFor("u") + "/kept.txt", "x");
        QVERIFY(!DocumentThumbnailService::generate("biblio_documents/a.pdf", "u").has_value());
        QVERIFY(env.log().has(Log::Channel::Developer,
                              "⚠️ [Thumbnail] Écriture impossible : biblio_documents/thumbnails/u.png"));
        QVERIFY(QFileInfo::exists(thumbFor("u") + "/kept.txt"));
    }

    // A bomb, a damaged or a protected file fails once, is said once, and
    // costs nothing at later visits until the grower replaces the file.
    void aFailedFileIsToldOnceAndTriedAgainOnlyWhenItChanges_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("standIn"); // a stand-in helper's answers; empty: the real helper
        QTest::addColumn<QString>("logLine");
        // The stand-in opens the bomb, then never answers: the limit runs
        // out however fast or busy the machine is.
        QTest::newRow("decompression bomb, past the time limit")
            << jbig2Bomb(65000) << QByteArray("ok 1\n595 842\n|!silent")
            << "⚠️ [Thumbnail] Rendu abandonné après 2 s : biblio_documents/x.pdf";
        QTest::newRow("damaged") << onePage(QSizeF(100, 100)).left(30) << QByteArray()
                                 << "⚠️ [Thumbnail] PDF illisible : biblio_documents/x.pdf";
        QTest::newRow("password") << passwordProtected() << QByteArray()
                                  << "⚠️ [Thumbnail] PDF protégé par un mot de passe : biblio_documents/x.pdf";
        QTest::newRow("no page") << zeroPages() << QByteArray()
                                 << "⚠️ [Thumbnail] PDF sans pages : biblio_documents/x.pdf";
    }
    void aFailedFileIsToldOnceAndTriedAgainOnlyWhenItChanges()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, standIn);
        QFETCH(QString, logLine);
        TestEnv env;
        const QString root = env.initRoot();
        // Only the stand-in runs out of time: the real helper has the usual
        // limit to read the other files, however busy the machine.
        std::optional<FakeRenderHelper> fake;
        if (!standIn.isEmpty()) {
            fake.emplace(standIn);
            DocumentThumbnailService::setLimitsForTesting(RenderHelper::kDefaultMemoryCapBytes,
                                                          std::chrono::seconds(2));
        }
        // A failed QVERIFY leaves the method at once, so the reset is tied to the end of the
        // scope; otherwise the 2 s limit would carry over to the tests that follow.
        auto restore = qScopeGuard([] { DocumentThumbnailService::resetLimitsForTesting(); });
        const QString pdf = TestEnv::writeFile(root + "/biblio_documents/x.pdf", bytes);
        auto warnings = [&] { return env.log().all().filter("⚠️ [Thumbnail]").size(); };

        QVERIFY(!DocumentThumbnailService::generate("biblio_documents/x.pdf", "u").has_value());
        QVERIFY2(env.log().has(Log::Channel::Developer, logLine), qPrintable(env.log().all().join('\n')));
        QCOMPARE(warnings(), 1);
        QVERIFY(DocumentThumbnailService::failedBefore("biblio_documents/x.pdf", "u"));

        // Only the difference matters: an equal count after the second call means it stopped at
        // the failure note without starting a helper.
        const int started = RenderHelper::startedCount();
        QVERIFY(!DocumentThumbnailService::generate("biblio_documents/x.pdf", "u").has_value());
        QCOMPARE(RenderHelper::startedCount(), started); // not even opened again
        QCOMPARE(warnings(), 1);

        // Another modification time is another file.
        QFile file(pdf);
        // ReadWrite without Truncate leaves the bytes as they are, and setFileTime needs the file
        // open. Moving the time by a whole hour keeps the change well above the precision of file
        // times.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(file.fileTime(QFileDevice::FileModificationTime).addSecs(3600),
                                 QFileDevice::FileModificationTime));
        file.close();
        QVERIFY(!DocumentThumbnailService::failedBefore("biblio_documents/x.pdf", "u"));
        QVERIFY(!DocumentThumbnailService::generate("biblio_documents/x.pdf", "u").has_value());
        QCOMPARE(warnings(), 2);

        // Replaced by a good file: drawn, and the failure forgotten.
        fake.reset();
        DocumentThumbnailService::resetLimitsForTesting();
        TestEnv::writeFile(pdf, makePdf(QSizeF(100, 100)));
        QVERIFY(DocumentThumbnailService::generate("biblio_documents/x.pdf", "u").has_value());
        QVERIFY(!QFileInfo::exists(root + "/" + DocumentThumbnailFiles::failureNotePathFor("u")));
        QCOMPARE(QDir(root + "/biblio_documents/thumbnails").entryList(QDir::Files), QStringList{"u.png"});
    }

    // The cover comes from a helper that may have been taken over by the
    // file it drew: only a whole PNG of the size asked, which decodes within
    // what such a picture needs, is kept; anything else is a failure of that
    // file, told and remembered.
    void onlyASoundCoverOfTheSizeAskedIsKept_data()
    {
        QTest::addColumn<QByteArray>("png");
        QTest::addColumn<bool>("kept");
        QImage image(208, 208, QImage::Format_RGB32); // 100 pt at 150 dpi
        image.fill(QColor(40, 120, 60));
        QByteArray sound;
        QBuffer buffer(&sound);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        sound = PlainPng::stripped(sound); // as the helper sends it
        QByteArray huge = sound;
        // Offset 16 comes after the 8-byte signature and the length and type of IHDR, so these 8
        // bytes are the width and height, big-endian: 0x3e80 is 16000 and 0x3e76 is 15990. The
        // helper's answer still announces 208 × 208, so the two disagree.
        huge.replace(16, 8, QByteArray::fromHex("00003e8000003e76")); // 16000 × 15990
        QByteArray scrambled = sound;
        // Signature and IHDR fill the first 33 bytes and IEND the last 12, so both stay intact.
        // XOR with a non-zero value changes each byte in between, which leaves a file that looks
        // right at its two ends and gives itself away only when the middle is read.
        for (qsizetype i = 45; i < scrambled.size() - 12; ++i)
            scrambled[i] = char(scrambled.at(i) ^ 0x5a);
        QTest::newRow("sound") << sound << true;
        QTest::newRow("a word") << QByteArray("hello") << false;
        QTest::newRow("junk of a PNG's length") << QByteArray(sound.size(), '\x7f') << false;
        QTest::newRow("cut short") << sound.left(sound.size() / 2) << false;
        QTest::newRow("header of a huge picture") << huge << false;
        QTest::newRow("sound header and end, junk between") << scrambled << false;
        // A bomb of exactly the size asked: nothing is saved, nothing inflated.
        QTest::newRow("fifty compressed texts")
            << ImageFixtures::pngWith(sound, ImageFixtures::compressedText(1 << 19).repeated(50)) << false;
    }
    void onlyASoundCoverOfTheSizeAskedIsKept()
    {
        QFETCH(QByteArray, png);
        QFETCH(bool, kept);
        TestEnv env;
        const QString root = env.initRoot();
        TestEnv::writeFile(root + "/biblio_documents/x.pdf", makePdf(QSizeF(100, 100)));
        // The length announced is the true one in every row, so the message itself is well formed
        // and the picture is what has to be judged.
        const QByteArray answer = "img 208 208 " + QByteArray::number(png.size()) + '\n' + png;
        FakeRenderHelper fake("ok 1\n100 100\n|!hex " + answer.toHex());
        const std::optional<QString> made = DocumentThumbnailService::generate("biblio_documents/x.pdf", "u");
        // Path, file, failure note and log line have to agree: a kept cover gives the first two,
        // one "générée" line and no note, while a refused one leaves the note and no file.
        QCOMPARE(made.has_value(), kept);
        QCOMPARE(QFileInfo::exists(thumbFor("u")), kept);
        QCOMPARE(DocumentThumbnailService::failedBefore("biblio_documents/x.pdf", "u"), !kept);
        QCOMPARE(env.log().all().filter("🖼 Miniature générée").size(), kept ? 1 : 0);
    }

    // A helper that cannot confine itself on this machine makes no cover,
    // and the file is not blamed: it is tried again the next time.
    void aCoverIsTriedAgainWhenTheHelperCouldNotConfineItself()
    {
        TestEnv env;
        const QString root = env.initRoot();
        TestEnv::writeFile(root + "/biblio_documents/x.pdf", makePdf(QSizeF(100, 100)));
        {
            FakeRenderHelper fake("!atstart unconfined\n");
            QVERIFY(!DocumentThumbnailService::generate("biblio_documents/x.pdf", "u").has_value());
        }
        QVERIFY2(env.log().has(Log::Channel::Developer,
                               "⚠️ [Thumbnail] Programme de rendu sans protection sur cet ordinateur, miniature "
                               "remise à plus tard : biblio_documents/x.pdf"),
                 qPrintable(env.log().all().join('\n')));
        QVERIFY(!DocumentThumbnailService::failedBefore("biblio_documents/x.pdf", "u"));
        QVERIFY(DocumentThumbnailService::generate("biblio_documents/x.pdf", "u").has_value());
    }

    // Leaving the library cancels: the helper goes at once, and the file is
    // not marked as failed since it did nothing wrong.
    void cancellingKillsTheHelperAndRemembersNoFailure()
    {
        TestEnv env;
        const QString root = env.initRoot();
        TestEnv::writeFile(root + "/biblio_documents/bomb.pdf", jbig2Bomb(65000));
        const int started = RenderHelper::startedCount();
        // The lambda holds its own copy of the pointer, so the flag stays alive even if a check
        // fails and this method returns while the worker still runs. It is atomic because two
        // threads use it.
        auto cancel = std::make_shared<std::atomic_bool>(false);
        auto future = QtConcurrent::run(
            [cancel] { return DocumentThumbnailService::generate("biblio_documents/bomb.pdf", "u", cancel); });
        // Cancelling before a helper exists would prove nothing about stopping one, so the test
        // waits until the count goes up.
        QTRY_VERIFY(RenderHelper::startedCount() > started);
        cancel->store(true);
        QTRY_VERIFY(future.isFinished());
        QVERIFY(!future.result().has_value());
        QTRY_COMPARE(RenderHelper::runningCount(), 0);
        QVERIFY(!DocumentThumbnailService::failedBefore("biblio_documents/bomb.pdf", "u"));
        QVERIFY(env.log().all().filter("⚠️ [Thumbnail]").isEmpty());
    }

    void deletingAThumbnailForgetsItsDocumentsFailure()
    {
        TestEnv env;
        const QString root = env.initRoot();
        const QString pdf = TestEnv::writeFile(root + "/biblio_documents/x.pdf", "broken");
        DocumentThumbnailFiles::recordFailure("u", pdf);
        QVERIFY(DocumentThumbnailFiles::failedBefore("u", pdf));
        // Only a path is passed, so the document has to be recognised from the name u.png. No such
        // picture exists here: the note must go even when there is no thumbnail to delete.
        DocumentThumbnailService::deleteThumbnail(DocumentThumbnailService::relativePathFor("u"));
        QVERIFY(!DocumentThumbnailFiles::failedBefore("u", pdf));
        QVERIFY(QDir(root + "/biblio_documents/thumbnails").entryList(QDir::Files).isEmpty());
    }

    void deleteNeverThrows()
    {
        TestEnv env;
        // No data root at all: a relative path resolves nowhere, and a file
        // of that name beside the working folder or elsewhere stays.
        const QString outside = TestEnv::writeFile(env.home() + "/u.png", "x");
        const QString cwd = QDir::currentPath();
        // With home as the working folder, the relative path below names a real file; a delete
        // that fell back to the working folder would remove it.
        QVERIFY(QDir::setCurrent(env.home()));
        TestEnv::writeFile(env.home() + "/biblio_documents/thumbnails/u.png", "x");
        DocumentThumbnailService::deleteThumbnail("biblio_documents/thumbnails/u.png");
        DocumentThumbnailService::deleteThumbnail(outside);
        DocumentThumbnailService::deleteThumbnail("/nowhere/u.png");
        // Restored before the checks, since a failing QVERIFY returns at once and would leave the
        // later tests in this folder.
        QVERIFY(QDir::setCurrent(cwd));
        QVERIFY(QFileInfo::exists(outside));
        QVERIFY(QFileInfo::exists(env.home() + "/biblio_documents/thumbnails/u.png"));

        // With a root, a thumbnail-looking file outside the thumbnails folder stays too.
        const QString root = env.initRoot();
        // Both paths end in u.png and the second even has the right folder names, but under home
        // instead of the root, so only a comparison with the root tells them from real thumbnails.
        DocumentThumbnailService::deleteThumbnail(outside);
        DocumentThumbnailService::deleteThumbnail(env.home() + "/biblio_documents/thumbnails/u.png");
        QVERIFY(QFileInfo::exists(outside));
        QVERIFY(QFileInfo::exists(env.home() + "/biblio_documents/thumbnails/u.png"));
        QVERIFY(!root.isEmpty());
    }
};

} // namespace ormelune

// The test class is defined in a .cpp, so the moc output that Q_OBJECT needs has to be included
// here, after the class.
QTEST_MAIN(ormelune::TestDocumentThumbnailService)
#include "test_document_thumbnail_service.moc"
