/*
 * Works the species list with clicks and keys (tabs, search, grid, quick creation, deletion) and
 * checks both the names it shows and the rows left in the database. A test stores its species
 * first, then opens the list, which reads them away from the window's thread; what follows has to
 * wait for that reading. Later changes reach the list in their own time too, so tests wait for the
 * names they expect after a deletion or a creation. Answers to questions and database faults are
 * kept by ConfirmDialog and SqliteDatabase themselves and last beyond one test unless they are
 * cleared.
 */
#include "platform/sqlite_database.h"
#include "screens/catalogue/espece_detail_screen.h"
#include "screens/catalogue/especes_screen.h"
#include "storage/database_core.h"
#include "support/background_work.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "support/window_thread_reads.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/search_bar_field.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>
#include <sqlite3.h>

namespace ormelune {

namespace {

// Members are initialised in the order they are declared, so the root is made before the database
// is asked for. On the way out the destructor's body comes first, with the navigator and its pages
// still alive.
struct Fixture
{
    TestEnv env;
    QString root = env.initRoot();
    std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    Navigator nav;
    EspecesScreen *screen = nullptr;

    // Emptied on the way in and on the way out, so that a test which stops half-way leaves no
    // answer to the next one.
    Fixture() { ConfirmDialog::clearQueuedAnswers(); }
    ~Fixture()
    {
        ConfirmDialog::clearQueuedAnswers();
        // A read the list started is over before its collection closes.
        waitForBackgroundWork();
        // The reference held here goes before the close, or it would keep the database object
        // alive past it.
        db.reset();
        DatabaseCore::instance().close();
    }
    // A type or a sheet that is not given is stored as NULL, which is not the same row as one with
    // an empty text.
    void espece(const QString &uuid, const QString &nom, const QVariant &type = {}, const QVariant &dataJson = {})
    {
        db->insert("espece", Row{{"uuid", uuid}, {"nom", nom}, {"type", type}, {"data_json", dataJson}});
    }
    // Links a tree to a species by uuid. This link is what brings a species into the MesEspeces
    // tab and what a deletion has to undo.
    void tree(const QString &uuid, const QString &especeUuid)
    {
        db->insert("bonsai", Row{{"uuid", uuid}, {"nom", "Arbre " + uuid}, {"espece_uuid", especeUuid}});
    }
    // Species must be stored before this call, since the list reads them as it opens. It returns
    // once the loading is over, so a test can read the names straight away.
    void open(int width = 1000)
    {
        nav.push(new ScreenPage("Accueil"));
        nav.resize(width, 760);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        // Made before the list, so that a read in the list's constructor is counted as well.
        WindowThreadReads reads;
        screen = new EspecesScreen;
        nav.push(screen);
        QTRY_VERIFY(!screen->isLoading());
        // Lets the events posted by the end of the loading run, so that what they cause is in the
        // count and in the view.
        QCoreApplication::processEvents();
        windowReads = reads.statements();
    }
    // The statements the list ran on the window's thread while it opened.
    QStringList windowReads;
    // "Pin" and "Mélèze" in list mode (switched by keys), the keyboard on
    // the second row; nullptr when the list or that row did not come.
    QListView *listOnSecondOfTwo()
    {
        // The list sorts by name, so Mélèze takes row 0 and Pin row 1 although Pin is stored
        // first. With an "Érable" stored beforehand the order is Érable, Mélèze, Pin.
        espece("pin", "Pin", "conifère");
        espece("mel", "Mélèze", "conifère");
        open();
        auto *toggle = screen->findChild<QToolButton *>("viewModeButton");
        toggle->setFocus(Qt::TabFocusReason);
        // Space presses the button that holds the keyboard, and the list leaves its grid mode.
        QTest::keyClick(toggle, Qt::Key_Space);
        // Qt's checks return without a value and cannot be used in a method that returns one, so
        // the failure is handed to the caller, which has to test the pointer.
        if (screen->isGridMode())
            return nullptr;
        QListView *view = screen->view();
        view->setFocus(Qt::TabFocusReason);
        // The keyboard is put on row 0 first, so that one Down lands on row 1 whatever was current
        // before.
        view->setCurrentIndex(view->model()->index(0, 0));
        QTest::keyClick(view, Qt::Key_Down);
        return view->currentIndex().row() == 1 ? view : nullptr;
    }
    // The names are read right after the switch: changing tab sorts out species already loaded and
    // needs no wait.
    QStringList tab(int index)
    {
        screen->findChild<QTabBar *>("especesTabs")->setCurrentIndex(index);
        return screen->shownNames();
    }
    // keyClicks() adds to what is there, so the former search is selected and deleted first, by
    // keys as well.
    void search(const QString &text)
    {
        QLineEdit *edit = screen->findChild<SearchBarField *>("especesSearch")->lineEdit();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    // Counts in the database itself, which tells a row really gone from one that the list no
    // longer shows.
    int count(const QString &sql, const QVariantList &args = {}) { return db->scalar(sql, args).toInt(); }
};

} // namespace

// Qt Test runs a slot once for each row of its _data slot. The tests that open the list build
// their own Fixture, so no species passes from one row to the next.
class TestEspecesScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tabsSortSpeciesByTheirFreeType()
    {
        Fixture f;
        f.espece("pin", "Pin noir", "conifère");
        // One type can put a species in two tabs: this one is found under Coniferes by its first
        // word and under Mediterraneen by its second. The capitals here and in "TROPICAL" do not
        // matter.
        f.espece("oli", "Olivier", "Conifère méditerranéen");
        // No type and an empty type, on the next line, both end up among the Feuillus.
        f.espece("het", "Hêtre");
        f.espece("cha", "Charme", "");
        f.espece("fic", "Ficus", "TROPICAL");
        // A type that is given but matches no tab is not put among the Feuillus: this species
        // appears just in MesEspeces, through its tree.
        f.espece("bui", "Buis", "arbuste");
        f.espece("era", "érable", "Feuillu");
        f.espece("zel", "Zelkova", "feuillu");
        // Two trees on one species, to see that it is listed once and not once per tree.
        f.tree("t1", "fic");
        f.tree("t2", "fic");
        f.tree("t3", "bui");
        f.open();
        QCOMPARE(f.screen->title(), "Fiches espèces");
        QCOMPARE(f.screen->currentTab(), 0);
        QCOMPARE(f.tab(EspecesScreen::Coniferes), (QStringList{"Olivier", "Pin noir"}));
        // French order: a name starting with é sorts among the E.
        QCOMPARE(f.tab(EspecesScreen::Feuillus), (QStringList{"Charme", "érable", "Hêtre", "Zelkova"}));
        QCOMPARE(f.tab(EspecesScreen::Tropicaux), (QStringList{"Ficus"}));
        QCOMPARE(f.tab(EspecesScreen::Mediterraneen), (QStringList{"Olivier"}));
        // Species with at least one tree, whatever their type: Buis through t3, Ficus through t1
        // and t2.
        QCOMPARE(f.tab(EspecesScreen::MesEspeces), (QStringList{"Buis", "Ficus"}));
    }

    void searchCoversCommonAndScientificNames()
    {
        Fixture f;
        // The scientific name is found inside the sheet; the column of the row is not filled here.
        f.espece("era", "Érable du Japon", "feuillu", R"({"nomScientifique":" Acer palmatum "})");
        // Text that does not parse and, on the next line, an array instead of an object: neither
        // gives a scientific name, and neither keeps the list from loading. "ulmus" therefore
        // finds nothing below.
        f.espece("bad", "Orme", "feuillu", "{nomScientifique: Ulmus");
        f.espece("arr", "Charme", "feuillu", R"(["Carpinus"])");
        f.open();
        f.tab(EspecesScreen::Feuillus);
        f.search("palmatum");
        QCOMPARE(f.screen->shownNames(), (QStringList{"Érable du Japon"}));
        // Typed without its accent, the word still finds "Érable".
        f.search("Erable");
        QCOMPARE(f.screen->shownNames(), (QStringList{"Érable du Japon"}));
        f.search("ulmus");
        QVERIFY(f.screen->shownNames().isEmpty());
        f.search("Érable");
        QCOMPARE(f.tab(EspecesScreen::Coniferes), QStringList());
        // The message quotes the search as it is compared, in small letters and without accents,
        // not as it was typed.
        QCOMPARE(f.screen->emptyText(), "Aucune espèce trouvée pour « erable » dans Conifères.");
        // The search holds for every tab at once.
        QCOMPARE(f.tab(EspecesScreen::Feuillus), (QStringList{"Érable du Japon"}));
        // Cleared through the field's own action. The empty tab then speaks of its category and no
        // longer of a search.
        f.screen->findChild<SearchBarField *>("especesSearch")->clearAction()->trigger();
        QCOMPARE(f.tab(EspecesScreen::Tropicaux), QStringList());
        QCOMPARE(f.screen->emptyText(), "Aucune espèce dans la catégorie Tropicaux.");
    }

    void initials_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("expected");
        // A name with no word in it has no initial to show.
        QTest::newRow("blanks") << "   "
                                << "?";
        QTest::newRow("one word") << "ficus"
                                  << "F";
        // Three words, two initials: the third word is left out, and the accent stays on the
        // capital.
        QTest::newRow("accented") << "érable du Japon"
                                  << "ÉD";
        // Tabs separate words as blanks do, and a run of them counts once, so no empty word takes
        // a place.
        QTest::newRow("tabs") << "\tpin \t noir"
                              << "PN";
    }
    void initials()
    {
        QFETCH(QString, nom);
        QFETCH(QString, expected);
        // A static method, tested without a window or a collection.
        QCOMPARE(EspecesScreen::initiales(nom), expected);
    }

    // Every column of the grid is used: the first row holds as many tiles
    // as there are columns, whatever the padding around the grid.
    void gridFillsItsColumns_data()
    {
        QTest::addColumn<int>("width");
        // By columnsForWidth() the four widths ask for 2, 4, 4 and 3 columns.
        QTest::newRow("600 px") << 600;
        QTest::newRow("930 px") << 930;
        QTest::newRow("1280 px") << 1280;
        QTest::newRow("700 px") << 700;
    }
    void gridFillsItsColumns()
    {
        QFETCH(int, width);
        // The grid is measured with the real style sheet on, because its padding takes width from
        // the tiles.
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        Fixture f;
        // Twelve species fill several rows even with four columns. The number is padded to two
        // digits (00 to 11), so the order by name is also the order of creation.
        for (int i = 0; i < 12; ++i)
            f.espece(QString("e%1").arg(i), QString("Pin n°%1").arg(i, 2, 10, QChar('0')), "conifère");
        f.open(width);
        f.nav.resize(width, 760);
        QTRY_COMPARE(f.screen->view()->width(), width);
        const int columns = f.screen->columnCount();
        QCOMPARE(columns, EspecesScreen::columnsForWidth(width));
        QListView *view = f.screen->view();
        // A row of the model is one tile, not one line of the grid, so this asks for enough tiles
        // to fill the first line.
        QTRY_VERIFY(view->model()->rowCount() >= columns);
        QCoreApplication::processEvents();
        // Tiles on the same line share their top. A tile pushed to the next line for want of a few
        // pixels would have a larger one.
        const int top = view->visualRect(view->model()->index(0, 0)).top();
        for (int c = 1; c < columns; ++c)
            QCOMPARE(view->visualRect(view->model()->index(c, 0)).top(), top);
        // The tiles share the width: no column's worth is left empty.
        const QRect last = view->visualRect(view->model()->index(columns - 1, 0));
        // The style sheet belongs to the whole application, so it is taken off before the last
        // check can end the test.
        qApp->setStyleSheet(QString());
        // Less than half a tile may stay free on the right: with tiles of 200 px, 99 px left pass
        // and 100 px fail.
        QVERIFY2(view->viewport()->width() - last.right() < last.width() / 2,
                 qPrintable(QString("%1 px left after the last column").arg(view->viewport()->width() - last.right())));
    }

    void columnsFollowTheWidth()
    {
        // The limits belong to the narrower side: 600 px still gives 2 columns and 900 px still
        // gives 3, and one pixel more adds a column.
        QCOMPARE(EspecesScreen::columnsForWidth(600), 2);
        QCOMPARE(EspecesScreen::columnsForWidth(601), 3);
        QCOMPARE(EspecesScreen::columnsForWidth(900), 3);
        QCOMPARE(EspecesScreen::columnsForWidth(901), 4);
        Fixture f;
        // One species is enough, since the number of columns comes from the width and not from the
        // number of tiles.
        f.espece("a", "Araucaria", "conifère");
        f.open(1280);
        QTRY_COMPARE(f.screen->columnCount(), 4);
        // The width the tab gives the list decides, scroll bar or not.
        for (const auto &[width, columns] : {std::pair{901, 4}, {900, 3}, {601, 3}, {600, 2}}) {
            // The widths go down across the limits, so 901 to 900 must lose a column for a single
            // pixel. Both values are waited for because the layout follows the resize later.
            f.nav.resize(width, 700);
            QTRY_COMPARE(f.screen->view()->width(), width);
            QTRY_COMPARE(f.screen->columnCount(), columns);
        }
    }

    // Return on an empty name says so under the field and leaves the
    // keyboard there, the dialog open.
    void emptyNameIsSaidBesideTheField()
    {
        Fixture f;
        f.open();
        QTest::mouseClick(f.screen->findChild<QPushButton *>("addEspeceButton"), Qt::LeftButton);
        // Looked for in the whole window, since the dialog need not be a child of the screen.
        auto *dialog = f.nav.window()->findChild<OverlayDialog *>("newEspeceDialog");
        QVERIFY(dialog);
        auto *nom = dialog->findChild<QLineEdit *>("newEspeceNom");
        // The dialog gives the keyboard to the name by itself; the Tab below starts from there.
        QTRY_COMPARE(QApplication::focusWidget(), nom);
        QTest::keyClick(nom, Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), "Notes");
        // Saved from the second field, so the focus check further down proves that the keyboard
        // was brought back to the name and had not simply stayed there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(dialog->isVisible());
        auto *error = dialog->findChild<QLabel *>("newEspeceNomError");
        QVERIFY(error && error->isVisible());
        QCOMPARE(error->text(), QString("Nom requis"));
        QCOMPARE(QApplication::focusWidget(), nom);
        QTest::keyClicks(nom, "Ficus");
        // The message goes as soon as something is typed, without waiting for another attempt to
        // save.
        QVERIFY(!error->isVisible());
        QTest::keyClick(nom, Qt::Key_Escape);
        // A closed dialog is known by its absence: it is no longer found once it has been
        // destroyed, which may take a turn of the event loop.
        QTRY_VERIFY(!f.nav.window()->findChild<OverlayDialog *>("newEspeceDialog"));
    }

    void quickAddCreatesAndSkipsDuplicates()
    {
        Fixture f;
        f.espece("era", "Érable");
        f.open();
        // Goes through the whole dialog once, with a blank attempt first. A check that fails in
        // here ends the lambda and not the test, whose own checks then run.
        auto addOne = [&](const QString &nom, const QString &chipName) {
            QTest::mouseClick(f.screen->findChild<QPushButton *>("addEspeceButton"), Qt::LeftButton);
            auto *dialog = f.nav.window()->findChild<OverlayDialog *>("newEspeceDialog");
            QVERIFY(dialog);
            auto *save = dialog->findChild<QPushButton *>("newEspeceSave");
            // A blank name leaves the dialog open.
            QTest::keyClicks(dialog->findChild<QLineEdit *>("newEspeceNom"), "   ");
            QTest::mouseClick(save, Qt::LeftButton);
            QVERIFY(dialog->isVisible());
            // Typed after the three blanks already in the field, so the save receives "   Ficus
            // retusa". The query below finds "Ficus retusa", which shows that the blanks are
            // trimmed.
            QTest::keyClicks(dialog->findChild<QLineEdit *>("newEspeceNom"), nom);
            if (!chipName.isEmpty())
                QTest::mouseClick(dialog->findChild<QPushButton *>(chipName), Qt::LeftButton);
            QTest::mouseClick(save, Qt::LeftButton);
            // Waited for with a duplicate too: the dialog closes in both cases.
            QTRY_VERIFY(!f.nav.window()->findChild<OverlayDialog *>("newEspeceDialog"));
        };
        addOne("Ficus retusa", "typeChip_tropical");
        // Notes left empty must be stored as NULL, as must the sheet, and the chip gives the type
        // in small letters.
        QCOMPARE(f.count("SELECT COUNT(*) FROM espece WHERE nom = ? AND type = 'tropical' AND description IS NULL "
                         "AND data_json IS NULL",
                         {"Ficus retusa"}),
                 1);
        QTRY_COMPARE(f.tab(EspecesScreen::Tropicaux), (QStringList{"Ficus retusa"}));
        // Compared without case or accents, this is the "Érable" already stored. The count stays
        // at 2: that one and the new Ficus.
        addOne("ERABLE", "");
        QCOMPARE(f.count("SELECT COUNT(*) FROM espece"), 2);
    }

    // A species the database refuses to store is told, and the dialog stays
    // with what was typed.
    void aRefusedCreationIsToldAndKeepsTheDialog()
    {
        Fixture f;
        f.open();
        QTest::mouseClick(f.screen->findChild<QPushButton *>("addEspeceButton"), Qt::LeftButton);
        auto *dialog = f.nav.window()->findChild<OverlayDialog *>("newEspeceDialog");
        QVERIFY(dialog);
        QTest::keyClicks(dialog->findChild<QLineEdit *>("newEspeceNom"), "Ficus retusa");
        // Set after the dialog is filled in, just before the click whose INSERT it has to refuse.
        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "INSERT");
        QTest::mouseClick(dialog->findChild<QPushButton *>("newEspeceSave"), Qt::LeftButton);
        // Cleared before the checks, since one that fails would end the test there.
        SqliteDatabase::clearFaultsForTesting();
        SnackBar *snack = nullptr;
        // The assignment sits inside the condition so that the search is made again at every try,
        // and snack then points to the message found.
        QTRY_VERIFY((snack = SnackBar::find(f.screen)) && snack->isVisible());
        QCOMPARE(snack->kind(), SnackBar::Kind::Error);
        QVERIFY2(snack->text().startsWith(QStringLiteral("Création de l’espèce impossible : "))
                     && snack->text().contains("Le disque est plein"),
                 qPrintable(snack->text()));
        QVERIFY(dialog->isVisible());
        // The name is still in its field, so the grower can try again without typing it a second
        // time.
        QCOMPARE(dialog->findChild<QLineEdit *>("newEspeceNom")->text(), "Ficus retusa");
        QCOMPARE(f.count("SELECT COUNT(*) FROM espece"), 0);
    }

    void deleteAsksFirst()
    {
        Fixture f;
        f.espece("pin", "Pin", "conifère");
        f.espece("mel", "Mélèze", "conifère");
        // The tree is there to show that deleting its species does not take it along.
        f.tree("t1", "pin");
        f.open();
        QTest::mouseClick(f.screen->findChild<QToolButton *>("viewModeButton"), Qt::LeftButton);
        QVERIFY(!f.screen->isGridMode());
        // The tip names the mode a click leads to, not the one on screen.
        QCOMPARE(f.screen->findChild<QToolButton *>("viewModeButton")->toolTip(), "Afficher en grille");
        QCOMPARE(f.screen->shownNames(), (QStringList{"Mélèze", "Pin"}));
        QWidget *viewport = f.screen->view()->viewport();
        ConfirmDialog::queueAnswer(false);
        // The bin is an area of the row and not a widget of its own, so the click is sent to the
        // viewport, at the centre of that area. Row 1 is Pin.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, f.screen->deleteButtonRect(1).center());
        QTRY_COMPARE(
            ConfirmDialog::lastQuestion(),
            "Supprimer définitivement l’espèce « Pin » ? Les bonsaïs qui l’utilisent ne seront pas supprimés.");
        // The refusal changed nothing, so row 1 is still Pin for the second click.
        QCOMPARE(f.count("SELECT COUNT(*) FROM espece"), 2);
        ConfirmDialog::queueAnswer(true);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, f.screen->deleteButtonRect(1).center());
        QTRY_COMPARE(f.screen->shownNames(), (QStringList{"Mélèze"}));
        // The tree has lost its link and nothing else: its row is still there, with espece_uuid
        // set to NULL.
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai WHERE uuid = 't1' AND espece_uuid IS NULL"), 1);
    }

    // A deletion the database refuses is told in the grower's words (never
    // SQLite's text or the statement) and the species stays.
    void aRefusedDeletionIsToldInTheGrowersWords_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("words");
        QTest::newRow("full disk") << SQLITE_FULL << "Le disque est plein";
        QTest::newRow("held by another program")
            << SQLITE_BUSY << "La collection est occupée par une autre opération ou un autre programme.";
        // A cause that has no sentence of its own gets the general one, without any detail.
        QTest::newRow("unknown cause") << SQLITE_CONSTRAINT_TRIGGER << "La suppression a échoué.";
    }
    void aRefusedDeletionIsToldInTheGrowersWords()
    {
        QFETCH(int, fault);
        QFETCH(QString, words);
        Fixture f;
        QListView *view = f.listOnSecondOfTwo();
        QVERIFY(view);
        ConfirmDialog::queueAnswer(true);
        // Set after the list is ready, and just for DELETE, so the reads and inserts that prepared
        // it are not touched.
        SqliteDatabase::injectFaultForTesting(fault, 1, "DELETE");
        QTest::keyClick(view, Qt::Key_Delete);
        SnackBar *snack = nullptr;
        QTRY_VERIFY((snack = SnackBar::find(f.screen)) && snack->isVisible());
        // Cleared once the message has appeared and not right after the key, since the deletion
        // may run after keyClick() has returned.
        SqliteDatabase::clearFaultsForTesting();
        const QString shown = snack->text();
        QCOMPARE(snack->kind(), SnackBar::Kind::Error);
        QVERIFY2(shown.startsWith(QStringLiteral("L’espèce n’a pas été supprimée : ")) && shown.contains(words),
                 qPrintable(shown));
        QVERIFY2(!shown.contains(QStringLiteral("SQLite")) && !shown.contains(QStringLiteral("DELETE")),
                 qPrintable(shown));
        QCOMPARE(f.count("SELECT COUNT(*) FROM espece"), 2);
    }

    // In the list, by keys: Down to a row, Delete asks as the bin does.
    void deleteByKeys()
    {
        Fixture f;
        QListView *view = f.listOnSecondOfTwo();
        QVERIFY(view);
        // A refusal first: the keyboard must stay on the same row, because the second Delete is
        // pressed without moving to it again.
        ConfirmDialog::queueAnswer(false);
        QTest::keyClick(view, Qt::Key_Delete);
        QTRY_COMPARE(
            ConfirmDialog::lastQuestion(),
            "Supprimer définitivement l’espèce « Pin » ? Les bonsaïs qui l’utilisent ne seront pas supprimés.");
        QCOMPARE(f.count("SELECT COUNT(*) FROM espece"), 2);
        ConfirmDialog::queueAnswer(true);
        QTest::keyClick(view, Qt::Key_Delete);
        QTRY_COMPARE(f.screen->shownNames(), (QStringList{"Mélèze"}));
    }

    // Deleted by keys through the question, the row that takes the deleted
    // one's place (the one before, at the end) holds the keyboard and its ring.
    void deletionLeavesTheKeyboardOnARow_data()
    {
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("current");
        // The rows are Érable, Mélèze, Pin. With row 1 gone Pin moves up into its place; with row
        // 2 gone nothing follows, so the keyboard goes back to Mélèze. Both cases end on row 1.
        QTest::newRow("middle") << 1 << QStringList{"Érable", "Pin"} << "Pin";
        QTest::newRow("last") << 2 << QStringList{"Érable", "Mélèze"} << "Mélèze";
    }
    void deletionLeavesTheKeyboardOnARow()
    {
        QFETCH(int, deleted);
        QFETCH(QStringList, left);
        QFETCH(QString, current);
        Fixture f;
        // Stored before the helper adds its two, to make a third row. The helper still lands on
        // row 1, and the row to delete is chosen below.
        f.espece("era", "Érable", "conifère");
        QListView *view = f.listOnSecondOfTwo();
        QVERIFY(view);
        view->setCurrentIndex(view->model()->index(deleted, 0));
        // No answer is queued, so the real dialog opens and takes the keyboard. Giving it back to
        // the list is what this test is about.
        QTest::keyClick(view, Qt::Key_Delete);
        // The dialog may be destroyed when it closes; a QPointer then becomes null instead of
        // pointing to nothing.
        QPointer<QWidget> dialog;
        QTRY_VERIFY((dialog = f.nav.window()->findChild<QWidget *>("confirmDialog")) && dialog->isVisible());
        auto *yes = dialog->findChild<QPushButton *>("confirmDialogYes");
        yes->setFocus(Qt::TabFocusReason);
        QTest::keyClick(yes, Qt::Key_Return);
        QTRY_COMPARE(f.screen->shownNames(), left);
        // The names change first and the keyboard comes back afterwards, so each has its own wait.
        QTRY_COMPARE(QApplication::focusWidget(), view);
        QVERIFY(view->currentIndex().isValid());
        // The name is read through the role given to screen readers, which have to announce the
        // same row.
        QCOMPARE(view->currentIndex().data(Qt::AccessibleTextRole).toString(), current);
        saveScreenshotAtWidths(&f.nav, QStringLiteral("especes_after_deletion_%1").arg(deleted));
    }

    // The menu key on a row offers "Supprimer", which asks as the bin does;
    // Escape closes the menu with nothing asked.
    void menuKeyOffersTheDeletion()
    {
        Fixture f;
        QListView *view = f.listOnSecondOfTwo();
        QVERIFY(view);
        // What the window system sends for the menu key, to the widget
        // holding the keyboard.
        const auto menuKey = [view] {
            QContextMenuEvent asked(QContextMenuEvent::Keyboard, QPoint(0, 0), view->mapToGlobal(QPoint(0, 0)));
            QApplication::sendEvent(view, &asked);
        };
        // The open menu is the application's active popup. With none open, or with a popup of
        // another kind, the result is null.
        const auto shownMenu = [] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); };
        menuKey();
        QTRY_VERIFY(shownMenu());
        QPointer<QMenu> menu = shownMenu();
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QString("Supprimer"));
        QTest::keyClick(menu, Qt::Key_Escape);
        // Null once the closed menu has been destroyed, so the second menu cannot be mistaken for
        // the first.
        QTRY_VERIFY(!menu);
        QCOMPARE(f.count("SELECT COUNT(*) FROM espece"), 2);
        // Closing the menu leaves the keyboard on the list, so the menu key can be pressed again
        // from the same row.
        QCOMPARE(view->window()->focusWidget(), view);
        menuKey();
        QTRY_VERIFY(shownMenu());
        menu = shownMenu();
        // Queued before the choice is made, because the question is asked as soon as the action
        // runs.
        ConfirmDialog::queueAnswer(true);
        // Down moves to the menu's one action and Return takes it, with no use of the mouse.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_COMPARE(
            ConfirmDialog::lastQuestion(),
            "Supprimer définitivement l’espèce « Pin » ? Les bonsaïs qui l’utilisent ne seront pas supprimés.");
        QTRY_COMPARE(f.screen->shownNames(), (QStringList{"Mélèze"}));
        QCOMPARE(f.count("SELECT COUNT(*) FROM espece"), 1);
    }

    void aSheetThatChangedSomethingReloadsTheList()
    {
        Fixture f;
        f.espece("pin", "Pin", "conifère");
        f.open();
        QListView *view = f.screen->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
        QTRY_VERIFY(qobject_cast<EspeceDetailScreen *>(f.nav.currentPage()));
        auto *sheet = qobject_cast<EspeceDetailScreen *>(f.nav.currentPage());
        // Written behind the list's back: from now on the stored name differs from the one shown,
        // so a reload can be told from a list left as it was.
        f.db->execute("UPDATE espece SET nom = 'Pin noir' WHERE uuid = 'pin'");
        QTest::mouseClick(sheet->findChild<QToolButton *>("appBarBack"), Qt::LeftButton);
        QTRY_COMPARE(f.nav.currentPage(), f.screen);
        QCOMPARE(f.screen->shownNames(), (QStringList{"Pin"})); // nothing changed on the sheet

        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
        QTRY_VERIFY(qobject_cast<EspeceDetailScreen *>(f.nav.currentPage()));
        // Stands for an edit made on the sheet. The second return is the same as the first but for
        // this mark, so the mark alone brings the reload.
        f.nav.currentPage()->markChanged();
        QTest::mouseClick(f.nav.currentPage()->findChild<QToolButton *>("appBarBack"), Qt::LeftButton);
        QTRY_COMPARE(f.screen->shownNames(), (QStringList{"Pin noir"}));
    }

    void fiveHundredSpeciesAreListedAndSearched()
    {
        Fixture f;
        // One transaction for the 500 inserts, which would otherwise each be committed separately.
        f.db->transaction([&] {
            // The common names are padded to three digits, so they sort in the order of their
            // numbers. The scientific names are not, which decides what the search below finds.
            for (int i = 0; i < 500; ++i)
                f.espece(QStringLiteral("e%1").arg(i), QStringLiteral("Espèce %1").arg(i, 3, 10, QLatin1Char('0')),
                         "feuillu", QStringLiteral(R"({"nomScientifique":"Genus species%1"})").arg(i));
        });
        f.open();
        // The sheets are read, sorted and their scientific names taken beside the window.
        QVERIFY2(f.windowReads.isEmpty(), qPrintable(f.windowReads.join('\n')));
        // All 500 are in the tab, not just those that fit on the screen.
        QCOMPARE(f.tab(EspecesScreen::Feuillus).size(), 500);
        // "species42" is part of species42 and of species420 to species429, which makes 11 names.
        // Number 142 is not among them: in "species142" the 42 does not follow the word.
        f.search("species42");
        QCOMPARE(f.screen->shownNames(),
                 (QStringList{"Espèce 042", "Espèce 420", "Espèce 421", "Espèce 422", "Espèce 423", "Espèce 424",
                              "Espèce 425", "Espèce 426", "Espèce 427", "Espèce 428", "Espèce 429"}));
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves what a grower sees.
    void screenshots()
    {
        // Skipped, and reported as such, unless the pictures are asked for.
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        Fixture f;
        const QList<QPair<QString, QString>> species{
            {"Acer palmatum", "feuillu"},        {"Carpinus betulus", "feuillu"},   {"Ficus retusa", "tropical"},
            {"Juniperus chinensis", "conifère"}, {"Pinus parviflora", "conifère"},  {"Ulmus parvifolia", "feuillu"},
            {"Zelkova serrata", "feuillu"},      {"Buxus sempervirens", "feuillu"}, {"Olea europaea", "tropical"},
            {"Carmona microphylla", "tropical"}, {"Taxus baccata", "conifère"},     {"Larix kaempferi", "conifère"}};
        // Counted up before use, so the identifiers run from sp1 to sp12.
        int i = 0;
        for (const auto &[nom, type] : species)
            f.espece(QStringLiteral("sp%1").arg(++i), nom, type);
        f.open(1280);
        saveScreenshotAtWidths(&f.nav, QStringLiteral("especes_grid"), {1280, 930, 600});
        // The same species again as a list, after the grid.
        QTest::mouseClick(f.screen->findChild<QToolButton *>("viewModeButton"), Qt::LeftButton);
        saveScreenshotAtWidths(&f.nav, QStringLiteral("especes_list"), {1280, 600});
        QTest::mouseClick(f.screen->findChild<QPushButton *>("addEspeceButton"), Qt::LeftButton);
        auto *dialog = f.nav.window()->findChild<OverlayDialog *>("newEspeceDialog");
        // Chosen so that the picture shows a type chip as it looks when pressed.
        QTest::mouseClick(dialog->findChild<QPushButton *>("typeChip_tropical"), Qt::LeftButton);
        saveScreenshotAtWidths(&f.nav, QStringLiteral("especes_new"), {1280, 600});
        // Closed without saving, before the fixture takes down the window it stands in.
        dialog->reject();
    }
};

} // namespace ormelune

// Makes the main() with the application the widgets need. The .moc file comes after the class
// because the class is declared here and not in a header.
QTEST_MAIN(ormelune::TestEspecesScreen)
#include "test_especes_screen.moc"
