/*
 * Runs the PDF reader screen in a navigator over a test database and checks which page it shows,
 * which one it saves, and when. Fixture sets the order the tests rely on: document() stores the
 * row and the file, open() pushes the reader, close() pops it and waits until it is gone, and
 * stored() then reads the row. Tests that depend on slow, failing or late drawing replace the
 * render helper with a scripted one, often held back until the test creates a cue file. Save
 * delay, animation time and time limits are static settings shared by the whole process, so
 * whoever changes them puts them back.
 */
#include "platform/render_helper.h"
#include "platform/sqlite_database.h"
#include "repositories/biblio_document_repository.h"
#include "screens/library/document_reader_screen.h"
#include "storage/database_core.h"
#include "support/fake_render_helper.h"
#include "support/pdf_fixtures.h"
#include "support/screen_words.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/app_theme.h"
#include "widgets/navigator.h"
#include "widgets/pdf_page_list_view.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace ormelune {

namespace {

// Holds what one test needs. Members are destroyed in reverse order, so env, declared first,
// outlives the database handle and the navigator. It handles a single document, whose uuid "d1"
// and file name are fixed.
struct Fixture
{
    TestEnv env;
    QString root;
    std::shared_ptr<SqliteDatabase> db;
    Navigator nav;
    // Turns null by itself when the navigator deletes the popped page; close() uses that to know
    // the reader is really gone.
    QPointer<DocumentReaderScreen> reader;

    Fixture()
    {
        // The root must be set up before the database is asked for below.
        root = env.initRoot();
        db = DatabaseCore::instance().database();
        // 150 ms is short enough to wait for, yet leaves burstOfPageChangesWritesTheLastOnly()
        // time to see that nothing is written at first. Without animation, a page turn lands at
        // once.
        DocumentReaderScreen::setSaveDelayForTesting(150);
        PdfPageListView::setAnimationMsForTesting(0);
    }
    ~Fixture()
    {
        // The reader goes first: it saves its place when it is closed and needs the database open
        // for that. If the test has closed it already, this does nothing.
        close();
        DocumentReaderScreen::setSaveDelayForTesting(DocumentReaderScreen::kSaveDelayMs);
        PdfPageListView::setAnimationMsForTesting(200);
        // Drops the fixture's own share of the connection before the core closes it.
        db.reset();
        DatabaseCore::instance().close();
    }
    // A document row and its file; `pdf` empty = a damaged file.
    void document(qint64 lastPage, const QVariant &pageCount, const QByteArray &pdf)
    {
        // The status starts as "to_read", so any test can see whether reading changed it.
        // last_page and page_count are the caller's; an invalid QVariant stores NULL for an
        // unknown count.
        db->insert("documents",
                   Row{{"uuid", "d1"},
                       {"title", "Revue 12"},
                       {"file_path", "revue.pdf"},
                       {"file_type", "pdf"},
                       {"last_page", lastPage},
                       {"page_count", pageCount},
                       {"status", "to_read"},
                       {"created_at", 1},
                       {"updated_at", 1}});
        TestEnv::writeFile(root + "/biblio_documents/revue.pdf", pdf.isEmpty() ? QByteArray("%PDF-1.4 broken") : pdf);
    }
    // `reference`: opened at a reference's page rather than where reading stopped.
    void open(bool waitReady = true, std::optional<qint64> reference = std::nullopt)
    {
        // A plain page goes underneath, so that popping the reader has somewhere to return to.
        nav.push(new ScreenPage("Bibliothèque"));
        // A size set by the test before open() is kept when it is at least 500 wide, such as the
        // 900 by 600 of pagesKeepTheKeyboard().
        if (nav.width() < 500)
            nav.resize(900, 700);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        // The reader gets the document as stored, so changes a test made to the row after
        // document() are taken into account.
        const auto doc = BiblioDocumentRepository::instance().fetchByUuid("d1");
        const QString path = root + "/biblio_documents/revue.pdf";
        reader = reference ? DocumentReaderScreen::atReference(*doc, path, *reference)
                           : new DocumentReaderScreen(*doc, path);
        nav.push(reader);
        // Being ready and having moved to the saved page are two steps, hence two waits. Pass
        // false when the file cannot open or when the test watches the opening itself, as the
        // first wait would then run out.
        if (waitReady) {
            QTRY_VERIFY(reader->viewer()->isReady());
            QTRY_VERIFY(!reader->isNavigating());
        }
    }
    // Leaves the reader as a grower would, through the navigator. Tests read the row after this,
    // once the save made on closing has happened.
    void close()
    {
        if (!reader)
            return;
        nav.pop();
        // The page may be deleted only at a later turn of the event loop, so the wait is on the
        // pointer turning null.
        QTRY_VERIFY(reader.isNull());
    }
    // Reads the row from the database, so it shows what was written and not what the reader has in
    // mind.
    Row stored() { return db->query("SELECT last_page, status, page_count FROM documents WHERE uuid = 'd1'").value(0); }
    // Takes a page number counted from 1, while pageRect() counts from 0. The margin is taken off
    // so that the page's top edge shows with its gap above.
    void scrollToPage(int page)
    {
        PdfPageListView *view = reader->viewer();
        // The last page can be too short for its top to reach the top of the view, so the bar's
        // end is used: page 4 of 4 goes to the maximum, page 2 to the top of rectangle 1 less the
        // margin.
        const int y = page >= view->pageCount() ? view->verticalScrollBar()->maximum()
                                                : view->pageRect(page - 1).top() - PdfPageListView::kMargin;
        view->verticalScrollBar()->setValue(y);
    }
    QString snack() const
    {
        // The search wants a non-const navigator although nothing is changed. Without a snack bar
        // the answer is an empty string.
        SnackBar *bar = SnackBar::find(&const_cast<Navigator &>(nav));
        return bar ? bar->text() : QString();
    }
};

} // namespace

// Every test creates its own Fixture. Where a scripted helper or a scope guard is needed as well,
// it is created before the Fixture, so that the reader is closed while they are still in force.
class TestDocumentReaderScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests; the text is the title that panelChecksThenRecordsTheReference()
    // types.
    void initTestCase()
    {
        // The names and notes these tests give the collection, typed as a grower types them.
        spareGrowerText(QStringLiteral("Pots d'Ikebana"));
    }

    // lastPage is what the row holds before opening, label the page shown, savedPage what remains
    // after closing without having moved.
    void closingAtOnceSavesOpeningPage_data()
    {
        QTest::addColumn<qint64>("lastPage");
        QTest::addColumn<QVariant>("storedCount");
        QTest::addColumn<int>("label");
        QTest::addColumn<qint64>("savedPage");
        QTest::addColumn<QString>("status");
        QTest::newRow("first page") << qint64(1) << QVariant() << 1 << qint64(1) << "reading";
        // A stored 0 means no page has been read: the reader opens on page 1 and, once that is
        // drawn, saves 1.
        QTest::newRow("none stored") << qint64(0) << QVariant() << 1 << qint64(1) << "reading";
        QTest::newRow("middle") << qint64(3) << QVariant(5) << 3 << qint64(3) << "reading";
        // Opening on the last page is enough to finish the document, as soon as the page is drawn.
        QTest::newRow("last page") << qint64(5) << QVariant(5) << 5 << qint64(5) << "done";
        // The row claims page 40 of 40 but the file has 5 pages: the reader opens on 5, saves 5
        // and corrects the count.
        QTest::newRow("above the count") << qint64(40) << QVariant(40) << 5 << qint64(5) << "done";
    }
    void closingAtOnceSavesOpeningPage()
    {
        QFETCH(qint64, lastPage);
        QFETCH(QVariant, storedCount);
        QFETCH(int, label);
        QFETCH(qint64, savedPage);
        QFETCH(QString, status);
        Fixture f;
        f.document(lastPage, storedCount, PdfFixtures::manyPages(5));
        f.open();
        QCOMPARE(f.reader->currentPage(), label);
        QCOMPARE(f.reader->findChild<QToolButton *>("readerPageLabel")->text(), QStringLiteral("p.%1 / 5").arg(label));
        QTRY_COMPARE(f.reader->viewer()->currentPage(), label);
        // A page counts as read once it is drawn, so closing any sooner would save something else.
        // Page states are indexed from 0, hence label - 1.
        QTRY_COMPARE(f.reader->viewer()->pageState(label - 1), PdfPageListView::PageState::Drawn);
        f.close();
        const Row row = f.stored();
        QCOMPARE(row.value("last_page").toLongLong(), savedPage);
        QCOMPARE(row.value("status").toString(), status);
        // The count comes from the file, whether the row held none, 5 or 40.
        QCOMPARE(row.value("page_count").toLongLong(), 5);
    }

    // A look at a reference on p. 5 of a book read up to p. 10 leaves p. 10
    // saved, until the grower reads on from the reference.
    void referenceLeavesTheSavedPositionAlone_data()
    {
        // The move column picks the branch of the test; the empty one closes without doing
        // anything. In every row the saved place before opening is page 10 and the status
        // "to_read".
        QTest::addColumn<QString>("move");
        QTest::addColumn<qint64>("savedPage");
        QTest::addColumn<QString>("status");
        QTest::newRow("closed at once") << "" << qint64(10) << "to_read";
        QTest::newRow("scrolled on") << "scroll" << qint64(7) << "reading";
        QTest::newRow("next page button") << "next" << qint64(6) << "reading";
        // Jumping to the page already shown is no reading on, so page 10 and the status both stay.
        QTest::newRow("jump to the same page") << "same" << qint64(10) << "to_read";
    }
    void referenceLeavesTheSavedPositionAlone()
    {
        QFETCH(QString, move);
        QFETCH(qint64, savedPage);
        QFETCH(QString, status);
        Fixture f;
        f.document(10, 12, PdfFixtures::manyPages(12));
        // Opened at page 5 through the reference path, although the row says 10.
        f.open(true, 5);
        QCOMPARE(f.reader->currentPage(), 5);
        QTRY_COMPARE(f.reader->viewer()->currentPage(), 5);
        if (move == "scroll") {
            f.scrollToPage(7);
            // A scroll is saved after the delay, while the reader is still open.
            QTRY_COMPARE(f.stored().value("last_page").toLongLong(), 7);
        } else if (move == "next") {
            QTest::mouseClick(f.reader->findChild<QToolButton *>("readerNextPage"), Qt::LeftButton);
            QTRY_COMPARE(f.reader->currentPage(), 6);
            // The flag is already down when the new page number shows.
            QVERIFY(!f.reader->isNavigating());
            // Only a page drawn counts as read.
            QTRY_COMPARE(f.reader->viewer()->pageState(5), PdfPageListView::PageState::Drawn);
        } else if (move == "same") {
            QTest::mouseClick(f.reader->findChild<QToolButton *>("readerPageLabel"), Qt::LeftButton);
            QLineEdit *field = nullptr;
            // The dialog may take a moment to appear, so the search is repeated until the field
            // exists; the assignment keeps the last result for the lines below.
            QTRY_VERIFY((field = f.nav.window()->findChild<QLineEdit *>("pageJumpField")));
            field->setText("5");
            QTest::keyClick(field, Qt::Key_Return);
            QTRY_VERIFY(!f.reader->isNavigating());
            QCOMPARE(f.reader->currentPage(), 5);
        }
        f.close();
        QCOMPARE(f.stored().value("last_page").toLongLong(), savedPage);
        QCOMPARE(f.stored().value("status").toString(), status);
    }

    // The status goes forward only: paging back from 4 to 2 moves the saved page down but leaves
    // the document "done".
    void lastPageMarksDoneAndPagingBackKeepsIt()
    {
        Fixture f;
        f.document(1, {}, PdfFixtures::manyPages(4));
        f.open();
        // Reaching the end by scrolling must mark it done through the delayed save alone, without
        // closing the reader.
        f.scrollToPage(4);
        QTRY_COMPARE(f.stored().value("status").toString(), "done");
        QCOMPARE(f.stored().value("last_page").toLongLong(), 4);
        f.scrollToPage(2);
        QTRY_COMPARE(f.stored().value("last_page").toLongLong(), 2);
        QCOMPARE(f.stored().value("status").toString(), "done");
        QCOMPARE(f.reader->findChild<QToolButton *>("readerPageLabel")->text(), "p.2 / 4");
    }

    // Only a page shown is read: a page the helper could not draw, or not
    // drawn yet when the grower leaves, leaves the document "reading" and
    // its progress at the last page shown (none for a document never seen;
    // an earlier reading's place otherwise).
    void aPageNotDrawnIsNotRead_data()
    {
        // render is the scripted answer to a drawing request: one row gets an answer that fails,
        // two get none. saved is the expected place after closing, 0 standing for no page seen.
        QTest::addColumn<QByteArray>("render");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("pages");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<qint64>("saved");
        QTest::newRow("only page could not be drawn")
            << QByteArray("img 9999 9999 0\n") << true << "to_read" << 1 << qint64(1) << qint64(0);
        QTest::newRow("only page left before drawn")
            << QByteArray("!silent") << false << "to_read" << 1 << qint64(1) << qint64(0);
        // Nothing is drawn here either, but the document was already being read at page 3, and
        // that place is kept instead of falling to 0.
        QTest::newRow("earlier reading's place kept")
            << QByteArray("!silent") << false << "reading" << 5 << qint64(3) << qint64(3);
    }
    void aPageNotDrawnIsNotRead()
    {
        QFETCH(QByteArray, render);
        QFETCH(bool, failed);
        QFETCH(QString, status);
        QFETCH(int, pages);
        QFETCH(qint64, stored);
        QFETCH(qint64, saved);
        // The scripted sizes answer announces its page count and byte length. Each line is 8 bytes
        // long, so 5 pages give "sizes 5 40" followed by 40 bytes; a wrong length would not match
        // the data sent.
        QByteArray sizes;
        for (int i = 0; i < pages; ++i)
            sizes += "100 200\n";
        // The script holds one part per request, parted by bars: opening, page sizes, rendering.
        // It must exist before the reader starts its first helper, so it comes ahead of the
        // fixture.
        FakeRenderHelper fake("@open ok " + QByteArray::number(pages) + "\n100 200\n|@sizes sizes "
                              + QByteArray::number(pages) + ' ' + QByteArray::number(sizes.size()) + "\n" + sizes
                              + "|@render " + render);
        Fixture f;
        f.document(stored, pages, PdfFixtures::manyPages(pages));
        // document() stores "to_read" in all cases, so the row's own status is set afterwards and
        // before open() reads it.
        f.db->update("documents", Row{{"status", status}}, "uuid = 'd1'");
        f.open();
        PdfPageListView *view = f.reader->viewer();
        const int current = f.reader->currentPage();
        // A failure takes a round trip through the helper and is waited for; a helper that stays
        // silent leaves the page waiting, which can be checked at once.
        if (failed)
            QTRY_COMPARE_WITH_TIMEOUT(view->pageState(current - 1), PdfPageListView::PageState::Failed, 20000);
        else
            QCOMPARE(view->pageState(current - 1), PdfPageListView::PageState::Waiting);
        f.close();
        // Having opened the document is enough to make it "reading", even if no page was ever
        // shown.
        QCOMPARE(f.stored().value("status").toString(), "reading");
        QCOMPARE(f.stored().value("last_page").toLongLong(), saved);
        // Whole-number division: page 3 of 5 gives 60 percent, page 0 of 1 gives 0. The value must
        // be present, not an empty optional.
        QCOMPARE(BiblioDocumentRepository::instance().fetchByUuid("d1")->progressPercent(),
                 std::optional<qint64>(saved * 100 / pages));
    }

    // Page changes close together share one delayed save, so a quick scroll through a book does
    // not write each page it passes.
    void burstOfPageChangesWritesTheLastOnly()
    {
        Fixture f;
        f.document(1, {}, PdfFixtures::manyPages(8));
        f.open();
        // Counts the changes, to prove that the pages in between were really reported and that it
        // was the save that skipped them.
        QSignalSpy changes(f.reader->viewer(), &PdfPageListView::pageChanged);
        for (int page : {2, 3, 4, 5, 6}) {
            f.scrollToPage(page);
            // Lets each change be handled on its own, without staying long enough for the save
            // delay to run out.
            QCoreApplication::processEvents();
        }
        QCOMPARE(changes.size(), 5);
        // Nothing written yet, then only the page where the burst stopped.
        QCOMPARE(f.stored().value("last_page").toLongLong(), 1);
        QCOMPARE(f.stored().value("status").toString(), "to_read");
        // Once the delay has run out, the row goes straight from 1 to 6.
        QTRY_COMPARE(f.stored().value("last_page").toLongLong(), 6);
        QCOMPARE(f.reader->currentPage(), 6);
    }

    // However long the document takes to open, the reader goes to the page
    // where reading stopped once the helper says it is ready, and is done
    // with it as soon as the view has shown it: no pause of its own after.
    void savedPageIsShownWhenTheDocumentIsReady()
    {
        QTemporaryDir dir;
        // The scripted helper answers the opening request only when a file of this name exists, so
        // the test decides how long opening takes.
        const QString cue = dir.filePath("cue");
        QByteArray sizes;
        for (int i = 0; i < 8; ++i)
            sizes += "100 200\n";
        FakeRenderHelper fake("@open !cue " + cue.toUtf8() + " ok 8\n100 200\n|@sizes sizes 8 "
                              + QByteArray::number(sizes.size()) + "\n" + sizes + "|@render !page");
        Fixture f;
        f.document(5, 8, PdfFixtures::manyPages(8));
        // Must not wait for the document: it cannot be ready before the cue is given further down.
        f.open(false);
        QTest::qWait(0);
        QVERIFY(!f.reader->viewer()->isReady());
        // The move to page 5 has not begun either: it starts when the document is ready, not when
        // the screen is opened.
        QVERIFY(!f.reader->isNavigating());

        // Creating the file is the signal; nothing needs to be written to it.
        QVERIFY(QFile(cue).open(QIODevice::WriteOnly));
        QTRY_VERIFY_WITH_TIMEOUT(f.reader->viewer()->isReady(), 20000);
        QTRY_COMPARE(f.reader->viewer()->currentPage(), 5);
        // Gives the reader at most five turns of the event loop and no waiting time. A timed pause
        // before dropping the flag would still be running after them and fail the next check.
        for (int turn = 0; turn < 5 && f.reader->isNavigating(); ++turn)
            QCoreApplication::processEvents();
        QVERIFY(!f.reader->isNavigating());
        QCOMPARE(f.reader->currentPage(), 5);
        QCOMPARE(f.reader->findChild<QToolButton *>("readerPageLabel")->text(), QString("p.5 / 8"));
    }

    // Follows a jump made with the arrows: the flag goes up within the click, comes down with the
    // new page number, and the page is saved on closing.
    void buttonsMoveUnderTheNavigatingFlag()
    {
        Fixture f;
        // Has to follow the fixture's constructor, which sets 150; its destructor puts the normal
        // delay back.
        DocumentReaderScreen::setSaveDelayForTesting(0); // a save asked is written at the next turn of the loop
        f.document(2, {}, PdfFixtures::manyPages(3));
        f.open();
        QToolButton *next = f.reader->findChild<QToolButton *>("readerNextPage");
        QToolButton *prev = f.reader->findChild<QToolButton *>("readerPrevPage");
        QVERIFY(prev->isEnabled());
        QTest::mouseClick(next, Qt::LeftButton);
        // Checked without waiting: the click itself raises the flag.
        QVERIFY(f.reader->isNavigating());
        QTRY_COMPARE(f.reader->currentPage(), 3);
        QVERIFY(!f.reader->isNavigating());
        // Page 3 of 3 has nothing after it.
        QVERIFY(!next->isEnabled());
        // A jump is saved at the next page change or at closing, not by itself.
        QTest::qWait(0); // a save asked would be written now
        // Still the page the document was opened at, though the label already shows 3.
        QCOMPARE(f.stored().value("last_page").toLongLong(), 2);
        // Only a page drawn counts as read.
        QTRY_COMPARE(f.reader->viewer()->pageState(2), PdfPageListView::PageState::Drawn);
        f.close();
        // Closing is what writes the jump's page.
        QCOMPARE(f.stored().value("last_page").toLongLong(), 3);
    }

    // The page arrows stand out on the app bar, and a disabled one (the
    // last page's "next") is plainly dimmer than an enabled one.
    void pageArrowsShowWhetherTheyWork()
    {
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        // The theme applies to the whole application, so it is cleared at the end whatever the
        // outcome. The guard stands before the fixture and therefore runs after the reader is
        // gone.
        const auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        Fixture f;
        // Opens on the last of 3 pages, so that one arrow is enabled and the other disabled in the
        // same window.
        f.document(3, {}, PdfFixtures::manyPages(3));
        f.open();
        QToolButton *next = f.reader->findChild<QToolButton *>("readerNextPage");
        QToolButton *prev = f.reader->findChild<QToolButton *>("readerPrevPage");
        QTRY_VERIFY(!next->isEnabled());
        QVERIFY(prev->isEnabled());
        // The lightest mark of each arrow, against the bar's own colour.
        const auto lightest = [](QWidget *w) {
            // Takes a picture of the button as drawn and returns the highest lightness found, from
            // 0 to 255. The arrow is lighter than the bar behind it, so the lightest pixel belongs
            // to the arrow.
            const QImage image = w->grab().toImage();
            int best = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    best = qMax(best, QColor(image.pixel(x, y)).lightness());
            return best;
        };
        const int bar = QColor(AppTheme::primary).lightness();
        const int enabled = lightest(prev), disabled = lightest(next);
        // Two separate demands on that scale: the enabled arrow is at least 80 above the bar's
        // colour, and at least 40 above the disabled arrow.
        QVERIFY2(enabled - bar >= 80, qPrintable(QString("%1 on %2").arg(enabled).arg(bar)));
        QVERIFY2(enabled - disabled >= 40, qPrintable(QString("%1 / %2").arg(enabled).arg(disabled)));
    }

    // An expected page of 1 means the entry was refused, because the reader opens on page 1. Of
    // the 6 pages, 7 is the first number too high; the spaces around 5 are ignored.
    void jumpDialogTakesOnlyPagesInRange_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("expected");
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("negative") << "-2" << 1;
        QTest::newRow("above the count") << "7" << 1;
        QTest::newRow("text") << "deux" << 1;
        QTest::newRow("in range, spaced") << " 5 " << 5;
    }
    void jumpDialogTakesOnlyPagesInRange()
    {
        QFETCH(QString, typed);
        QFETCH(int, expected);
        Fixture f;
        f.document(1, {}, PdfFixtures::manyPages(6));
        f.open();
        QTest::mouseClick(f.reader->findChild<QToolButton *>("readerPageLabel"), Qt::LeftButton);
        QLineEdit *field = nullptr;
        QTRY_VERIFY((field = f.nav.window()->findChild<QLineEdit *>("pageJumpField")));
        // The dialog states the range it accepts, taken from the document's own count.
        QCOMPARE(field->placeholderText(), "1 – 6");
        field->setText(typed);
        QTest::keyClick(field, Qt::Key_Return);
        // The answer sends the reader on its way at once.
        QCOMPARE(f.reader->isNavigating(), expected != 1);
        // For a refused entry the flag was never raised and this passes at once; for page 5 it
        // waits for the move to end.
        QTRY_VERIFY(!f.reader->isNavigating());
        QCOMPARE(f.reader->currentPage(), expected);
        QCOMPARE(f.reader->viewer()->currentPage(), expected);
    }

    // Both files exist but cannot be shown. They must lead to the same result: an error in the
    // view and the saved place left as it was.
    void damagedFileShowsErrorAndClosingStillSaves_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        // document() turns an empty array into a file with a PDF heading and no content.
        QTest::newRow("damaged") << QByteArray();
        QTest::newRow("encrypted") << PdfFixtures::passwordProtected();
    }
    void damagedFileShowsErrorAndClosingStillSaves()
    {
        QFETCH(QByteArray, pdf);
        Fixture f;
        f.document(7, {}, pdf);
        // The document will not become ready, so open() must not wait for that; the error text is
        // the sign to wait for.
        f.open(false);
        QTRY_VERIFY(!f.reader->viewer()->errorText().isEmpty());
        // With the count unknown, the label shows the stored page alone, without the "/ n" part.
        QCOMPARE(f.reader->findChild<QToolButton *>("readerPageLabel")->text(), "p.7");
        QVERIFY(!f.reader->findChild<QToolButton *>("readerNextPage")->isEnabled());
        // No count: the jump dialog does not open.
        QTest::mouseClick(f.reader->findChild<QToolButton *>("readerPageLabel"), Qt::LeftButton);
        QVERIFY(!f.nav.window()->findChild<QLineEdit *>("pageJumpField"));
        f.close();
        // Page 7 was not drawn in this session, but it was the place of an earlier one and is
        // kept; only the status moves on.
        QCOMPARE(f.stored().value("last_page").toLongLong(), 7);
        QCOMPARE(f.stored().value("status").toString(), "reading");
    }

    // The document has 6 pages. Each row breaks one rule in one field, and the other field must
    // show no error.
    void panelChecksThenRecordsTheReference_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("startError");
        QTest::addColumn<QString>("endError");
        QTest::newRow("empty start") << ""
                                     << ""
                                     << "Nombre"
                                     << "";
        QTest::newRow("start zero") << "0"
                                    << ""
                                    << "≥ 1"
                                    << "";
        // With a blank end, a start that is too high is reported once, on the start alone.
        QTest::newRow("start past the end") << "9"
                                            << ""
                                            << "≤ 6"
                                            << "";
        // The bound in the message is the start that was typed, 4.
        QTest::newRow("end below start") << "4"
                                         << "3"
                                         << ""
                                         << "≥ 4";
        QTest::newRow("end past the end") << "4"
                                          << "8"
                                          << ""
                                          << "≤ 6";
        QTest::newRow("end not a number") << "4"
                                          << "x"
                                          << ""
                                          << "Nombre";
    }
    // Takes the panel through one refusal after another, then corrects the entries in the same
    // panel and checks the row that results.
    void panelChecksThenRecordsTheReference()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, startError);
        QFETCH(QString, endError);
        Fixture f;
        f.document(3, {}, PdfFixtures::manyPages(6));
        f.open();
        QToolButton *button = f.reader->findChild<QToolButton *>("readerAddReference");
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(f.reader->isPanelShown());
        auto *startField = f.reader->findChild<QLineEdit *>("topicPageStart");
        // The panel opens with the page being read already filled in as the start.
        QCOMPARE(startField->text(), "3");
        QPushButton *save = f.reader->findChild<QPushButton *>("refPanelSave");
        // Neither a category nor a species.
        QTest::mouseClick(save, Qt::LeftButton);
        // A reference needs a category or a species; with neither, saving is refused with a
        // general message and not under a page field.
        QVERIFY(f.reader->findChild<QLabel *>("topicFormError")->isVisibleTo(f.reader));
        auto *category = f.reader->findChild<QComboBox *>("topicCategory");
        QCOMPARE(category->itemText(0), "— Aucune —");
        const int ceramique = category->findText("Céramique");
        // findText() gives -1 when the name is missing, and 0 is the "none" entry, so a real
        // category lies above 0.
        QVERIFY(ceramique > 0);
        category->setCurrentIndex(ceramique);
        // Setting the index from code does not send activated(), which Qt keeps for a choice made
        // by the user, so the test sends it to act as one.
        Q_EMIT category->activated(ceramique);
        QVERIFY(!f.reader->findChild<QLabel *>("topicFormError")->isVisibleTo(f.reader));
        // A second press keeps the panel's entries.
        startField->setText(start);
        // The button that opened the panel is pressed while it is open: the typed start must stay
        // and not go back to the current page, 3.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(startField->text(), start);
        f.reader->findChild<QLineEdit *>("topicPageEnd")->setText(end);
        QTest::mouseClick(save, Qt::LeftButton);
        // Both error labels have the same object name, so they are told apart by order, start
        // before end. A hidden label counts as an empty text, whatever it still contains.
        QStringList shown;
        for (QLabel *label : f.reader->findChildren<QLabel *>("pageError"))
            shown << (label->isVisibleTo(f.reader) ? label->text() : QString());
        QCOMPARE(shown, (QStringList{startError, endError}));
        // None of the refused saves has left a row behind.
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM document_topics").toInt(), 0);
        // Mended: a start of 2 and an empty end make a one-page reference.
        startField->setText("2");
        f.reader->findChild<QLineEdit *>("topicPageEnd")->clear();
        f.reader->findChild<QLineEdit *>("topicTitle")->setText("  Pots d'Ikebana ");
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(!f.reader->isPanelShown());
        // The message names the chosen category and the single page.
        QCOMPARE(f.snack(), "Article Céramique p.2 ajouté.");
        const Row row = f.db->query("SELECT * FROM document_topics").value(0);
        QCOMPARE(row.value("document_uuid").toString(), "d1");
        // The category is stored by its uuid; the label shown in the list does not go into the
        // row.
        QCOMPARE(row.value("topic_type_uuid").toString(), "tt-0005-ceramique");
        QCOMPARE(row.value("title").toString(), "Pots d'Ikebana");
        QVERIFY(row.value("note").isNull());
        QCOMPARE(row.value("page_start").toLongLong(), 2);
        // The blank end was stored as the start, 2, so the reference has a full range.
        QCOMPARE(row.value("page_end").toLongLong(), 2);
    }

    // The pages hold the keyboard: Space and Shift+Space turn the page (the
    // page's top shows and the bar counts it), and they get the keyboard back
    // when the reference panel closes (Escape or its cross), never the app
    // bar's arrow that Space would press.
    void pagesKeepTheKeyboard()
    {
        Fixture f;
        f.document(1, 6, PdfFixtures::manyPages(6));
        // Set before open(), which keeps a width of 500 or more.
        f.nav.resize(900, 600);
        f.open();
        PdfPageListView *view = f.reader->viewer();
        // Nobody has clicked the pages: the reader gives them the keyboard by itself after
        // opening.
        QTRY_COMPARE(QApplication::focusWidget(), view);
        QScrollBar *bar = view->verticalScrollBar();
        auto *pageLabel = f.reader->findChild<QToolButton *>("readerPageLabel");
        QCOMPARE(pageLabel->text(), "p.1 / 6");
        QTest::keyClick(view, Qt::Key_Space);
        QTRY_COMPARE(pageLabel->text(), "p.2 / 6");
        // Page 2 is rectangle 1. The view stops at the page's top less the margin, not one screen
        // further down, and the same spot is reached again when coming back with Shift+Space.
        QCOMPARE(bar->value(), view->pageRect(1).top() - PdfPageListView::kMargin);
        QTest::keyClick(view, Qt::Key_Space);
        QTRY_COMPARE(pageLabel->text(), "p.3 / 6");
        QTest::keyClick(view, Qt::Key_Space, Qt::ShiftModifier);
        QTRY_COMPARE(pageLabel->text(), "p.2 / 6");
        QCOMPARE(bar->value(), view->pageRect(1).top() - PdfPageListView::kMargin);

        // Opens the panel by keyboard and closes it in each of the two ways; both must hand the
        // keyboard back to the pages.
        for (const QString &way : {QStringLiteral("escape"), QStringLiteral("cross")}) {
            auto *add = f.reader->findChild<QToolButton *>("readerAddReference");
            add->setFocus(Qt::TabFocusReason);
            QTest::keyClick(add, Qt::Key_Return);
            QVERIFY(f.reader->isPanelShown());
            auto *panel = f.reader->findChild<QWidget *>("refPanel");
            // The keyboard moves into the panel when it opens. The second argument names the
            // widget that had the focus if this fails.
            QTRY_VERIFY2(panel->isAncestorOf(QApplication::focusWidget()),
                         qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "-"));
            if (way == "escape")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else
                QTest::mouseClick(panel->findChild<QToolButton *>("refPanelClose"), Qt::LeftButton);
            QVERIFY(!f.reader->isPanelShown());
            // The panel is removed after closing, not merely hidden, so the next round finds a new
            // one.
            QTRY_VERIFY(!f.reader->findChild<QWidget *>("refPanel"));
            // Escape closed the panel alone; the reader is still the current page.
            QCOMPARE(f.nav.currentPage(), f.reader.data());
            QCOMPARE(QApplication::focusWidget(), view);
            const int before = bar->value();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QCOMPARE(f.nav.currentPage(), f.reader.data());
            // Space scrolls the pages again. Since the two rounds go on from page 2, the check
            // also accepts a bar that already stood at its end.
            QVERIFY(bar->value() > before || before == bar->maximum());
        }
    }

    // The keys of any reader turn the pages: the arrows and PageUp/PageDown
    // one page, Home and End (with Ctrl or not) the first and last page.
    void readerKeysTurnPages_data()
    {
        // Key and modifiers travel as plain integers and are turned back into Qt types in the
        // test.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("expected"); // from page 3 of 6
        QTest::newRow("Home") << int(Qt::Key_Home) << int(Qt::NoModifier) << 1;
        QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << int(Qt::ControlModifier) << 1;
        QTest::newRow("End") << int(Qt::Key_End) << int(Qt::NoModifier) << 6;
        QTest::newRow("Ctrl+End") << int(Qt::Key_End) << int(Qt::ControlModifier) << 6;
        QTest::newRow("right") << int(Qt::Key_Right) << int(Qt::NoModifier) << 4;
        QTest::newRow("down") << int(Qt::Key_Down) << int(Qt::NoModifier) << 4;
        QTest::newRow("PageDown") << int(Qt::Key_PageDown) << int(Qt::NoModifier) << 4;
        QTest::newRow("left") << int(Qt::Key_Left) << int(Qt::NoModifier) << 2;
        QTest::newRow("up") << int(Qt::Key_Up) << int(Qt::NoModifier) << 2;
        QTest::newRow("PageUp") << int(Qt::Key_PageUp) << int(Qt::NoModifier) << 2;
    }
    void readerKeysTurnPages()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, expected);
        Fixture f;
        f.document(1, 6, PdfFixtures::manyPages(6));
        f.nav.resize(900, 600);
        f.open();
        PdfPageListView *view = f.reader->viewer();
        QTRY_COMPARE(QApplication::focusWidget(), view);
        auto *pageLabel = f.reader->findChild<QToolButton *>("readerPageLabel");
        // Two presses of Space go from page 1 to page 3, from where each key has room on both
        // sides.
        QTest::keyClick(view, Qt::Key_Space);
        QTest::keyClick(view, Qt::Key_Space);
        QTRY_COMPARE(pageLabel->text(), "p.3 / 6");
        QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(pageLabel->text(), QString("p.%1 / 6").arg(expected));
        // A page turned to stands at the top of the view, unless the pages end first: for page 6
        // the bar may stop at its maximum, short of that position.
        QCOMPARE(
            view->verticalScrollBar()->value(),
            qMin(view->verticalScrollBar()->maximum(), view->pageRect(expected - 1).top() - PdfPageListView::kMargin));
    }

    // Zoomed in, a page is read through first: the key scrolls within the
    // page, and turns it only once the page's far edge is in sight.
    void zoomedPageIsReadThroughBeforeTurning_data()
    {
        // across tells which scroll bar the key moves inside a zoomed page: the right arrow reads
        // sideways, the others downwards.
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("across");
        QTest::newRow("down") << int(Qt::Key_Down) << false;
        QTest::newRow("PageDown") << int(Qt::Key_PageDown) << false;
        QTest::newRow("Space") << int(Qt::Key_Space) << false;
        QTest::newRow("right") << int(Qt::Key_Right) << true;
    }
    void zoomedPageIsReadThroughBeforeTurning()
    {
        QFETCH(int, key);
        QFETCH(bool, across);
        Fixture f;
        f.document(1, 3, PdfFixtures::manyPages(3));
        f.nav.resize(900, 600);
        f.open();
        PdfPageListView *view = f.reader->viewer();
        QTRY_COMPARE(QApplication::focusWidget(), view);
        // Large enough for the page to exceed the view in both directions, so that each key has
        // something left to scroll through.
        view->setZoom(3.81);
        auto *pageLabel = f.reader->findChild<QToolButton *>("readerPageLabel");
        QScrollBar *bar = across ? view->horizontalScrollBar() : view->verticalScrollBar();
        const int before = bar->value();
        QTest::keyClick(view, Qt::Key(key));
        // The first press moves within page 1 and leaves the page number alone.
        QVERIFY(bar->value() > before);
        QCOMPARE(view->currentPage(), 1);
        QCOMPARE(pageLabel->text(), "p.1 / 3");

        const QRect page = view->pageRect(0);
        // Puts the page's far edge in sight. QRect::bottom() is the last row inside the page,
        // hence the + 1: with a last row at 2999 and a view 500 high, the bar goes to 2500 plus
        // the margin.
        bar->setValue(across ? bar->maximum()
                             : page.bottom() + 1 + PdfPageListView::kMargin - view->viewport()->height());
        QCOMPARE(view->currentPage(), 1);
        // The same key now turns to page 2, since nothing of page 1 is left to show in its
        // direction.
        QTest::keyClick(view, Qt::Key(key));
        QTRY_COMPARE(pageLabel->text(), "p.2 / 3");
    }

    // Typing in the species field of the reference panel lists the species
    // that match on several rows, not squeezed to two or three.
    void speciesSuggestionsShowSeveralRows()
    {
        Fixture f;
        f.document(1, 3, PdfFixtures::manyPages(3));
        // Nine species share the word "Acer", more than the five rows that must be visible.
        for (int i = 1; i <= 9; ++i)
            f.db->insert("espece", Row{{"uuid", QString("e%1").arg(i)}, {"nom", QString("Acer n°%1").arg(i)}});
        f.nav.resize(1280, 800);
        f.open();
        QTest::mouseClick(f.reader->findChild<QToolButton *>("readerAddReference"), Qt::LeftButton);
        auto *field = f.reader->findChild<QLineEdit *>("topicEspeceField");
        field->setFocus();
        // Typed in lower case, while the stored names begin with a capital: the match ignores
        // case.
        QTest::keyClicks(field, "acer");
        auto *list = f.reader->findChild<QListWidget *>("topicEspeceProposals");
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(list->count(), 9);
        // Measures the list's inner height against its own row height, so the demand of five rows
        // holds for any font.
        QVERIFY2(list->viewport()->height() >= 5 * list->sizeHintForRow(0),
                 qPrintable(
                     QString("%1 px for rows of %2 px").arg(list->viewport()->height()).arg(list->sizeHintForRow(0))));
        // Picked by keyboard, as in every picker.
        QTest::keyClick(field, Qt::Key_Down);
        // The first Down reaches the first proposal and this one the second, which is why "Acer
        // n°2" is expected.
        QTest::keyClick(field, Qt::Key_Down);
        // Return takes the proposal and closes the list; the panel itself stays open, which the
        // last check confirms.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->text(), QString("Acer n°2"));
        QVERIFY(!list->isVisible());
        QVERIFY(f.reader->isPanelShown());
    }

    // The zoom control shows the zoom the pages have, whether it was changed
    // by its buttons or by the keyboard over the pages.
    void zoomControlShowsTheZoom_data()
    {
        // A press is either the object name of a zoom button or "key:" followed by the character
        // struck together with Ctrl.
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("percent");
        QTest::newRow("as opened") << QStringList{} << "100 %" << 100;
        QTest::newRow("plus") << QStringList{"readerZoomIn"} << "125 %" << 125;
        // Each step multiplies by 1.25: twice gives 1.5625, shown as 156, and one step down from 1
        // gives 0.8, or 80. One step up and one down return exactly to 100.
        QTest::newRow("plus twice") << QStringList{"readerZoomIn", "readerZoomIn"} << "156 %" << 156;
        QTest::newRow("minus") << QStringList{"readerZoomOut"} << "80 %" << 80;
        QTest::newRow("plus then minus") << QStringList{"readerZoomIn", "readerZoomOut"} << "100 %" << 100;
        QTest::newRow("Ctrl+minus over the pages") << QStringList{"key:-"} << "80 %" << 80;
        QTest::newRow("Ctrl+0 back to the width") << QStringList{"readerZoomIn", "key:0"} << "100 %" << 100;
    }
    void zoomControlShowsTheZoom()
    {
        QFETCH(QStringList, presses);
        QFETCH(QString, shown);
        QFETCH(int, percent);
        Fixture f;
        f.document(1, 5, PdfFixtures::manyPages(5));
        f.nav.resize(1280, 800);
        f.open();
        auto *bar = f.reader->findChild<QWidget *>("readerZoomBar");
        QVERIFY(bar && bar->isVisible());
        for (const QString &press : presses) {
            if (press.startsWith("key:")) {
                f.reader->viewer()->setFocus();
                // Position 4 is the character right after "key:".
                QTest::keyClick(f.reader->viewer(), press.at(4).toLatin1(), Qt::ControlModifier);
            } else {
                QTest::mouseClick(bar->findChild<QToolButton *>(press), Qt::LeftButton);
            }
        }
        QCOMPARE(bar->findChild<QLabel *>("readerZoomLabel")->text(), shown);
        // The label and the view are checked apart, so that a label that follows the clicks but
        // not the real zoom would be caught.
        QCOMPARE(qRound(f.reader->viewer()->zoom() * 100), percent);
        // The control stays over the pages, clear of the reference button.
        const QRect area = f.reader->viewer()->geometry();
        // The zoom bar lies wholly within the area of the pages and does not touch the button that
        // adds a reference.
        QVERIFY(area.contains(bar->geometry()));
        QVERIFY(!bar->geometry().intersects(f.reader->findChild<QToolButton *>("readerAddReference")->geometry()));
    }

    // A page not drawn yet shows a blank sheet with a spinner, which goes
    // once its picture has come.
    void pageBeingDrawnShowsASpinner()
    {
        // Does the steps of open() by hand, because the handler has to be connected before the
        // reader is pushed and the document can become ready.
        Fixture f;
        f.document(1, 3, PdfFixtures::manyPages(3));
        f.nav.resize(900, 700);
        QList<int> waiting;
        QImage painted;
        f.nav.push(new ScreenPage("Bibliothèque"));
        f.nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.nav));
        const auto doc = BiblioDocumentRepository::instance().fetchByUuid("d1");
        // Given to the fixture's pointer, so that its destructor closes this reader like any
        // other.
        f.reader = new DocumentReaderScreen(*doc, f.root + "/biblio_documents/revue.pdf");
        PdfPageListView *view = f.reader->viewer();
        // Renders end on a worker and are handed over by the event loop: at
        // the moment the document is ready, no page has its picture yet.
        QObject::connect(view, &PdfPageListView::ready, view, [&] {
            // Notes the waiting pages and takes the picture inside the signal; after it, the first
            // render could arrive and remove the spinner.
            waiting = view->placeholderPages();
            painted = view->viewport()->grab().toImage();
        });
        f.nav.push(f.reader);
        QTRY_VERIFY(view->isReady());
        QVERIFY(waiting.contains(0));
        // pageRect() is in the coordinates of the whole scrolled content; taking off the two
        // scroll positions gives the place in the viewport, which is what the picture shows.
        const QRect page =
            view->pageRect(0).translated(-view->horizontalScrollBar()->value(), -view->verticalScrollBar()->value());
        // A square of 60 by 60 around the centre of the part of the page in view, since a page
        // taller than the window has its own centre elsewhere.
        const QRect middle = QRect(QPoint(), QSize(60, 60))
                                 .translated(page.intersected(view->viewport()->rect()).center() - QPoint(30, 30));
        // One pixel in the theme's primary colour is enough. On a dense screen the picture has
        // more pixels than the widget has units, hence the multiplication by its pixel ratio.
        bool spinner = false;
        for (int y = middle.top(); y <= middle.bottom() && !spinner; ++y)
            for (int x = middle.left(); x <= middle.right() && !spinner; ++x)
                spinner = painted.pixelColor(x * painted.devicePixelRatio(), y * painted.devicePixelRatio())
                    == AppTheme::primary;
        QVERIFY2(spinner, "no spinner in the middle of the page being drawn");
        // Afterwards the picture arrives and the page leaves the list of placeholders, spinner
        // included.
        QTRY_VERIFY(f.reader->viewer()->renderedPages().contains(0));
        QTRY_VERIFY(!view->placeholderPages().contains(0));
    }

    // A page still drawing at the reader's time limit says so on its sheet,
    // stays so whatever the zoom or scrolling, and is drawn when the grower
    // asks again, with a longer limit. The stand-in helpers draw nothing
    // until the test says so: the first limit runs out whatever the machine.
    void aPageOverItsTimeLimitWaitsUntilAskedAgain()
    {
        using namespace std::chrono_literals;
        // The first limit applies to the normal attempt, the second to the one the grower asks
        // for. They are set before the reader exists, and an empty value puts the defaults back.
        PdfPageListView::setTimeLimitsForTesting({150ms, 120s});
        auto restore = qScopeGuard([] { PdfPageListView::setTimeLimitsForTesting({}); });
        QTemporaryDir dir;
        const QString cue = dir.filePath("cue");
        // Opening and sizes are answered at once; only the rendering waits for the cue file. The
        // document becomes ready, and it is the page that runs into its limit.
        FakeRenderHelper fake("@open ok 1\n100 200\n|@sizes sizes 1 8\n100 200\n|@render !cue " + cue.toUtf8()
                              + " !page");
        Fixture f;
        f.document(1, {}, PdfFixtures::onePage(QSizeF(100, 200)));
        f.open();
        PdfPageListView *view = f.reader->viewer();
        QTRY_COMPARE_WITH_TIMEOUT(view->pageState(0), PdfPageListView::PageState::TooSlow, 20000);
        QPushButton *retry = nullptr;
        QTRY_VERIFY((retry = view->findChild<QPushButton *>("pdfRetryPage")) && retry->isVisible());
        // The button states the second limit: 120 seconds, written as 2 minutes with a no-break
        // space.
        QCOMPARE(retry->text(), "Réessayer (jusqu’à 2\u00A0min)");
        QVERIFY(view->viewport()->rect().contains(retry->geometry()));

        // The zoom and the scrolling ask for the pages they show as they
        // happen: a page asked again would be drawing now.
        QTRY_COMPARE(PdfPageListView::renderPool()->activeThreadCount(), 0);
        // Zooms and scrolls both ways, to set off every request these actions would normally make.
        QTest::mouseClick(f.reader->findChild<QToolButton *>("readerZoomIn"), Qt::LeftButton);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        QTest::mouseClick(f.reader->findChild<QToolButton *>("readerZoomOut"), Qt::LeftButton);
        view->verticalScrollBar()->setValue(0);
        // Checked without waiting: the pool would already be busy if the page had been asked
        // again.
        QCOMPARE(PdfPageListView::renderPool()->activeThreadCount(), 0);
        QCOMPARE(view->pageState(0), PdfPageListView::PageState::TooSlow);
        QVERIFY(!view->placeholderPages().contains(0));

        // The button is looked up again, since zooming and scrolling may have replaced it.
        QTRY_VERIFY((retry = view->findChild<QPushButton *>("pdfRetryPage")) && retry->isVisible());
        QTest::mouseClick(retry, Qt::LeftButton);
        // The press puts the page back to waiting at once; the cue that lets the helper draw is
        // given only after this check.
        QCOMPARE(view->pageState(0), PdfPageListView::PageState::Waiting);
        QVERIFY(QFile(cue).open(QIODevice::WriteOnly));
        QTRY_COMPARE_WITH_TIMEOUT(view->pageState(0), PdfPageListView::PageState::Drawn, 20000);
        // The button goes away once the page is drawn.
        QTRY_VERIFY(!view->findChild<QPushButton *>("pdfRetryPage"));
    }

    // A page tried again is drawn to its end, whatever the grower does with
    // the zoom meanwhile: nothing is asked at the new size until it is done,
    // then the page is shown as drawn and drawn again at the new size. The
    // stand-in helpers draw each page when the test says so.
    void aPageTriedAgainIsDrawnToItsEndThroughAZoom()
    {
        using namespace std::chrono_literals;
        PdfPageListView::setTimeLimitsForTesting({300ms, 120s});
        // Undoes both settings that outlive the test: the limits and the variable that makes the
        // scripted helpers log their requests.
        auto restore = qScopeGuard([] {
            PdfPageListView::setTimeLimitsForTesting({});
            qunsetenv("ORMELUNE_FAKE_REQUESTS");
        });
        QTemporaryDir dir;
        const QString cue = dir.filePath("cue");
        const QString requests = dir.filePath("requests.txt");
        // Set before any helper is started, so that the variable is in the environment the helpers
        // inherit.
        qputenv("ORMELUNE_FAKE_REQUESTS", requests.toUtf8());
        FakeRenderHelper fake("@open ok 1\n100 200\n|@sizes sizes 1 8\n100 200\n|@render !cue " + cue.toUtf8()
                              + " !page");
        // The render requests the helpers received, without their pid.
        auto renders = [&] {
            // Each line of the log begins with the process number, which differs between helpers;
            // all up to the first space is cut so that requests can be compared. Only those for
            // page index 0 are kept, and a log that does not exist yet gives an empty list.
            QFile file(requests);
            QList<QByteArray> asked;
            if (file.open(QIODevice::ReadOnly))
                for (const QByteArray &line : file.readAll().split('\n'))
                    if (line.contains(" render 0 "))
                        asked.append(line.mid(line.indexOf(' ') + 1));
            return asked;
        };
        Fixture f;
        f.document(1, {}, PdfFixtures::onePage(QSizeF(100, 200)));
        f.open();
        PdfPageListView *view = f.reader->viewer();
        QTRY_COMPARE(view->pageState(0), PdfPageListView::PageState::TooSlow); // nothing drawn before the cue
        // The first attempt has been logged already, so later counts are taken from here.
        const qsizetype before = renders().size();
        QSignalSpy drawn(view, &PdfPageListView::pageRendered);

        QPushButton *retry = nullptr;
        QTRY_VERIFY((retry = view->findChild<QPushButton *>("pdfRetryPage")) && retry->isVisible());
        QTest::mouseClick(retry, Qt::LeftButton);
        // The helper writes its log in its own time, so the new request is waited for.
        QTRY_COMPARE(renders().size(), before + 1);
        const QByteArray retried = renders().last();
        // The zoom asks for the pages it shows as it happens: only the page
        // tried again is drawing, and nothing else is asked of the helpers.
        QTRY_COMPARE(PdfPageListView::renderPool()->activeThreadCount(), 1);
        // The zoom changes the size wanted while the retried page is still held back by the cue.
        QTest::mouseClick(f.reader->findChild<QToolButton *>("readerZoomIn"), Qt::LeftButton);
        QCOMPARE(PdfPageListView::renderPool()->activeThreadCount(), 1);
        // No request at the new size has gone out, and the page goes on waiting with its spinner.
        QCOMPARE(renders().size(), before + 1);
        QCOMPARE(view->pageState(0), PdfPageListView::PageState::Waiting);
        QVERIFY(view->placeholderPages().contains(0));

        QVERIFY(QFile(cue).open(QIODevice::WriteOnly));
        // Two pictures arrive after one cue: the retried one at the old size, then the one at the
        // new size.
        QTRY_COMPARE(drawn.size(), 2);
        const QList<QByteArray> asked = renders();
        QCOMPARE(asked.size(), before + 2);
        // Index before is the first request after the starting count, so it must be the retry,
        // left as it was; just one more follows it.
        QCOMPARE(asked.at(before), retried);
        QVERIFY2(asked.last() != retried, asked.last().constData()); // the new size
        QCOMPARE(view->pageState(0), PdfPageListView::PageState::Drawn);
    }

    // A helper that cannot confine itself on this machine draws nothing;
    // the grower reads why, and the file is not called damaged.
    void aHelperThatCannotConfineItselfIsToldToTheGrower()
    {
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        // The scripted helper reports at its start that it cannot confine itself, ahead of any
        // request.
        FakeRenderHelper fake("!atstart unconfined\n");
        Fixture f;
        f.document(1, {}, PdfFixtures::onePage(QSizeF(100, 200)));
        f.nav.resize(1280, 800);
        // The document does not open in this case, so there is no ready state to wait for.
        f.open(false);
        // The text must be the helper's own explanation word for word; the general message for a
        // damaged file would not match.
        QTRY_COMPARE(f.reader->viewer()->errorText(), RenderHelper::unconfinedText());
        if (screenshotsWanted())
            saveScreenshotAtWidths(&f.nav, QStringLiteral("reader_unconfined"));
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves what a reader
    // sees of a page over its time limit.
    void screenshotsOfAPageOverItsLimit()
    {
        // Skipped unless pictures are wanted, which also spares a normal run the slow page.
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        using namespace std::chrono_literals;
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        // Uses the real helper, so the first limit is a full 2 seconds and the file is made to
        // need more.
        PdfPageListView::setTimeLimitsForTesting({2s, 120s});
        auto restore = qScopeGuard([] { PdfPageListView::setTimeLimitsForTesting({}); });
        Fixture f;
        f.document(1, {}, PdfFixtures::jbig2Bomb(100000, 2)); // well over 2 s
        f.nav.resize(1280, 800);
        f.open();
        PdfPageListView *view = f.reader->viewer();
        // Allows up to 20 seconds, since the state is reached only after the limit has run out.
        QTRY_COMPARE_WITH_TIMEOUT(view->pageState(0), PdfPageListView::PageState::TooSlow, 20000);
        saveScreenshotAtWidths(&f.nav, QStringLiteral("reader_page_too_slow"));
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves what a reader sees.
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        for (const int width : {1280, 600}) {
            for (const double zoom : {1.0, 0.35}) {
                // A new fixture for each of the four combinations, so that neither zoom nor an
                // open panel carries over to the next picture.
                Fixture f;
                f.document(2, {}, PdfFixtures::manyPages(12));
                f.db->insert("espece", Row{{"uuid", "e1"}, {"nom", "Acer palmatum"}});
                f.nav.resize(width, 800);
                f.open();
                f.reader->viewer()->setZoom(zoom);
                QTest::mouseClick(f.reader->findChild<QToolButton *>("readerAddReference"), Qt::LeftButton);
                // Sets the size again once the panel is open, so that the picture has the width
                // its name announces.
                f.nav.resize(width, 800);
                // The name carries width and zoom in percent, such as reader_600_zoom35.
                saveScreenshot(&f.nav, QStringLiteral("reader_%1_zoom%2").arg(width).arg(qRound(zoom * 100)));
            }
        }
    }
};

} // namespace ormelune

// Supplies main() with a QApplication. The .moc include after it is needed because this Q_OBJECT
// class, too, lives in a source file.
QTEST_MAIN(ormelune::TestDocumentReaderScreen)
#include "test_document_reader_screen.moc"
