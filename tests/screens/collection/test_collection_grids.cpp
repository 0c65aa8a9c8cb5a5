/*
 * Exercises the tree grid and the pot grid by mouse, keyboard, screen reader and search, and
 * checks what they list, store, decode and delete. A test fills a CollectionFixture, writes any
 * configuration key it needs, then opens the screen: f.open() hands it back with its list in,
 * while the tests about loading push it on the navigator themselves. The trees are read off the
 * interface thread, so these tests hold the database with a transaction of another thread, or hold
 * the list's read with a hook, to look at the states in between. Hooks, waits, faults and core
 * counts are settings of the whole process, and each test that changes one puts it back.
 */
#include "screens/collection/collection_fixture.h"

#include "repositories/bonsai_repository.h"
#include "repositories/pot_repository.h"
#include "screens/care/calendar/calendrier_global_screen.h"
#include "screens/collection/collection_bonsai_screen.h"
#include "screens/collection/collection_pot_screen.h"
#include "screens/collection/pot_detail_screen.h"
#include "services/photos/app_image_provider.h"
#include "support/accessible_tree.h"
#include "support/background_work.h"
#include "support/legibility.h"
#include "support/screen_words.h"
#include "support/screenshots.h"
#include "utils/background_pools.h"
#include "utils/json_util.h"
#include "widgets/app_theme.h"
#include "widgets/collection_grid_view.h"
#include "widgets/overlay_dialog.h"
#include "widgets/search_bar_field.h"
#include "widgets/snack_bar.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

namespace ormelune {

namespace {

// Turns a search result into a list that compares directly with titles() of a grid.
QStringList names(const QList<Bonsai> &trees)
{
    QStringList out;
    for (const Bonsai &b : trees)
        out.append(b.nom());
    return out;
}

// Takes every card in the grid's order, on screen or not, so a comparison covers both the content
// and the order.
QStringList titles(const CollectionGridView *grid)
{
    QStringList out;
    for (int i = 0; i < grid->count(); ++i)
        out.append(grid->item(i).title);
    return out;
}

// Rewrites one key of the configuration file as a hand edit would.
void setConfigKey(const char *key, const Json &value)
{
    // Saving what was loaded makes sure there is a file to parse, so that only the one key below
    // differs from it.
    AppConfigService::save(AppConfigService::load());
    const std::string path = AppConfigService::supportConfigPath().toStdString();
    Json json = Json::parse(std::ifstream(path));
    json[key] = value;
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // anything loads it again.
    std::ofstream(path) << json.dump();
    // Without this, the next load() could answer from the cache and never see the edit.
    AppConfigService::resetCacheForTesting();
}

// The keys are added to what the field already holds: after "ERA", typing "B" searches for "ERAB".
// They go one by one, as a grower's do, so the search runs on each intermediate text too.
void typeInto(SearchBarField *field, const QString &text)
{
    field->lineEdit()->setFocus();
    QTest::keyClicks(field->lineEdit(), text);
}

// Looks the button up by object name as a QAbstractButton, so that push, tool and chip buttons are
// all found; a missing one is reported by its name.
void clickChild(QWidget *page, const QString &name)
{
    auto *w = page->findChild<QAbstractButton *>(name);
    QVERIFY2(w, qPrintable(name));
    QTest::mouseClick(w, Qt::LeftButton);
}

// The collection held by another thread's transaction, as a long job holds
// it, from construction until release(); `inside` runs in that transaction.
class HeldCollection
{
public:
    // Returns only once the other thread is inside its transaction and `inside` has run. The
    // database is held by reference and has to outlive this object; `inside` is copied into the
    // thread.
    explicit HeldCollection(SqliteDatabase &db, std::function<void()> inside = {})
    {
        m_job = std::thread([this, &db, inside] {
            db.transaction([&] {
                if (inside)
                    inside();
                // After `inside`, so that its change is already made, though not yet committed,
                // when the constructor returns.
                m_begun.release();
                // Keeps the transaction open; the commit comes only after release() has let this
                // go on.
                m_finish.acquire();
            });
        });
        m_begun.acquire();
    }
    // The thread has to be joined before it is destroyed, as std::thread ends the program
    // otherwise; a test that returns early through a failed check is covered too.
    ~HeldCollection() { release(); }
    void release()
    {
        // A second call finds the thread already joined and does nothing, which lets the
        // destructor follow an explicit release().
        if (!m_job.joinable())
            return;
        m_finish.release();
        // Once joined, the transaction has ended, so a read made after release() no longer waits
        // for it.
        m_job.join();
    }

private:
    // One permit goes each way: m_begun tells the constructor that the transaction is held,
    // m_finish tells the thread to end it.
    QSemaphore m_begun;
    QSemaphore m_finish;
    std::thread m_job;
};

// Press and hold the card until the grid takes it as a long press.
void longPress(CollectionGridView *grid, int index)
{
    const QPoint at = grid->cellRect(index).center();
    // The request leads straight to the confirmation dialog, so the caller has to queue its answer
    // before pressing.
    QSignalSpy held(grid, &CollectionGridView::deleteRequested);
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, at);
    // Turns the event loop with the button still down, which lets the hold timer run out.
    // Releasing earlier would make this a plain click, and a click opens the card.
    QTRY_COMPARE(held.count(), 1);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
}

void pickColumns(QWidget *page, int n)
{
    clickChild(page, "gridColumnsButton");
    // The dialog belongs to the window and not to the page, so it is looked for from there.
    auto *dialog = page->window()->findChild<OverlayDialog *>("gridColumnDialog");
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("gridColumns%1").arg(n)), Qt::LeftButton);
    // Waits until the dialog is really gone; a second call made too early could find the old one
    // by the same name.
    QTRY_VERIFY(!page->window()->findChild<OverlayDialog *>("gridColumnDialog"));
}

} // namespace

class TestCollectionGrids : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The names these tests give the collection, typed as a grower types them.
        spareGrowerText(QStringLiteral("Pin noir de l'entrée"));
    }

    // Runs before each test and each data row. The hold time is shared by all grids, and 50 ms
    // keeps longPress() short.
    void init() { CollectionGridView::setLongPressMsForTesting(50); }

    // Three trees whose creation order, first works and names each give a different order, so a
    // wrong sort key shows in the result.
    void treeOrders_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("expected");
        // created: Cèdre 3, Bouleau 2, aulne 1; first works: aulne 2020, Cèdre 2022, Bouleau none.
        QTest::newRow("insertion") << "insertion" << QStringList{"Cèdre", "Bouleau", "aulne"};
        // Age is taken from the first work and not from the creation. Bouleau has no work and
        // comes last in both directions, instead of counting as oldest or newest.
        QTest::newRow("oldest first") << "ancienAsc" << QStringList{"aulne", "Cèdre", "Bouleau"};
        QTest::newRow("newest first") << "ancienDesc" << QStringList{"Cèdre", "aulne", "Bouleau"};
        // The lower-case "aulne" comes first only because case is ignored; by character codes it
        // would follow "Cèdre".
        QTest::newRow("name A-Z") << "nomAsc" << QStringList{"aulne", "Bouleau", "Cèdre"};
        QTest::newRow("name Z-A") << "nomDesc" << QStringList{"Cèdre", "Bouleau", "aulne"};
        // The value is kept as stored, and sortOrder() still returns "parTaille", but the list
        // falls back to the newest created first.
        QTest::newRow("unknown reads as insertion") << "parTaille" << QStringList{"Cèdre", "Bouleau", "aulne"};
    }
    void treeOrders()
    {
        QFETCH(QString, order);
        QFETCH(QStringList, expected);
        CollectionFixture f;
        f.tree("t1", "aulne", 1);
        f.tree("t2", "Bouleau", 2);
        f.tree("t3", "Cèdre", 3);
        const qint64 y2020 = QDateTime(QDate(2020, 5, 1), QTime(9, 0)).toMSecsSinceEpoch();
        f.db->insert("travail", Row{{"uuid", "w1"}, {"bonsai_uuid", "t1"}, {"planned_date", y2020}});
        // 700 days after 1 May 2020 is 1 April 2022. The LL matters: 700 × 86,400,000 is
        // 60,480,000,000, far beyond a 32-bit int.
        f.db->insert("travail", Row{{"uuid", "w2"}, {"bonsai_uuid", "t3"}, {"planned_date", y2020 + 700LL * 86400000}});
        // Written before the screen is made, so that its first load already finds the order.
        setConfigKey("bonsai_sort_order", order.toStdString());

        auto *screen = f.open(new CollectionBonsaiScreen);
        QCOMPARE(screen->sortOrder(), order);
        QCOMPARE(titles(screen->grid()), expected);

        // The sort dialog marks the stored order only, and a blank search
        // keeps the order.
        clickChild(screen, "sortButton");
        auto *dialog = f.nav.findChild<OverlayDialog *>("sortDialog");
        QVERIFY(dialog);
        // Exactly one option is marked for a known order. For "parTaille" no option name matches,
        // so none may be checked, not even the one for insertion.
        for (const QString &o : CollectionBonsaiScreen::sortOrders())
            QCOMPARE(dialog->findChild<QRadioButton *>("sortOption_" + o)->isChecked(), o == order);
        dialog->reject();
        QTRY_VERIFY(!f.nav.findChild<OverlayDialog *>("sortDialog"));
        typeInto(screen->findChild<SearchBarField *>("bonsaiSearch"), "   ");
        QCOMPARE(titles(screen->grid()), expected);
    }

    void sortDialogStoresTheChoiceAndSearchKeepsItsRanking()
    {
        CollectionFixture f;
        f.tree("t1", "Pin noir", 1);
        f.tree("t2", "Aulne du pin", 2);
        // The fourth argument is the species text: this tree answers to "pin" through its species
        // and not through its name.
        f.tree("t3", "Genévrier", 3, "Pin sylvestre");
        auto *screen = f.open(new CollectionBonsaiScreen);

        clickChild(screen, "sortButton");
        auto *dialog = f.nav.findChild<OverlayDialog *>("sortDialog");
        // The click on the option is the whole choice: it stores the order and closes the dialog,
        // with no button to confirm.
        QTest::mouseClick(dialog->findChild<QRadioButton *>("sortOption_nomDesc"), Qt::LeftButton);
        QTRY_VERIFY(!f.nav.findChild<OverlayDialog *>("sortDialog"));
        QTRY_COMPARE(titles(screen->grid()), (QStringList{"Pin noir", "Genévrier", "Aulne du pin"}));
        // Drops the cached configuration, so that the next check reads what was written to the
        // file.
        AppConfigService::resetCacheForTesting();
        QCOMPARE(AppConfigService::load().bonsaiSortOrder, QStringLiteral("nomDesc"));

        // The search's ranking stands in for the order; emptying it brings the order back.
        auto *search = screen->findChild<SearchBarField *>("bonsaiSearch");
        typeInto(search, "pin");
        // The grid is compared with the ranking of the repository's own index; only its first
        // entry, the name that begins with "pin", is written out here.
        QCOMPARE(titles(screen->grid()), names(BonsaiRepository::instance().loadSearchIndex().search("pin")));
        QCOMPARE(titles(screen->grid()).first(), QStringLiteral("Pin noir"));
        QVERIFY(search->lineEdit()->hasFocus());
        search->clearAction()->trigger();
        // The order chosen before the search is back, not the insertion order, which would start
        // with Genévrier.
        QTRY_COMPARE(titles(screen->grid()), (QStringList{"Pin noir", "Genévrier", "Aulne du pin"}));
    }

    // By keyboard: the sort dialog walked with the arrows, Return takes an
    // order; Ctrl+F goes to the search, Ctrl+N opens the form to add, and
    // the tooltips say so.
    void keysOfTheTreeGrid()
    {
        CollectionFixture f;
        f.tree("t1", "Pin noir", 1);
        f.tree("t2", "Aulne du pin", 2);
        auto *screen = f.open(new CollectionBonsaiScreen);
        auto *sort = screen->findChild<QAbstractButton *>("sortButton");
        sort->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sort, Qt::Key_Return);
        auto *dialog = f.nav.findChild<OverlayDialog *>("sortDialog");
        QVERIFY(dialog);
        // The focus may reach the dialog only after some turns of the event loop, so it is waited
        // for before the focused widget is used.
        QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        // The keyboard starts on the current order, so the arrows move from there.
        QVERIFY(qobject_cast<QRadioButton *>(QApplication::focusWidget())->isChecked());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // The name is taken before Return, since that key closes the dialog and the focused option
        // goes with it.
        const QString taken = QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!f.nav.findChild<OverlayDialog *>("sortDialog"));
        AppConfigService::resetCacheForTesting();
        // An option's object name ends with the order it stands for, so the stored value can be
        // compared with the option that held the focus.
        QCOMPARE(QStringLiteral("sortOption_") + AppConfigService::load().bonsaiSortOrder, taken);
        // Closing gives the keyboard back to the button that opened the dialog, and the next
        // shortcut is sent from there.
        QCOMPARE(QApplication::focusWidget(), sort);

        auto *search = screen->findChild<SearchBarField *>("bonsaiSearch");
        QVERIFY(search->lineEdit()->toolTip().endsWith("(Ctrl+F)"));
        QVERIFY(screen->findChild<QPushButton *>("addBonsaiButton")->toolTip().endsWith("(Ctrl+N)"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), search->lineEdit());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(f.nav.currentPage()->objectName(), QStringLiteral("addBonsaiScreen"));
    }

    // A screen reader reads the cards as a list's items, in the grid's
    // order, and presses one as a click opens it; Delete asks about the
    // card holding the keyboard, as its context menu's "Supprimer" does.
    void cardsReadAndDeletedByKeys_data()
    {
        QTest::addColumn<bool>("pots");
        QTest::newRow("trees") << false;
        QTest::newRow("pots") << true;
    }
    void cardsReadAndDeletedByKeys()
    {
        QFETCH(bool, pots);
        CollectionFixture f;
        f.tree("t1", "Pin", 1);
        f.tree("t2", "Chêne", 2);
        f.pot("p1", "Rond");
        f.pot("p2", "Ovale");
        // The two arms have unrelated pointer types, so both are cast to the page class they
        // share.
        CollectionGridPage *screen = pots ? static_cast<CollectionGridPage *>(f.open(new CollectionPotScreen))
                                          : static_cast<CollectionGridPage *>(f.open(new CollectionBonsaiScreen));
        CollectionGridView *grid = screen->grid();
        QTRY_COMPARE(grid->count(), 2);
        QCOMPARE(accessibleItemsOf(grid), titles(grid));
        QCOMPARE(unnamedControls(screen), QStringList());

        grid->setFocus(Qt::TabFocusReason);
        QTest::keyClick(grid, Qt::Key_End);
        // The answer is no, so both rows have to be there afterwards; what counts is that the
        // question names the last card, the one End moved to.
        ConfirmDialog::queueAnswer(false);
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(ConfirmDialog::lastQuestion(),
                 QStringLiteral("Confirmer la suppression de '%1' ?").arg(titles(grid).last()));
        QCOMPARE(f.count(pots ? "SELECT COUNT(*) FROM pot" : "SELECT COUNT(*) FROM bonsai"), 2);

        // Child 0 is the first card. Its press action has to open the same page as a click would.
        QAccessibleInterface *first = QAccessible::queryAccessibleInterface(grid)->child(0);
        first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(f.nav.currentPage()->title(), titles(grid).first());
    }

    // Back from the form, the keyboard is on the tree just added, wherever
    // its card stands, so that Return opens it.
    void aNewTreeHoldsTheKeyboard()
    {
        CollectionFixture f(QSize(1000, 500));
        // Twelve cards in a window only 500 px high, so that the new tree's card may lie outside
        // the first view. The zero padding makes the names sort like their numbers.
        for (int i = 1; i <= 12; ++i)
            f.tree(QStringLiteral("t%1").arg(i), QStringLiteral("Arbre %1").arg(i, 2, 10, QLatin1Char('0')), i);
        auto *screen = f.open(new CollectionBonsaiScreen);
        QTRY_COMPARE(screen->grid()->count(), 12);
        screen->findChild<QPushButton *>("addBonsaiButton")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(f.nav.currentPage()->objectName(), QStringLiteral("addBonsaiScreen"));
        auto *name = f.nav.currentPage()->findChild<QLineEdit *>("bonsaiNameEdit");
        name->setFocus();
        QTest::keyClicks(name, "Orme");
        QTest::keyClick(name, Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(f.nav.currentPage(), static_cast<ScreenPage *>(screen));
        QTRY_COMPARE(screen->grid()->count(), 13);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(screen->grid()));
        // The card is found through the current index, so the test does not depend on where the
        // sort order puts the new tree.
        const int current = screen->grid()->currentIndex();
        QCOMPARE(screen->grid()->item(current).title, QStringLiteral("Orme"));
        QVERIFY(screen->grid()->visibleIndexes().contains(current));
    }

    // Keystrokes fold case and accents; a change made while another page
    // covered the grid is found by the next keystroke.
    void searchFollowsChangesMadeOnAnotherPage()
    {
        CollectionFixture f;
        f.tree("t1", "Pin noir", 1);
        f.tree("t2", "Érable", 2);
        f.tree("t3", "Orme", 3);
        auto *screen = f.open(new CollectionBonsaiScreen);
        auto *search = screen->findChild<SearchBarField *>("bonsaiSearch");
        typeInto(search, "ERA");
        QCOMPARE(titles(screen->grid()), QStringList{"Érable"});

        f.nav.push(new ScreenPage(QStringLiteral("Ailleurs")));
        // Plain SQL, which tells the screen nothing: the grid has to learn of the new names by
        // itself when it comes back.
        f.db->execute("UPDATE bonsai SET nom = 'Érable rouge' WHERE uuid = 't2'");
        f.db->execute("UPDATE bonsai SET nom = 'Érable champêtre' WHERE uuid = 't3'");
        QVERIFY(f.nav.pop());
        QTRY_COMPARE(f.nav.currentPage(), static_cast<ScreenPage *>(screen));
        // The field still holds "ERA", so the search is now for "ERAB", and both renamed trees
        // answer.
        typeInto(search, "B");
        QTRY_COMPARE(titles(screen->grid()), (QStringList{"Érable champêtre", "Érable rouge"}));
        QTest::keyClick(search->lineEdit(), Qt::Key_Backspace);
        // One letter was taken off, so the text becomes "ERAbLE R": folded, it fits "Érable rouge"
        // and no longer "Érable champêtre".
        QTest::keyClicks(search->lineEdit(), "bLE R");
        QCOMPARE(titles(screen->grid()), QStringList{"Érable rouge"});
    }

    // The search's keys are made with the list, off the interface thread: a
    // first keystroke only compares, even while a long job holds the
    // collection. A keystroke that comes while the keys are made again (back
    // from another page) is answered once they are in, from the trees as
    // they are then; what was shown stays meanwhile.
    void firstKeystrokeOnlyCompares()
    {
        CollectionFixture f;
        f.tree("t1", "Pin noir", 1);
        f.tree("t2", "Érable", 2);
        f.tree("t3", "Orme", 3);
        auto *screen = f.open(new CollectionBonsaiScreen);
        auto *search = screen->findChild<SearchBarField *>("bonsaiSearch");
        // A failed check leaves the test at once; the guard makes sure the shortened wait does not
        // reach the tests that follow.
        const auto restore = qScopeGuard([] { SqliteDatabase::setForeignWaitForTesting(-1); });
        {
            // A statement of this thread would be refused at once.
            SqliteDatabase::setForeignWaitForTesting(0);
            HeldCollection held(*f.db);
            typeInto(search, "era");
            QCOMPARE(titles(screen->grid()), QStringList{"Érable"});
            // Not loading means that the answer came from the keys already in memory, without
            // waiting for a read.
            QVERIFY(!screen->isLoading());
            // Back to the usual wait before the block ends, so that the refusal applies only to
            // the keystrokes above.
            SqliteDatabase::setForeignWaitForTesting(-1);
        }
        search->clearAction()->trigger();
        QTRY_COMPARE(screen->grid()->count(), 3);

        f.nav.push(new ScreenPage(QStringLiteral("Ailleurs")));
        {
            // The new name is written inside the held transaction. The grid's read has to wait for
            // it, so what it brings in must be the state after the commit.
            HeldCollection held(*f.db,
                                [&] { f.db->execute("UPDATE bonsai SET nom = 'Érable rouge' WHERE uuid = 't2'"); });
            QVERIFY(f.nav.pop());
            typeInto(search, "rouge");
            QVERIFY(screen->isLoading());
            // Still the earlier list, newest created first and under the old name, although
            // "rouge" has been typed already.
            QCOMPARE(titles(screen->grid()), (QStringList{"Orme", "Érable", "Pin noir"}));
        }
        QTRY_VERIFY(!screen->isLoading());
        // The pending text is answered from the new read: "rouge" occurs only in the name given
        // during the transaction.
        QCOMPARE(titles(screen->grid()), QStringList{"Érable rouge"});
        // "roug" is compared with the keys just made, hence the check without any wait.
        QTest::keyClick(search->lineEdit(), Qt::Key_Backspace);
        QCOMPARE(titles(screen->grid()), QStringList{"Érable rouge"});
    }

    // A grid closed while its search's keys are still being made: the
    // worker ends after the screen is gone and nothing of it is touched; a
    // grid opened afterwards searches as usual.
    void closedWhileTheKeysAreMade()
    {
        CollectionFixture f;
        f.tree("t1", "Pin noir", 1);
        f.tree("t2", "Érable", 2);
        auto *screen = f.open(new CollectionBonsaiScreen);
        f.nav.push(new ScreenPage(QStringLiteral("Ailleurs")));
        // Becomes null when the screen is destroyed, which is how the test sees that it is gone.
        QPointer<CollectionBonsaiScreen> watched(screen);
        {
            HeldCollection held(*f.db);
            // Back on the grid, the keys are made again; their read waits
            // for the long job.
            QVERIFY(f.nav.pop());
            // Only once the read is blocked in the database is the worker known to be under way;
            // closing sooner might find nothing running.
            QTRY_VERIFY(f.db->waitingStatements() > 0);
            typeInto(screen->findChild<SearchBarField *>("bonsaiSearch"), "pin");
            QVERIFY(screen->isLoading());
            // The first pop() uncovered the grid; this one closes the grid itself, with its load
            // unfinished.
            QVERIFY(f.nav.pop());
            // Deferred deletions wait for the event loop; sent here, they destroy the screen while
            // the other thread still holds the collection.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!watched);
        }
        // The transaction has ended with the block above. The worker finishes now, and the next
        // line delivers whatever it posted for the screen that is gone.
        waitForBackgroundWork();
        QCoreApplication::processEvents();

        auto *again = f.open(new CollectionBonsaiScreen);
        typeInto(again->findChild<SearchBarField *>("bonsaiSearch"), "pin");
        QTRY_COMPARE(titles(again->grid()), QStringList{"Pin noir"});
    }

    // The search's keys are made from the same read as the trees: a key
    // typed as soon as the trees show is answered at once, even while a long
    // job holds the collection, with the trees the settled grid finds; so
    // after every load that shows trees.
    void keyTypedAsSoonAsTheTreesShow_data()
    {
        QTest::addColumn<QString>("load");
        QTest::newRow("grid opened") << "open";
        QTest::newRow("order chosen") << "sort";
        QTest::newRow("back from a tree's page") << "back";
    }
    void keyTypedAsSoonAsTheTreesShow()
    {
        QFETCH(QString, load);
        CollectionFixture f;
        // A species record: "Acer" below is tied to it and has no "érable" in its own name.
        f.espece("e1", "Érable palmé", "Feuillu");
        f.tree("t1", "Pin noir", 1);
        f.tree("t2", "Acer", 2, {}, "e1");
        f.tree("t3", "Vieil érable", 3);
        f.tree("t4", "Orme", 4, "érable champêtre");
        CollectionBonsaiScreen *screen = nullptr;
        if (load == "open") {
            // Pushed directly, because f.open() would come back only once the list is in, and the
            // moment under test would be over.
            screen = new CollectionBonsaiScreen;
            f.nav.push(screen);
        } else if (load == "sort") {
            screen = f.open(new CollectionBonsaiScreen);
            clickChild(screen, "sortButton");
            auto *dialog = f.nav.findChild<OverlayDialog *>("sortDialog");
            QTest::mouseClick(dialog->findChild<QRadioButton *>("sortOption_nomAsc"), Qt::LeftButton);
        } else {
            screen = f.open(new CollectionBonsaiScreen);
            screen->grid()->setFocus();
            QTest::keyClick(screen->grid(), Qt::Key_Home);
            QTest::keyClick(screen->grid(), Qt::Key_Return);
            QTRY_COMPARE(f.nav.currentPage()->objectName(), QStringLiteral("bonsaiDetailScreen"));
            // Lets the work started by the tree's page end, so that the load seen below is the one
            // that going back starts.
            waitForBackgroundWork();
            QVERIFY(f.nav.pop());
        }
        // Each of the three ways must have started a load; otherwise the loop below would end at
        // once and prove nothing.
        QVERIFY(screen->isLoading());
        // The event loop turns only until the trees show.
        while (screen->isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCOMPARE(screen->grid()->count(), 4);

        auto *search = screen->findChild<SearchBarField *>("bonsaiSearch");
        // One tree found by its name, one through its species record and one through its free
        // species text. This is the search's ranking, so it is the same after each load, though
        // the newest-first order and the name order differ.
        const QStringList expected{"Vieil érable", "Acer", "Orme"};
        const auto restore = qScopeGuard([] { SqliteDatabase::setForeignWaitForTesting(-1); });
        {
            // A read of any thread would be refused at once.
            SqliteDatabase::setForeignWaitForTesting(0);
            // With the collection held and no waiting allowed, a keystroke that needed a read
            // would fail, so the list can only come from memory.
            HeldCollection held(*f.db);
            typeInto(search, "ERA");
            QVERIFY(!screen->isLoading());
            QCOMPARE(titles(screen->grid()), expected);
            SqliteDatabase::setForeignWaitForTesting(-1);
        }
        // Any work still under way is let in, to show that it does not change the answer; a
        // freshly loaded index then has to give the same list.
        waitForBackgroundWork();
        QCoreApplication::processEvents();
        QCOMPARE(titles(screen->grid()), expected);
        QCOMPARE(names(BonsaiRepository::instance().loadSearchIndex().search("ERA")), expected);
    }

    void typeChips()
    {
        CollectionFixture f;
        // Names both a conifer and the tropics, and must appear under the conifers only, as the
        // cases below show.
        f.espece("e1", "Junipérus X", "Conifère tropical");
        f.espece("e2", "Ficus X", "Tropical");
        // Lower case, plural and with a second word: the chip has to recognise the type without an
        // exact match.
        f.espece("e3", "Érable X", "feuillus caducs");
        f.espece("e4", "Olivier X", "Méditerranéen");
        f.espece("e5", "Mystère X", "Inconnu");
        f.tree("t1", "Genévrier", 5, {}, "e1");
        f.tree("t2", "Ficus", 4, {}, "e2");
        f.tree("t3", "Érable", 3, {}, "e3");
        f.tree("t4", "Olivier", 2, {}, "e4");
        // No species at all, and next an unknown type: both trees show under "Tous" and under no
        // other chip.
        f.tree("t5", "Sans espèce", 1);
        f.tree("t6", "Mystère", 0, {}, "e5");
        auto *screen = f.open(new CollectionBonsaiScreen);
        auto *row = screen->findChild<QScrollArea *>("typeChipRow");
        QVERIFY(row->isVisible());

        // The creation numbers fall from 5 to 0, so the list under "Tous" reads in the order in
        // which the trees were inserted.
        const struct
        {
            const char *chip;
            QStringList shown;
        } cases[] = {
            {"typeChipConiferes", {"Genévrier"}},
            {"typeChipTropicaux", {"Ficus"}},
            {"typeChipFeuillus", {"Érable"}},
            {"typeChipMediterraneen", {"Olivier"}},
            {"typeChipTous", {"Genévrier", "Ficus", "Érable", "Olivier", "Sans espèce", "Mystère"}},
        };
        for (const auto &c : cases) {
            clickChild(screen, c.chip);
            QCOMPARE(titles(screen->grid()), c.shown);
            QVERIFY(screen->findChild<QPushButton *>(c.chip)->isChecked());
            // The bolder label of the selected chip is not cut.
            QString why;
            QVERIFY2(Legibility::textFitsInWeight(screen->findChild<QPushButton *>(c.chip), QFont::DemiBold, &why),
                     qPrintable(why));
            // Tapping the selected chip again keeps it.
            clickChild(screen, c.chip);
            // A checkable button would normally switch off at a second click, and no chip would
            // then be chosen.
            QVERIFY(screen->findChild<QPushButton *>(c.chip)->isChecked());
        }

        // A search that finds nothing hides the chips; emptying it brings
        // them back with the same chip chosen.
        clickChild(screen, "typeChipConiferes");
        auto *search = screen->findChild<SearchBarField *>("bonsaiSearch");
        typeInto(search, "zzz");
        QVERIFY(!row->isVisible());
        QCOMPARE(screen->findChild<QLabel *>("bonsaiEmptyText")->text(),
                 QStringLiteral("Aucun bonsaï ne correspond à cette recherche."));
        search->clearAction()->trigger();
        CollectionFixture::waitLoaded(screen);
        QVERIFY(row->isVisible());
        QVERIFY(screen->findChild<QPushButton *>("typeChipConiferes")->isChecked());
        QCOMPARE(titles(screen->grid()), QStringList{"Genévrier"});

        // A type with no tree left.
        f.db->execute("DELETE FROM bonsai WHERE uuid = 't1'");
        // The delete went around the screen. Typing a letter and clearing it makes the grid load
        // its trees again, with the conifer chip still chosen.
        typeInto(search, "e");
        search->clearAction()->trigger();
        CollectionFixture::waitLoaded(screen);
        QCOMPARE(screen->findChild<QLabel *>("bonsaiEmptyText")->text(),
                 QStringLiteral("Aucun bonsaï dans cette catégorie."));
        // Five trees remain in the collection, so the message speaks of the category and not of an
        // empty collection.
        QVERIFY(!screen->grid()->isVisible());
    }

    void emptyTexts()
    {
        CollectionFixture f;
        auto *trees = f.open(new CollectionBonsaiScreen);
        QCOMPARE(trees->findChild<QLabel *>("bonsaiEmptyText")->text(),
                 QStringLiteral("Aucun bonsaï enregistré pour le moment 🌱"));
        // With no tree there is nothing to sort by type, so the chips are hidden as well.
        QVERIFY(!trees->findChild<QScrollArea *>("typeChipRow")->isVisible());
        f.nav.pop();
        auto *pots = f.open(new CollectionPotScreen);
        auto *text = pots->findChild<QLabel *>("potEmptyText");
        QCOMPARE(text->text(), QStringLiteral("Aucun pot enregistré pour le moment 🏺"));
        // Blanks count as a search text for the message, though they list every pot.
        typeInto(pots->findChild<SearchBarField *>("potSearch"), "  ");
        QCOMPARE(text->text(), QStringLiteral("Aucun pot ne correspond à cette recherche."));
    }

    void storedColumnCounts_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("stored"); // JSON text
        QTest::addColumn<int>("shown");
        for (const char *key : {"bonsai_grid_count", "pot_grid_count"}) {
            const QByteArray k(key);
            QTest::addRow("%s 4", key) << k << "4" << 4;
            QTest::addRow("%s 6", key) << k << "6" << 6;
            // Only 2, 4 and 6 are counts the grid offers; a number between them, one above them or
            // a text falls back to 2.
            QTest::addRow("%s 3", key) << k << "3" << 2;
            QTest::addRow("%s 7", key) << k << "7" << 2;
            QTest::addRow("%s abc", key) << k << "\"abc\"" << 2;
        }
    }
    void storedColumnCounts()
    {
        QFETCH(QByteArray, key);
        QFETCH(QString, stored);
        QFETCH(int, shown);
        CollectionFixture f;
        f.tree("t1", "Pin");
        f.pot("p1", "Rond");
        setConfigKey(key.constData(), Json::parse(stored.toStdString()));
        // The key's prefix tells which page reads it, and so which of the two screens to open.
        const bool trees = key.startsWith("bonsai");
        ScreenPage *screen =
            trees ? static_cast<ScreenPage *>(f.open(new CollectionBonsaiScreen)) : f.open(new CollectionPotScreen);
        auto *grid = screen->findChild<CollectionGridView *>();
        QCOMPARE(grid->columnCount(), shown);

        // A new count is shown and stored; the same count again stores nothing.
        const int next = shown == 6 ? 2 : 6;
        pickColumns(screen, next);
        QCOMPARE(grid->columnCount(), next);
        AppConfigService::resetCacheForTesting();
        const AppConfig config = AppConfigService::load();
        QCOMPARE(trees ? config.bonsaiGridCount : config.potGridCount, next);
        // Dated in the past, the file would show any write at once.
        const QDateTime written(QDate(2020, 1, 1), QTime(12, 0));
        {
            // QFile can set the time only on an open file; the block closes it before the date is
            // read back.
            QFile file(AppConfigService::supportConfigPath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(written, QFileDevice::FileModificationTime));
        }
        // Makes sure the file system kept the date, for otherwise the last comparison would say
        // nothing about a write.
        QCOMPARE(QFileInfo(AppConfigService::supportConfigPath()).lastModified(), written);
        pickColumns(screen, next);
        QCOMPARE(QFileInfo(AppConfigService::supportConfigPath()).lastModified(), written);
    }

    void cellWidthFromTheWindow_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("ratio");
        // The gaps are 12 px, one more than there are columns: (1000 - 3 × 12) / 2 = 482, (1000 -
        // 5 × 12) / 4 = 235, (1000 - 7 × 12) / 6 = 152.67. The height is three quarters of the
        // width plus 52 px, so the first ratio is 482 / (361.5 + 52) = 1.1657.
        QTest::newRow("2 per row") << 2 << 482.0 << 1.1657;
        QTest::newRow("4 per row") << 4 << 235.0 << 1.0296;
        QTest::newRow("6 per row") << 6 << 152.67 << 0.9169;
    }
    void cellWidthFromTheWindow()
    {
        QFETCH(int, columns);
        QFETCH(double, width);
        QFETCH(double, ratio);
        CollectionFixture f(QSize(1000, 760));
        // Fourteen cards still make three rows at six a row, enough for the list to scroll in each
        // of the cases.
        for (int i = 0; i < 14; ++i)
            f.tree(QStringLiteral("t%1").arg(i), QStringLiteral("Arbre %1").arg(i), i);
        setConfigKey("bonsai_grid_count", columns);
        auto *screen = f.open(new CollectionBonsaiScreen);
        CollectionGridView *grid = screen->grid();
        // The cells are worked out from this full width, although the scroll bar is showing.
        QCOMPARE(grid->width(), 1000);
        QVERIFY(qAbs(grid->cellWidth() - width) < 0.01);
        QVERIFY(qAbs(grid->cellAspect() - ratio) < 0.0001);
        // 12 px from the left edge, 12 px between cards, 12 px from the right edge.
        QCOMPARE(grid->cellRect(0).left(), 12);
        // QRect::right() is the last pixel inside the rectangle, hence the + 1. One pixel is
        // allowed for rounding, since a cell can be 152.67 px wide.
        QVERIFY(qAbs(grid->cellRect(columns - 1).right() + 1 - (1000 - 12)) <= 1);
        QVERIFY(qAbs(grid->cellRect(columns).top() - (grid->cellRect(0).bottom() + 1 + 12)) <= 1);
        QVERIFY(grid->verticalScrollBar()->isVisible());
        // The floating button stands below the grid, never on a card.
        auto *add = screen->findChild<QPushButton *>("addBonsaiButton");
        const QRect addRect(add->mapTo(screen, QPoint()), add->size());
        QVERIFY(!addRect.intersects(QRect(grid->viewport()->mapTo(screen, QPoint()), grid->viewport()->size())));
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        // Scrolled to the end, the last row must be entirely in view.
        QVERIFY(grid->cellRect(grid->count() - 1).bottom() < grid->viewport()->height());
    }

    void openingAndAddingReloadOnTheirTerms()
    {
        CollectionFixture f;
        f.tree("t1", "Pin", 1);
        auto *screen = f.open(new CollectionBonsaiScreen);
        QTest::mouseClick(screen->grid()->viewport(), Qt::LeftButton, {}, screen->grid()->cellRect(0).center());
        QCOMPARE(f.nav.currentPage()->objectName(), QStringLiteral("bonsaiDetailScreen"));
        QCOMPARE(f.nav.currentPage()->title(), QStringLiteral("Pin"));
        // Added behind the screen's back, so that a count of 2 afterwards can only come from a
        // reload.
        f.tree("t2", "Chêne", 2);
        f.nav.pop(false); // the page's back button: the grid reloads
        QTRY_COMPARE(screen->grid()->count(), 2);

        clickChild(screen, "calendarButton"); // the whole collection's calendar
        auto *calendar = qobject_cast<CalendrierGlobalScreen *>(f.nav.currentPage());
        QVERIFY(calendar);
        // No tree is selected, which is how the calendar shows the whole collection.
        QCOMPARE(calendar->treeFilter(), std::nullopt);
        f.nav.pop(false);

        clickChild(screen, "addBonsaiButton");
        QCOMPARE(f.nav.currentPage()->objectName(), QStringLiteral("addBonsaiScreen"));
        f.tree("t3", "Orme", 3);
        f.nav.pop(false); // left without saving: nothing reloads
        // Three trees are stored by now, but the form was left without a save, so the grid still
        // shows the two it had.
        QCOMPARE(screen->grid()->count(), 2);
        clickChild(screen, "addBonsaiButton");
        // The value handed to pop() tells the grid that something was saved; this time it reloads
        // and finds the third tree.
        f.nav.pop(true);
        QTRY_COMPARE(screen->grid()->count(), 3);

        // The pot grid: its page reloads it, the form only after a save.
        f.nav.pop();
        f.pot("p1", "Rond");
        auto *pots = f.open(new CollectionPotScreen);
        QTest::mouseClick(pots->grid()->viewport(), Qt::LeftButton, {}, pots->grid()->cellRect(0).center());
        QVERIFY(qobject_cast<PotDetailScreen *>(f.nav.currentPage()));
        f.pot("p2", "Ovale");
        f.nav.pop(false);
        // Compared without waiting: unlike the trees, the pots are listed again by the time pop()
        // returns.
        QCOMPARE(pots->grid()->count(), 2);
        clickChild(pots, "addPotButton");
        QCOMPARE(f.nav.currentPage()->objectName(), QStringLiteral("addPotScreen"));
        f.pot("p3", "Carré");
        f.nav.pop(false);
        QCOMPARE(pots->grid()->count(), 2);
    }

    void deletingATreeFromTheGrid()
    {
        CollectionFixture f;
        // The same file is named by the tree's cover and by a photo row, so the deletion has to
        // clear both rows and the file.
        f.tree("t1", "Pin", 1, {}, {}, f.picture("photos/bonsai_t1_Pin/c.jpg"));
        f.tree("t2", "Chêne", 2);
        f.db->insert(
            "photo",
            Row{{"uuid", "ph1"}, {"bonsai_uuid", "t1"}, {"type", "cover"}, {"path", "photos/bonsai_t1_Pin/c.jpg"}});
        auto *screen = f.open(new CollectionBonsaiScreen);
        // Newest created first, which puts "Pin" at index 1, the card pressed in each of the steps
        // below.
        QCOMPARE(titles(screen->grid()), (QStringList{"Chêne", "Pin"}));

        ConfirmDialog::queueAnswer(false);
        longPress(screen->grid(), 1);
        QCOMPARE(ConfirmDialog::lastQuestion(), QStringLiteral("Confirmer la suppression de 'Pin' ?"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai"), 2);

        // The mouse's way: the card's context menu, "Supprimer".
        ConfirmDialog::clearQueuedAnswers();
        ConfirmDialog::queueAnswer(false);
        // Set before the event is sent, because the menu runs its own event loop inside that call;
        // the click has to come from a timer already waiting.
        QTimer::singleShot(50, [] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QCOMPARE(menu->actions().first()->text(), QStringLiteral("Supprimer"));
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().first()).center());
        });
        const QPoint at = screen->grid()->cellRect(0).center();
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, screen->grid()->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(screen->grid()->viewport(), &menuEvent);
        QCOMPARE(ConfirmDialog::lastQuestion(), QStringLiteral("Confirmer la suppression de 'Chêne' ?"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai"), 2);

        // A failed deletion is told and leaves the tree listed.
        SqliteDatabase::injectFaultForTesting(10 /* SQLITE_IOERR */, 1, "DELETE FROM bonsai");
        ConfirmDialog::queueAnswer(true);
        longPress(screen->grid(), 1);
        SqliteDatabase::clearFaultsForTesting();
        QCOMPARE(titles(screen->grid()), (QStringList{"Chêne", "Pin"}));
        QCOMPARE(SnackBar::find(&f.nav)->text(), QStringLiteral("Le bonsaï n’a pas pu être supprimé."));
        QVERIFY(f.exists("photos/bonsai_t1_Pin/c.jpg"));

        ConfirmDialog::queueAnswer(true);
        longPress(screen->grid(), 1);
        QTRY_COMPARE(titles(screen->grid()), QStringList{"Chêne"});
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai WHERE uuid = 't1'"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE uuid = 't1'"), 1);
        // The tree's folder goes with its pictures, not just the file in it.
        QVERIFY(!f.exists("photos/bonsai_t1_Pin"));
        // A long press opened nothing.
        QCOMPARE(f.nav.currentPage(), static_cast<ScreenPage *>(screen));
    }

    void deletingAPotFromTheGrid()
    {
        CollectionFixture f;
        // Inside the collection's root but outside photos/: a row may name this file, and deleting
        // the pot must not remove it.
        const QString outside = f.root + "/backup_auto/keep.jpg";
        ImageFixtures::write(outside, "not mine");
        f.pot("p1", "Rond", {{"cover_photo_path", f.picture("photos/pot_p1_Rond/c.jpg")}});
        f.pot("p2", "Ovale");
        f.photo("a", "p1", "cover", 3, "photos/pot_p1_Rond/c.jpg");
        // In another folder of photos/ than the pot's own, and named by this row alone, so it goes
        // with the pot.
        f.photo("b", "p1", "pot", 2, f.picture("photos/ailleurs/b.jpg"));
        f.photo("c", "p1", "pot", 1, outside);
        // Another owner's row names this file too: it stays.
        f.photo("d", "p1", "pot", 1, f.picture("photos/partage/d.jpg"));
        f.db->insert("photo", Row{{"uuid", "e"}, {"bonsai_uuid", "t9"}, {"path", "photos/partage/d.jpg"}});
        f.tree("t1", "Pin", 1, {}, {}, {}, "p1");
        auto *screen = f.open(new CollectionPotScreen);
        QCOMPARE(titles(screen->grid()), (QStringList{"Ovale", "Rond"}));

        // A failed transaction leaves every row and file.
        SqliteDatabase::injectFaultForTesting(10 /* SQLITE_IOERR */, 1, "DELETE FROM pot");
        ConfirmDialog::queueAnswer(true);
        longPress(screen->grid(), 1);
        SqliteDatabase::clearFaultsForTesting();
        QCOMPARE(f.count("SELECT COUNT(*) FROM pot"), 2);
        // Rows "a" to "d" belong to the pot; "e" names the same file as "d" but belongs to a tree.
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE pot_uuid = 'p1'"), 4);
        QVERIFY(f.exists("photos/pot_p1_Rond/c.jpg") && f.exists("photos/ailleurs/b.jpg"));
        QCOMPARE(titles(screen->grid()), (QStringList{"Ovale", "Rond"}));
        QCOMPARE(SnackBar::find(&f.nav)->text(), QStringLiteral("Erreur lors de la suppression du pot"));

        ConfirmDialog::queueAnswer(true);
        longPress(screen->grid(), 1);
        QCOMPARE(ConfirmDialog::lastQuestion(), QStringLiteral("Confirmer la suppression de 'Rond' ?"));
        // Checked at once, as the pot grid has its new list by the time the long press ends.
        QCOMPARE(titles(screen->grid()), QStringList{"Ovale"});
        QCOMPARE(f.count("SELECT COUNT(*) FROM pot WHERE uuid = 'p1'"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE pot_uuid = 'p1'"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE uuid = 'p1' AND type = 'pot'"), 1);
        // The tree that stood in the pot is kept and only loses its link to it.
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai WHERE uuid = 't1' AND pot_uuid IS NULL"), 1);
        QVERIFY(!f.exists("photos/pot_p1_Rond"));
        QVERIFY(!f.exists("photos/ailleurs/b.jpg"));
        QVERIFY(f.exists("photos/partage/d.jpg"));
        QVERIFY(QFileInfo::exists(outside));
        // Passing over the file outside photos/ leaves a warning in the log; the rest of the
        // deletion goes on.
        QVERIFY(f.env.log().hasAnywhere("🚨"));
    }

    void potSearchReadsEveryTextField()
    {
        CollectionFixture f;
        f.pot("p1", "Rond", {{"forme", "Rond"}, {"couleur", "Céladon"}});
        f.pot("p2", "Ovale", {{"materiau", "Grès émaillé"}});
        f.pot("p3", "Carré", {{"taille", "XL"}, {"notes", "acheté à Tokoname"}});
        auto *screen = f.open(new CollectionPotScreen);
        QCOMPARE(titles(screen->grid()), (QStringList{"Carré", "Ovale", "Rond"}));
        // The line under a pot's name is its shape; "Rond" is both the name and the shape of this
        // one.
        QCOMPARE(screen->grid()->item(2).subtitle, QStringLiteral("Rond"));
        auto *search = screen->findChild<SearchBarField *>("potSearch");
        // One query for each field: colour, material, size and notes, then one without a match.
        // "EMAIL" finds "émaillé", so accents and case are folded and part of a word is enough.
        const struct
        {
            const char *query;
            QStringList shown;
        } cases[] = {
            {"celadon", {"Rond"}}, {"EMAIL", {"Ovale"}}, {"xl", {"Carré"}}, {"tokoname", {"Carré"}}, {"zz", {}},
        };
        for (const auto &c : cases) {
            // typeInto() adds to the field, so the query before has to be cleared first.
            search->clearAction()->trigger();
            typeInto(search, c.query);
            QVERIFY(search->lineEdit()->hasFocus());
            QCOMPARE(titles(screen->grid()), c.shown);
        }
        // The last query, "zz", found nothing, so its message is the one still showing.
        QCOMPARE(screen->findChild<QLabel *>("potEmptyText")->text(),
                 QStringLiteral("Aucun pot ne correspond à cette recherche."));
    }

    // Covers that cannot be shown: the placeholder, and nothing written or deleted.
    void unreadableCoversShowThePlaceholder()
    {
        CollectionFixture f(QSize(1280, 800));
        f.picture("photos/bonsai_t1/ok.jpg");
        ImageFixtures::write(f.root + "/photos/bonsai_t2/empty.jpg", QByteArray());
        ImageFixtures::write(f.root + "/photos/bonsai_t3/text.jpg", "pas une image");
        const QString longName = QString(300, QChar(u'é'));
        struct Case
        {
            const char *uuid;
            QString nom;
            QString cover;
            bool picture;
        };
        // The last field says whether the card ends up with a picture. The names are chosen to be
        // awkward as well: slashes, emoji, 300 accented letters and dots alone.
        const QList<Case> cases = {
            {"t1", "Pin / noir ../..", "photos\\bonsai_t1\\ok.jpg", true},
            {"t2", "🌳 Érable 🍁", "photos/bonsai_t2/empty.jpg", false},
            {"t3", longName, "photos/bonsai_t3/text.jpg", false},
            {"t4", "...", "photos/absent.jpg", false},
            {"t5", "Sans photo", "", false},
        };
        // Creation numbers fall from 10, so card i shows case i in the newest-first order.
        for (int i = 0; i < cases.size(); ++i)
            f.tree(cases[i].uuid, cases[i].nom, 10 - i, "espèce", {}, cases[i].cover);
        // The sum of the update times is noted before the screen opens; any rewrite of a tree row
        // that renews its time would change it.
        const QString before =
            f.db->query("SELECT uuid, cover_photo_path, updated_at FROM bonsai ORDER BY uuid").isEmpty()
            ? QString()
            : QString::number(f.count("SELECT total(updated_at) FROM bonsai"));
        setConfigKey("bonsai_grid_count", 6);
        auto *screen = f.open(new CollectionBonsaiScreen);
        CollectionGridView *grid = screen->grid();
        QTRY_VERIFY(grid->visibleCoversSettled());
        screen->grab(); // paints every card, long names included
        auto &provider = AppImageProvider::instance();
        for (int i = 0; i < cases.size(); ++i) {
            const QString path = CollectionGridView::shownPath(grid->item(i).path);
            // A tree without a cover has nothing to look up and stands as an empty image. For the
            // others an answer must be in the cache even where the file cannot be read: it is then
            // a null image, which keeps the failure from being decoded again.
            const auto hit =
                path.isEmpty() ? std::optional<QImage>(QImage()) : provider.cached(path, grid->decodeBoxFor(i));
            QVERIFY(hit);
            QCOMPARE(!hit->isNull(), cases[i].picture);
            // A thumbnail, never the picture at full size beyond the card.
            if (!hit->isNull())
                QVERIFY(hit->width() <= grid->decodeBoxFor(i).width());
        }
        // The backslashes are turned only for display; the stored path stays as it was.
        QCOMPARE(f.db->scalar("SELECT cover_photo_path FROM bonsai WHERE uuid = 't1'").toString(),
                 QStringLiteral("photos\\bonsai_t1\\ok.jpg"));
        QCOMPARE(QString::number(f.count("SELECT total(updated_at) FROM bonsai")), before);
        QVERIFY(f.exists("photos/bonsai_t2/empty.jpg") && f.exists("photos/bonsai_t3/text.jpg"));
    }

    // The pictures on screen are asked for all at once, before any card is
    // drawn, and each one that arrives repaints its own card only: a
    // screenful of cards is not drawn again for every picture.
    void coversArriveCardByCard()
    {
        CollectionFixture f(QSize(1280, 800));
        for (int i = 0; i < 8; ++i)
            f.tree(QStringLiteral("t%1").arg(i), QStringLiteral("Bonsaï %1").arg(i), 10 - i, "espèce", {},
                   f.picture(QStringLiteral("photos/t%1.jpg").arg(i), 400, 300));
        // The screen is first left to settle completely, so that no layout or first painting mixes
        // with the repaints counted below.
        auto *screen = f.open(new CollectionBonsaiScreen);
        CollectionGridView *grid = screen->grid();
        QTRY_VERIFY(grid->visibleCoversSettled());
        const QList<int> visible = grid->visibleIndexes();
        QVERIFY(visible.size() >= 2);
        auto &provider = AppImageProvider::instance();
        // Forgets just the pictures on screen, which brings back the state before they arrived
        // with the cards already in place.
        for (int index : visible)
            provider.evict(CollectionGridView::shownPath(grid->item(index).path));

        struct PaintSpy : QObject
        {
            QList<QRect> rects;
            bool eventFilter(QObject *, QEvent *event) override
            {
                // Takes the rectangles of the region one by one. Its bounding rectangle would span
                // two cards whenever two pictures arrive before the same painting. Returning false
                // lets the grid paint as usual.
                if (event->type() == QEvent::Paint)
                    for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                        rects.append(r);
                return false;
            }
        } spy;
        const int decodes = provider.decodeCount();
        // repaint() draws before it returns, so the requests it makes are already counted on the
        // next line, while the pictures themselves are still missing.
        grid->viewport()->repaint();
        QCOMPARE(provider.decodeCount() - decodes, int(visible.size()));
        QVERIFY(!grid->visibleCoversSettled());
        // Installed after the full repaint above, which covers many cards and would fail the check
        // on single ones.
        grid->viewport()->installEventFilter(&spy);
        QTRY_VERIFY(grid->visibleCoversSettled());
        QTRY_VERIFY(spy.rects.size() >= visible.size());
        for (const QRect &painted : std::as_const(spy.rects)) {
            const bool oneCard = std::any_of(visible.cbegin(), visible.cend(),
                                             [&](int index) { return grid->cellRect(index).contains(painted); });
            QVERIFY2(oneCard,
                     qPrintable(QStringLiteral("repainted %1,%2 %3×%4")
                                    .arg(painted.x())
                                    .arg(painted.y())
                                    .arg(painted.width())
                                    .arg(painted.height())));
        }
        grid->viewport()->removeEventFilter(&spy);
    }

    // The first screenful's cards show, from a read of their own, while the
    // whole list is still being read, and their covers decode meanwhile at
    // the size their cards ask; once the trees are in, none is decoded
    // again, and none beyond the first screen was read ahead.
    void firstCoversDecodeWhileTheTreesAreRead_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("columns");
        QTest::newRow("1280 px, 2 a row") << QSize(1280, 800) << 2;
        // The second row starts just below the grid's bottom edge: the room
        // kept for the floating buttons must not be counted as grid.
        QTest::newRow("1280×760, 2 a row") << QSize(1280, 760) << 2;
        QTest::newRow("1280 px, 6 a row") << QSize(1280, 800) << 6;
        QTest::newRow("600 px, 4 a row") << QSize(600, 800) << 4;
    }
    void firstCoversDecodeWhileTheTreesAreRead()
    {
        QFETCH(QSize, window);
        QFETCH(int, columns);
        CollectionFixture f(window);
        // Falling creation numbers keep "Bonsaï 0" first. Trees 3, 10, 17 and so on have no cover,
        // so covers and cards cannot be counted as one.
        for (int i = 0; i < 40; ++i)
            f.tree(QStringLiteral("t%1").arg(i), QStringLiteral("Bonsaï %1").arg(i), 100 - i, "espèce", {},
                   i % 7 == 3 ? QString() : f.picture(QStringLiteral("photos/t%1.jpg").arg(i), 400, 300));
        // Older trees, far below the first screen.
        for (int i = 40; i < 120; ++i)
            f.tree(QStringLiteral("t%1").arg(i), QStringLiteral("Bonsaï %1").arg(i), 100 - i, "espèce");
        setConfigKey("bonsai_grid_count", columns);
        QSemaphore listRead;
        // Runs where the whole list is read and blocks there until the semaphore is released,
        // which leaves the first screenful alone on view.
        CollectionBonsaiScreen::setListReadHookForTesting([&listRead] { listRead.acquire(); });
        // Frees the reading thread even when a check fails, then drops the hook, which refers to
        // the local semaphore. Declared after the semaphore, the guard runs before it goes. After
        // the release further down, this one only leaves a spare permit.
        const auto restore = qScopeGuard([&listRead] {
            listRead.release();
            CollectionBonsaiScreen::setListReadHookForTesting({});
        });
        auto &provider = AppImageProvider::instance();
        const int decodes = provider.decodeCount();
        auto *screen = new CollectionBonsaiScreen;
        f.nav.push(screen);
        // Every cover asked for is in while the list's read is held.
        QTRY_VERIFY(provider.cachedCount() > 0 && provider.cachedCount() == provider.decodeCount() - decodes);
        QVERIFY(screen->isLoading());
        const int preloaded = provider.cachedCount();
        // Their cards are on screen meanwhile: the list's first trees, in its order.
        CollectionGridView *grid = screen->grid();
        QTRY_VERIFY(grid->isVisible() && grid->count() > 0);
        QVERIFY(screen->isLoading());
        QVERIFY2(grid->count() < 120, qPrintable(QString::number(grid->count())));
        QCOMPARE(grid->item(0).title, QStringLiteral("Bonsaï 0"));
        QCOMPARE(grid->item(grid->count() - 1).title, QStringLiteral("Bonsaï %1").arg(grid->count() - 1));
        QTRY_VERIFY(grid->visibleCoversSettled());
        // The first read brings a little more than one screen, so scrolling does not meet the end
        // of the list at once.
        QVERIFY(grid->visibleIndexes().last() < grid->count() - 1);

        listRead.release();
        QTRY_VERIFY(!screen->isLoading());
        QCOMPARE(grid->count(), 120);
        // The grid just shown takes its height at the page's next layout: the
        // cards on screen are counted once it has it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTRY_VERIFY(grid->visibleCoversSettled());
        int shownCovers = 0;
        for (int index : grid->visibleIndexes())
            if (!grid->item(index).path.isEmpty()) {
                ++shownCovers;
                QVERIFY(provider.cached(grid->item(index).path, grid->decodeBoxFor(index)));
            }
        // The covers decoded ahead are exactly those on screen once the list is in; a larger
        // number would mean some were read too far ahead, a smaller one that some came late.
        QCOMPARE(preloaded, shownCovers);
        // A cover decoded at another size, or a second time after the list came in, would push
        // this count above the number shown.
        QCOMPARE(provider.decodeCount() - decodes, shownCovers);
        // Settled, each card shows its picture (blue below its red corner),
        // not the ground it has while the picture or its area is made.
        const QImage drawn = grid->viewport()->grab().toImage();
        for (int index : grid->visibleIndexes()) {
            const QRect card = grid->cellRect(index);
            // Three quarters across and three quarters down the 4:3 picture, away from its red
            // corner: for a card 160 px wide the picture is 120 px high and the point lies at 120,
            // 90.
            const QPoint lower(card.left() + card.width() * 3 / 4, card.top() + card.width() * 3 * 3 / 16);
            // Cards without a cover have no blue to show, and a card cut by the edge of the view
            // may have its point outside the image.
            if (grid->item(index).path.isEmpty() || !drawn.rect().contains(lower))
                continue;
            const QColor c = drawn.pixelColor(lower);
            QVERIFY2(c.blue() > 180 && c.red() < 80,
                     qPrintable(QStringLiteral("card %1: %2").arg(index).arg(c.name())));
        }
    }

    // The whole list's read of a first load takes a core of its own only when
    // one is left beside the interface and the first screen's decodes: on
    // two cores it begins once those covers are all in; on eight it begins
    // at once, even while no cover can decode.
    void listReadWaitsForTheFirstCoversOnFewCores_data()
    {
        QTest::addColumn<int>("cores");
        QTest::addColumn<bool>("waits");
        QTest::newRow("two cores") << 2 << true;
        QTest::newRow("eight cores") << 8 << false;
    }
    void listReadWaitsForTheFirstCoversOnFewCores()
    {
        QFETCH(int, cores);
        QFETCH(bool, waits);
        CollectionFixture f(QSize(1280, 800));
        // Every tree has a cover, so the number of covers asked for depends only on the cards of
        // the first screen.
        for (int i = 0; i < 30; ++i)
            f.tree(QStringLiteral("t%1").arg(i), QStringLiteral("Bonsaï %1").arg(i), 100 - i, "espèce", {},
                   f.picture(QStringLiteral("photos/t%1.jpg").arg(i), 400, 300));
        setConfigKey("bonsai_grid_count", 2);
        BackgroundPools::setCoresForTesting(cores);
        auto &provider = AppImageProvider::instance();
        provider.clear();
        const int decodes = provider.decodeCount();
        // Where eight cores are, every decoder is kept busy until the list's
        // read has begun.
        QSemaphore decoders;
        QThreadPool *pictures = BackgroundPools::pictures();
        // The number of blocked decoders that still have to be freed. The guard reads it by
        // reference, so setting it to 0 later tells it that this has been done.
        int held = 0;
        if (!waits) {
            BackgroundPools::widenPictures();
            // One blocking job for each thread of the widened pool leaves none free to decode a
            // cover.
            held = pictures->maxThreadCount();
            for (int i = 0; i < held; ++i)
                pictures->start([&decoders] { decoders.acquire(); });
        }
        // -1 means that the list's read has not begun. Atomic, because the hook writes on the
        // reading thread while the test polls here.
        std::atomic<int> coversInAtRead{-1};
        std::atomic<int> coversAskedAtRead{-1};
        CollectionBonsaiScreen::setListReadHookForTesting([&] {
            coversInAtRead = provider.cachedCount();
            coversAskedAtRead = provider.decodeCount() - decodes;
        });
        const auto restore = qScopeGuard([&] {
            // First of all, since the wait for the background work below would never end with
            // decoders still blocked. With held at 0 this releases nothing.
            decoders.release(held);
            if (held > 0)
                BackgroundPools::narrowPictures();
            CollectionBonsaiScreen::setListReadHookForTesting({});
            waitForBackgroundWork();
            BackgroundPools::setCoresForTesting(0);
            // The pictures pool takes back its size for this machine.
            BackgroundPools::widenPictures();
            BackgroundPools::narrowPictures();
            provider.clear();
        });
        auto *screen = new CollectionBonsaiScreen;
        f.nav.push(screen);
        QTRY_VERIFY(coversInAtRead >= 0);
        if (waits) {
            // Without this, a read that began before any cover was asked for would compare 0 with
            // 0 and pass.
            QVERIFY(coversAskedAtRead > 0);
            QCOMPARE(coversInAtRead.load(), coversAskedAtRead.load());
        } else {
            QCOMPARE(coversInAtRead.load(), 0);
            // The read has begun without any cover, which is what was to be shown; the decoders
            // are freed so that the screen can finish.
            decoders.release(held);
            held = 0;
            BackgroundPools::narrowPictures();
        }
        QTRY_VERIFY(!screen->isLoading());
        QCOMPARE(screen->grid()->count(), 30);
        QTRY_VERIFY(screen->grid()->visibleCoversSettled());
    }

    void twoThousandTreesSharingAPrefix()
    {
        CollectionFixture f;
        // One transaction for the 2,000 rows, so that there is a single commit instead of one for
        // each tree.
        f.db->transaction([&] {
            for (int i = 0; i < 2000; ++i)
                f.tree(QStringLiteral("t%1").arg(i), QStringLiteral("Bonsaï du jardin %1").arg(i, 4, 10, QChar('0')),
                       i);
        });
        auto *screen = f.open(new CollectionBonsaiScreen);
        typeInto(screen->findChild<SearchBarField *>("bonsaiSearch"), "jardin 19");
        // The numbers have four digits, so "jardin 19" fits 1900 to 1999 and nothing else: "jardin
        // 0019" has zeros in between.
        QCOMPARE(screen->grid()->count(), 100);
        screen->findChild<SearchBarField *>("bonsaiSearch")->clearAction()->trigger();
        CollectionGridView *grid = screen->grid();
        QTRY_COMPARE(grid->count(), 2000);
        // Keyboard to the last card: it comes into view, and only a screenful is laid out.
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_End);
        QCOMPARE(grid->currentIndex(), 1999);
        QVERIFY(grid->visibleIndexes().contains(1999));
        // The view lays out what it shows, not the whole list: 2,000 cards cost no more than a
        // screenful.
        QVERIFY(grid->visibleIndexes().size() < 40);
        QTest::keyClick(grid, Qt::Key_Return);
        // Newest created first, so the last card is the first tree made, number 0.
        QCOMPARE(f.nav.currentPage()->title(), QStringLiteral("Bonsaï du jardin 0000"));
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves what a grower sees.
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        AppTheme::apply(*qApp);
        for (const QSize window : {QSize(1280, 800), QSize(600, 800)}) {
            for (const bool full : {true, false}) {
                for (const int n : {2, 4, 6}) {
                    CollectionFixture f(window);
                    if (full) {
                        const QStringList especes{"Pin noir du Japon", "Érable palmé", "", "Genévrier de Chine",
                                                  "Ficus retusa"};
                        for (int i = 0; i < 18; ++i) {
                            QString cover;
                            // Every fourth card has no cover; among the others, those with i
                            // divisible by 3 get an upright 200 × 300 picture, to show how it is
                            // fitted into a 4:3 card.
                            if (i % 4 != 3)
                                cover = f.picture(QStringLiteral("photos/t%1.jpg").arg(i), i % 3 ? 400 : 200,
                                                  i % 3 ? 300 : 300);
                            f.tree(QStringLiteral("t%1").arg(i),
                                   i == 1 ? QString("Un très long nom de bonsaï qui ne tient pas sur la carte")
                                          : QStringLiteral("Bonsaï n°%1").arg(i),
                                   100 - i, especes.at(i % 5), {}, cover);
                            f.pot(QStringLiteral("p%1").arg(i), QStringLiteral("Pot %1").arg(i),
                                  {{"forme", i % 2 ? "Ovale" : "Rectangulaire à bords droits"},
                                   {"cover_photo_path", cover}});
                        }
                    }
                    // Both keys are written before either screen opens, since each screen reads
                    // its count when it is made.
                    setConfigKey("bonsai_grid_count", n);
                    setConfigKey("pot_grid_count", n);
                    const QString tag =
                        QStringLiteral("%1_%2_%3").arg(window.width()).arg(full ? "full" : "empty").arg(n);
                    auto *trees = f.open(new CollectionBonsaiScreen);
                    QTRY_VERIFY(trees->grid()->visibleCoversSettled());
                    saveScreenshot(&f.nav, "trees_" + tag);
                    f.nav.pop();
                    auto *pots = f.open(new CollectionPotScreen);
                    QTRY_VERIFY(pots->grid()->visibleCoversSettled());
                    saveScreenshot(&f.nav, "pots_" + tag);
                    // An empty collection shows no cards, so one column count is enough for it.
                    if (!full)
                        break;
                }
            }
        }
        {
            CollectionFixture f(QSize(600, 800));
            f.tree("t1", "Pin");
            setConfigKey("bonsai_sort_order", "nomAsc");
            auto *trees = f.open(new CollectionBonsaiScreen);
            clickChild(trees, "sortButton");
            saveScreenshot(&f.nav, "trees_sort_dialog");
        }
        {
            // A search typed as soon as the trees show.
            CollectionFixture f(QSize(1280, 800));
            f.espece("e1", "Érable palmé", "Feuillu");
            f.tree("t1", "Pin noir", 1);
            f.tree("t2", "Acer", 2, {}, "e1");
            f.tree("t3", "Vieil érable", 3);
            f.tree("t4", "Orme", 4, "érable champêtre");
            auto *trees = new CollectionBonsaiScreen;
            f.nav.push(trees);
            CollectionFixture::waitLoaded(trees);
            typeInto(trees->findChild<SearchBarField *>("bonsaiSearch"), "ERA");
            saveScreenshotAtWidths(&f.nav, "trees_searched");
        }
        {
            CollectionFixture f(QSize(700, 900));
            // 300 letters without a space cannot be wrapped between words, the hardest case for
            // the name and the shape on the pot's page.
            f.pot("p1", QString(300, QChar(u'é')), {{"forme", QString(300, QChar(u'o'))}});
            f.tree("t1", QString(120, QChar(u'a')), 1, "Espèce sans photo", {}, {}, "p1");
            f.open(new PotDetailScreen(*PotRepository::instance().fetchPotByUuid("p1")));
            saveScreenshot(&f.nav, "pot_page_long_name");
        }
        for (const int width : {1280, 700}) {
            CollectionFixture f(QSize(width, 900));
            f.pot("p1", "Pot Tokoname rectangulaire",
                  {{"forme", "Rectangulaire"},
                   {"taille", "32 × 24 × 8 cm"},
                   {"couleur", "Brun non émaillé"},
                   {"materiau", "Grès"},
                   {"notes", "Acheté à Tokoname en 2019, petit éclat au pied gauche."}});
            f.photo("c", "p1", "cover", 9, f.picture("photos/pot_p1/c.jpg", 800, 600));
            // Square and 4:3 pictures alternate, so that the page is seen with mixed proportions.
            for (int i = 0; i < 7; ++i)
                f.photo(QStringLiteral("g%1").arg(i), "p1", "pot", i,
                        f.picture(QStringLiteral("photos/pot_p1/g%1.jpg").arg(i), i % 2 ? 300 : 400, 300));
            f.tree("t1", "Pin noir de l'entrée", 1, "Pinus thunbergii", {}, f.picture("photos/t1.jpg"), "p1");
            f.open(new PotDetailScreen(*PotRepository::instance().fetchPotByUuid("p1")));
            saveScreenshot(&f.nav, QStringLiteral("pot_page_%1").arg(width));
        }
    }
};

} // namespace ormelune

// Gives these tests an executable and a QApplication of their own, which the widgets need before
// any of them is made.
QTEST_MAIN(ormelune::TestCollectionGrids)
#include "test_collection_grids.moc"
