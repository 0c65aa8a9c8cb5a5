/*
 * Checks the detail page of a library document from both sides: what its widgets show and what
 * reaches the database. The usual path is to store a document through LibraryFixture, push the
 * page with open(), act on widgets found by object name, then compare the snack text, the row or
 * the current page. Some tests also write to the database after the page's copy of the document
 * was made, to prove that a later save leaves those columns alone. The page-range rules are the
 * exception: they call a static function and need no window.
 */
#include "library_fixture.h"
#include "models/espece.h"
#include "platform/clock.h"
#include "repositories/biblio_document_writes.h"
#include "repositories/document_topic_repository.h"
#include "repositories/document_topic_writes.h"
#include "repositories/espece_repository.h"
#include "repositories/espece_writes.h"
#include "screens/library/document_detail_screen.h"
#include "support/legibility.h"
#include "support/screen_words.h"
#include "support/screenshots.h"
#include "widgets/app_theme.h"
#include "widgets/labelled_field.h"
#include "widgets/library_look.h"
#include "widgets/overlay_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

namespace ormelune {

namespace {

using Page = DocumentDetailScreen;

// Pushing makes the new page the current one before it is returned. The caller gets a plain
// pointer and does not delete it; once the page may have been popped, compare the pointer but do
// not follow it, as deletionAsksFirst() does.
Page *open(LibraryFixture &f, const BiblioDocument &doc)
{
    auto *p = new Page(doc);
    f.nav.push(p);
    return p;
}

// Sends a press and a release to the middle of the widget, so the click passes through the
// widget's own event handling and a disabled button does not react to it. The widget must exist.
void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton);
}

// Replaces the whole content of a field, whichever of the two editor kinds carries the name. A
// single-line field is looked for first; failing that, a multi-line one of that name must exist
// under root.
void type(QWidget *root, const QString &name, const QString &text)
{
    if (auto *edit = root->findChild<QLineEdit *>(name)) {
        // With everything selected, insert() replaces the old text, and an empty text simply
        // clears the field: that is how "60" becomes a blank end in speciesReferences().
        edit->selectAll();
        edit->insert(text);
    } else {
        root->findChild<QPlainTextEdit *>(name)->setPlainText(text);
    }
}

// Reads the error from the LabelledField that wraps the editor. The wrapper must be the editor's
// direct parent: a container put between the two would make the cast give null.
QString fieldError(QWidget *dialog, const QString &editor)
{
    return qobject_cast<LabelledField *>(dialog->findChild<QWidget *>(editor)->parentWidget())->error();
}

// Stores a species with just a uuid and a name, and hands the uuid back so that a test can keep it
// for finding the species in a combo box.
QString espece(const QString &uuid, const QString &nom)
{
    EspeceWrites::insertEspece(Espece(nom, std::nullopt, std::nullopt, {.uuid = uuid}));
    return uuid;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and runs a slot once per row when
// a twin ending in _data exists. A new test needs no registration beyond its place under Q_SLOTS.
class TestDocumentDetailScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test. The text is the longest title of
    // titleShownWholeWhenItFits_data(); the two shorter titles there are beginnings of it.
    void initTestCase()
    {
        // The names and notes these tests give the collection, typed as a grower types them.
        spareGrowerText(
            QStringLiteral("Bonsaï Focus n°182 — Spécial érables du Japon et de Chine, le numéro d'automne"));
    }

    // One row per rule for a typed start and end. An empty error column means that the field is
    // accepted; storedEnd counts only for rows without any error, so its value in the other rows
    // is not compared.
    void pageRangeRules_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<qint64>("pageCount"); // 0 = unknown
        QTest::addColumn<QString>("startError");
        QTest::addColumn<QString>("endError");
        QTest::addColumn<qint64>("storedEnd");
        // The spaces around 5 are dropped, and the blank end takes the start's value: 5 to 5.
        QTest::newRow("blank end is the start") << " 5 "
                                                << "" << 0ll << ""
                                                << "" << 5ll;
        QTest::newRow("range") << "5"
                               << "9" << 120ll << ""
                               << "" << 9ll;
        // The end of 3 draws no error of its own here: without a start there is nothing to compare
        // it with.
        QTest::newRow("start required") << "  "
                                        << "3" << 0ll << "Requis"
                                        << "" << 3ll;
        // "9a" is refused as a whole rather than read as 9, and each field reports its own error.
        QTest::newRow("not numbers") << "cinq"
                                     << "9a" << 0ll << "Nombre"
                                     << "Nombre" << 0ll;
        QTest::newRow("page 0") << "0"
                                << "" << 0ll << "≥ 1"
                                << "" << 0ll;
        // The end is told "≥ 1" and not "≥ -3": a start that is itself refused does not serve as
        // the lower bound.
        QTest::newRow("negative") << "-3"
                                  << "-1" << 0ll << "≥ 1"
                                  << "≥ 1" << -1ll;
        // Both numbers are valid alone; the error goes to the end and names the start as its
        // bound.
        QTest::newRow("end before start") << "9"
                                          << "5" << 0ll << ""
                                          << "≥ 9" << 5ll;
        // 130 comes after 121, yet it is refused too: each field is held to the count of 120
        // separately.
        QTest::newRow("beyond the count") << "121"
                                          << "130" << 120ll << "≤ 120"
                                          << "≤ 120" << 130ll;
        // 121 is the first page past a count of 120, so this row pins the limit itself.
        QTest::newRow("end beyond the count") << "100"
                                              << "121" << 120ll << ""
                                              << "≤ 120" << 121ll;
    }
    void pageRangeRules()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(qint64, pageCount);
        QFETCH(QString, startError);
        QFETCH(QString, endError);
        QFETCH(qint64, storedEnd);
        // The table writes an unknown count as 0; it must reach the rules as an empty optional,
        // otherwise 0 would stand as a real upper limit.
        const auto r = Page::readPageRange(start, end, pageCount ? std::optional<qint64>(pageCount) : std::nullopt);
        QCOMPARE(r.startError, startError);
        QCOMPARE(r.endError, endError);
        if (r.ok())
            QCOMPARE(r.end, storedEnd);
    }

    // Compares a document without any reading progress, which gets a plain button and no progress
    // bar at all, with one stopped at page 37 of 120.
    void readButtonAndProgress()
    {
        LibraryFixture f;
        Page *fresh = open(f, f.addDoc("Neuf", "n.pdf"));
        QCOMPARE(fresh->findChild<QPushButton *>("readButton")->text(), QString("Lire"));
        QVERIFY(!fresh->findChild<QProgressBar *>("readingProgress"));
        BiblioDocument reading =
            f.addDoc("Lu à moitié", "r.pdf", {.pageCount = 120, .lastPage = 37, .status = ReadStatus::reading});
        Page *p = open(f, reading);
        QCOMPARE(p->findChild<QPushButton *>("readButton")->text(), QString("Reprendre p.37"));
        // 37 of 120 is 30.83 percent: the bar and the label both show 31, so the value is rounded
        // and not cut to 30.
        QCOMPARE(p->findChild<QProgressBar *>("readingProgress")->value(), 31);
        QCOMPARE(p->findChild<QLabel *>("readingPercent")->text(), QString("31%"));
        QCOMPARE(p->findChild<QLabel *>("lastPageLabel")->text(), QString("Dernière page : 37"));
        QCOMPARE(p->findChild<QLabel *>("pageCountLabel")->text(), QString("120 pages"));
    }

    // The page count agrees with its number.
    void pageCountAgrees_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one page") << 1ll << "1 page";
        // Two is the smallest count that takes the plural, next to the single page of the row
        // above.
        QTest::newRow("two pages") << 2ll << "2 pages";
        QTest::newRow("a book") << 120ll << "120 pages";
    }
    void pageCountAgrees()
    {
        QFETCH(qint64, count);
        QFETCH(QString, shown);
        LibraryFixture f;
        Page *p = open(f, f.addDoc("Feuillet", "f.pdf", {.pageCount = count}));
        QCOMPARE(p->findChild<QLabel *>("pageCountLabel")->text(), shown);
    }

    // A title that fits the app bar is shown whole from the first display;
    // a longer one is cut with an ellipsis, never wider than the bar.
    void titleShownWholeWhenItFits_data()
    {
        // The width goes to the fixture's window, so the same app bar is tried wide and narrow;
        // "whole" tells which of the two outcomes the row expects.
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("whole");
        QTest::newRow("1280 px") << 1280 << "Bonsaï Focus n°182 — Spécial érables" << true;
        QTest::newRow("600 px") << 600 << "Bonsaï Focus n°182" << true;
        QTest::newRow("too long for 600 px")
            << 600 << "Bonsaï Focus n°182 — Spécial érables du Japon et de Chine, le numéro d'automne" << false;
    }
    void titleShownWholeWhenItFits()
    {
        QFETCH(int, width);
        QFETCH(QString, title);
        QFETCH(bool, whole);
        LibraryFixture f(width);
        // The room left for the title is known only once the window is laid out on screen, so the
        // page is pushed after that.
        QVERIFY(QTest::qWaitForWindowExposed(&f.nav));
        Page *p = open(f, f.addDoc(title, "t.pdf"));
        auto *bar = p->findChild<QLabel *>("appBarTitle");
        QTRY_VERIFY(bar->isVisible());
        // Lets the pending layout and resize events run, so that the title is judged at the
        // label's final width.
        QCoreApplication::processEvents();
        // A cut title must end with the ellipsis character U+2026 and also measure no wider than
        // its label in the label's own font: a title merely clipped by the widget would fail the
        // first half, one cut too late the second.
        if (whole)
            QTRY_COMPARE(bar->text(), title);
        else
            QTRY_VERIFY(bar->text().endsWith(QChar(0x2026))
                        && bar->fontMetrics().horizontalAdvance(bar->text()) <= bar->width());
    }

    // Only the edited columns are written: a reading position saved by the
    // reader while the page was open stays.
    void editsSaveOnlyWhatChanged()
    {
        LibraryFixture f;
        // An updated_at of 1 is far from any clock value, so a later write to that column is plain
        // to see.
        BiblioDocument doc = f.addDoc("Taille", "t.pdf", {.author = QString("Ana"), .updatedAt = 1});
        Page *p = open(f, doc);
        QCOMPARE(p->title(), QString("Taille"));
        QCOMPARE(p->findChild<QToolButton *>("editButton")->toolTip(), QString("Modifier"));
        // One button serves both ways: the first click starts editing, the next one saves. Its
        // tooltip is what tells the two states apart.
        click(p->findChild<QToolButton *>("editButton"));
        QVERIFY(p->isEditing());
        QCOMPARE(p->findChild<QToolButton *>("editButton")->toolTip(), QString("Enregistrer (Ctrl+S)"));
        // A title made of spaces counts as empty. The save is refused, the page stays in editing
        // with the typed text at hand, and the row keeps its old title.
        type(p, "titleField", "   ");
        click(p->findChild<QToolButton *>("editButton"));
        QCOMPARE(f.snack(), QString("Le titre ne peut pas être vide."));
        QVERIFY(p->isEditing());
        QCOMPARE(f.value("SELECT title FROM documents").toString(), QString("Taille"));

        BiblioDocumentWrites::updateLastPage(doc.uuid(), 42, 200); // the reader, meanwhile
        // Moves the clock past the reader's write above, so that an updated_at equal to the
        // present moment can come only from the save that follows.
        Clock::advanceMs(5000);
        type(p, "titleField", "  Taille et pincement ");
        // Blank text in an optional field is stored as NULL, not as an empty string; in the title
        // above, only the outer spaces are dropped.
        type(p, "authorField", "   ");
        type(p, "categoryField", "livre");
        type(p, "descriptionField", "Ligne 1\nLigne 2");
        click(p->findChild<QToolButton *>("editButton"));
        QCOMPARE(f.snack(), QString("Document mis à jour."));
        QVERIFY(!p->isEditing());
        const Row row = f.db->query("SELECT * FROM documents").first();
        QCOMPARE(row.value("title").toString(), QString("Taille et pincement"));
        QVERIFY(row.value("author").isNull());
        QCOMPARE(row.value("doc_category").toString(), QString("livre"));
        QCOMPARE(row.value("description").toString(), QString("Ligne 1\nLigne 2"));
        // The page still held the document as it was before the reader's write. Had it saved all
        // its columns, 42 and 200 would have been replaced by the older values.
        QCOMPARE(row.value("last_page").toLongLong(), 42);
        QCOMPARE(row.value("page_count").toLongLong(), 200);
        QCOMPARE(row.value("status").toString(), QString("reading"));
        QCOMPARE(row.value("updated_at").toLongLong(), Clock::nowMs());
        QCOMPARE(p->title(), QString("Taille et pincement"));
        QCOMPARE(p->findChild<QLabel *>("categoryChip")->text(), QString("livre"));
        QCOMPARE(p->findChild<QLabel *>("descriptionLabel")->text(), QString("Ligne 1\nLigne 2"));
        // hasChanged() is true although nothing is left to save: it tells that the document was
        // modified on this page, not that edits are pending.
        QVERIFY(p->hasChanged());
    }

    // Status and favourite are written on the click itself, without passing through the edit
    // button.
    void statusAndFavouriteSaveAtOnce()
    {
        LibraryFixture f;
        BiblioDocument doc = f.addDoc("D", "d.pdf", {.updatedAt = 1});
        // Written after doc was filled, so the page is opened with a copy that lacks the thumbnail
        // path. The last check of this test relies on that difference.
        BiblioDocumentWrites::updateThumbnail(doc.uuid(), "biblio_documents/thumbnails/x.png");
        Page *p = open(f, doc);
        click(p->findChild<QPushButton *>("statusChip_done"));
        QCOMPARE(f.value("SELECT status FROM documents").toString(), QString("done"));
        // One second separates the two saves; without it both would carry the same updated_at and
        // the second could not be seen.
        Clock::advanceMs(1000);
        click(p->findChild<QPushButton *>("statusChip_done")); // again: saved again
        // count() serves here to read a single integer column, not to count rows.
        QCOMPARE(f.count("SELECT updated_at FROM documents"), Clock::nowMs());
        // Pressing the chosen chip again leaves it chosen: the chips do not switch off.
        QVERIFY(p->findChild<QPushButton *>("statusChip_done")->isChecked());
        auto *star = p->findChild<QToolButton *>("favoriteButton");
        QCOMPARE(star->toolTip(), QString("Ajouter aux favoris"));
        click(star);
        QCOMPARE(f.count("SELECT is_favorite FROM documents"), 1);
        QCOMPARE(star->toolTip(), QString("Retirer des favoris"));
        // The thumbnail made by the library meanwhile is not written over.
        QCOMPARE(f.value("SELECT thumbnail_path FROM documents").toString(),
                 QString("biblio_documents/thumbnails/x.png"));
    }

    // Follows a page reference through its life: listed, refused with errors, added, shown, then
    // deleted and logged.
    void speciesReferences()
    {
        LibraryFixture f;
        const QString erable = espece("e-1", "Érable du Japon");
        BiblioDocument doc = f.addDoc("Guide", "g.pdf", {.pageCount = 50});
        DocumentTopicWrites::insert(
            DocumentTopic(doc.uuid(), QString("tt-0005-ceramique"), {}, QString("Article"), {}, 1, 2));
        // No species has the uuid "gone". The reference is still listed, and its tile falls back
        // to showing the uuid in place of a name.
        DocumentTopicWrites::insert(DocumentTopic(doc.uuid(), {}, QString("gone"), {}, QString("vieille note"), 5, 9));
        Page *p = open(f, doc);
        QCOMPARE(p->references().size(), 1); // the article without species is not listed
        QCOMPARE(p->findChild<QLabel *>("referencePages")->text(), QString("p.5–9"));
        QCOMPARE(p->findChild<QLabel *>("referenceEspece")->text(), QString("gone"));

        click(p->findChild<QPushButton *>("addReferenceButton"));
        // Searched from the window, so the dialog is found wherever it is attached below it.
        auto *dialog = f.nav.window()->findChild<OverlayDialog *>("addReferenceDialog");
        QVERIFY(dialog);
        // With no species chosen, a start of 0 and an end of 60 in a 50-page document, one press
        // must report all three errors together and insert nothing: the count stays at the two
        // rows stored above.
        type(dialog, "referenceStartField", "0");
        type(dialog, "referenceEndField", "60");
        click(dialog->findChild<QPushButton *>("referenceAdd"));
        QVERIFY(dialog->findChild<QLabel *>("referenceEspeceError")->isVisible());
        QCOMPARE(fieldError(dialog, "referenceStartField"), QString("≥ 1"));
        QCOMPARE(fieldError(dialog, "referenceEndField"), QString("≤ 50"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM document_topics"), 2);

        auto *species = dialog->findChild<QComboBox *>("referenceEspeceField");
        // Choosing a species clears its error straight away, before "Ajouter" is pressed again.
        species->setCurrentIndex(species->findData(erable));
        QVERIFY(!dialog->findChild<QLabel *>("referenceEspeceError")->isVisible());
        type(dialog, "referenceStartField", "12");
        // The end is emptied again, so the new reference covers the single page 12, stored as 12
        // to 12 and shown as "p.12".
        type(dialog, "referenceEndField", "");
        type(dialog, "referenceTitleField", "  Taille  ");
        click(dialog->findChild<QPushButton *>("referenceAdd"));
        QCOMPARE(f.snack(), QString("Référence ajoutée."));
        const Row row = f.db->query("SELECT * FROM document_topics WHERE espece_uuid = 'e-1'").first();
        QCOMPARE(row.value("page_start").toLongLong(), 12);
        QCOMPARE(row.value("page_end").toLongLong(), 12);
        QCOMPARE(row.value("title").toString(), QString("Taille"));
        // Fields left blank are stored as NULL, and a reference made here has a species but no
        // topic type.
        QVERIFY(row.value("note").isNull());
        QVERIFY(row.value("topic_type_uuid").isNull());
        QCOMPARE(p->references().size(), 2);

        const QString uuid = row.value("uuid").toString();
        // Tiles share the object names of their children, so the search starts from the tile of
        // this uuid; a search from the page could return another reference's label or button.
        auto *tile = p->findChild<QWidget *>("reference_" + uuid);
        QCOMPARE(tile->findChild<QLabel *>("referencePages")->text(), QString("p.12"));
        QCOMPARE(tile->findChild<QLabel *>("referenceEspece")->text(), QString("Érable du Japon"));
        click(tile->findChild<QToolButton *>("deleteReferenceButton"));
        QCOMPARE(f.snack(), QString("Référence supprimée."));
        // Back to the two rows stored at the start. The deletion also leaves an entry under the
        // reference's uuid in deletion_log.
        QCOMPARE(f.count("SELECT COUNT(*) FROM document_topics"), 2);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE uuid = ?", {uuid}), 1);
    }

    // Tab and Shift+Tab leave a multi-line field, in a dialog as on the page:
    // the note of a new reference reaches "Annuler" and "Ajouter".
    void tabLeavesMultiLineFields()
    {
        LibraryFixture f;
        espece("e-1", "Érable du Japon");
        BiblioDocument doc = f.addDoc("Guide", "g.pdf", {.pageCount = 50});
        Page *p = open(f, doc);
        // Qt reports a focus widget only while a window of the application is active; before that,
        // every focus check below would see null.
        QVERIFY(QTest::qWaitForWindowActive(&f.nav));
        click(p->findChild<QPushButton *>("addReferenceButton"));
        auto *dialog = f.nav.window()->findChild<OverlayDialog *>("addReferenceDialog");
        QVERIFY(dialog);
        auto *note = dialog->findChild<QPlainTextEdit *>("referenceNoteField");
        note->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(note, "Bon passage");
        QTest::keyClick(note, Qt::Key_Tab);
        // The order being pinned is title, note, "Annuler", "Ajouter": Tab twice from the note,
        // then Shift+Tab twice to come back to it and once more to reach the title.
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("referenceCancel"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("referenceAdd"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), note);
        QTest::keyClick(note, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("referenceTitleField"));
        // The text is the same after all those keys: Tab moved the focus and put no character in
        // the note.
        QCOMPARE(note->toPlainText(), QString("Bon passage"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog->isVisible());

        // The page's description, while editing.
        click(p->findChild<QToolButton *>("editButton"));
        QVERIFY(p->isEditing());
        auto *description = p->findChild<QPlainTextEdit *>("descriptionField");
        description->setFocus(Qt::TabFocusReason);
        QTest::keyClick(description, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != description);
        // The first Tab took the focus elsewhere, so it is given back before trying the other
        // direction.
        description->setFocus(Qt::TabFocusReason);
        QTest::keyClick(description, Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(QApplication::focusWidget() != description);
        QVERIFY(!description->toPlainText().contains('\t'));
    }

    // A page reference deleted by keys: the keyboard goes on to a control of
    // the page that follows, never to the arrow nor to the page itself.
    void deletedReferenceKeepsTheKeyboardOnThePage()
    {
        LibraryFixture f;
        espece("e-1", "Érable du Japon");
        BiblioDocument doc = f.addDoc("Guide", "g.pdf", {.pageCount = 50});
        // The only reference, so the page holds a single delete button and the search below cannot
        // pick another.
        DocumentTopicWrites::insert(DocumentTopic(doc.uuid(), {}, QString("e-1"), {}, {}, 3, 4));
        Page *p = open(f, doc);
        QVERIFY(QTest::qWaitForWindowActive(&f.nav));
        auto *bin = p->findChild<QToolButton *>("deleteReferenceButton");
        QVERIFY(bin);
        bin->setFocus(Qt::TabFocusReason);
        // Space presses the focused button. The button belongs to the tile that then goes away,
        // which is when the focus needs a new place.
        QTest::keyClick(bin, Qt::Key_Space);
        QTRY_COMPARE(f.count("SELECT COUNT(*) FROM document_topics"), 0);
        // A widget is not its own ancestor, so focus left on the body fails this check as well,
        // and so does focus in the app bar or nowhere.
        QTRY_VERIFY(p->body()->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(QApplication::focusWidget() != bin);
    }

    // The file is looked for at each click: the same page first refuses, then opens the reader
    // once the PDF is there, without being opened again.
    void readingOpensTheReaderOnlyWithTheFile()
    {
        LibraryFixture f;
        // Stores the row alone; the file itself comes later, from f.pdf().
        BiblioDocument doc = f.addDoc("Guide", "g.pdf");
        Page *p = open(f, doc);
        click(p->findChild<QPushButton *>("readButton"));
        QCOMPARE(f.snack(), QString("Fichier PDF introuvable.\nPlacez le PDF dans le dossier bibliothèque."));
        QCOMPARE(f.nav.currentPage(), p);
        f.pdf("g.pdf");
        click(p->findChild<QPushButton *>("readButton"));
        QCOMPARE(f.nav.currentPage()->objectName(), QString("documentReaderScreen"));
        f.nav.pop();
        // The reader saved where it stood on leaving; the page shows that,
        // read back from the database.
        const auto fresh = BiblioDocumentRepository::instance().fetchByUuid(doc.uuid());
        QVERIFY(fresh);
        // Opening the reader is enough to take the document out of "to read".
        QVERIFY(fresh->status != ReadStatus::toRead);
        // The expected label is worked out from the stored row: a last page of 0 or 1 leaves
        // nothing to resume and reads "Lire", 2 and above gives "Reprendre p.2" and so on.
        QCOMPARE(p->findChild<QPushButton *>("readButton")->text(),
                 fresh->lastPage() < 2 ? QString("Lire") : QString("Reprendre p.%1").arg(fresh->lastPage()));
    }

    // A refused question must leave everything in place; an accepted one removes the document, its
    // references, its PDF and its thumbnail, and leaves the page.
    void deletionAsksFirst()
    {
        LibraryFixture f;
        f.pdf("g.pdf");
        TestEnv::writeFile(f.lib + "/thumbnails/doc-g.png", "png");
        BiblioDocument doc =
            f.addDoc("Guide", "g.pdf",
                     {.uuid = QString("doc-g"), .thumbnailPath = QString("biblio_documents/thumbnails/doc-g.png")});
        DocumentTopicWrites::insert(DocumentTopic(doc.uuid(), {}, QString("e"), {}, {}, 1, 1));
        // An article without species is not listed on the page, but it belongs to the document and
        // must go with it; the log therefore gets two entries.
        DocumentTopicWrites::insert(DocumentTopic(doc.uuid(), QString("tt-0007-histoire"), {}, {}, {}, 3, 4));
        Page *p = open(f, doc);
        // The answer is queued before the call, so that deleteDocument() finds it when it asks and
        // does not wait for a person.
        ConfirmDialog::queueAnswer(false);
        p->deleteDocument();
        QCOMPARE(ConfirmDialog::lastQuestion(), QString("« Guide » et toutes ses références seront supprimés."));
        QCOMPARE(f.count("SELECT COUNT(*) FROM documents"), 1);
        QCOMPARE(f.nav.currentPage(), p);

        ConfirmDialog::queueAnswer(true);
        p->deleteDocument();
        QCOMPARE(f.count("SELECT COUNT(*) FROM documents"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM document_topics"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE type = 'document_topics'"), 2);
        QVERIFY(!QFile::exists(f.lib + "/g.pdf"));
        QVERIFY(!QFile::exists(f.lib + "/thumbnails/doc-g.png"));
        QVERIFY(f.nav.currentPage() != p);
    }

    // Each reading status reads at 4.5:1: written white on its chosen chip,
    // and in its own colour on the pale badge of the library grid.
    void statusesAreReadable_data()
    {
        // The status travels as an int and is turned back into the enum in the test.
        QTest::addColumn<int>("status");
        QTest::newRow("to read") << int(ReadStatus::toRead);
        QTest::newRow("reading") << int(ReadStatus::reading);
        QTest::newRow("read") << int(ReadStatus::done);
    }
    void statusesAreReadable()
    {
        QFETCH(int, status);
        const auto s = ReadStatus(status);
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        // The style sheet belongs to the whole application. The guard clears it even when a check
        // returns early, so the theme does not leak into the next test.
        const auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        LibraryFixture f;
        BiblioDocumentOptions o;
        // Starts from another status than the one tested, so that the click really changes the
        // chip.
        o.status = s == ReadStatus::toRead ? ReadStatus::done : ReadStatus::toRead;
        Page *p = open(f, f.addDoc("Traité", f.pdf("traite.pdf"), o));
        const QString name = "statusChip_" + ReadStatusExt::value(s);
        click(p->findChild<QPushButton *>(name));
        QTRY_VERIFY(p->findChild<QPushButton *>(name)->isChecked());
        auto *chip = p->findChild<QPushButton *>(name);
        QTRY_VERIFY(chip->isVisible());
        const double onChip = Legibility::shownTextContrast(chip);
        QVERIFY2(onChip >= 4.5, qPrintable(QString("chip: %1:1").arg(onChip)));

        QImage badge(160, 40, QImage::Format_RGB32);
        badge.fill(AppTheme::card);
        QPainter painter(&badge);
        // The returned width bounds the pixel search below to the badge.
        const qreal width = LibraryLook::paintStatusBadge(painter, QPointF(4, 4), s);
        painter.end();
        // Taken two pixels in from the badge's left edge, where its own background shows; the text
        // is measured against this and not against the card.
        const QColor ground(badge.pixel(6, 11));
        // Smoothed letter edges blend into the background, so the strongest contrast of any pixel
        // stands for the text colour. 1.0 is the lowest ratio there is, a fitting start for the
        // maximum.
        double onBadge = 1.0;
        for (int y = 4; y < 20; ++y)
            for (int x = 4; x < 4 + int(width); ++x)
                onBadge = qMax(onBadge, Legibility::contrastRatio(QColor(badge.pixel(x, y)), ground));
        QVERIFY2(onBadge >= 4.5, qPrintable(QString("badge: %1:1").arg(onBadge)));
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves what a grower sees.
    void screenshots()
    {
        // Skipped rather than passed, so a normal run does not count it as a check.
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        LibraryFixture f;
        const BiblioDocument doc =
            f.addDoc("Le grand traité de la taille des conifères en forme libre et en cascade", f.pdf("traite.pdf"),
                     {.author = QStringLiteral("M. Dupont"),
                      .description = QStringLiteral("Un traité complet, des outils au calendrier."),
                      .pageCount = 212});
        open(f, doc);
        saveScreenshotAtWidths(&f.nav, QStringLiteral("document_page"), {1280, 600});
    }
};

} // namespace ormelune

// Supplies main() and the QApplication that widgets need. The include that follows brings in the
// meta-object code, required because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(ormelune::TestDocumentDetailScreen)
#include "test_document_detail_screen.moc"
