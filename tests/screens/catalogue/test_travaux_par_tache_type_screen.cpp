/*
 * Drives the page that lists the works of one task type, and checks its cards, the editor opened
 * from them, the stored rows, the reminders and the messages shown. Each test builds a Fixture
 * with three types and two trees, inserts works, then opens the page for one type's uuid. Yes/no
 * questions are answered from a queue shared by the whole program, so an answer must be queued
 * before the click that raises the question. The page fills in two steps, the latest works first
 * and then the whole list, and one test holds the second step back to look at the state between
 * them.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/substrat_repository.h"
#include "repositories/substrat_writes.h"
#include "repositories/travail_repository.h"
#include "repositories/travail_writes.h"
#include "screens/catalogue/substrat_detail_screen.h"
#include "screens/catalogue/travaux_par_tache_type_screen.h"
#include "screens/collection/bonsai_detail_screen.h"
#include "storage/database_core.h"
#include "support/accessible_tree.h"
#include "support/background_work.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/pot_picker_dialog.h"
#include "widgets/reminder_fields.h"
#include "widgets/search_picker_sheet.h"
#include "widgets/snack_bar.h"
#include "widgets/tache_type_selector_field.h"
#include "widgets/work_card_list.h"
#include "widgets/work_card_model.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QToolButton>
#include <QtTest>

namespace ormelune {

namespace {

using Part = WorkCardList::Part;

// One day in milliseconds, the unit of the dates in the tables. It is 64-bit because multiples of
// it outgrow an int: 58 days are 5,011,200,000 ms.
constexpr qint64 kDay = 24LL * 3600 * 1000;

// Holds the window, the database and the rows shared by the tests. Members are built in the order
// written, so the environment and its root exist before the database is taken.
struct Fixture
{
    TestEnv env;
    QString root = env.initRoot();
    std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    Navigator nav;
    TravauxParTacheTypeScreen *screen = nullptr;
    // Read once, so that all the dates of a test are measured from the same instant.
    const qint64 now = Clock::nowMs();

    Fixture()
    {
        // The queue is static: an answer left over from an earlier test would be given to the
        // first question of this one.
        ConfirmDialog::clearQueuedAnswers();
        db->execute("DELETE FROM tache_type");
        // The three types differ in substrat_mode. A work of 'rep' has a mix and asks for it when
        // marked done, while 'tai', with NULL, has none.
        db->execute("INSERT INTO tache_type (uuid, libelle, couleur, substrat_mode) VALUES "
                    "('rep', 'Rempotage', '#795548', 'auto'), ('sur', 'Surfaçage', 'rouge', 'manual'), "
                    "('tai', 'Taille', '#ABC', NULL)");
        db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'Orme'), ('b2', 'Pin')");
        nav.resize(1280, 800);
        nav.push(new ScreenPage("Types"));
        nav.show();
    }
    ~Fixture()
    {
        // A read the screen left running on a worker ends before the database closes.
        waitForBackgroundWork();
        ConfirmDialog::clearQueuedAnswers();
        // Lets go of the fixture's own reference before the database is closed.
        db.reset();
        DatabaseCore::instance().close();
    }
    // Writes a work straight into the table, without the repositories, so a test can store values
    // that the editor would not produce, such as broken reminders.
    void work(const QString &uuid, const QString &tree, const QString &type, bool done, qint64 planned,
              QVariant doneDate = {}, QVariant comment = {}, QVariant reminders = {})
    {
        db->execute(
            "INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, done, planned_date, done_date, commentaire, "
            "reminders_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {uuid, tree, type, qint64(done), planned, doneDate, comment, reminders});
    }
    // The uuid selects the works and the label makes the title. Works have to be inserted before
    // this call to be in the list it waits for.
    void open(const QString &type, const QString &label)
    {
        screen = new TravauxParTacheTypeScreen(TacheType(label, {.uuid = type}));
        nav.push(screen);
        QTRY_VERIFY(!screen->isLoading());
    }
    WorkCardList *list() { return screen->workList(); }
    int row(const QString &uuid) { return screen->workModel()->rowOf(uuid); }
    QString text(const QString &uuid, int role)
    {
        const int at = row(uuid);
        return at < 0 ? QString("<none>") : screen->workModel()->index(at).data(role).toString();
    }
    bool has(const QString &uuid, Part part) { return list()->partsOf(row(uuid)).contains(part); }
    // A click on a part of a card, brought into view first.
    void press(const QString &uuid, Part part)
    {
        const int at = row(uuid);
        QVERIFY2(at >= 0, qPrintable(uuid + " is not listed"));
        // Has to come before partRect(), because the rectangle is in viewport coordinates and
        // changes with scrolling.
        list()->scrollTo(screen->workModel()->index(at));
        const QRect r = list()->partRect(at, part);
        // An empty rectangle means that the card does not show this part, so there is nothing to
        // click.
        QVERIFY(!r.isEmpty());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, r.center());
    }
    // What holds the keyboard: a part of a card, or a control by its name.
    static QString focused()
    {
        // The parts of a card are not widgets: the list itself keeps the focus and knows which
        // part is current. Nothing focused gives an empty string.
        QWidget *w = QApplication::focusWidget();
        if (auto *cards = qobject_cast<WorkCardList *>(w))
            return cards->currentPartName();
        return w ? w->objectName() : QString();
    }
    // Null once the editor is gone, which the tests use to see that a save went through, or that
    // it was held back.
    QDialog *editor() { return nav.window()->findChild<QDialog *>("editTravailDialog"); }
    void edit(const QString &uuid) { press(uuid, Part::Edit); }
    // Needs the editor open. Goes through the picker as a user would, except that the search text
    // is handed over directly.
    void pickType(const QString &label)
    {
        QTest::mouseClick(editor()->findChild<TacheTypeSelectorField *>(), Qt::LeftButton);
        auto *picker = nav.window()->findChild<SearchPickerSheet *>();
        QVERIFY(picker);
        picker->applySearch(label);
        // Return takes the best match of what is typed.
        QTest::keyClick(picker->searchField(), Qt::Key_Return);
        // The sheet has to be gone before the next click, which is meant for the editor.
        QTRY_VERIFY(!nav.window()->findChild<SearchPickerSheet *>());
    }
    void save() { QTest::mouseClick(editor()->findChild<QPushButton *>("workSaveButton"), Qt::LeftButton); }
};

} // namespace

// No test leans on another: each starts from a new Fixture, so rows, queued answers and pages do
// not carry over.
class TestTravauxParTacheTypeScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The pictures show the screen as the grower sees it.
        if (screenshotsWanted())
            AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    // Covers the order, the statuses and the counts of the list, then a tree that no longer
    // exists, the width at which the layout changes, a deletion and an empty type.
    void listsTheWorksOfTheType()
    {
        Fixture f;
        f.work("late", "b1", "rep", false, f.now - kDay, {}, "Racines\ntrès\nserrées");
        f.work("today", "b2", "rep", false, f.now);
        // No tree has the uuid 'gone', so this card has to show and behave without one.
        f.work("done", "gone", "rep", true, f.now - 10 * kDay);
        // A work of another type, which must not appear or be counted.
        f.work("other", "b1", "tai", false, f.now);
        f.open("rep", "Rempotage");

        QCOMPARE(f.screen->title(), QString("Rempotage (3)"));
        QStringList order;
        for (const Travail &t : f.screen->travaux())
            order << t.uuid();
        // Latest planned date first: now, one day ago, ten days ago.
        QCOMPARE(order, (QStringList{"today", "late", "done"}));
        // Late means planned in the past and not done. The work planned for this very instant is
        // not late, and the one of ten days ago counts as done, not late.
        QCOMPARE(f.text("late", WorkCardModel::StatusRole), QString("En retard"));
        QCOMPARE(f.text("today", WorkCardModel::StatusRole), QString("Planifié"));
        QCOMPARE(f.text("done", WorkCardModel::StatusRole), QString("Réalisé"));
        QCOMPARE(f.text("done", Qt::DisplayRole), QString("Bonsaï introuvable"));
        QCOMPARE(f.text("done", WorkCardModel::DateRole),
                 QDateTime::fromMSecsSinceEpoch(f.now - 10 * kDay).toString("dd/MM/yyyy"));
        QVERIFY(f.text("done", WorkCardModel::PictureRole).isEmpty());
        QVERIFY(f.has("late", Part::Substrat));

        // With no tree to open, the click only shows a message and the page stays.
        f.press("done", Part::Tree);
        QCOMPARE(SnackBar::find(&f.nav)->text(), QString("Bonsaï introuvable"));
        QCOMPARE(f.nav.currentPage(), f.screen);
        f.press("today", Part::Tree);
        auto *tree = qobject_cast<BonsaiDetailScreen *>(f.nav.currentPage());
        QVERIFY(tree);
        QCOMPARE(tree->bonsai().uuid(), QString("b2"));
        f.nav.pop();
        QCOMPARE(f.nav.currentPage(), f.screen);

        // The limit belongs to the narrow layout: 600 is narrow, 601 is not.
        f.nav.resize(600, 800);
        QTRY_VERIFY(f.screen->isNarrow());
        f.nav.resize(601, 800);
        QTRY_VERIFY(!f.screen->isNarrow());

        // Queued before the click, since the deletion asks for confirmation first.
        ConfirmDialog::queueAnswer(true);
        f.press("late", Part::Delete);
        QCOMPARE(SnackBar::find(&f.nav)->text(), QString("Intervention supprimée"));
        // Checked without waiting: the count has changed by the time the click returns.
        QCOMPARE(f.screen->title(), QString("Rempotage (2)"));
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM travail WHERE uuid = 'late'").toInt(), 0);

        // 'lig' has no row in the type table, so the title must come from the object passed in.
        // This page has its own pointer, because f.screen still stands for the first one.
        auto *empty = new TravauxParTacheTypeScreen(TacheType("Ligature", {.uuid = QString("lig")}));
        f.nav.push(empty);
        QTRY_VERIFY(!empty->isLoading());
        QCOMPARE(empty->title(), QString("Ligature (0)"));
        QCOMPARE(empty->findChild<QLabel *>("worksEmpty")->text(), QString("Aucune intervention liée à ce type."));
    }

    // A screen reader reads each card by its tree, with its parts as
    // buttons in words, and presses one as a click does.
    void cardsReadWithTheirParts()
    {
        Fixture f;
        f.work("today", "b2", "rep", false, f.now);
        f.open("rep", "Rempotage");
        // Lists the controls a screen reader could not name, so an empty list is what is wanted.
        QCOMPARE(unnamedControls(f.screen), QStringList());
        QAccessibleInterface *card = QAccessible::queryAccessibleInterface(f.list())->child(0);
        QVERIFY(card);
        QCOMPARE(card->text(QAccessible::Name), QStringLiteral("Pin"));
        // Only the beginning is compared. The whole description is printed if it does not match.
        QVERIFY2(card->text(QAccessible::Description).startsWith(QStringLiteral("Rempotage, Planifié, ")),
                 qPrintable(card->text(QAccessible::Description)));
        QStringList parts;
        for (int i = 0; i < card->childCount(); ++i)
            parts << card->child(i)->text(QAccessible::Name);
        QCOMPARE(parts,
                 (QStringList{"Photos de l’intervention", "Ouvrir bonsaï", "Voir / modifier le substrat", "Modifier",
                              "Supprimer"}));
        // The child at index 1 is the button that opens the tree, as the names just above show. It
        // is pressed through the accessibility interface, without any mouse event.
        card->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        auto *tree = qobject_cast<BonsaiDetailScreen *>(f.nav.currentPage());
        QVERIFY(tree);
        QCOMPARE(tree->bonsai().uuid(), QString("b2"));
    }

    // Tab walks a card's buttons as they stand, at every width.
    void tabWalksTheCardButtonsInOrder_data()
    {
        // 600 is the widest narrow layout, and the other two widths use the wide one.
        QTest::addColumn<int>("width");
        for (int width : {600, 1280, 1920})
            QTest::newRow(qPrintable(QString::number(width))) << width;
    }
    void tabWalksTheCardButtonsInOrder()
    {
        QFETCH(int, width);
        Fixture f;
        // Resized before the page is opened, so that the cards are laid out at this width from the
        // start.
        f.nav.resize(width, 800);
        f.work("today", "b2", "rep", false, f.now, {}, "Préparer le substrat la veille");
        f.open("rep", "Rempotage");
        QTRY_COMPARE(f.screen->isNarrow(), width <= 600);
        // Lets pending layout events run, so that the walk starts from settled cards.
        QCoreApplication::processEvents();
        f.list()->setFocus(Qt::TabFocusReason);
        // Starts on the tree button, past the photos. Its name is the first entry of the walk, and
        // three Tabs add the other three.
        f.list()->setCurrent(f.row("today"), Part::Tree);
        QStringList walked{f.focused()};
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << f.focused();
        }
        QCOMPARE(walked, (QStringList{"openBonsaiButton", "substratButton", "editWorkButton", "deleteWorkButton"}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(f.focused(), QString("editWorkButton"));
    }

    // Moving a work from a type with a mix to one without it would lose the mix, so the save asks
    // first. The test answers no, then yes.
    void changingToATypeWithoutSubstrateAsksFirst()
    {
        Fixture f;
        f.work("w1", "b1", "rep", true, f.now - kDay, f.now - kDay);
        // Gives the done work a mix of one line, 100 % Akadama, which is what stands to be lost.
        TravailWrites::insertTravauxSubstrat(TravauxSubstrat("w1", "s1", 100, QString("Akadama"), {}));
        f.open("rep", "Rempotage");

        f.edit("w1");
        // The work is already done, so the editor offers no switch to mark it so and hides the
        // reminders.
        QVERIFY(!f.editor()->findChild<QCheckBox *>("markDoneSwitch"));
        QVERIFY(f.editor()->findChild<QWidget *>("remindersSection")->isHidden());
        f.pickType("Taille");
        ConfirmDialog::queueAnswer(false);
        f.save();
        // The first 48 characters end just after "composition ", which is enough to know which
        // question was asked.
        QCOMPARE(ConfirmDialog::lastQuestion().left(48), QString("Ce changement de type supprimera la composition "));
        // A refusal stores nothing and leaves the editor open, with the new type still chosen in
        // it.
        QVERIFY(f.editor());
        QCOMPARE(f.db->scalar("SELECT tache_type_uuid FROM travail WHERE uuid = 'w1'").toString(), QString("rep"));

        // Each save asks again, so the second one needs an answer of its own.
        ConfirmDialog::queueAnswer(true);
        f.save();
        QTRY_VERIFY(!f.editor());
        QCOMPARE(f.db->scalar("SELECT tache_type_uuid FROM travail WHERE uuid = 'w1'").toString(), QString("tai"));
        // Once accepted, the mix is removed along with the change of type, and the work stays
        // done.
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM travaux_substrat").toInt(), 0);
        QCOMPARE(f.db->scalar("SELECT done FROM travail WHERE uuid = 'w1'").toInt(), 1);
        // The work now belongs to another type, so it leaves this list and the title falls to 0.
        QTRY_COMPARE(f.screen->title(), QString("Rempotage (0)"));
    }

    void markingAnAutoWorkDoneOpensItsComposition()
    {
        Fixture f;
        // The composition page has a field for each known substrate, so this one must exist before
        // it is opened.
        SubstratWrites::insertSubstrat(Substrat("Akadama", {}, {.uuid = QString("s1")}));
        // Four stored entries give only two rows in the editor: "x" is no number, and 1.9 and 1 do
        // not make two separate reminders.
        f.work("w1", "b1", "rep", false, f.now + 3 * kDay, {}, {}, "[7, 1.9, \"x\", 1]");
        f.open("rep", "Rempotage");

        f.edit("w1");
        QCOMPARE(f.editor()->findChild<ReminderFields *>()->rowCount(), 2);
        QTest::mouseClick(f.editor()->findChild<QCheckBox *>("markDoneSwitch"), Qt::LeftButton);
        // A done work has nothing left to be reminded of, so the section disappears as soon as the
        // switch is on.
        QVERIFY(f.editor()->findChild<QWidget *>("remindersSection")->isHidden());
        f.editor()->findChild<QLineEdit *>("workCommentField")->setText("   ");
        // Answers the question that the save raises for a type in 'auto' mode. Yes leads to the
        // composition page.
        ConfirmDialog::queueAnswer(true);
        f.save();
        QCOMPARE(ConfirmDialog::lastQuestion(), QString("Souhaitez-vous saisir le substrat utilisé pour ce travail ?"));
        // The page is expected to be on top as soon as the save returns, so there is no wait.
        auto *composition = qobject_cast<SubstratDetailScreen *>(f.nav.currentPage());
        QVERIFY(composition);
        QTest::keyClicks(composition->fieldFor("s1"), "100");
        QTest::mouseClick(composition->findChild<QPushButton *>("saveCompositionButton"), Qt::LeftButton);
        QCOMPARE(f.nav.currentPage(), f.screen);
        QVERIFY(!f.nav.findChild<PotPickerDialog *>()); // this list offers no pot

        const Row stored = f.db->query("SELECT * FROM travail WHERE uuid = 'w1'").first();
        QCOMPARE(stored["done"].toInt(), 1);
        // Shows that the three spaces were not kept. A NULL would read as an empty string here
        // too.
        QCOMPARE(stored["commentaire"].toString(), QString(""));
        // Marking the work done also clears the reminders stored with it.
        QVERIFY(stored["reminders_json"].isNull());
        // The mix is written on the tree as well, as a text of names and shares.
        QCOMPARE(f.db->scalar("SELECT substrat FROM bonsai WHERE uuid = 'b1'").toString(), QString("Akadama 100%"));
        QTRY_COMPARE(f.text("w1", WorkCardModel::StatusRole), QString("Réalisé"));
    }

    // A repotting marked done here on the chosen day asks for its mix,
    // stores it with the work, and the list shows the work done.
    void doneRepottingAsksForItsMix_data()
    {
        // The day chosen in the calendar and the window's width vary. The row's name ends up in
        // the name of the picture, so it must be unique.
        QTest::addColumn<QDate>("doneOn");
        QTest::addColumn<int>("width");
        QTest::newRow("back-dated") << QDate(2025, 4, 1) << 1280;
        QTest::newRow("back-dated-600") << QDate(2025, 4, 1) << 600;
        QTest::newRow("latest") << QDate(2026, 3, 15) << 1280;
    }
    void doneRepottingAsksForItsMix()
    {
        QFETCH(QDate, doneOn);
        QFETCH(int, width);
        Fixture f;
        // Set before the page opens, so the 600 case runs in the narrow layout from the start.
        f.nav.resize(width, 800);
        SubstratWrites::insertSubstrat(Substrat("Kiryu", {}, {.uuid = QString("s-kiryu")}));
        f.work("w1", "b1", "rep", false, f.now + 3 * kDay);
        f.open("rep", "Rempotage");

        f.edit("w1");
        QTest::mouseClick(f.editor()->findChild<QCheckBox *>("markDoneSwitch"), Qt::LeftButton);
        // Opens the calendar from the button beside the done date, which is there once the switch
        // is on.
        QTest::mouseClick(f.editor()->findChild<QPushButton *>("doneDateLabelChange"), Qt::LeftButton);
        auto *day = f.nav.window()->findChild<OverlayDialog *>("frenchDateDialog");
        QVERIFY(day);
        // The day is set on the calendar itself, then confirmed by a real click on OK.
        day->findChild<QCalendarWidget *>("dateDialogCalendar")->setSelectedDate(doneOn);
        QTest::mouseClick(day->findChild<QPushButton *>("dateDialogOk"), Qt::LeftButton);
        // The calendar lies over the editor, so the save waits until it is gone.
        QTRY_VERIFY(!f.nav.window()->findChild<OverlayDialog *>("frenchDateDialog"));
        ConfirmDialog::queueAnswer(true);
        f.save();
        auto *composition = qobject_cast<SubstratDetailScreen *>(f.nav.currentPage());
        QVERIFY(composition);
        QTest::keyClicks(composition->fieldFor("s-kiryu"), "100");
        QTest::mouseClick(composition->findChild<QPushButton *>("saveCompositionButton"), Qt::LeftButton);
        QCOMPARE(f.nav.currentPage(), f.screen);

        QTRY_COMPARE(f.text("w1", WorkCardModel::StatusRole), QString("Réalisé"));
        saveScreenshot(&f.nav, QStringLiteral("works_of_type_after_mix_") + QTest::currentDataTag());
        // The stored instant is turned back into a local day before comparing, because the time of
        // day is not part of what was chosen.
        QCOMPARE(
            QDateTime::fromMSecsSinceEpoch(f.db->scalar("SELECT done_date FROM travail WHERE uuid = 'w1'").toLongLong())
                .date(),
            doneOn);
        // group_concat() would join several names with commas, so this also checks that the mix
        // has a single line.
        QCOMPARE(f.db->scalar("SELECT group_concat(substrat_nom) FROM travaux_substrat WHERE travail_uuid = 'w1'")
                     .toString(),
                 QString("Kiryu"));
    }

    void remindersOfAPlannedWork()
    {
        Fixture f;
        // The stored reminders are not JSON. The editor has to open all the same, with no reminder
        // row.
        f.work("w1", "b1", "tai", false, f.now + 3 * kDay, {}, "Pincer", "pas du json");
        f.open("tai", "Taille");
        f.edit("w1");
        auto *fields = f.editor()->findChild<ReminderFields *>();
        QCOMPARE(fields->rowCount(), 0);
        auto *add = f.editor()->findChild<QPushButton *>("reminderAdd");
        // The same day is entered twice, once with spaces around it. What is stored is "[1,7]":
        // trimmed, without the duplicate, and in rising order.
        for (const char *d : {"7", "1", " 1 "}) {
            QTest::mouseClick(add, Qt::LeftButton);
            // Each click adds a row at the end, so the new field is at rowCount() - 1.
            QTest::keyClicks(fields->field(fields->rowCount() - 1), d);
        }
        f.save();
        QTRY_VERIFY(!f.editor());
        QCOMPARE(f.db->scalar("SELECT reminders_json FROM travail WHERE uuid = 'w1'").toString(), QString("[1,7]"));
        // The work is planned in three days. One day before is two days from now and gets a
        // notification, while seven days before was four days ago and gets none.
        const QList<Row> reminders = f.db->query("SELECT uuid, title FROM notifications WHERE travail_uuid = 'w1'");
        QCOMPARE(reminders.size(), 1); // 7 days before has already passed
        // The notification's uuid is the work's uuid followed by the number of days.
        QCOMPARE(reminders.first()["uuid"].toString(), QString("w1_1"));
        QCOMPARE(reminders.first()["title"].toString(), QString("Taille — Orme 🌱"));

        f.edit("w1");
        // Both numbers come back, including the 7 that produced no notification: the list of
        // reminders is stored whole.
        QCOMPARE(f.editor()->findChild<ReminderFields *>()->rowCount(), 2);
        // Both buttons are looked up before either is clicked, so removing the first row cannot
        // change which one is found second.
        const QList<QToolButton *> removes{f.editor()->findChild<QToolButton *>("reminderRemove1"),
                                           f.editor()->findChild<QToolButton *>("reminderRemove2")};
        for (QToolButton *b : removes)
            QTest::mouseClick(b, Qt::LeftButton);
        f.save();
        QTRY_VERIFY(!f.editor());
        // No reminder is stored as NULL, not as an empty JSON list.
        QVERIFY(f.db->scalar("SELECT reminders_json FROM travail WHERE uuid = 'w1'").isNull());
        // The notification made by the first save is removed with them.
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM notifications WHERE travail_uuid = 'w1'").toInt(), 0);
    }

    // The busiest type's works are cards of one view: the screen makes no
    // widget per work.
    void manyWorksMakeNoWidgetEach()
    {
        Fixture f;
        // One transaction for the 300 rows, which spares SQLite a commit for each insert.
        f.db->transaction([&] {
            // The remainders spread the works over both trees and mix done ones with planned ones.
            for (int i = 0; i < 300; ++i)
                f.work(QStringLiteral("many-%1").arg(i), i % 2 ? "b1" : "b2", "rep", i % 3 == 0, f.now - i * kDay, {},
                       "Racines coupées d’un tiers");
        });
        f.open("rep", "Rempotage");
        QTRY_COMPARE(f.screen->title(), QString("Rempotage (300)"));
        const qsizetype widgets = f.screen->findChildren<QWidget *>().size();
        // Even one widget for each of the 300 works would reach this limit. The number found is
        // printed if the check fails.
        QVERIFY2(widgets < 300, qPrintable(QString::number(widgets)));
        saveScreenshotAtWidths(&f.nav, QStringLiteral("works_of_type_cards"));
    }

    // The latest works are drawn from a read of their own, before the whole
    // list, which then holds every work of the type in the same order: works
    // stored out of their dates' order, several on one day, other types'
    // works among them. Until then the title counts every work of the type.
    void latestWorksComeFirstThenEveryWork()
    {
        Fixture f;
        f.db->transaction([&] {
            for (int i = 0; i < 100; ++i) {
                // 37 and 100 have no common factor, so i from 0 to 99 gives each day once, out of
                // order: 0, 37, 74, 11 and so on.
                const int day = (i * 37) % 100;
                // The day is padded to three digits in the uuid: day 0 is "w000" and day 37 is
                // "w037".
                f.work(QStringLiteral("w%1").arg(day, 3, 10, QLatin1Char('0')), i % 2 ? "b1" : "b2", "rep", i % 3 == 0,
                       f.now - day * kDay);
                f.work(QStringLiteral("t%1").arg(i), "b1", "tai", false, f.now - day * kDay);
            }
            // Inserted after the loop, so on day 58 they come after "w058" by rowid. Days 0 to 57
            // fill positions 0 to 57, "w058" takes 58 and "tie-a" takes 59.
            for (const char *tie : {"tie-a", "tie-b", "tie-c"})
                f.work(tie, "b2", "rep", false, f.now - 58 * kDay);
        });
        QStringList everyWork;
        // The order the page must match: latest date first, and within one day the order of
        // insertion.
        for (const Row &row :
             f.db->query("SELECT uuid FROM travail WHERE tache_type_uuid = 'rep' ORDER BY planned_date DESC, rowid"))
            everyWork.append(row.value("uuid").toString());
        QCOMPARE(everyWork.size(), 103);
        // The ties straddle the first screen's end.
        QCOMPARE(everyWork.indexOf("tie-a"), TravauxParTacheTypeScreen::kFirstWorks - 1);

        // The hook counts up the first semaphore to say that rows have been read, then waits on
        // the second. The test can thus look at the page while the whole list is still on its way.
        QSemaphore rowsRead;
        QSemaphore goOn;
        TravauxParTacheTypeScreen::setReadHookForTesting([&] {
            rowsRead.release();
            goOn.acquire();
        });
        // Runs however the test ends, even when a check fails and returns early. Without the
        // release, a reader would stay blocked in the hook, and the fixture's destructor, which
        // runs later, would wait for it.
        const auto unhook = qScopeGuard([&] {
            // More permits than needed, so that further calls of the hook pass without blocking.
            goOn.release(10);
            TravauxParTacheTypeScreen::setReadHookForTesting({});
        });
        // Not done through open(), which waits for the end of loading: that end cannot come while
        // the hook holds the read.
        auto *screen = f.screen = new TravauxParTacheTypeScreen(TacheType("Rempotage", {.uuid = QString("rep")}));
        QList<QStringList> lists;
        // Connected before the page is pushed, so that no reset is missed. Each reset adds a copy
        // of the uuids shown at that moment.
        connect(screen->workModel(), &QAbstractItemModel::modelReset, screen, [&] {
            QStringList shown;
            for (int row = 0; row < screen->workModel()->shownCount(); ++row)
                shown.append(screen->workModel()->cardAt(row).travail.uuid());
            lists.append(shown);
        });
        f.nav.push(screen);
        QTRY_COMPARE(lists.size(), 1);
        // The first cards are exactly the head of the full order, cut between "tie-a" and "tie-b".
        QCOMPARE(lists.first(), everyWork.mid(0, TravauxParTacheTypeScreen::kFirstWorks));
        QVERIFY(screen->isLoading());
        // The title already counts all 103 works, although only the first cards are there.
        QCOMPARE(screen->title(), QString("Rempotage (103)"));
        QVERIFY(screen->workList()->isVisible());

        // A work deleted from the first cards while the whole list is read
        // stays out of what that read brings.
        QTRY_VERIFY(rowsRead.available() > 0);
        ConfirmDialog::queueAnswer(true);
        // "w000" is planned for today and so is among the first cards. The read being held had its
        // rows before this deletion and may still carry it.
        f.press("w000", Part::Delete);
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM travail WHERE uuid = 'w000'").toInt(), 0);
        QCOMPARE(screen->title(), QString("Rempotage (102)"));
        // Lets the held read finish. Its result must be merged with the deletion and not simply
        // replace the list.
        goOn.release(10);
        QTRY_VERIFY(!screen->isLoading());
        everyWork.removeAll("w000");
        // The last reset shows the whole list in the expected order, without the deleted work.
        QCOMPARE(lists.last(), everyWork);
        QCOMPARE(screen->title(), QString("Rempotage (102)"));
    }

    // A work deleted elsewhere while its editor was open: nothing is
    // written, no reminder of it is left behind, and the grower is told.
    void aWorkGoneMeanwhileIsNotSaved()
    {
        Fixture f;
        // Planned in three days with a reminder one day before, so a save that went through would
        // have a notification to write.
        f.work("w1", "b1", "tai", false, f.now + 3 * kDay, {}, "Pincer", "[1]");
        f.open("tai", "Taille");
        f.edit("w1");
        // Removed directly in the database, so neither the page nor the open editor knows about
        // it.
        f.db->remove("travail", "uuid = ?", {"w1"});
        f.save();
        // The editor closes even though nothing was saved, as there is no work left to edit.
        QTRY_VERIFY(!f.editor());
        QCOMPARE(SnackBar::find(&f.nav)->text(),
                 QString("Cette intervention n’existe plus : rien n’a été enregistré."));
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM notifications WHERE travail_uuid = 'w1'").toInt(), 0);
        // The save must not bring the work back by inserting it again.
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM travail").toInt(), 0);
    }
};

} // namespace ormelune

// Provides main() with a QApplication for the widgets. The generated .moc file follows because the
// test class is declared in this source file.
QTEST_MAIN(ormelune::TestTravauxParTacheTypeScreen)
#include "test_travaux_par_tache_type_screen.moc"
