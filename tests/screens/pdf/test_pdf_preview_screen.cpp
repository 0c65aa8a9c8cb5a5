/*
 * Shows PdfPreviewScreen in a Navigator window and checks what a reader meets: the reason when
 * bytes cannot be read, the drawing of only nearby pages, zoom, and printing. Readable documents
 * are built in memory by pages(); Fixture::open then pushes the screen over a plain page and waits
 * for a page count or an error text. The printing switch and the print dialog are static hooks,
 * which a test sets before the step that needs them and the Fixture resets at its end. Drawing and
 * printing finish later than the call that starts them, hence the waits before results are
 * compared.
 */
#include "platform/pdf_page_renderer.h"
#include "screens/pdf/pdf_preview_screen.h"
#include "support/background_work.h"
#include "support/pdf_fixtures.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace ormelune {

namespace {

QByteArray pages(int count)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (int i = 0; i < count; ++i) {
        // The painter already starts on a first page, so newPage comes only between pages:
        // pages(3) calls it twice.
        if (i > 0)
            writer.newPage();
        painter.drawText(QRect(0, 0, writer.width(), writer.height() / 2), Qt::AlignCenter, QString::number(i + 1));
    }
    // Ending the painter completes the PDF in the buffer. It must come before the return, as the
    // destructors would do it only once the result is settled.
    painter.end();
    return bytes;
}

struct Fixture
{
    TestEnv env;
    Navigator nav;
    PdfPreviewScreen *screen = nullptr;

    // The hooks are static and would outlive this test, so both go back to their defaults even
    // when a check failed.
    ~Fixture()
    {
        PdfPreviewScreen::setPrintingAvailableForTesting(std::nullopt);
        PdfPreviewScreen::setPrintDialogForTesting({});
    }
    // The page pushed first gives the back button somewhere to go: the stack holds 2 once the
    // preview is open, 1 after going back.
    void open(const QByteArray &bytes, const QString &title = "Aperçu PDF")
    {
        nav.push(new ScreenPage("Fiche"));
        nav.resize(700, 800);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        screen = new PdfPreviewScreen(bytes, title);
        nav.push(screen);
        // Read by a helper, not here: the pages or the reason come after.
        QTRY_VERIFY(screen->pageCount() > 0 || !screen->errorText().isEmpty());
    }
};

} // namespace

class TestPdfPreviewScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unreadableBytesShowTheReason_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("Arroser tous les jours\n");
        QTest::newRow("no page") << PdfFixtures::zeroPages();
    }
    void unreadableBytesShowTheReason()
    {
        QFETCH(QByteArray, bytes);
        Fixture f;
        f.open(bytes, "notes.pdf");
        auto *error = f.screen->findChild<QLabel *>("pdfPreviewError");
        QVERIFY(error);
        QVERIFY(error->text().startsWith("Erreur aperçu PDF:\n"));
        // At least one character must follow the heading, so a heading without a reason fails.
        QVERIFY(error->text().size() > QString("Erreur aperçu PDF:\n").size());
        QCOMPARE(f.screen->title(), "notes.pdf");
        QVERIFY(!f.screen->findChild<QToolButton *>("pdfPrintButton"));
        QTest::mouseClick(f.screen->findChild<QToolButton *>("appBarBack"), Qt::LeftButton);
        QCOMPARE(f.nav.count(), 1);
    }

    void onlyPagesNearTheViewAreDrawn()
    {
        Fixture f;
        PdfPreviewScreen::setPrintingAvailableForTesting(false);
        f.open(pages(30));
        QCOMPARE(f.screen->pageCount(), 30);
        // The button exists but is hidden when printing is unavailable; on the error page above it
        // is not made at all.
        QVERIFY(!f.screen->findChild<QToolButton *>("pdfPrintButton")->isVisibleTo(f.screen));
        QTRY_VERIFY(f.screen->renderedPages().contains(0));
        waitForBackgroundWork(); // every page asked is drawn
        QList<int> drawn = f.screen->renderedPages();
        QVERIFY(drawn.size() < 6);
        // A4 stays in its proportions, white page drawn on the grey ground.
        const QRect first = f.screen->pageRect(0);
        // 842 / 595 is about 1.415, so a page 640 wide may be about 900 to 912 high.
        QVERIFY(qAbs(double(first.height()) / first.width() - 842.0 / 595.0) < 0.01);

        f.screen->goToPage(20);
        QCOMPARE(f.screen->currentPage(), 20);
        // Pages are counted from 0 in the code and from 1 in the label, so index 20 reads "Page
        // 21".
        QCOMPARE(f.screen->findChild<QLabel *>("pdfPageLabel")->text(), "Page 21 / 30");
        QTRY_VERIFY(f.screen->renderedPages().contains(20));
        QVERIFY(!f.screen->renderedPages().contains(0)); // let go far out of view
        QTest::mouseClick(f.screen->findChild<QToolButton *>("pdfNextPage"), Qt::LeftButton);
        QCOMPARE(f.screen->currentPage(), 21);

        // Kept before zooming: fitting to the width must bring back exactly this value.
        const int width = f.screen->pageRect(21).width();
        QTest::mouseClick(f.screen->findChild<QToolButton *>("pdfZoomIn"), Qt::LeftButton);
        QCOMPARE(f.screen->zoom(), 1.25);
        QCOMPARE(f.screen->findChild<QLabel *>("pdfZoomLabel")->text(), "125 %");
        QVERIFY(f.screen->pageRect(21).width() > width);
        QCOMPARE(f.screen->currentPage(), 21); // the page in view stays in view
        QTest::mouseClick(f.screen->findChild<QToolButton *>("pdfFitWidth"), Qt::LeftButton);
        QCOMPARE(f.screen->pageRect(21).width(), width);
        QCOMPARE(f.screen->findChild<QLabel *>("pdfZoomLabel")->text(), "100 %");
        if (screenshotsWanted())
            saveScreenshotAtWidths(&f.nav, "pdf_preview");
    }

    void printsEveryPageThroughTheDialog()
    {
        Fixture f;
        QTemporaryDir dir;
        const QString out = dir.filePath("print.pdf");
        PdfPreviewScreen::setPrintingAvailableForTesting(true);
        int asked = 0;
        PdfPreviewScreen::setPrintDialogForTesting([&](QPrinter &printer) {
            ++asked;
            // QCOMPARE leaves by a plain return, which a lambda returning bool cannot contain, so
            // the checks sit in an inner void lambda.
            [&] {
                QCOMPARE(printer.docName(), "Document");
                QCOMPARE(printer.pageLayout().pageSize().id(), QPageSize::A4);
            }();
            // Printing into a PDF file needs no printer and lets the test reopen the result and
            // count its pages.
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(out);
            return true;
        });
        f.open(pages(3));
        // One spy serves the three attempts: 1 signal after the success, 2 after the refusal, and
        // still 2 after the cancelled dialog.
        QSignalSpy done(f.screen, &PdfPreviewScreen::printFinished);
        QTest::mouseClick(f.screen->findChild<QToolButton *>("pdfPrintButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 30000); // pages drawn by a helper at 300 dpi
        QCOMPARE(done.first().first().toBool(), true);
        QCOMPARE(asked, 1);
        PdfPageRenderer printed;
        QVERIFY(printed.open(out));
        QCOMPARE(printed.pageCount(), 3);

        // A printer that refuses the job is reported, not taken for success.
        PdfPreviewScreen::setPrintDialogForTesting([&](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            // The parent folder does not exist, so the output file cannot be created.
            printer.setOutputFileName(dir.filePath("absent/folder/print.pdf"));
            return true;
        });
        QTest::mouseClick(f.screen->findChild<QToolButton *>("pdfPrintButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, 30000);
        QCOMPARE(done.last().first().toBool(), false);
        QVERIFY(SnackBar::find(f.screen)->text().startsWith("Erreur impression/aperçu : "));

        // Cancelled dialog: nothing printed.
        PdfPreviewScreen::setPrintDialogForTesting([](QPrinter &) { return false; });
        QTest::mouseClick(f.screen->findChild<QToolButton *>("pdfPrintButton"), Qt::LeftButton);
        waitForBackgroundWork();
        QCOMPARE(done.size(), 2);
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestPdfPreviewScreen)
#include "test_pdf_preview_screen.moc"
