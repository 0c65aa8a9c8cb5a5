/*
 * Tests the library's articles tab from a click or a keystroke to the row stored in the database.
 * Each test builds its own Fixture, inserts references with topic(), then calls open(), which
 * loads them into a tab, so the rows must be in place first. The widgets are then driven by object
 * name, and the tab's lists and the tables are compared with what is expected. Confirmation
 * answers, injected faults and the reader's timings are static state shared by the whole process,
 * so they have to be cleared or put back.
 */
#include "platform/sqlite_database.h"
#include "repositories/biblio_document_repository.h"
#include "screens/library/articles_tab.h"
#include "screens/library/document_reader_screen.h"
#include "storage/database_core.h"
#include "support/pdf_fixtures.h"
#include "support/screen_words.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/pdf_page_list_view.h"
#include "widgets/screen_page.h"
#include "widgets/search_bar_field.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <sqlite3.h>

namespace ormelune {

namespace {

struct Fixture
{
    TestEnv env;
    QString root;
    std::shared_ptr<SqliteDatabase> db;
    Navigator nav;
    // Belongs to the page body it is put in, not to the fixture; a second open() points it at the
    // new tab.
    ArticlesTab *tab = nullptr;

    Fixture()
    {
        root = env.initRoot();
        db = DatabaseCore::instance().database();
        ConfirmDialog::clearQueuedAnswers();
        // This setting and the next are static and outlast the fixture, which is why the
        // destructor sets them again. A short save delay and no animation keep the waits brief.
        DocumentReaderScreen::setSaveDelayForTesting(100);
        PdfPageListView::setAnimationMsForTesting(0);
        document("d1", "Revue des feuillus", "revue.pdf");
        document("d2", "Kazari au quotidien", "kazari.pdf");
        db->insert("espece", Row{{"uuid", "e1"}, {"nom", "Érable à feuilles de frêne"}});
        db->insert("espece", Row{{"uuid", "e2"}, {"nom", "Pin noir"}});
    }
    ~Fixture()
    {
        ConfirmDialog::clearQueuedAnswers();
        DocumentReaderScreen::setSaveDelayForTesting(DocumentReaderScreen::kSaveDelayMs);
        PdfPageListView::setAnimationMsForTesting(200);
        while (nav.canPop())
            nav.pop();
        // Popped pages may still wait in the event queue for deleteLater(); this destroys them
        // now, while the database is open, rather than after close().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        db.reset();
        DatabaseCore::instance().close();
    }
    void document(const QString &uuid, const QString &title, const QString &file)
    {
        db->insert("documents",
                   Row{{"uuid", uuid},
                       {"title", title},
                       {"file_path", file},
                       {"file_type", "pdf"},
                       {"last_page", 1},
                       {"status", "to_read"},
                       {"created_at", 1},
                       {"updated_at", 1}});
    }
    // An empty QVariant is stored as NULL, which is how the tests leave out a theme, species,
    // title or note. doc need not name a stored document: the tests pass "gone" for a reference
    // whose document is not there.
    void topic(const QString &uuid, const QString &doc, const QVariant &type, const QVariant &espece,
               const QVariant &title, const QVariant &note, int start, int end)
    {
        db->insert("document_topics",
                   Row{{"uuid", uuid},
                       {"document_uuid", doc},
                       {"topic_type_uuid", type},
                       {"espece_uuid", espece},
                       {"title", title},
                       {"note", note},
                       {"page_start", start},
                       {"page_end", end},
                       {"created_at", 1},
                       {"updated_at", 1}});
    }
    // May be called again in one test, as a new visit: the new page goes on top of the old one and
    // tab then means the new tab. References are read here, so they must be inserted before the
    // call.
    void open(int width = 900)
    {
        auto *page = new ScreenPage("Bibliothèque");
        tab = new ArticlesTab(page->body());
        auto *layout = new QVBoxLayout(page->body());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(tab);
        nav.push(page);
        nav.resize(width, 760);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        tab->setDocuments(BiblioDocumentRepository::instance().fetchAll());
        tab->loadTopics();
    }
    // Keeps the order of the filtered list, so comparing with it checks the sort order as well as
    // which references pass.
    QStringList shown() const
    {
        QStringList uuids;
        for (const DocumentTopic &t : tab->filteredTopics())
            uuids << t.uuid();
        return uuids;
    }
    void search(const QString &text)
    {
        auto *field = tab->findChild<SearchBarField *>("articleSearch");
        field->lineEdit()->clear();
        // One key event a letter, as in real typing. The letter travels in the event's text, so an
        // accented one needs no key code of its own.
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, field->lineEdit(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    // Searches from the window down rather than from the tab, so sheets opened over the tab are
    // found too. Gives null when nothing has that name, which the tests use to see that a sheet
    // has closed.
    template <typename T>
    T *inWindow(const QString &name)
    {
        return nav.window()->findChild<T *>(name);
    }
    QString snack()
    {
        SnackBar *bar = SnackBar::find(&nav);
        return bar ? bar->text() : QString();
    }
};

} // namespace

// Qt Test runs the slots in declared order, and a slot with a _data twin runs once for each row
// that twin adds; QFETCH reads the columns of the current row.
class TestArticlesTab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The names and notes these tests give the collection, typed as a grower types them.
        spareGrowerText(QStringLiteral("Feuillage d'automne"));
        spareGrowerText(QStringLiteral("à relire avant l'achat d'un pot"));
        spareGrowerText(QStringLiteral("Taille d'été"));
    }

    void searchLooksAtTitlesAndSpeciesOnly_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("feuil") << "feuil" << QStringList{"byTitle", "byDocument", "bySpecies"};
        QTest::newRow("upper case") << "FEUIL" << QStringList{"byTitle", "byDocument", "bySpecies"};
        // The byDocument reference has this very theme, yet nothing is expected: the theme's label
        // is not searched.
        QTest::newRow("type label") << "céramique" << QStringList{};
        QTest::newRow("single space") << " " << QStringList{"byTitle", "byDocument", "bySpecies", "byTypeAndNote"};
        QTest::newRow("document title") << "quotidien" << QStringList{"byTitle", "byTypeAndNote"};
    }
    void searchLooksAtTitlesAndSpeciesOnly()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        Fixture f;
        // Only the reference title, the document title and the species name count.
        f.topic("byTitle", "d2", "tt-0006-kazari", {}, "Feuillage d'automne", {}, 3, 3);
        f.topic("byDocument", "d1", "tt-0005-ceramique", {}, {}, {}, 12, 15);
        // With an unknown document and an empty title, the species name "Érable à feuilles de
        // frêne" is all that can match.
        f.topic("bySpecies", "gone", {}, "e1", "", {}, 20, 20);
        // The decoy for "feuil": its note and its theme's identifier contain the letters, but its
        // title and its document do not and it has no species, so it must stay out of the result.
        f.topic("byTypeAndNote", "d2", "tt-0001-technique-feuillus", {}, "Tokonoma", "feuilles mortes", 30, 30);
        f.open();
        f.search(query);
        QCOMPARE(f.shown(), expected);
        if (expected.isEmpty())
            QCOMPARE(f.tab->emptyText(), "Aucun résultat pour cette recherche.");
    }

    void rowsChipsAndEmptyTexts()
    {
        Fixture f;
        f.topic("t1", "d1", "tt-0005-ceramique", {}, {}, "émaux", 12, 15);
        f.topic("t2", "gone", {}, "e2", {}, {}, 8, 8);
        f.topic("t3", "d1", "tt-0007-histoire", {}, {}, {}, 15, 12);
        f.open();
        // Seeded on the first load: seven themes, chips between "Tous" and "Par espèce".
        QCOMPARE(f.tab->topicTypes().size(), 7);
        QVERIFY(f.tab->findChild<QPushButton *>("chipAll")->isChecked());
        // Expected in order of first page: 8, 12, 15. The numbers in the widget names below follow
        // this order, so row 0 is t2 and row 1 is t1.
        QCOMPARE(f.shown(), (QStringList{"t2", "t1", "t3"}));
        QCOMPARE(f.tab->findChild<QLabel *>("topicPages_1")->text(), "p.12–15");
        // t3 ends on page 12, before its start on 15, so the start alone is shown.
        QCOMPARE(f.tab->findChild<QLabel *>("topicPages_2")->text(), "p.15");
        // t2 has neither title nor theme and falls back to a general word; t1 in the next row has
        // no title either and takes its theme's label.
        QCOMPARE(f.tab->findChild<QLabel *>("topicTitle_0")->text(), "Article");
        QCOMPARE(f.tab->findChild<QLabel *>("topicTitle_1")->text(), "Céramique");
        QVERIFY(!f.tab->findChild<QLabel *>("topicDocument_0"));
        QCOMPARE(f.tab->findChild<QLabel *>("topicDocument_1")->text(), "Revue des feuillus");

        QTest::mouseClick(f.tab->findChild<QPushButton *>("chipSpecies"), Qt::LeftButton);
        QTRY_COMPARE(f.shown(), QStringList{"t2"});
        QTRY_VERIFY(f.tab->findChild<QPushButton *>("chipSpecies")->isChecked());
        // The Kazari chip (6th theme) then shows no reference.
        QTest::mouseClick(f.tab->findChild<QPushButton *>("chipType_5"), Qt::LeftButton);
        QTRY_COMPARE(f.tab->emptyText(), "Aucun article pour ce thème.");
        // A second click on the chosen chip takes the filter off, and the three references are
        // back.
        QTest::mouseClick(f.tab->findChild<QPushButton *>("chipType_5"), Qt::LeftButton);
        QTRY_VERIFY(f.tab->filter().isNone());
        QCOMPARE(f.shown().size(), 3);
    }

    // The reader opens at the reference's first page; a look at it leaves
    // the book's reading position (p. 10) as it was.
    void openingAReferenceKeepsTheReadingPosition()
    {
        Fixture f;
        f.db->execute("UPDATE documents SET last_page = 10, page_count = 12, status = 'reading' WHERE uuid = 'd1'");
        f.topic("t1", "d1", "tt-0005-ceramique", {}, "Émaux", {}, 4, 5);
        f.open();
        // revue.pdf is so far a name in the table with no file in the data root; the click must
        // say so and leave the navigator on its one page.
        QTest::mouseClick(f.tab->findChild<QWidget *>("topicRow_0"), Qt::LeftButton, {}, QPoint(200, 20));
        QCOMPARE(f.snack(), "Fichier PDF introuvable sur cet ordinateur.");
        QCOMPARE(f.nav.count(), 1);
        TestEnv::writeFile(f.root + "/biblio_documents/revue.pdf", PdfFixtures::manyPages(12));
        QTest::mouseClick(f.tab->findChild<QWidget *>("topicRow_0"), Qt::LeftButton, {}, QPoint(200, 20));
        auto *reader = qobject_cast<DocumentReaderScreen *>(f.nav.currentPage());
        QVERIFY(reader);
        QCOMPARE(reader->currentPage(), 4);
        QTRY_COMPARE(reader->viewer()->currentPage(), 4);
        // The viewer must have settled on page 4 before the pop, or the test would leave before
        // the jump that might disturb the stored position is over.
        QTRY_VERIFY(!reader->isNavigating());
        f.nav.pop();
        // Destroys the popped reader before the row is read, so a write made as it closes would be
        // seen here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const Row row = f.db->query("SELECT last_page, status FROM documents WHERE uuid = 'd1'").value(0);
        QCOMPARE(row.value("last_page").toLongLong(), 10);
        QCOMPARE(row.value("status").toString(), "reading");
    }

    void deletingAReferenceAsksFirst()
    {
        Fixture f;
        f.topic("t1", "d1", "tt-0005-ceramique", {}, "Émaux", {}, 4, 5);
        f.open();
        // The answer is queued before the click, since the question is asked and answered within
        // it. The refusal comes first: with it the reference must stay.
        ConfirmDialog::queueAnswer(false);
        QTest::mouseClick(f.tab->findChild<QToolButton *>("deleteTopic_0"), Qt::LeftButton);
        QCOMPARE(ConfirmDialog::lastQuestion(), "« Émaux »");
        QCOMPARE(f.shown(), QStringList{"t1"});
        ConfirmDialog::queueAnswer(true);
        QTest::mouseClick(f.tab->findChild<QToolButton *>("deleteTopic_0"), Qt::LeftButton);
        QVERIFY(f.shown().isEmpty());
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM document_topics").toInt(), 0);
        QCOMPARE(f.tab->emptyText(),
                 "Aucun article référencé.\nOuvrez un magazine et appuyez sur le bouton + pour "
                 "ajouter un article.");
    }

    void editSheetChecksThenSaves()
    {
        Fixture f;
        // The end page is checked against this length further down: 21 is refused and 14 accepted.
        f.db->execute("UPDATE documents SET page_count = 20 WHERE uuid = 'd1'");
        // Its theme is gone: the sheet starts on "— Aucune —" and an empty end.
        f.topic("t1", "d1", "tt-removed", {}, {}, {}, 12, 12);
        f.open();
        QTest::mouseClick(f.tab->findChild<QToolButton *>("editTopic_0"), Qt::LeftButton);
        auto *combo = f.inWindow<QComboBox>("topicCategory");
        QVERIFY(combo);
        QCOMPARE(combo->currentIndex(), 0);
        auto *end = f.inWindow<QLineEdit>("topicPageEnd");
        // An end equal to the start, 12 and 12 here, is shown as no end.
        QCOMPARE(end->text(), "");
        QCOMPARE(f.inWindow<QLineEdit>("topicPageStart")->text(), "12");
        QPushButton *save = f.inWindow<QPushButton>("editTopicSave");
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(f.inWindow<QLabel>("topicFormError")->isVisible());
        // The species search proposes by name; choosing one clears the message.
        auto *especeField = f.inWindow<QLineEdit>("topicEspeceField");
        especeField->setFocus();
        QTest::keyClicks(especeField, "PIN");
        auto *proposals = f.inWindow<QListWidget>("topicEspeceProposals");
        QTRY_VERIFY(proposals->isVisible());
        QCOMPARE(proposals->count(), 1);
        // An item view takes its clicks on the viewport, and visualItemRect() gives the row in the
        // viewport's coordinates.
        QTest::mouseClick(proposals->viewport(), Qt::LeftButton, {},
                          proposals->visualItemRect(proposals->item(0)).center());
        QCOMPARE(especeField->text(), "Pin noir");
        QVERIFY(!f.inWindow<QLabel>("topicFormError")->isVisible());
        combo->setCurrentIndex(1);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the test emits it itself.
        Q_EMIT combo->activated(1);
        end->setText("21"); // past the document's 20 pages
        QTest::mouseClick(save, Qt::LeftButton);
        // The sheet is still open and the old theme still stored: a refused save writes nothing,
        // not even the newly chosen theme.
        QVERIFY(f.inWindow<QComboBox>("topicCategory"));
        QCOMPARE(f.db->scalar("SELECT topic_type_uuid FROM document_topics").toString(), "tt-removed");
        end->setText("14");
        f.inWindow<QLineEdit>("topicTitle")->setText(" Bouturage ");
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_VERIFY(!f.inWindow<QComboBox>("topicCategory"));
        const Row row = f.db->query("SELECT * FROM document_topics").value(0);
        // Index 1 of the combo is the first theme, as index 0 is "— Aucune —".
        QCOMPARE(row.value("topic_type_uuid").toString(), "tt-0001-technique-feuillus");
        QCOMPARE(row.value("title").toString(), "Bouturage");
        QCOMPARE(row.value("page_end").toLongLong(), 14);
        QCOMPARE(row.value("espece_uuid").toString(), "e2");
        QCOMPARE(f.tab->findChild<QLabel *>("topicTitle_0")->text(), "Bouturage");
    }

    void themesManagerAddsRenamesAndDeletesKeepingReferences()
    {
        Fixture f;
        f.topic("t1", "d1", "tt-0005-ceramique", "e2", "Émaux", {}, 4, 5);
        f.open();
        // The theme deleted below is the filter shown.
        QTest::mouseClick(f.tab->findChild<QPushButton *>("chipType_4"), Qt::LeftButton);
        QTRY_COMPARE(f.tab->filter().typeUuid.value_or(QString()), QString("tt-0005-ceramique"));
        f.tab->showManageTopicTypes();
        QTRY_VERIFY(f.inWindow<QWidget>("topicTypesManager"));
        // Types a label in the field used for both adding and renaming, and returns once that
        // field has gone, so the checks after it see the outcome.
        auto label = [&](const QString &text) {
            QLineEdit *field = nullptr;
            QTRY_VERIFY((field = f.inWindow<QLineEdit>("topicTypeLabelField")));
            field->setText(text);
            QTest::keyClick(field, Qt::Key_Return);
            QTRY_VERIFY(!f.inWindow<QLineEdit>("topicTypeLabelField"));
        };
        QTest::mouseClick(f.inWindow<QToolButton>("addTopicType"), Qt::LeftButton);
        label("  Suiseki ");
        QTRY_COMPARE(f.tab->topicTypes().size(), 8);
        QCOMPARE(f.tab->topicTypes().last().label(), "Suiseki");
        QCOMPARE(f.tab->topicTypes().last().sortOrder(), 7);
        // Renaming to an empty text changes nothing.
        QTest::mouseClick(f.inWindow<QToolButton>("renameTopicType_4"), Qt::LeftButton);
        label("   ");
        QCOMPARE(f.tab->topicTypes().at(4).label(), "Céramique");
        QTest::mouseClick(f.inWindow<QToolButton>("renameTopicType_4"), Qt::LeftButton);
        label("Poterie");
        QTRY_COMPARE(f.tab->topicTypes().at(4).label(), "Poterie");
        ConfirmDialog::queueAnswer(true);
        QTest::mouseClick(f.inWindow<QToolButton>("deleteTopicType_4"), Qt::LeftButton);
        QVERIFY(ConfirmDialog::lastQuestion().startsWith("« Poterie »\nLes articles liés perdront leur thème"));
        QCOMPARE(f.tab->topicTypes().size(), 7);
        // Deleting a theme empties the link of its references but keeps the references. The filter
        // on that theme must go too, else t1, now without a theme, would be hidden.
        QVERIFY(f.db->scalar("SELECT topic_type_uuid FROM document_topics WHERE uuid = 't1'").isNull());
        QVERIFY(f.tab->filter().isNone());
        QVERIFY(f.tab->findChild<QPushButton *>("chipAll")->isChecked());
        QCOMPARE(f.shown(), QStringList{"t1"});
        QCOMPARE(f.tab->findChild<QLabel *>("topicTitle_0")->text(), "Émaux");

        // The next visit of the library does not bring the deleted default back.
        f.open();
        // Seven again: the seven defaults, plus Suiseki, less the deleted one. Were the missing
        // default seeded anew, there would be eight.
        QTRY_COMPARE(f.tab->topicTypes().size(), 7);
        QCOMPARE(
            f.db->scalar("SELECT COUNT(*) FROM document_topic_types WHERE uuid = 'tt-0005-ceramique'").toLongLong(), 0);
    }

    // A theme the database refuses to add or to delete is told, not only
    // logged, and the themes stay as they were.
    void aRefusedThemeIsTold_data()
    {
        QTest::addColumn<bool>("deleting");
        QTest::addColumn<QString>("told");
        QTest::newRow("added") << false << QStringLiteral("Le thème n’a pas pu être ajouté : ");
        QTest::newRow("deleted") << true << QStringLiteral("Le thème n’a pas pu être supprimé : ");
    }
    void aRefusedThemeIsTold()
    {
        QFETCH(bool, deleting);
        QFETCH(QString, told);
        Fixture f;
        f.open();
        f.tab->showManageTopicTypes();
        QTRY_VERIFY(f.inWindow<QWidget>("topicTypesManager"));
        // The count before the refused change; the table and the tab are both held to it at the
        // end.
        const qlonglong themes = f.db->scalar("SELECT COUNT(*) FROM document_topic_types").toLongLong();
        if (deleting) {
            ConfirmDialog::queueAnswer(true);
            // Armed once the sheet is up and the answer queued, so that the failure strikes the
            // deletion and not the loading.
            SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "DELETE");
            QTest::mouseClick(f.inWindow<QToolButton>("deleteTopicType_4"), Qt::LeftButton);
        } else {
            QTest::mouseClick(f.inWindow<QToolButton>("addTopicType"), Qt::LeftButton);
            QLineEdit *field = nullptr;
            QTRY_VERIFY((field = f.inWindow<QLineEdit>("topicTypeLabelField")));
            field->setText("Suiseki");
            SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "INSERT");
            QTest::keyClick(field, Qt::Key_Return);
        }
        // Taken off before the checks, so a fault not used up cannot reach their queries or a
        // later test.
        SqliteDatabase::clearFaultsForTesting();
        SnackBar *bar = nullptr;
        QTRY_VERIFY((bar = SnackBar::find(&f.nav)) && bar->isVisible());
        QCOMPARE(bar->kind(), SnackBar::Kind::Error);
        QVERIFY2(bar->text().startsWith(told) && bar->text().contains("Le disque est plein"), qPrintable(bar->text()));
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM document_topic_types").toLongLong(), themes);
        QCOMPARE(f.tab->topicTypes().size(), themes);
    }

    // A theme deleted by keys: the keyboard goes on to the next row (now in
    // its place), else to the row before, never to the top of the sheet.
    void deletedThemeHandsTheKeyboardOn_data()
    {
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QString>("focused");
        // Once row 3 is deleted, the old row 4 has number 3 and takes the focus.
        QTest::newRow("middle row") << 3 << "renameTopicType_3";
        // Row 6 is the last of seven; with it gone there is no next row, and the focus goes back
        // to row 5.
        QTest::newRow("last row") << 6 << "deleteTopicType_5";
    }
    void deletedThemeHandsTheKeyboardOn()
    {
        QFETCH(int, deleted);
        QFETCH(QString, focused);
        Fixture f;
        f.open();
        // Qt gives keyboard focus to a widget in the active window, so focusWidget() below depends
        // on this wait.
        QVERIFY(QTest::qWaitForWindowActive(f.nav.window()));
        f.tab->showManageTopicTypes();
        QTRY_VERIFY(f.inWindow<QWidget>("topicTypesManager"));
        QCOMPARE(f.tab->topicTypes().size(), 7);
        auto *bin = f.inWindow<QToolButton>(QString("deleteTopicType_%1").arg(deleted));
        bin->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bin, Qt::Key_Space);
        // No answer is queued in this test, so the question appears as a real dialog and is
        // answered by key.
        QDialog *question = nullptr;
        QTRY_VERIFY((question = f.inWindow<QDialog>("confirmDialog")) && question->isVisible());
        auto *yes = question->findChild<QPushButton *>("confirmDialogYes");
        yes->setFocus(Qt::TabFocusReason);
        QTest::keyClick(yes, Qt::Key_Return);
        QTRY_COMPARE(f.tab->topicTypes().size(), 6);
        // Waits for the focus, which may move after the row has gone; on failure the message names
        // the widget that holds it.
        QTRY_VERIFY2(QApplication::focusWidget() && QApplication::focusWidget()->objectName() == focused,
                     qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none"));
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves the tab as shown.
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        // The theme is set on the application and stays there. This slot is the last, so the other
        // tests run before it; a test added below would run with the theme on.
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        for (const int width : {1280, 600}) {
            Fixture f;
            f.topic("t1", "d1", "tt-0005-ceramique", {}, "Les émaux de Tokoname et leurs cuissons au bois de pin",
                    "à relire avant l'achat d'un pot", 12, 15);
            f.topic("t2", "d2", "tt-0006-kazari", "e1", {}, {}, 3, 3);
            f.topic("t3", "gone", {}, "e2", "Taille d'été", {}, 40, 44);
            f.topic("t4", "d1", "tt-0001-technique-feuillus", "e1", "Défoliation partielle", {}, 22, 22);
            f.open(width);
            saveScreenshot(&f.nav, QStringLiteral("articles_%1").arg(width));
            f.tab->showManageTopicTypes();
            saveScreenshot(&f.nav, QStringLiteral("articles_themes_%1").arg(width));
        }
        Fixture f;
        f.topic("t1", "d1", "tt-0005-ceramique", {}, "Émaux", "note", 12, 15);
        f.open(600);
        QTest::mouseClick(f.tab->findChild<QToolButton *>("editTopic_0"), Qt::LeftButton);
        saveScreenshot(&f.nav, "articles_edit_600");
    }
};

} // namespace ormelune

// The macro creates the QApplication that the widgets and the cast in screenshots() need. The moc
// include has to follow the class, as its Q_OBJECT stands in a .cpp file.
QTEST_MAIN(ormelune::TestArticlesTab)
#include "test_articles_tab.moc"
