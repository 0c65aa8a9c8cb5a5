/*
 * Drives the library screen end to end, from real widget clicks and key presses down to the
 * database rows, the PDFs on disk and their thumbnails. A test first seeds a temporary
 * LibraryFixture with rows and files, then opens the screen on the fixture's navigator and waits
 * for background work to settle before it reads any result. File pickers and confirmation dialogs
 * are answered from queues, so an answer has to be queued before the click that asks for it.
 * Limits, queued answers and database faults belong to the process rather than to a fixture, and
 * have to be put back between tests.
 */
#include "library_fixture.h"

#include "models/espece.h"
#include "platform/clock.h"
#include "platform/pickers.h"
#include "platform/render_helper.h"
#include "repositories/document_topic_repository.h"
#include "repositories/document_topic_writes.h"
#include "repositories/espece_repository.h"
#include "repositories/espece_writes.h"
#include "screens/collection/home_screen.h"
#include "screens/library/bibliotheque_screen.h"
#include "screens/library/document_detail_screen.h"
#include "screens/library/document_grid_view.h"
#include "services/library/document_thumbnail_service.h"
#include "storage/app_paths.h"
#include "storage/document_thumbnail_files.h"
#include "support/fake_render_helper.h"
#include "support/screenshots.h"
#include "widgets/app_theme.h"
#include "widgets/search_bar_field.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <sqlite3.h>

namespace ormelune {

namespace {

using Screen = BibliothequeScreen;

// Pushing the screen is enough to start its loading, so files, rows and faults that the first load
// should see must be in place before this call. The navigator takes the page over: after a pop the
// returned pointer must not be used again.
Screen *open(LibraryFixture &f)
{
    auto *s = new Screen;
    f.nav.push(s);
    return s;
}

// Waits until the folder scan, the import and every thumbnail are done.
bool settle(Screen *s)
{
    // Polls while the event loop keeps running, which lets queued results reach the screen. The
    // conditions are read together, because one stage can be idle while another is still at work.
    // Returns false after 60 seconds, so callers wrap it in QVERIFY to stop there instead of
    // checking half-finished results.
    return QTest::qWaitFor(
        [s] { return !s->isLoading() && !s->isScanning() && !s->isImporting() && s->thumbnailsPending() == 0; }, 60000);
}

QStringList titles(const QList<BiblioDocument> &docs)
{
    QStringList out;
    for (const auto &d : docs)
        out << d.title;
    return out;
}

// Sends a real press and release to the centre of the widget, so the button's own click handling
// is tested too, not only the slot behind it.
void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton);
}

// Builds a PDF with the given number of blank A4 pages. The references inside rely on objects
// being numbered from 1 in list order: the catalog is 1, the page tree is 2 and the pages start at
// 3. With two pages, the kids are "3 0 R 4 0 R" and the count is 2.
QByteArray manyPages(int pages)
{
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    QByteArray kids;
    // The offset of 3 skips the catalog and the page tree. Adding another object before the pages
    // means changing this offset as well.
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(i + 3) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    for (int i = 0; i < pages; ++i)
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>";
    return PdfFixtures::assemble(objects);
}

} // namespace

class TestBibliothequeScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before each test function and before each data row. Doing the reset here
    // rather than at the end of a test matters because a failed check returns early, and leftover
    // answers or a shortened time limit would then spoil the next test.
    void init()
    {
        Pickers::clearQueuedAnswers();
        DocumentThumbnailService::resetLimitsForTesting();
    }

    void homeBarOpensTheLibrary()
    {
        LibraryFixture f;
        auto *home = new HomeScreen;
        f.nav.push(home);
        click(home->findChild<QToolButton *>("bibliothequeButton"));
        // The cast gives null if the button opened another kind of page, so the check below it
        // also guards the later uses of the pointer.
        auto *screen = qobject_cast<Screen *>(f.nav.currentPage());
        QVERIFY(screen);
        QVERIFY(settle(screen));
        // Empty, no filter: the folder box tells where PDFs go.
        QCOMPARE(screen->findChild<QLabel *>("emptyText")->text(),
                 QString("Bibliothèque vide.\nAppuyez sur + pour importer un PDF."));
        QVERIFY(screen->findChild<QWidget *>("folderBox")->isVisible());
        // The label holds zero-width spaces, which let a long path wrap between words that have no
        // blanks. They are invisible on screen but would make the comparison fail, so they are
        // taken out first.
        QCOMPARE(screen->findChild<QLabel *>("folderBoxPath")->text().remove(QChar(0x200B)),
                 QDir::toNativeSeparators(f.lib));
    }

    // Titles from file names, taken names kept apart, the new row's values,
    // duplicates and bad files reported by name.
    void importsPickedFiles()
    {
        // Ten paths are picked. Seven are imported, "a.pdf.exe" and the missing "gone.pdf" are
        // errors, and "other/notes.pdf" is a duplicate of the title "Notes", since titles are
        // compared without regard to case. The counts below all rest on this split, so a new
        // picked file changes several of them.
        LibraryFixture f;
        const QString pick = f.env.home() + "/pick";
        f.pdf("Notes.pdf", "already here"); // the name is taken in the library folder
        const QString upper = TestEnv::writeFile(pick + "/Notes.PDF", LibraryFixture::a4());
        const QString lower = TestEnv::writeFile(pick + "/Notes.pdf", LibraryFixture::a4());
        const QString again = TestEnv::writeFile(pick + "/other/notes.pdf", "dup");
        const QString exe = TestEnv::writeFile(pick + "/a.pdf.exe", "MZ");
        const QString damaged = TestEnv::writeFile(pick + "/Abîmé.pdf", "%PDF-1.4\n1 0 obj garbage");
        const QString locked = TestEnv::writeFile(pick + "/Verrouillé.pdf", PdfFixtures::passwordProtected());
        const QString empty = TestEnv::writeFile(pick + "/Vide.pdf", "");
        const QString noPage = TestEnv::writeFile(pick + "/Sans page.pdf", PdfFixtures::zeroPages());
        // A path with a detour through "sub" must still give the plain title "Sauts" and the plain
        // file name. The folder is created below because some systems resolve ".." only through a
        // folder that exists.
        const QString dotted = pick + "/sub/../Sauts.pdf";
        TestEnv::writeFile(pick + "/Sauts.pdf", LibraryFixture::a4());
        QDir().mkpath(pick + "/sub");
        Screen *s = open(f);
        QVERIFY(settle(s));

        Pickers::queueAnswer(
            QStringList{upper, lower, again, exe, damaged, locked, empty, noPage, dotted, pick + "/gone.pdf"});
        QSignalSpy done(s, &Screen::importFinished);
        click(s->findChild<QToolButton *>("importButton"));
        QVERIFY(done.wait(30000) || done.count() == 1);
        QVERIFY(settle(s));

        // Only the lowercase extension is cut from the title here, so "Notes.PDF" and "Notes"
        // count as two different titles and both files get in. Their stored names differ from the
        // file already there either by case or by a suffix.
        QCOMPARE(f.value("SELECT file_path FROM documents WHERE title = 'Notes.PDF'").toString(), QString("Notes.PDF"));
        // "Notes.pdf" is already taken on disk, so the copy gets the current time in milliseconds
        // in its name. The expected name is worked out after the import, which only matches if the
        // clock stands still during the test.
        QCOMPARE(f.value("SELECT file_path FROM documents WHERE title = 'Notes'").toString(),
                 QString("Notes_%1.pdf").arg(Clock::nowMs()));
        QCOMPARE(f.value("SELECT file_path FROM documents WHERE title = 'Sauts'").toString(), QString("Sauts.pdf"));
        const Row row = f.db->query("SELECT * FROM documents WHERE title = 'Notes.PDF'").first();
        QCOMPARE(row.value("file_type").toString(), QString("pdf"));
        QCOMPARE(row.value("last_page").toLongLong(), 1);
        QCOMPARE(row.value("status").toString(), QString("to_read"));
        QCOMPARE(row.value("is_favorite").toLongLong(), 0);
        QCOMPARE(row.value("file_size").toLongLong(), QFileInfo(upper).size());
        QVERIFY(QFile::exists(f.lib + "/Notes.pdf")); // the file already there is untouched
        // The text "already here" is 12 bytes long, so an unchanged size shows that the import did
        // not write over the file.
        QCOMPARE(QFile(f.lib + "/Notes.pdf").size(), qint64(12));
        // Damaged, locked, empty and page-less PDFs are kept, shown with the placeholder.
        QCOMPARE(f.count("SELECT COUNT(*) FROM documents"), 7);
        // Only the two "Notes" files and "Sauts" can be drawn. The other four of the seven rows
        // keep a null thumbnail path.
        QCOMPARE(f.count("SELECT COUNT(*) FROM documents WHERE thumbnail_path IS NOT NULL"), 3);
        QVERIFY(QFile::exists(f.root + "/" + DocumentThumbnailService::relativePathFor(row.value("uuid").toString())));
        QVERIFY(!QFile::exists(f.lib + "/a.pdf.exe"));

        const QString message = f.snack();
        // The three unreadable files are the damaged, the empty and the page-less one; the locked
        // one is counted apart. All four are among the seven imported, not among the two errors.
        QVERIFY2(message.startsWith("7 importés, 2 erreurs.\nParmi eux : 3 illisibles et 1 protégé par un mot de "
                                    "passe.\nErreur : a.pdf.exe"),
                 qPrintable(message));
        QVERIFY2(message.contains("gone.pdf"), qPrintable(message));
        QVERIFY2(message.contains("non importé : notes.pdf"), qPrintable(message));
        QCOMPARE(s->allDocuments().size(), 7);
        QVERIFY(s->findChild<QToolButton *>("importButton")->isVisible());
    }

    void everyPickedFileADuplicateIsSaidSo()
    {
        LibraryFixture f;
        f.addDoc("Taille", "taille.pdf");
        const QString dup = TestEnv::writeFile(f.env.home() + "/TAILLE.pdf", LibraryFixture::a4());
        Screen *s = open(f);
        QVERIFY(settle(s));
        Pickers::queueAnswer(QStringList{dup});
        QSignalSpy done(s, &Screen::importFinished);
        s->importPdf();
        // The count is read first because the signal may already have come while importPdf was
        // running. The spy's wait only reacts to a new emission, so on its own it would sit out
        // the whole timeout and fail.
        QVERIFY(done.count() == 1 || done.wait(10000));
        QCOMPARE(f.snack(),
                 QString("0 PDF importé.\nDéjà dans la bibliothèque (même titre), non importé : TAILLE.pdf"));
        // A duplicate is not an error: nothing was lost, so the message keeps the neutral kind
        // even though no file was imported.
        QCOMPARE(SnackBar::find(&f.nav)->kind(), SnackBar::Kind::Info);
        QCOMPARE(f.count("SELECT COUNT(*) FROM documents"), 1);
    }

    // PDFs dropped into the folder are offered once; one whose title is
    // already taken is not offered again and again.
    void scanBannerAddsUnlinkedFiles()
    {
        // Four files lie in the folder but only "Un" and "Deux" are offered. "taken.pdf" would
        // give a title that matches "Taken" apart from case, and "a.pdf.exe" does not end in a PDF
        // extension.
        LibraryFixture f;
        f.addDoc("Taken", "taken-original.pdf");
        f.pdf("Un.pdf");
        f.pdf("Deux.pdf");
        f.pdf("taken.pdf");
        f.pdf("a.pdf.exe", "MZ");
        Screen *s = open(f);
        QVERIFY(settle(s));
        auto *banner = s->findChild<QWidget *>("scanBanner");
        QVERIFY(banner->isVisible());
        QCOMPARE(s->findChild<QLabel *>("scanBannerText")->text(),
                 QString("2 PDF détectés dans le dossier bibliothèque."));
        QCOMPARE(s->findChild<QLabel *>("scanBannerFolder")->text().remove(QChar(0x200B)),
                 QDir::toNativeSeparators(f.lib));

        click(s->findChild<QPushButton *>("scanBannerAdd"));
        QVERIFY(settle(s));
        QCOMPARE(f.snack(), QString("2 PDF ajoutés."));
        QCOMPARE(f.value("SELECT file_path FROM documents WHERE title = 'Un'").toString(), QString("Un.pdf"));
        QCOMPARE(f.count("SELECT file_size FROM documents WHERE title = 'Deux'"),
                 QFileInfo(f.lib + "/Deux.pdf").size());
        // The row "Taken" points to a file that was never written, so only the two added PDFs get
        // a cover.
        QCOMPARE(f.count("SELECT COUNT(*) FROM documents WHERE thumbnail_path IS NOT NULL"), 2);
        QVERIFY(!banner->isVisible());
        QVERIFY(s->unlinkedFiles().isEmpty());

        // A name that leaves the folder is refused, nothing recorded.
        TestEnv::writeFile(f.root + "/x.pdf", LibraryFixture::a4());
        // The file exists and is a sound PDF, so the refusal can only come from its path. The
        // count stays at three: "Taken", "Un" and "Deux".
        s->importUnlinkedFiles({"../x.pdf"});
        QVERIFY(settle(s));
        QVERIFY2(f.snack().startsWith("0 ajouté, 1 erreur.\nErreur : ../x.pdf"), qPrintable(f.snack()));
        QCOMPARE(f.count("SELECT COUNT(*) FROM documents"), 3);

        // One PDF left: singular text; "Ignorer" hides it until the next scan.
        f.pdf("Trois.pdf");
        // Loading again also scans the folder again. The singular text proves two things at once:
        // "Trois.pdf" was found, and "taken.pdf" is still left out.
        s->loadDocs();
        QVERIFY(settle(s));
        QCOMPARE(s->findChild<QLabel *>("scanBannerText")->text(),
                 QString("1 PDF détecté dans le dossier bibliothèque."));
        click(s->findChild<QPushButton *>("scanBannerIgnore"));
        QVERIFY(!banner->isVisible());
    }

    // A library that cannot be read says why instead of spinning forever.
    void unreadableLibraryShowsTheError()
    {
        LibraryFixture f;
        // The fault has to be set before the screen opens, because the first load starts on its
        // own. It is tied to the query that lists the documents, so other statements go on
        // working.
        SqliteDatabase::injectFaultForTesting(SQLITE_IOERR, 1, "SELECT * FROM documents");
        Screen *s = open(f);
        // Checked straight after opening, with no event loop in between: the screen must already
        // count as loading before the query has given its result.
        QVERIFY(s->isLoading());
        QVERIFY(s->findChild<QWidget *>("loadingSpinner")->isVisible());
        auto *error = s->findChild<QLabel *>("loadError");
        QTRY_VERIFY(error->isVisible());
        QVERIFY2(error->text().startsWith("Erreur : "), qPrintable(error->text()));
        QVERIFY(!s->findChild<QWidget *>("loadingSpinner")->isVisible());
        QCOMPARE(f.snack(), error->text());
        // Settling after the failure shows that the loading flag comes down on the error path too;
        // if it stayed up, this would time out.
        QVERIFY(settle(s));
        SqliteDatabase::clearFaultsForTesting();
        s->loadDocs();
        // There is no wait between the two lines, so loadDocs itself has to hide the old error
        // before it returns.
        QVERIFY(!error->isVisible());
        QCOMPARE(s->findChild<QLabel *>("emptyText")->text(),
                 QString("Bibliothèque vide.\nAppuyez sur + pour importer un PDF."));
    }

    // Files the reader will refuse are kept but counted, whichever way they
    // came in; junk before the header is no reason to refuse a file.
    void anImportSaysHowManyCannotBeRead_data()
    {
        // Each row runs the test below once with a fresh fixture. The same seven files come in by
        // either route, so the two messages differ only in their wording.
        QTest::addColumn<bool>("fromFolder");
        QTest::addColumn<QString>("message");
        QTest::newRow("picked on the disk") << false << "7 PDF importés, dont 2 illisibles.";
        QTest::newRow("found in the library folder") << true << "7 PDF ajoutés, dont 2 illisibles.";
    }
    void anImportSaysHowManyCannotBeRead()
    {
        QFETCH(bool, fromFolder);
        QFETCH(QString, message);
        LibraryFixture f;
        // For the folder route the files are written straight into the library folder before the
        // screen opens, so its first scan finds them and shows the banner.
        const QString folder = fromFolder ? f.lib : f.env.home() + "/pick";
        QStringList picked;
        for (int i = 0; i < 4; ++i)
            picked << TestEnv::writeFile(folder + QString("/Bon %1.pdf").arg(i), LibraryFixture::a4());
        picked << TestEnv::writeFile(folder + "/Courrier.pdf", "Received: from scanner\r\n\r\n" + LibraryFixture::a4());
        picked << TestEnv::writeFile(folder + "/Abîmé.pdf", "%PDF-1.4\n1 0 obj garbage");
        picked << TestEnv::writeFile(folder + "/Texte.pdf", "rien d'un PDF");
        Screen *s = open(f);
        QVERIFY(settle(s));
        QSignalSpy done(s, &Screen::importFinished);
        if (fromFolder) {
            QVERIFY(s->findChild<QWidget *>("scanBanner")->isVisible());
            click(s->findChild<QPushButton *>("scanBannerAdd"));
        } else {
            Pickers::queueAnswer(picked);
            click(s->findChild<QToolButton *>("importButton"));
        }
        QVERIFY(done.count() == 1 || done.wait(30000));
        QCOMPARE(f.snack(), message);
        // All seven files were imported, yet the message takes the error kind because two of them
        // cannot be opened.
        QCOMPARE(SnackBar::find(&f.nav)->kind(), SnackBar::Kind::Error);
        QVERIFY(settle(s));
        QCOMPARE(f.count("SELECT COUNT(*) FROM documents"), 7);
        // Seven files less "Abîmé" and "Texte" leaves five covers. "Courrier", which has mail
        // headers in front of its PDF header, is among the five.
        QCOMPARE(f.count("SELECT COUNT(*) FROM documents WHERE thumbnail_path IS NOT NULL"), 5);
        QVERIFY(!f.value("SELECT thumbnail_path FROM documents WHERE title = 'Courrier'").isNull());
    }

    // A decompression bomb: its cover is given up at the time limit, said
    // once, and not drawn again at the next visits; the grid stays usable.
    // The bomb's helper opens it, then never answers, so the short limit
    // runs out however busy the machine is; the sound file's cover was made
    // before, under the usual limit.
    void aBombLeavesThePlaceholderAndIsNotDrawnAgain()
    {
        LibraryFixture f;
        f.pdf("sage.pdf");
        f.addDoc("Sage", "sage.pdf", {.uuid = QString("calm")});
        Screen *s = open(f);
        QVERIFY(settle(s));
        QVERIFY(!f.value("SELECT thumbnail_path FROM documents WHERE uuid = 'calm'").isNull());
        f.nav.pop();

        f.pdf("bombe.pdf", PdfFixtures::jbig2Bomb(65000));
        f.addDoc("Bombe", "bombe.pdf", {.uuid = QString("bomb")});
        // This object stays in scope until the end of the test, so it covers the second visit as
        // well. It is created after the first cover has been drawn, as that one needs a helper
        // that answers.
        FakeRenderHelper endless("ok 1\n595 842\n|!silent");
        // Only the time limit is shortened and the memory cap keeps its default, so the render can
        // only be given up for taking too long.
        DocumentThumbnailService::setLimitsForTesting(RenderHelper::kDefaultMemoryCapBytes,
                                                      std::chrono::milliseconds(200));
        // The counter runs on for the whole process, so the checks compare it with the value read
        // here rather than with a fixed number.
        int started = RenderHelper::startedCount();
        s = open(f);
        QVERIFY(settle(s));
        QCOMPARE(RenderHelper::startedCount(), started + 1); // the bomb's only
        QVERIFY(f.value("SELECT thumbnail_path FROM documents WHERE uuid = 'bomb'").isNull());
        QVERIFY(!f.value("SELECT thumbnail_path FROM documents WHERE uuid = 'calm'").isNull());
        QCOMPARE(f.env.log().all().filter("⚠️ [Thumbnail] Rendu abandonné").size(), 1);

        started = RenderHelper::startedCount();
        f.nav.pop();
        s = open(f);
        QVERIFY(settle(s));
        QVERIFY(!s->findChild<QWidget *>("thumbnailStrip")->isVisible());
        // No new helper on this visit means the earlier failure was remembered for this file, even
        // though its thumbnail path is still null in the database.
        QCOMPARE(RenderHelper::startedCount(), started);
        QCOMPARE(f.env.log().all().filter("⚠️ [Thumbnail]").size(), 1);
        QCOMPARE(s->grid()->documentCount(), 2);
    }

    // Leaving while the bomb's cover is drawn: the helper is killed, the
    // file is not held against (the next visit tries again).
    void leavingDuringABombRenderKillsItsHelper()
    {
        LibraryFixture f;
        f.pdf("bombe.pdf", PdfFixtures::jbig2Bomb(100000));
        f.addDoc("Bombe", "bombe.pdf", {.uuid = QString("bomb")});
        // A QPointer turns null when its object is destroyed. That makes it possible to wait for
        // the page's end after the pop, where a plain pointer would be left dangling.
        QPointer<Screen> s = open(f);
        // Both halves are needed: the cover must be pending and its helper process must be
        // running, or the pop would come too early to test a kill.
        QTRY_VERIFY(s->thumbnailsPending() == 1 && RenderHelper::runningCount() > 0);
        f.nav.pop();
        QTRY_VERIFY(!s);
        QTRY_COMPARE(RenderHelper::runningCount(), 0);
        // A render stopped by leaving must not be recorded as a failure of the file, or the
        // document would keep its placeholder for good. The second visit below confirms it by
        // starting a helper again.
        QVERIFY(!DocumentThumbnailFiles::failedBefore("bomb", f.lib + "/bombe.pdf"));
        QVERIFY(f.env.log().all().filter("⚠️ [Thumbnail]").isEmpty());

        s = open(f);
        QTRY_VERIFY(s->thumbnailsPending() == 1 && RenderHelper::runningCount() > 0);
        f.nav.pop();
        // Waits for the second helper to go as well, so that no process runs on into the next
        // test.
        QTRY_COMPARE(RenderHelper::runningCount(), 0);
    }

    void tileSizeFollowsTheWidth()
    {
        // Two columns in 800 px: 20 px go to the edges and 10 px to the gap, leaving 770 / 2 =
        // 385. The height is 385 * 99 / 70 + 90 = 544.5 + 90 = 634.5. With one column there is no
        // gap, so the width is 780.
        QCOMPARE(DocumentGridView::tileSize(800, 2), QSizeF(385, 634.5));
        QCOMPARE(DocumentGridView::tileSize(800, 1), QSizeF(780, 780 * 99.0 / 70 + 90));
        LibraryFixture f;
        f.addDoc("A", "a.pdf");
        Screen *s = open(f);
        QVERIFY(settle(s));
        DocumentGridView *grid = s->grid();
        // Widens the window by just what the grid lacks. This gives the grid exactly 800 px
        // whatever the margins and scroll bar around it take up.
        f.nav.resize(f.nav.width() + 800 - grid->availableWidth(), 800);
        QTRY_COMPARE(grid->availableWidth(), 800);
        // Cards use whole pixels, cut rather than rounded: 634.5 becomes 634.
        QCOMPARE(grid->cardSize(), QSize(385, 634));
        QCOMPARE(grid->cardRect(0).topLeft(), QPoint(5, 5)); // 10 px from the grid's edges
        s->findChild<QAction *>("columns4")->trigger();
        // Four columns have three gaps of 10 px: (800 - 20 - 30) / 4 = 187.5, cut to 187.
        QCOMPARE(grid->cardSize().width(), int((800 - 20 - 30) / 4));
        QCOMPARE(s->columns(), 4);
    }

    void filtersChipsAndSorts()
    {
        LibraryFixture f;
        f.addDoc("Bonsaï de A à Z", "a.pdf",
                 {.author = QString("Marie Durand"), .docCategory = QString("livre"), .updatedAt = 10});
        f.addDoc("Esthétique", "b.pdf", {.status = ReadStatus::reading, .isFavorite = true, .updatedAt = 5});
        f.addDoc("céramique", "c.pdf",
                 {.docCategory = QString("Magazine"), .status = ReadStatus::done, .updatedAt = 30});
        f.addDoc("Kazari", "d.pdf", {.status = ReadStatus::reading, .updatedAt = 20});
        Screen *s = open(f);
        QVERIFY(settle(s));
        // In the default order the documents being read come first, the newer one (20) before the
        // older (5). "céramique" has the highest date (30) and still comes after them, and being a
        // favourite does not move "Esthétique" up.
        QCOMPARE(titles(s->shownDocuments()), (QStringList{"Kazari", "Esthétique", "céramique", "Bonsaï de A à Z"}));
        s->findChild<QAction *>("sortTitleAZ")->trigger();
        // Titles are sorted without regard to case: by plain character codes, the lowercase
        // "céramique" would come after "Kazari".
        QCOMPARE(titles(s->shownDocuments()), (QStringList{"Bonsaï de A à Z", "céramique", "Esthétique", "Kazari"}));
        s->findChild<QAction *>("sortTitleZA")->trigger();
        QCOMPARE(titles(s->shownDocuments()).first(), QString("Kazari"));
        // Categories are not ordered like the titles: ignoring case, "livre" would come first.
        QCOMPARE(s->availableCategories(), (QStringList{"Magazine", "livre"}));

        auto *search = s->findChild<SearchBarField *>("librarySearch");
        // The word matches only the author field, in another case. The result is read right after
        // the last key, so the filter has to follow the typing without a delay.
        QTest::keyClicks(search->lineEdit(), "DURAND");
        QCOMPARE(titles(s->shownDocuments()), QStringList{"Bonsaï de A à Z"});
        auto erase = [search] {
            search->lineEdit()->selectAll();
            QTest::keyClick(search->lineEdit(), Qt::Key_Backspace);
        };
        erase();
        QTest::keyClicks(search->lineEdit(), "introuvable");
        QVERIFY(s->shownDocuments().isEmpty());
        QCOMPARE(s->findChild<QLabel *>("emptyText")->text(), QString("Aucun document ne correspond aux filtres."));
        QVERIFY(!s->findChild<QWidget *>("folderBox")->isVisible());
        erase();
        QCOMPARE(s->shownDocuments().size(), 4);

        // Looks the chip up anew each time, after pending events have run. A pointer kept from
        // before a filter change could be stale if the row of chips was built again.
        auto chip = [s](const QString &name) {
            QCoreApplication::processEvents();
            return s->findChild<QPushButton *>(name);
        };
        click(chip("statusChip_reading"));
        QCOMPARE(s->shownDocuments().size(), 2);
        QVERIFY(chip("statusChip_reading")->isChecked());
        // Only one status filter is active at a time: clicking "done" replaces "reading" rather
        // than adding to it. A second click on the active chip, just below, switches it off and
        // brings back all four documents.
        click(chip("statusChip_done"));
        QCOMPARE(titles(s->shownDocuments()), QStringList{"céramique"});
        click(chip("statusChip_done"));
        QCOMPARE(s->shownDocuments().size(), 4);
        click(chip("favoritesChip"));
        QCOMPARE(titles(s->shownDocuments()), QStringList{"Esthétique"});
        // Switched off before the next click, so the category filter is tested alone; the "livre"
        // document is not a favourite.
        click(chip("favoritesChip"));
        click(chip("categoryChip_livre"));
        QCOMPARE(titles(s->shownDocuments()), QStringList{"Bonsaï de A à Z"});
    }

    // A stored thumbnail is found under the data root and never made again;
    // making a missing one does not make the document look newer.
    void thumbnailPassRespectsStoredThumbnails()
    {
        LibraryFixture f;
        f.pdf("a.pdf");
        f.pdf("b.pdf");
        BiblioDocument kept = f.addDoc("A", "a.pdf",
                                       {.uuid = QString("doc-a"),
                                        .thumbnailPath = QString("biblio_documents/thumbnails/doc-a.png"),
                                        .updatedAt = 7});
        // Six bytes of text, not a picture. If the file were drawn again its size would change, so
        // the size check below shows it was left alone.
        TestEnv::writeFile(f.lib + "/thumbnails/doc-a.png", "stored");
        f.addDoc("B", "b.pdf",
                 {.uuid = QString("doc-b"),
                  .thumbnailPath = QString("C:\\Old\\biblio_documents\\thumbnails\\doc-b.png"),
                  .updatedAt = 8});
        f.addDoc("Gone", "gone.pdf", {.uuid = QString("doc-c"), .updatedAt = 9});
        Screen *s = open(f);
        QVERIFY(settle(s));
        QCOMPARE(QFile(f.lib + "/thumbnails/doc-a.png").size(), qint64(6));
        QCOMPARE(f.value("SELECT thumbnail_path FROM documents WHERE uuid = 'doc-b'").toString(),
                 QString("biblio_documents/thumbnails/doc-b.png"));
        // The size matches 150 dots per inch: 595 * 150 / 72 = 1239.6 and 842 * 150 / 72 = 1754.2,
        // both cut to whole pixels.
        QCOMPARE(QImageReader(f.lib + "/thumbnails/doc-b.png").size(), QSize(1239, 1754)); // 595 × 842 pt
        QCOMPARE(f.count("SELECT updated_at FROM documents WHERE uuid = 'doc-b'"), 8);
        QVERIFY(f.value("SELECT thumbnail_path FROM documents WHERE uuid = 'doc-c'").isNull());
        QVERIFY(!QFileInfo::exists(f.lib + "/thumbnails/doc-c.png")); // none made without its PDF
        QVERIFY(!s->findChild<QWidget *>("thumbnailStrip")->isVisible());
    }

    void hostilePdfsLeaveThePlaceholder()
    {
        LibraryFixture f;
        // At the scale of an A4 cover, 14400 pt would give 30000 px a side. The longer side has to
        // be held at the pixel limit instead.
        f.pdf("huge.pdf", PdfFixtures::onePage(QSizeF(14400, 14400)));
        f.pdf("long.pdf", manyPages(2000));
        f.pdf("zero.pdf", "");
        f.pdf("locked.pdf", PdfFixtures::passwordProtected());
        for (const char *n : {"huge", "long", "zero", "locked"})
            f.addDoc(n, QString(n) + ".pdf", {.uuid = QString(n)});
        Screen *s = open(f);
        QVERIFY(settle(s));
        const QSize huge = QImageReader(f.lib + "/thumbnails/huge.png").size();
        QCOMPARE(qMax(huge.width(), huge.height()), DocumentThumbnailService::kMaxPixels);
        // The cover of a 2000-page file has the same size as that of a single A4 page, as page
        // count does not affect it.
        QCOMPARE(QImageReader(f.lib + "/thumbnails/long.png").size(), QSize(1239, 1754));
        // The two without a cover are the empty file and the locked one. They still appear in the
        // grid.
        QCOMPARE(f.count("SELECT COUNT(*) FROM documents WHERE thumbnail_path IS NULL"), 2);
        QCOMPARE(s->grid()->documentCount(), 4);
    }

    void fiveHundredDocuments()
    {
        LibraryFixture f;
        // One transaction for the 500 rows avoids a commit for each of them, which would slow the
        // test down a lot.
        f.db->transaction([&] {
            for (int i = 0; i < 500; ++i)
                f.addDoc(QString("Document %1").arg(i, 3, 10, QChar('0')), QString("d%1.pdf").arg(i),
                         {.author = QString(i % 2 ? "Impair" : "Pair"), .updatedAt = i});
        });
        Screen *s = open(f);
        QVERIFY(settle(s));
        QCOMPARE(s->grid()->documentCount(), 500);
        QCOMPARE(s->grid()->documentAt(0).title, QString("Document 499"));
        // "impair" matches only the odd half. The shorter "pair" would match both halves, because
        // "Impair" contains it.
        QTest::keyClicks(s->findChild<SearchBarField *>("librarySearch")->lineEdit(), "impair");
        QCOMPARE(s->grid()->documentCount(), 250);
        s->grid()->scrollToBottom();
        QCoreApplication::processEvents();
    }

    // Deleting from the document page removes the rows, the PDF and the
    // thumbnail, and the library no longer lists it.
    void deletingFromTheDocumentPage()
    {
        LibraryFixture f;
        f.pdf("a.pdf");
        f.addDoc("A", "a.pdf", {.uuid = QString("doc-a")});
        Screen *s = open(f);
        QVERIFY(settle(s));
        QVERIFY(QFile::exists(f.lib + "/thumbnails/doc-a.png"));
        // The click goes to the viewport, since that is the widget that receives the mouse in a
        // scroll area and the card's rectangle is measured in it.
        QTest::mouseClick(s->grid()->viewport(), Qt::LeftButton, {}, s->grid()->cardRect(0).center());
        auto *page = qobject_cast<DocumentDetailScreen *>(f.nav.currentPage());
        QVERIFY(page);
        // Queued before the trigger, because the question is asked and answered while trigger is
        // still running.
        ConfirmDialog::queueAnswer(true);
        page->findChild<QAction *>("deleteDocumentAction")->trigger();
        QCOMPARE(ConfirmDialog::lastQuestion(), QString("« A » et toutes ses références seront supprimés."));
        // By the time trigger returns, the document page is gone and the same library screen is on
        // top again, so the pointer taken at the start is still good.
        QCOMPARE(f.nav.currentPage(), s);
        QVERIFY(settle(s));
        QVERIFY(s->allDocuments().isEmpty());
        QVERIFY(!QFile::exists(f.lib + "/a.pdf"));
        QVERIFY(!QFile::exists(f.lib + "/thumbnails/doc-a.png"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE type = 'documents'"), 1);
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves what a grower sees.
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        AppTheme::apply(*qApp);
        for (int width : {1280, 600}) {
            const QString tag = QString::number(width);
            // A new fixture for each width, so both series start from an empty library.
            LibraryFixture f(width);
            Screen *s = open(f);
            QVERIFY(settle(s));
            saveScreenshot(f.nav.window(), "library_empty_" + tag);
            f.nav.pop();

            const QStringList names{"Techniques de taille", "Esthétique du bonsaï : styles et formes classiques",
                                    "Céramique japonaise",  "Kazari",
                                    "Histoire des maîtres", "Rempotage",
                                    "Arrosage et engrais",  "Les pins noirs du Japon"};
            for (int i = 0; i < names.size(); ++i) {
                f.pdf(QString("doc%1.pdf").arg(i),
                      PdfFixtures::onePage(i % 3 ? QSizeF(595, 842) : QSizeF(612, 792), 3000));
                f.addDoc(names.at(i), QString("doc%1.pdf").arg(i),
                         {.author = i % 2 ? std::optional<QString>("Jean Martin") : std::nullopt,
                          .pageCount = 120,
                          .docCategory = i % 3 ? std::optional<QString>("livre") : std::optional<QString>("magazine"),
                          .lastPage = 37,
                          .status = ReadStatus(i % 3),
                          .isFavorite = i % 4 == 1,
                          .updatedAt = i});
            }
            // These two files get no row, so the scan banner shows up in the pictures.
            f.pdf("Nouveau guide.pdf");
            f.pdf("Revue 2024.pdf");
            s = open(f);
            // Waits for the scan only, not for the covers, so this picture can show thumbnails
            // still being made. The full wait comes before the next one.
            QVERIFY(QTest::qWaitFor([s] { return !s->isScanning(); }, 20000));
            saveScreenshot(f.nav.window(), "library_thumbnails_" + tag);
            QVERIFY(settle(s));
            saveScreenshot(f.nav.window(), "library_full_" + tag);
            Pickers::queueAnswer(QStringList{TestEnv::writeFile(f.env.home() + "/Guide.pdf", LibraryFixture::a4()),
                                             TestEnv::writeFile(f.env.home() + "/Abîmé.pdf", "%PDF-1.4 abîmé")});
            QSignalSpy imported(s, &Screen::importFinished);
            s->importPdf();
            QVERIFY(imported.count() == 1 || imported.wait(20000));
            saveScreenshot(f.nav.window(), "library_import_unreadable_" + tag);
            QVERIFY(settle(s));
            s->setColumns(4);
            saveScreenshot(f.nav.window(), "library_4cols_" + tag);
            s->setColumns(1);
            saveScreenshot(f.nav.window(), "library_1col_" + tag);

            BiblioDocument doc = s->allDocuments().at(1);
            // The species goes in before the references that name its id "e1". Of the two
            // references, one has both texts and the other has neither, so the page shows both
            // forms.
            EspeceWrites::insertEspece(Espece("Érable du Japon", std::nullopt, std::nullopt, {.uuid = QString("e1")}));
            DocumentTopicWrites::insert(DocumentTopic(doc.uuid(), {}, QString("e1"), QString("Taille de structure"),
                                                      QString("Voir aussi le chapitre sur le pincement"), 5, 9));
            DocumentTopicWrites::insert(DocumentTopic(doc.uuid(), {}, QString("e1"), {}, {}, 12, 12));
            auto *page = new DocumentDetailScreen(doc);
            f.nav.push(page);
            saveScreenshot(f.nav.window(), "document_" + tag);
            page->startEditing();
            saveScreenshot(f.nav.window(), "document_edit_" + tag);
            page->openAddReferenceDialog();
            saveScreenshot(f.nav.window(), "document_reference_" + tag);
        }
    }
};

} // namespace ormelune

// Supplies a main function with a QApplication, which widgets need, and runs the slots in the
// order they are declared. The moc file is included below because the Q_OBJECT class lives in a
// source file and not in a header.
QTEST_MAIN(ormelune::TestBibliothequeScreen)
#include "test_bibliotheque_screen.moc"
