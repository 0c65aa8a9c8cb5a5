/*
 * Tests the check made on PDF files at import, in two halves. The summary sentence is compared
 * word for word for given counts, and the probe is run on generated files to see which
 * PdfOpenError it reports. A last test replaces the render helper with a scripted one, to separate
 * a helper that cannot work from a file that cannot be opened.
 */
#include "services/library/pdf_import_check.h"
#include "support/fake_render_helper.h"
#include "support/pdf_fixtures.h"
#include "support/test_env.h"

#include <QtTest>

namespace ormelune {

using namespace PdfFixtures;

class TestPdfImportCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The refused files are part of the kept ones, hence "dont": 7 kept with 2 unreadable means 5
    // readable. Each count chooses its own singular or plural, and a count of zero is left out of
    // the sentence.
    void summaryCountsWhatTheReaderWillRefuse_data()
    {
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("unreadable");
        QTest::addColumn<int>("locked");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("text");
        QTest::newRow("several, some unreadable") << 7 << 2 << 0 << false << "7 PDF importés, dont 2 illisibles.";
        QTest::newRow("one, unreadable") << 1 << 1 << 0 << false << "1 PDF importé, dont 1 illisible.";
        QTest::newRow("protected only") << 3 << 0 << 1 << false
                                        << "3 PDF importés, dont 1 protégé par un mot de passe.";
        QTest::newRow("both, found in the folder")
            << 5 << 1 << 2 << true << "5 PDF ajoutés, dont 1 illisible et 2 protégés par un mot de passe.";
    }
    void summaryCountsWhatTheReaderWillRefuse()
    {
        QFETCH(int, kept);
        QFETCH(int, unreadable);
        QFETCH(int, locked);
        QFETCH(bool, added);
        QFETCH(QString, text);
        QCOMPARE(PdfImportCheck::summary(kept, unreadable, locked, added), text);
    }

    void probeTellsReadableFromUnreadable_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Carried as int, with casts at both ends, so the enum needs no metatype declaration.
        QTest::addColumn<int>("error");
        QTest::newRow("good") << onePage(QSizeF(200, 200)) << int(PdfOpenError::None);
        // 200 lines of 11 bytes put 2200 bytes ahead of the PDF header.
        QTest::newRow("junk before the header")
            << QByteArray("X-Scan: 1\r\n").repeated(200) + onePage(QSizeF(200, 200)) << int(PdfOpenError::None);
        // The verdict is about opening the document, not about the cost of drawing its pages.
        QTest::newRow("a bomb still opens") << jbig2Bomb(100000) << int(PdfOpenError::None);
        QTest::newRow("no page") << zeroPages() << int(PdfOpenError::Damaged);
        // A header followed by a cut object is Damaged; the next row has no header at all and is
        // NotPdf.
        QTest::newRow("damaged") << QByteArray("%PDF-1.4\n1 0 obj <<") << int(PdfOpenError::Damaged);
        QTest::newRow("text") << QByteArray("rien d'un PDF") << int(PdfOpenError::NotPdf);
        QTest::newRow("password") << passwordProtected() << int(PdfOpenError::Encrypted);
    }
    void probeTellsReadableFromUnreadable()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, error);
        TestEnv env;
        // Each row is written under the same .pdf name, so only the bytes can decide the answer.
        QCOMPARE(int(PdfImportCheck::probe(TestEnv::writeFile(env.home() + "/x.pdf", bytes))), error);
    }

    // A helper that cannot confine itself on this machine checks nothing:
    // the file is not called damaged for it.
    void aHelperThatCannotConfineItselfSaysNothingAgainstTheFile()
    {
        TestEnv env;
        const QString pdf = TestEnv::writeFile(env.home() + "/x.pdf", onePage(QSizeF(200, 200)));
        // Stands in for the real helper; its script makes it report at start that it is
        // unconfined.
        FakeRenderHelper fake("!atstart unconfined\n");
        QCOMPARE(int(PdfImportCheck::probe(pdf)), int(PdfOpenError::None));
        // The file is unchanged and is the same PDF as in the "good" row, so Damaged here comes
        // from the helper's answer alone.
        fake.setAnswers("bonjour\n"); // a helper that talks nonsense is another matter
        QCOMPARE(int(PdfImportCheck::probe(pdf)), int(PdfOpenError::Damaged));
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestPdfImportCheck)
#include "test_pdf_import_check.moc"
