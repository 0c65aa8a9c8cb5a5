/*
 * Drives a PdfPageListView under Qt Test through loading, paging, zooming, closing in mid-render
 * and refused documents. A typical case shows the view, gives it bytes from PdfFixtures, waits
 * until it is ready or has an error, then acts and polls with the QTRY macros, since pages are
 * drawn after the call that asks for them. The helper counts of RenderHelper and the render pool
 * belong to the process, not to one view, so cases compare a count with one taken earlier or wait
 * for it to reach zero. Where the helper's answers matter, a FakeRenderHelper must exist before
 * the document is opened.
 */
#include "platform/render_helper.h"
#include "support/fake_render_helper.h"
#include "support/pdf_fixtures.h"
#include "widgets/pdf_page_list_view.h"

#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace ormelune {

class TestPdfPageListView : public QObject
{
    Q_OBJECT

private:
    // Waits for either outcome, so a failed load ends the wait at once and is reported with the
    // view's own error text instead of as a bare timeout.
    static void waitReady(PdfPageListView &view)
    {
        QTRY_VERIFY_WITH_TIMEOUT(view.isReady() || !view.errorText().isEmpty(), 20000);
        QVERIFY2(view.isReady(), qPrintable(view.errorText()));
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so every case starts with
    // animations of no length.
    void init() { PdfPageListView::setAnimationMsForTesting(0); }

    void thousandsOfPagesDrawOnlyNearTheView()
    {
        PdfPageListView view;
        view.resize(800, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The spy is connected before loading starts, so the single change expected below also
        // proves that loading emits none and that the jump does not report the pages it passes.
        QSignalSpy changes(&view, &PdfPageListView::pageChanged);
        view.openData(PdfFixtures::manyPages(2000));
        waitReady(view);
        QCOMPARE(view.pageCount(), 2000);
        QCOMPARE(view.currentPage(), 1);
        bool ok = false;
        view.goToPage(1900, [&ok](bool reached) { ok = reached; });
        QTRY_VERIFY(ok);
        QCOMPARE(view.currentPage(), 1900);
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(changes.first().first().toInt(), 1900);
        // Page numbers given to the view count from 1, while renderedPages() holds indexes from 0:
        // page 1900 is index 1899.
        QTRY_VERIFY(view.renderedPages().contains(1899));
        for (int page : view.renderedPages())
            QVERIFY2(page >= 1890 && page <= 1910, qPrintable(QString::number(page)));
        QVERIFY(view.cachedBytes() <= PdfPageListView::kCacheBudget);
    }

    void veryTallPageAndHighZoomStayBounded()
    {
        PdfPageListView view;
        view.resize(700, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.openData(PdfFixtures::onePage(QSizeF(600, 14400)));
        waitReady(view);
        view.setZoom(100); // clamped
        QCOMPARE(view.zoom(), PdfPageListView::kMaxZoom);
        QTRY_VERIFY_WITH_TIMEOUT(!view.renderedPages().isEmpty(), 20000);
        // With a single page, the cache may hold at most one square image of kMaxRenderSide at 4
        // bytes a pixel. The cast comes first so that the whole product is computed in 64 bits.
        QVERIFY(view.cachedBytes() <= qint64(PdfPageListView::kMaxRenderSide) * PdfPageListView::kMaxRenderSide * 4);
        view.setZoom(0.0001);
        QCOMPARE(view.zoom(), PdfPageListView::kMinZoom);
    }

    void rapidZoomAndScrollSettle()
    {
        PdfPageListView view;
        view.resize(800, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.openData(PdfFixtures::manyPages(60));
        waitReady(view);
        // A fixed seed gives the same series of numbers on each run, so a failure can be repeated.
        QRandomGenerator rng(7);
        for (int i = 0; i < 200; ++i) {
            view.setZoom(0.1 + rng.bounded(8.0), QPoint(rng.bounded(800), rng.bounded(600)));
            // bounded() excludes its upper limit: the + 1 lets the bar reach its maximum and keeps
            // the limit at 1 when the maximum is 0.
            view.verticalScrollBar()->setValue(rng.bounded(view.verticalScrollBar()->maximum() + 1));
            view.horizontalScrollBar()->setValue(rng.bounded(view.horizontalScrollBar()->maximum() + 1));
            // Events run on one step in ten only, so several zooms and scrolls pile up before the
            // view can react to them.
            if (i % 10 == 0)
                QCoreApplication::processEvents();
        }
        view.setZoom(1.0);
        view.goToPage(30);
        // The pages in view end drawn at the last size asked.
        QTRY_VERIFY_WITH_TIMEOUT(view.renderedPages().contains(29), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(view.currentPage(), 30, 30000);
        QVERIFY(view.cachedBytes() <= PdfPageListView::kCacheBudget);
    }

    // A page that decodes for ages holds neither the window nor the pages
    // after it: once the view has moved on, its helper is killed and a new
    // one draws what is shown.
    void aPageLeftBehindIsAbandonedAndTheNextOnesDraw()
    {
        PdfPageListView view;
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Taken before opening, because the count goes on from helpers started by earlier cases.
        const int started = RenderHelper::startedCount();
        view.openData(PdfFixtures::jbig2Bomb(100000, 30)); // the first page alone takes over 10 s
        waitReady(view);
        QTRY_VERIFY(RenderHelper::startedCount() > started);
        view.showPage(31);
        QTRY_VERIFY_WITH_TIMEOUT(view.renderedPages().contains(30), 30000);
        QVERIFY(!view.renderedPages().contains(0));
    }

    // Closing the view during that render kills its helper without waiting.
    void closingTheViewKillsItsHelper()
    {
        // Created on the heap so that the case itself chooses the moment of destruction, in the
        // middle of a render.
        auto *view = new PdfPageListView;
        view->resize(600, 400);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        view->openData(PdfFixtures::jbig2Bomb(100000));
        waitReady(*view);
        // Without a helper known to be running, the zero expected after the delete would prove
        // nothing.
        QTRY_VERIFY(RenderHelper::runningCount() > 0);
        delete view;
        QTRY_COMPARE(RenderHelper::runningCount(), 0);
    }

    // The program never opens the file: the page count and sizes are the
    // helper's, and only sizes that a document can have are believed.
    void pageSizesComeFromTheHelperAndAreChecked_data()
    {
        QTest::addColumn<QByteArray>("sizes");
        QTest::addColumn<QList<QSizeF>>("expected"); // empty: refused
        // The header gives the number of pages, then the length of the lines in bytes: here 8 + 8
        // + 4 = 20. The page given as 0 0 is expected back as 595 by 842.
        const QByteArray lines = "100 200\n300 400\n0 0\n";
        QTest::newRow("sound") << "sizes 3 " + QByteArray::number(lines.size()) + "\n" + lines
                               << QList<QSizeF>{{100, 200}, {300, 400}, {595, 842}};
        // One infinite side is enough to have the whole document refused, although the other lines
        // are the same kind as in the sound row.
        const QByteArray hostile = "100 200\ninf 400\n0 0\n";
        QTest::newRow("infinite") << "sizes 3 " + QByteArray::number(hostile.size()) + "\n" + hostile
                                  << QList<QSizeF>();
        // The header agrees with its own 16 bytes and two lines; what is wrong is that the first
        // answer announced three pages.
        QTest::newRow("too few") << QByteArray("sizes 2 16\n100 200\n300 400\n") << QList<QSizeF>();
    }
    void pageSizesComeFromTheHelperAndAreChecked()
    {
        QFETCH(QByteArray, sizes);
        QFETCH(QList<QSizeF>, expected);
        FakeRenderHelper fake("ok 3\n100 200\n|" + sizes);
        PdfPageListView view;
        view.openData(PdfFixtures::onePage(QSizeF(50, 50)));
        // waitReady() would fail the refused rows, for which an error is the expected end.
        QTRY_VERIFY(view.isReady() || !view.errorText().isEmpty());
        // The opened bytes describe one page of 50 by 50, which is in no expected list, so
        // matching sizes can only come from the fake helper.
        QCOMPARE(view.pageSizes(), expected);
        if (expected.isEmpty())
            QCOMPARE(view.errorText(), "Ce PDF est endommagé et ne peut pas être lu.");
    }

    // A page whose helper dies on it (or answers nonsense) says so on its
    // sheet, and is not drawn again at each zoom or scroll: no helper is
    // started for it any more.
    void aPageThatCannotBeDrawnSaysSoOnce()
    {
        FakeRenderHelper fake("ok 1\n100 200\n|sizes 1 8\n100 200\n|img 9999 9999 0\n");
        PdfPageListView view;
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy failed(&view, &PdfPageListView::pageFailed);
        view.openData(PdfFixtures::onePage(QSizeF(100, 200)));
        waitReady(view);
        QTRY_COMPARE(view.pageState(0), PdfPageListView::PageState::Failed);
        QVERIFY(!view.placeholderPages().contains(0));
        QVERIFY(!view.findChild<QPushButton *>("pdfRetryPage"));
        // Counted after the failure, so that only helpers started by the zooms and scrolls below
        // would change it.
        const int started = RenderHelper::startedCount();
        // A zoom and a scroll ask for the pages they show as they happen: a
        // page asked again would be drawing now.
        QTRY_COMPARE(PdfPageListView::renderPool()->activeThreadCount(), 0);
        for (const double zoom : {2.0, 0.5, 1.0}) {
            view.setZoom(zoom);
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
            // Compared at once rather than polled: a wait here could let a short render finish
            // unseen.
            QCOMPARE(PdfPageListView::renderPool()->activeThreadCount(), 0);
        }
        QCoreApplication::processEvents();
        QCOMPARE(view.pageState(0), PdfPageListView::PageState::Failed);
        QCOMPARE(RenderHelper::startedCount(), started);
        QCOMPARE(failed.size(), 1);
    }

    void unreadableFilesShowTheirError_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("path");
        QTest::newRow("damaged") << QByteArray("%PDF-1.4\n1 0 obj <<") << QString();
        QTest::newRow("encrypted") << PdfFixtures::passwordProtected() << QString();
        QTest::newRow("no pages") << PdfFixtures::zeroPages() << QString();
        QTest::newRow("missing file") << QByteArray() << QStringLiteral("/nonexistent/nothing.pdf");
    }
    void unreadableFilesShowTheirError()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, path);
        PdfPageListView view;
        QSignalSpy ready(&view, &PdfPageListView::ready);
        QSignalSpy failed(&view, &PdfPageListView::loadFailed);
        // The path decides how the document is opened; a row that leaves it empty passes its bytes
        // directly.
        if (path.isEmpty())
            view.openData(bytes);
        else
            view.openFile(path);
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(!view.errorText().isEmpty());
        QCOMPARE(ready.size(), 0);
        // ok starts as true so that the false checked below must come from the callback, which has
        // to run before goToPage() returns.
        bool answered = false, ok = true;
        view.goToPage(2, [&](bool reached) {
            answered = true;
            ok = reached;
        });
        QVERIFY(answered && !ok);
        // With no document, the current page is 0, which no real page number can be.
        QCOMPARE(view.currentPage(), 0);
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestPdfPageListView)
#include "test_pdf_page_list_view.moc"
