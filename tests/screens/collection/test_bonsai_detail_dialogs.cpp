#include "platform/clock.h"
#include "platform/pickers.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/substrat_repository.h"
#include "repositories/substrat_writes.h"
#include "repositories/travail_repository.h"
#include "screens/catalogue/substrat_detail_screen.h"
#include "screens/collection/bonsai_detail_dialogs.h"
#include "screens/collection/bonsai_detail_screen.h"
#include "services/care/work_reminder_builder.h"
#include "storage/database_core.h"
#include "support/accessible_tree.h"
#include "support/background_work.h"
#include "support/image_fixtures.h"
#include "support/local_time.h"
#include "support/programme_day.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/elided_label.h"
#include "widgets/entry_dialog.h"
#include "widgets/navigator.h"
#include "widgets/reminder_fields.h"
#include "widgets/search_picker_sheet.h"
#include "widgets/snack_bar.h"
#include "widgets/work_follow_up.h"

#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QtTest>
#include <ctime>
#include <sqlite3.h>

namespace ormelune {

using namespace ImageFixtures;

namespace {

// One application for one test: a test folder, a database holding two types and one tree, and a
// navigator showing the tree's page. Members are initialised in the order they are declared, so
// env sets the clock before initRoot() runs, and db is taken from DatabaseCore after that. Moving
// env or root below db would change this order.
struct Fixture
{
    TestEnv env;
    QString root = env.initRoot();
    std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    Navigator nav;
    BonsaiDetailScreen *screen = nullptr;
    int potPickerCalls = 0;
    // What the pot picker answers: a pot chosen, else nothing.
    std::optional<Pot> potChosen;

    // The queues of ConfirmDialog and Pickers and the pot picker are static and outlive a test, so
    // they are emptied here as well as in the destructor. Otherwise an answer queued by one test
    // and never asked for would be taken by the next.
    explicit Fixture(const QDateTime &now) : env(now)
    {
        ConfirmDialog::clearQueuedAnswers();
        Pickers::clearQueuedAnswers();
        // The answer is given inside the call, so potPickerCalls and the effects of the chosen pot
        // can be checked without waiting. potChosen is read when the picker is asked, not when it
        // is installed, so a test may set it late, but before the action that leads to the picker.
        WorkFollowUp::setPotPicker(
            [this](QWidget *, const QList<Pot> &, const std::optional<Pot> &, WorkFollowUp::PotAnswer answer) {
                ++potPickerCalls;
                answer(potChosen ? PotPickerResult{PotPickerResult::Kind::Pot, potChosen} : PotPickerResult{});
            });
        // Two types cover both paths through a save. "Taille" has no substrat_mode, so a save ends
        // with the dialog; "Rempotage" is "auto", so a work recorded done goes on to the
        // composition screen and the pot picker.
        db->insert("tache_type",
                   Row{{"uuid", "tt-taille"},
                       {"libelle", "Taille"},
                       {"categorie", "taille_structure"},
                       {"couleur", "#FF0000"}});
        db->insert("tache_type",
                   Row{{"uuid", "tt-rempotage"},
                       {"libelle", "Rempotage"},
                       {"categorie", "entretien"},
                       {"substrat_mode", "auto"}});
        // The tree that work() attaches its rows to and open() shows. Its name "Pin" comes back in
        // the reminder titles.
        db->insert("bonsai", Row{{"uuid", "t1"}, {"nom", "Pin"}, {"created_at", 0}});
    }
    // Runs even when a check fails, since the Fixture lives on the test's stack. The order
    // matters: background reads end first, then the static hooks go, then the pages, and last the
    // database they read from.
    ~Fixture()
    {
        // A read still running ends before the screens and the database go.
        waitForBackgroundWork();
        // The installed picker holds a pointer to this Fixture, so it must not stay behind once
        // the Fixture is gone.
        WorkFollowUp::setPotPicker({});
        ConfirmDialog::clearQueuedAnswers();
        Pickers::clearQueuedAnswers();
        // Index 0 is taken on each turn because a removal moves the remaining pages down by one.
        // Counting upwards would skip pages.
        while (nav.count() > 0) {
            QWidget *w = nav.widget(0);
            nav.removeWidget(w);
            delete w;
        }
        // The Fixture's own share of the database is given up before DatabaseCore closes it.
        db.reset();
        DatabaseCore::instance().close();
    }

    // Writes a work straight into the table, past the application's own code, so no notification
    // is created even when reminders are given; editToDone builds them itself. A done work gets
    // the planned moment as its done date, while a planned one gets NULL there. The planned moment
    // is in milliseconds since the epoch. Tests call this before open(), so that the first load of
    // the page finds the row.
    void work(const QString &uuid, const QString &type, int done, qint64 planned, const QVariant &reminders = {})
    {
        db->insert("travail",
                   Row{{"uuid", uuid},
                       {"bonsai_uuid", "t1"},
                       {"tache_type_uuid", type},
                       {"done", done},
                       {"planned_date", planned},
                       {"done_date", done ? QVariant(planned) : QVariant()},
                       {"reminders_json", reminders}});
    }
    // Puts a plain page under the tree's page, so that the tree's page is not the only one in the
    // navigator. The window has to be exposed before focus and mouse events can be relied on. The
    // wait at the end lets the first load finish, so that cards() and the buttons of the cards can
    // be looked up. The tree "t1" must still exist, as the fetched value is dereferenced
    // unchecked.
    void open(int width = 1000)
    {
        nav.push(new ScreenPage("Collection"));
        nav.resize(width, 800);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        screen = new BonsaiDetailScreen(*BonsaiRepository::instance().fetchBonsaiByUuid("t1"));
        nav.push(screen);
        QTRY_VERIFY(!screen->isLoading());
    }
    // Also reads a single number that is not a count, as with "SELECT done FROM travail".
    qint64 count(const QString &sql) { return db->scalar(sql).toLongLong(); }
    Row row(const QString &sql) { return db->query(sql).value(0); }
    void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // Searches the whole navigator by object name. Null means that the dialog is closed, and this
    // is how tests tell a refused save (still found) from an accepted one (gone, after a wait).
    EntryDialog *dialog(const QString &name) const { return nav.findChild<EntryDialog *>(name); }
    // Looks for the dialog as soon as the click returns, so it counts on the dialog being opened
    // within the click. The result is null if the button opened nothing under that name.
    EntryDialog *openDialog(const char *button, const QString &name)
    {
        click(screen->findChild<QWidget *>(QLatin1String(button)));
        EntryDialog *d = dialog(name);
        return d;
    }
    // Goes through the cards afresh on each call, because a reload of the page replaces them. Look
    // a card up again after a save instead of keeping the pointer.
    QWidget *card(const QString &uuid) const
    {
        for (QWidget *c : screen->cards())
            if (c->property("travailUuid").toString() == uuid)
                return c;
        return nullptr;
    }
    // Null both when no card shows the work and when the card has no such button. A work missing
    // from the list on display therefore gives null too, which is why tests switch to the planned
    // list first and wait on this with QTRY_VERIFY.
    QWidget *cardButton(const QString &uuid, const char *name) const
    {
        for (QWidget *c : screen->cards())
            if (c->property("travailUuid").toString() == uuid)
                return c->findChild<QWidget *>(QLatin1String(name));
        return nullptr;
    }
    // Opens the type selector, clicks the entry with this label in the sheet, waits for the sheet
    // to close and checks that the selector shows the choice. The label must match exactly, for
    // example "Taille". The accessibility checks at the end thus run in each test that picks a
    // type by mouse.
    void chooseType(EntryDialog *d, const QString &label)
    {
        click(d->findChild<TacheTypeSelectorField *>());
        auto *sheet = nav.findChild<SearchPickerSheet *>();
        QVERIFY(sheet);
        QCOMPARE(sheet->findChild<QLabel *>("pickerTitle")->text(), QStringLiteral("Choisir un type"));
        // The position among the shown labels is used below as the row in the list's model, so the
        // two must keep the same order. A label that is not shown gives -1 and stops here.
        const int at = sheet->shownLabels().indexOf(label);
        QVERIFY(at >= 0);
        QListView *list = sheet->listView();
        // visualRect() is in the coordinates of the viewport, which is also the widget that
        // receives clicks on items, so the click goes there and not to the list view itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(at, 0)).center());
        QTRY_VERIFY(!nav.findChild<SearchPickerSheet *>());
        QCOMPARE(d->findChild<TacheTypeSelectorField *>()->shownText(), label);
        // A screen reader reads the selector by its caption, the type after
        // it, and every control of the dialog in words.
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(d->findChild<TacheTypeSelectorField *>());
        QCOMPARE(field->text(QAccessible::Name), d->findChild<QLabel *>("tacheTypeCaption")->text());
        QCOMPARE(field->text(QAccessible::Description), label);
        const QStringList unnamed = unnamedControls(d);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('\n'))));
    }
    // Takes the day through the date dialog: opens it, selects the day in the calendar and
    // confirms. The day has to lie within the limits of the calendar, which recordDoneOnAnotherDay
    // reads for the record-done dialog.
    void pickDay(EntryDialog *d, const char *changeButton, const QDate &day)
    {
        click(d->findChild<QPushButton *>(QLatin1String(changeButton)));
        auto *picker = nav.findChild<OverlayDialog *>("frenchDateDialog");
        QVERIFY(picker);
        picker->findChild<QCalendarWidget *>("dateDialogCalendar")->setSelectedDate(day);
        click(picker->findChild<QPushButton *>("dateDialogOk"));
        QTRY_VERIFY(!nav.findChild<OverlayDialog *>("frenchDateDialog"));
    }
    // Adds one reminder row per entry and types into it by key events, as a user would. Fields are
    // addressed as reminderField1, reminderField2 and so on, so the dialog must have no reminder
    // row beforehand: {"7", "1", "7"} fills fields 1, 2 and 3.
    void typeDays(EntryDialog *d, const QStringList &days)
    {
        for (int i = 0; i < days.size(); ++i) {
            click(d->findChild<QWidget *>("reminderAdd"));
            auto *field = d->findChild<QLineEdit *>(QStringLiteral("reminderField%1").arg(i + 1));
            QVERIFY(field);
            QTest::keyClicks(field, days.at(i));
        }
    }
    // Only presses the button. Whether the dialog then closes, stays open or asks a question is
    // for the test to check.
    void save(EntryDialog *d) { click(d->findChild<QPushButton *>("workSaveButton")); }
    // Gives an empty text when there is no snack bar, so an empty result means that nothing was
    // said to the user.
    QString snack() const
    {
        SnackBar *bar = SnackBar::find(screen);
        return bar ? bar->text() : QString();
    }
};

} // namespace

// Each test slot builds its own Fixture and shares no rows with the others. A slot ending in _data
// supplies the rows that the slot of the same name reads with QFETCH, and the tag of a row also
// names the screenshots taken for it.
class TestBonsaiDetailDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. The expected moments are local times and planWithReminders needs
    // a change to summer time, so the zone is fixed instead of being left to the machine. tzset()
    // makes the C library read the new value.
    void initTestCase()
    {
        qputenv("TZ", "Europe/Paris");
        tzset();
    }

    // Done at 15:42 with the date untouched: one done row at today's reminder
    // time; "Enregistrer" without a type writes nothing; a long comment
    // within its bound is stored whole.
    void recordDone()
    {
        Fixture f(QDateTime(QDate(2026, 3, 15), QTime(15, 42)));
        f.open();
        EntryDialog *d = f.openDialog("addDoneInterventionFab", "recordDoneDialog");
        QVERIFY(d);
        QCOMPARE(d->findChild<TacheTypeSelectorField *>()->shownText(), QStringLiteral("Choisir un type…"));
        QCOMPARE(d->findChild<QLabel *>("workDateLabel")->text(), QStringLiteral("Date : 15/03/2026"));
        // No type is chosen yet, so the save has to be refused: the dialog is still found and the
        // table is still empty.
        f.save(d);
        QVERIFY(f.dialog("recordDoneDialog"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 0);

        // Two spaces before and one after bring the text put into the field to 9997 + 3 = 10000
        // characters. The 9997 characters expected in the row show that the outer spaces are
        // trimmed and nothing else is cut.
        const QString comment = QString(9997, QLatin1Char('x'));
        d->findChild<QLineEdit *>("workCommentField")->setText(QStringLiteral("  ") + comment + QStringLiteral(" "));
        f.chooseType(d, "Taille");
        f.save(d);
        QTRY_VERIFY(!f.dialog("recordDoneDialog"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 1);
        const Row row = f.row("SELECT * FROM travail");
        QCOMPARE(row.value("done").toInt(), 1);
        // The clock stands at 15:42, yet both dates are stored at 09:00, the time localMs() uses
        // when none is given. editToDone shows the other case, where the time of the clock is
        // kept.
        QCOMPARE(row.value("planned_date").toLongLong(), localMs(2026, 3, 15));
        QCOMPARE(row.value("done_date").toLongLong(), localMs(2026, 3, 15));
        QCOMPARE(row.value("tache_type_uuid").toString(), QStringLiteral("tt-taille"));
        QCOMPARE(row.value("commentaire").toString(), comment);
        QVERIFY(!row.value("reminders_json").isValid());
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications"), 0);
        QTRY_COMPARE(f.screen->travaux().size(), 1);
        // A successful save is shown by the list alone, without a message.
        QVERIFY(f.snack().isEmpty());
    }

    // A date picked in the record-done dialog becomes that day, at the
    // reminder time once stored; no day after today is offered.
    void recordDoneOnAnotherDay()
    {
        Fixture f(QDateTime(QDate(2026, 3, 15), QTime(15, 42)));
        f.open();
        EntryDialog *d = f.openDialog("addDoneInterventionFab", "recordDoneDialog");
        f.chooseType(d, "Taille");
        // This first opening only reads the limits of the calendar and is then rejected. The
        // latest day is that of the test clock, so a work cannot be recorded as done in the
        // future.
        click(d->findChild<QPushButton *>("workDateLabelChange"));
        auto *calendar = f.nav.findChild<QCalendarWidget *>("dateDialogCalendar");
        QVERIFY(calendar);
        QCOMPARE(calendar->maximumDate(), QDate(2026, 3, 15));
        QCOMPARE(calendar->minimumDate(), QDate(2000, 1, 1));
        f.nav.findChild<OverlayDialog *>("frenchDateDialog")->reject();
        QTRY_VERIFY(!f.nav.findChild<OverlayDialog *>("frenchDateDialog"));
        // Takes the earliest day offered, to show that the lower limit itself is accepted and
        // stored.
        f.pickDay(d, "workDateLabelChange", QDate(2000, 1, 1));
        QCOMPARE(d->findChild<QLabel *>("workDateLabel")->text(), QStringLiteral("Date : 01/01/2000"));
        f.save(d);
        QTRY_VERIFY(!f.dialog("recordDoneDialog"));
        QCOMPARE(f.row("SELECT planned_date FROM travail").value("planned_date").toLongLong(), localMs(2000, 1, 1));
    }

    // An "auto" type: the composition screen opens at once; once it is left
    // the pot picker follows and the page reloads.
    void recordDoneAutoOpensComposition()
    {
        Fixture f(QDateTime(QDate(2026, 3, 15), QTime(15, 42)));
        f.open();
        EntryDialog *d = f.openDialog("addDoneInterventionFab", "recordDoneDialog");
        f.chooseType(d, "Rempotage");
        f.save(d);
        QTRY_COMPARE(f.nav.currentPage()->objectName(), QStringLiteral("substratDetailScreen"));
        // Created after the save, so that the first load made by open() is not counted.
        QSignalSpy loads(f.screen, &BonsaiDetailScreen::loaded);
        f.nav.pop(false);
        // Checked without a wait: the picker is asked while the composition screen is being left,
        // not on a later turn of the event loop.
        QCOMPARE(f.potPickerCalls, 1);
        QTRY_VERIFY(loads.count() >= 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail WHERE done = 1"), 1);
    }

    // A done "auto" work recorded here on the chosen day asks for its mix,
    // stores it with the work, then offers the tree's pots.
    void doneAutoWorkAsksForItsMix_data()
    {
        QTest::addColumn<QDate>("doneOn");
        QTest::addColumn<int>("width");
        QTest::newRow("back-dated") << QDate(2025, 4, 1) << 1280;
        QTest::newRow("back-dated-600") << QDate(2025, 4, 1) << 600;
        QTest::newRow("latest") << QDate(2026, 3, 15) << 1280;
    }
    void doneAutoWorkAsksForItsMix()
    {
        QFETCH(QDate, doneOn);
        QFETCH(int, width);
        Fixture f(QDateTime(QDate(2026, 3, 15), QTime(15, 42)));
        // Stored before the composition screen opens, so that the screen has a field for it.
        // fieldFor() below finds that field by the same uuid.
        SubstratWrites::insertSubstrat(Substrat("Kiryu", {}, {.uuid = QString("s-kiryu")}));
        f.open(width);
        EntryDialog *d = f.openDialog("addDoneInterventionFab", "recordDoneDialog");
        f.chooseType(d, "Rempotage");
        f.pickDay(d, "workDateLabelChange", doneOn);
        f.save(d);
        QTRY_COMPARE(f.nav.currentPage()->objectName(), QStringLiteral("substratDetailScreen"));
        auto *composition = qobject_cast<SubstratDetailScreen *>(f.nav.currentPage());
        QVERIFY(composition);
        // The only substrate takes the full 100, so the mix is complete with one line.
        QTest::keyClicks(composition->fieldFor("s-kiryu"), "100");
        f.click(composition->findChild<QPushButton *>("saveCompositionButton"));
        // Saving the composition leads back to the tree's page and asks for a pot. The page has to
        // be the current one by then and may still be loading, hence the wait before the
        // screenshot.
        QTRY_COMPARE(f.potPickerCalls, 1);
        QCOMPARE(f.nav.currentPage(), f.screen);
        QTRY_VERIFY(!f.screen->isLoading());
        saveScreenshot(&f.nav, QStringLiteral("tree_page_after_mix_") + QTest::currentDataTag());
        // The application creates the uuid, so it is read back from the only row, then used to
        // check that the mix line belongs to this work and not just to some work.
        const QString uuid = f.row("SELECT uuid FROM travail").value("uuid").toString();
        // Compares the day only, as the picked date is what counts here. The time of day is
        // checked in recordDoneOnAnotherDay.
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(f.row("SELECT done_date FROM travail").value("done_date").toLongLong())
                     .date(),
                 doneOn);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travaux_substrat WHERE substrat_nom = 'Kiryu' AND travail_uuid = '"
                         + uuid + "'"),
                 1);
    }

    // A repotting recorded done, its mix entered, then a pot chosen: the
    // page shows that pot at once, the keyboard is on the work's card, and
    // the tree form opened from the page shows the pot and keeps it when
    // saved by Ctrl+S.
    void potChosenAfterARepottingStaysWithTheTree_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("older"); // older works listed before it, oldest first
        QTest::newRow("1280") << 1280 << 0;
        QTest::newRow("600") << 600 << 0;
        QTest::newRow("below twenty older works") << 1280 << 20;
    }
    void potChosenAfterARepottingStaysWithTheTree()
    {
        QFETCH(int, width);
        QFETCH(int, older);
        Fixture f(QDateTime(QDate(2026, 3, 15), QTime(15, 42)));
        SubstratWrites::insertSubstrat(Substrat("Akadama", {}, {.uuid = QString("s-akadama")}));
        f.db->insert("pot", Row{{"uuid", "pot-b"}, {"nom", "Bleu"}, {"forme", "Ovale"}});
        // One work a day from 1 January, so old0 is the oldest and old19 falls on 20 January, all
        // before the new work of 15 March. The LL keeps the product in 64 bits: 25 days in
        // milliseconds are 2,160,000,000, more than a 32-bit int holds.
        for (int i = 0; i < older; ++i)
            f.work(QStringLiteral("old%1").arg(i), "tt-taille", 1, localMs(2026, 1, 1) + i * 24LL * 3600 * 1000);
        f.open(width);
        if (older > 0) {
            // Turns the list to oldest first. Waiting for old0 at the top makes sure the list has
            // been redrawn before the dialog opens.
            f.click(f.screen->findChild<QWidget *>("sortButton"));
            QTRY_COMPARE(f.screen->cards().first()->property("travailUuid").toString(), QStringLiteral("old0"));
        }
        EntryDialog *d = f.openDialog("addDoneInterventionFab", "recordDoneDialog");
        f.chooseType(d, "Rempotage");
        f.save(d);
        QTRY_COMPARE(f.nav.currentPage()->objectName(), QStringLiteral("substratDetailScreen"));
        auto *composition = qobject_cast<SubstratDetailScreen *>(f.nav.currentPage());
        QVERIFY(composition);
        QTest::keyClicks(composition->fieldFor("s-akadama"), "100");
        // Set only now, but still before the save that leads to the picker. The lambda installed
        // by the Fixture reads it when it is asked.
        f.potChosen = Pot("Bleu", {.uuid = QStringLiteral("pot-b")});
        f.click(composition->findChild<QPushButton *>("saveCompositionButton"));
        QTRY_COMPARE(f.potPickerCalls, 1);
        QCOMPARE(f.nav.currentPage(), f.screen);
        // The choice must be in the database as soon as the picker has answered, not just on the
        // page.
        QCOMPARE(f.row("SELECT pot_uuid FROM bonsai").value("pot_uuid").toString(), QStringLiteral("pot-b"));
        // At once, before any read of the page.
        QCOMPARE(f.screen->bonsai().potUuid().value_or(QString()), QStringLiteral("pot-b"));
        QVERIFY(f.screen->findChild<QWidget *>("potCard"));
        // The older works have uuids beginning with "old", so the filter leaves the work just
        // recorded.
        const QString uuid = f.row("SELECT uuid FROM travail WHERE uuid NOT LIKE 'old%'").value("uuid").toString();
        // On the card's picture, brought into view.
        QTRY_VERIFY2(f.card(uuid) && f.card(uuid)->isAncestorOf(QApplication::focusWidget()),
                     qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none"));
        QWidget *focused = QApplication::focusWidget();
        QCOMPARE(focused->objectName(), QStringLiteral("cardPicture"));
        auto *scroll = f.screen->findChild<QScrollArea *>("detailScroll");
        // The picture's rectangle is brought into the coordinates of the viewport, so that
        // contains() tells whether all of it can be seen. A picture cut off at an edge fails.
        const QRect shown(focused->mapTo(scroll->viewport(), QPoint(0, 0)), focused->size());
        QVERIFY2(scroll->viewport()->rect().contains(shown), qPrintable(QString::number(shown.top())));
        QVERIFY(!f.screen->findChild<QLabel *>("noPotLabel"));
        QCOMPARE(f.screen->findChild<ElidedLabel *>("potName")->text(), QStringLiteral("Bleu"));
        saveScreenshot(&f.nav, QStringLiteral("tree_page_pot_after_repotting_") + QTest::currentDataTag());

        // The form must start from the tree as it is now. If it were filled from the state before
        // the pot was chosen, saving it unchanged would unlink the pot again, and the last check
        // would see that in the database.
        f.click(f.screen->findChild<QToolButton *>("editBonsaiButton"));
        QTRY_COMPARE(f.nav.currentPage()->objectName(), QStringLiteral("addBonsaiScreen"));
        ScreenPage *form = f.nav.currentPage();
        QCOMPARE(form->findChild<QLabel *>("potName")->text(), QStringLiteral("Bleu"));
        // The form keeps this label and hides it, whereas the page has no such label at all when
        // there is a pot. Hence isHidden() here and a failed lookup above.
        QVERIFY(form->findChild<QLabel *>("noPotLabel")->isHidden());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(f.nav.currentPage(), f.screen);
        QCOMPARE(f.row("SELECT pot_uuid FROM bonsai").value("pot_uuid").toString(), QStringLiteral("pot-b"));
    }

    // Planned with the days "7, 1, 7" a week ahead across the change to
    // summer time: "[1,7]" stored, one row per distinct day, each d calendar
    // days before the planned day at the reminder time, as an edit of the
    // work rebuilds them.
    void planWithReminders()
    {
        Fixture f(QDateTime(QDate(2026, 3, 24), QTime(7, 0)));
        f.open();
        EntryDialog *d = f.openDialog("planInterventionFab", "planInterventionDialog");
        QVERIFY(d);
        QCOMPARE(d->findChild<QLabel *>("workDateLabel")->text(), QStringLiteral("Date : 31/03/2026"));
        // Typed before the type is chosen, so the refused save that follows also shows that the
        // dialog keeps what was typed.
        f.typeDays(d, {"7", "1", "7"});
        f.save(d);
        QVERIFY(f.dialog("planInterventionDialog")); // no type yet
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 0);
        f.chooseType(d, "Taille");
        f.save(d);
        QTRY_VERIFY(!f.dialog("planInterventionDialog"));

        const Row work = f.row("SELECT * FROM travail");
        const QString uuid = work.value("uuid").toString();
        QCOMPARE(work.value("done").toInt(), 0);
        QCOMPARE(work.value("planned_date").toLongLong(), localMs(2026, 3, 31));
        QCOMPARE(work.value("reminders_json").toString(), QStringLiteral("[1,7]"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications"), 2);
        // A reminder's uuid is the uuid of the work, an underscore and the number of days. This is
        // why the repeated 7 can give no second row.
        const Row one = f.row("SELECT * FROM notifications WHERE uuid = '" + uuid + "_1'");
        QCOMPARE(one.value("dateTime").toLongLong(), localMs(2026, 3, 30));
        QCOMPARE(one.value("title").toString(), QStringLiteral("N’oublie pas Taille – Pin 🌱"));
        // Without a comment the body names the planned day. With one, the comment takes that
        // place, as planReminderDays checks.
        QCOMPARE(one.value("body").toString(), QStringLiteral("J-1 · Prévu le 31/03/2026"));
        QCOMPARE(one.value("payload").toString(), uuid);
        QCOMPARE(one.value("groupUuid").toString(), uuid);
        QCOMPARE(one.value("travail_uuid").toString(), uuid);
        QCOMPARE(one.value("bonsai_uuid").toString(), QStringLiteral("t1"));
        // 0 marks a reminder that belongs to the work and is rebuilt or removed with it. Rows with
        // 1 are left alone, as editToDone checks.
        QCOMPARE(one.value("isCustom").toInt(), 0);
        // 09:00 on both sides of the change.
        const Row seven = f.row("SELECT * FROM notifications WHERE uuid = '" + uuid + "_7'");
        // Names the time explicitly, so that this check does not rest on the default time of
        // localMs().
        QCOMPARE(seven.value("dateTime").toLongLong(), localMs(2026, 3, 24, 9, 0));
        QTRY_COMPARE(f.screen->travaux().size(), 1);

        // Edited, the work keeps the moments of its reminders.
        QTRY_VERIFY(f.cardButton(uuid, "cardEditButton"));
        click(f.cardButton(uuid, "cardEditButton"));
        // The dialog pointer is reused: the planning dialog is gone by now and d refers to the
        // edit dialog from here on.
        d = f.dialog("editTravailDialog");
        QVERIFY(d);
        d->findChild<QLineEdit *>("workCommentField")->setText(QStringLiteral("Pincer"));
        f.save(d);
        QTRY_VERIFY(!f.dialog("editTravailDialog"));
        // Both moments have to be found again after the edit. A reminder moved by an hour or
        // dropped during the rebuild would bring the count below 2.
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications WHERE dateTime IN ("
                         + QString::number(localMs(2026, 3, 24)) + ", " + QString::number(localMs(2026, 3, 30)) + ")"),
                 2);
    }

    // A work just recorded or planned is shown: the list turns to the
    // works of its kind, and a filter on another type gives way.
    void newWorkIsShownInItsList_data()
    {
        QTest::addColumn<QString>("fab");
        QTest::addColumn<QString>("dialogName");
        QTest::addColumn<QString>("listShown");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("listAfter");
        QTest::newRow("planned, list on done works") << "planInterventionFab"
                                                     << "planInterventionDialog"
                                                     << "modeDoneButton"
                                                     << ""
                                                     << "modePlannedButton";
        QTest::newRow("planned, another type filtered") << "planInterventionFab"
                                                        << "planInterventionDialog"
                                                        << "modePlannedButton"
                                                        << "tt-rempotage"
                                                        << "modePlannedButton";
        QTest::newRow("done, list on planned works") << "addDoneInterventionFab"
                                                     << "recordDoneDialog"
                                                     << "modePlannedButton"
                                                     << ""
                                                     << "modeDoneButton";
    }
    void newWorkIsShownInItsList()
    {
        QFETCH(QString, fab);
        QFETCH(QString, dialogName);
        QFETCH(QString, listShown);
        QFETCH(QString, filter);
        QFETCH(QString, listAfter);
        Fixture f(QDateTime(QDate(2026, 3, 24), QTime(7, 0)));
        // One older work in each list, both of type "Rempotage", so the filter used below has
        // works to keep and the new "Taille" work would be hidden by it.
        f.work("old-done", "tt-rempotage", 1, localMs(2026, 3, 1));
        f.work("old-planned", "tt-rempotage", 0, localMs(2026, 5, 1));
        f.open();
        click(f.screen->findChild<QPushButton *>(listShown));
        if (!filter.isEmpty()) {
            click(f.screen->findChild<QWidget *>("typeFilterChip"));
            auto *sheet = f.nav.findChild<SearchPickerSheet *>();
            QVERIFY(sheet);
            QListView *list = sheet->listView();
            const int at = sheet->shownLabels().indexOf("Rempotage");
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(list->model()->index(at, 0)).center());
            QTRY_VERIFY(!f.nav.findChild<SearchPickerSheet *>());
        }
        // The temporary byte array lives until the end of the whole call, so the pointer taken
        // from it stays valid while openDialog() uses it.
        EntryDialog *d = f.openDialog(fab.toLatin1().constData(), dialogName);
        QVERIFY(d);
        f.chooseType(d, "Taille");
        f.save(d);
        QTRY_VERIFY(!f.dialog(dialogName));
        // The older works are of the other type, so the type alone identifies the new one.
        const QString uuid =
            f.row("SELECT uuid FROM travail WHERE tache_type_uuid = 'tt-taille'").value("uuid").toString();
        QTRY_VERIFY(f.cardButton(uuid, "cardEditButton"));
        QVERIFY(f.screen->findChild<QPushButton *>(listAfter)->isChecked());
        saveScreenshotAtWidths(&f.nav, QStringLiteral("tree_page_new_work_") + QTest::currentDataTag());
    }

    // By keyboard alone: the type chosen in its picker, the date in its
    // dialog, a reminder added and typed; while the dialog is open no key
    // reaches the page behind it, whose "Dissocier" would unlink the pot at
    // once; Ctrl+S stores the work.
    void planByKeyboardLeavesThePageAlone()
    {
        Fixture f(QDateTime(QDate(2026, 3, 24), QTime(7, 0)));
        f.db->insert("pot", Row{{"uuid", "p1"}, {"nom", "Pot rond"}, {"created_at", 1}, {"updated_at", 1}});
        f.db->execute("UPDATE bonsai SET pot_uuid = 'p1' WHERE uuid = 't1'");
        f.open();
        // Without this button on the page, the checks on the pot further down would pass without
        // proving anything.
        QVERIFY(f.screen->findChild<QWidget *>("dissocierPotButton"));
        EntryDialog *d = f.openDialog("planInterventionFab", "planInterventionDialog");
        QVERIFY(d);
        const auto inDialog = [d] { return d->isAncestorOf(QApplication::focusWidget()); };
        // The type comes first and holds the keyboard.
        auto *type = d->findChild<TacheTypeSelectorField *>();
        QTRY_COMPARE(QApplication::focusWidget(), type);
        QTest::keyClick(type, Qt::Key_Return);
        QTRY_VERIFY(f.nav.findChild<SearchPickerSheet *>());
        // The search field has the keyboard as soon as the sheet opens, and Return takes the match
        // for "tai". The keys go to whichever widget has the focus, so a sheet that failed to take
        // it would be noticed.
        QTest::keyClicks(QApplication::focusWidget(), "tai");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!f.nav.findChild<SearchPickerSheet *>());
        QCOMPARE(type->shownText(), QStringLiteral("Taille"));
        QCOMPARE(QApplication::focusWidget(), type);

        // The date dialog, opened and closed by keyboard, gives the keyboard back.
        auto *change = d->findChild<QPushButton *>("workDateLabelChange");
        QVERIFY(change);
        change->setFocus(Qt::TabFocusReason);
        QTest::keyClick(change, Qt::Key_Return);
        QTRY_VERIFY(f.nav.findChild<OverlayDialog *>("frenchDateDialog"));
        // Escape has to close the date dialog alone. The planning dialog under it stays, as the
        // loop below keeps working in it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!f.nav.findChild<OverlayDialog *>("frenchDateDialog"));
        QCOMPARE(QApplication::focusWidget(), change);

        // Every control of the dialog, pressed with Space but "Annuler" and
        // "Enregistrer" and the pickers: the page stays as it was.
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(inDialog());
            const QString name = QApplication::focusWidget()->objectName();
            if (name.startsWith("reminder") || name == "workCancelButton" || name == "workSaveButton"
                || name == "workDateLabelChange" || qobject_cast<TacheTypeSelectorField *>(QApplication::focusWidget()))
                continue;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QVERIFY(inDialog());
        }
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai WHERE pot_uuid = 'p1'"), 1);

        // A reminder added takes the keyboard at once.
        auto *add = d->findChild<QPushButton *>("reminderAdd");
        add->setFocus(Qt::TabFocusReason);
        QTest::keyClick(add, Qt::Key_Return);
        // Compared without a wait, because a user goes on typing right after adding the row. The
        // digit below goes to whatever has the focus.
        QCOMPARE(QApplication::focusWidget(), d->findChild<QLineEdit *>("reminderField1"));
        QTest::keyClicks(QApplication::focusWidget(), "3");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(!f.dialog("planInterventionDialog"));
        QCOMPARE(f.row("SELECT reminders_json FROM travail").value("reminders_json").toString(), QStringLiteral("[3]"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai WHERE pot_uuid = 'p1'"), 1);
    }

    // Saved with a comment but no type, by Return in the comment, the button
    // or Ctrl+S: nothing is stored, "Type requis" stands under the type and
    // the keyboard is on it; a letter typed there opens the picker already
    // searching it, Return takes the match and the notice goes.
    void saveWithoutTypeSaysWhatIsMissing_data()
    {
        QTest::addColumn<QString>("fab");
        QTest::addColumn<QString>("dialogName");
        QTest::addColumn<QString>("how");
        for (const auto &[fab, name] : {std::pair{"addDoneInterventionFab", "recordDoneDialog"},
                                        std::pair{"planInterventionFab", "planInterventionDialog"}})
            for (const char *how : {"return", "button", "ctrlS"})
                QTest::addRow("%s/%s", name, how) << fab << name << how;
    }
    void saveWithoutTypeSaysWhatIsMissing()
    {
        QFETCH(QString, fab);
        QFETCH(QString, dialogName);
        QFETCH(QString, how);
        Fixture f(QDateTime(QDate(2026, 3, 24), QTime(7, 0)));
        f.open();
        EntryDialog *d = f.openDialog(fab.toLatin1().constData(), dialogName);
        QVERIFY(d);
        auto *type = d->findChild<TacheTypeSelectorField *>();
        auto *comment = d->findChild<QLineEdit *>("workCommentField");
        auto *error = d->findChild<QLabel *>("workTypeError");
        QVERIFY(error);
        // The label exists from the start and is hidden, so the lookup succeeds and only its
        // visibility says whether the notice is shown.
        QVERIFY(!error->isVisible());
        comment->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(comment, "Pincer");
        if (how == "return")
            QTest::keyClick(comment, Qt::Key_Return);
        else if (how == "ctrlS")
            QTest::keyClick(comment, Qt::Key_S, Qt::ControlModifier);
        else
            f.save(d);
        QVERIFY(f.dialog(dialogName));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 0);
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("Type requis"));
        QCOMPARE(QApplication::focusWidget(), type);
        // geometry() is relative to the parent widget, so this comparison counts on the selector
        // and the notice having the same parent.
        QVERIFY(error->geometry().top() >= type->geometry().bottom());

        QTest::keyClick(type, 't');
        auto *sheet = f.nav.findChild<SearchPickerSheet *>();
        QVERIFY(sheet);
        // The cast gives both sides the type QWidget *, as QCOMPARE needs two values of the same
        // type.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet->searchField()));
        QCOMPARE(sheet->searchField()->text(), QStringLiteral("t"));
        // The second letter has to be added to the first. If the "t" carried over were selected in
        // the field, typing "a" would replace it and leave "a" instead of "ta".
        QTest::keyClicks(sheet->searchField(), "a");
        QCOMPARE(sheet->searchField()->text(), QStringLiteral("ta"));
        QCOMPARE(sheet->shownLabels().value(0), QStringLiteral("Taille"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!f.nav.findChild<SearchPickerSheet *>());
        QCOMPARE(type->shownText(), QStringLiteral("Taille"));
        QVERIFY(!error->isVisible());
        // Sent to the type selector, which has the keyboard after the choice. The comment typed
        // before the refused save has to be in the stored row.
        QTest::keyClick(type, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(!f.dialog(dialogName));
        QCOMPARE(f.row("SELECT commentaire FROM travail").value("commentaire").toString(), QStringLiteral("Pincer"));
    }

    // Days that are not whole numbers above 0 count for nothing; days too
    // far back are kept but record no reminder; two days whose uuids give
    // one id are both recorded; a comment is the reminder's body.
    void planReminderDays_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("rows");
        QTest::newRow("abc") << QStringList{"abc"} << QVariant() << 0;
        QTest::newRow("1.5") << QStringList{"1.5"} << QVariant() << 0;
        QTest::newRow("-2") << QStringList{"-2"} << QVariant() << 0;
        QTest::newRow("0") << QStringList{"0"} << QVariant() << 0;
        QTest::newRow("365000") << QStringList{"365000"} << QVariant("[365000]") << 0;
        QTest::newRow("1 and 10") << QStringList{"10", "1"} << QVariant("[1,10]") << 2;
    }
    void planReminderDays()
    {
        QFETCH(QStringList, typed);
        QFETCH(QVariant, stored);
        QFETCH(int, rows);
        Fixture f(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        f.open();
        EntryDialog *d = f.openDialog("planInterventionFab", "planInterventionDialog");
        f.chooseType(d, "Taille");
        d->findChild<QLineEdit *>("workCommentField")->setText(QStringLiteral(" Pincer "));
        // The day is far enough ahead for both reminders of the last row to be in the future: 22
        // May and 31 May, seen from 15 March.
        f.pickDay(d, "workDateLabelChange", QDate(2026, 6, 1));
        f.typeDays(d, typed);
        f.save(d);
        QTRY_VERIFY(!f.dialog("planInterventionDialog"));
        const Row work = f.row("SELECT * FROM travail");
        QCOMPARE(work.value("planned_date").toLongLong(), localMs(2026, 6, 1));
        // Compares variants, not texts, so NULL and an empty text count as different.
        QCOMPARE(work.value("reminders_json"), stored);
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications"), rows);
        // As many distinct ids as rows: reminders of one work must not share an id.
        QCOMPARE(f.count("SELECT COUNT(DISTINCT id) FROM notifications"), rows);
        // In LIKE the underscore stands for any one character, so the pattern means a uuid ending
        // in 1. Of the two rows, the one ending in _1 matches and the one ending in _10 does not.
        // The spaces around the comment are gone in the body.
        if (rows > 0)
            QCOMPARE(f.row("SELECT body FROM notifications WHERE uuid LIKE '%_1'").value("body").toString(),
                     QStringLiteral("J-1 · Pincer"));
    }

    // Planned on the last and first days offered: stored as picked; the
    // past date records no reminder and shows late.
    void planFarDates_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("rows");
        QTest::newRow("2099") << QDate(2099, 12, 31) << 1;
        QTest::newRow("2000") << QDate(2000, 1, 1) << 0;
    }
    void planFarDates()
    {
        QFETCH(QDate, day);
        QFETCH(int, rows);
        Fixture f(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        f.open();
        EntryDialog *d = f.openDialog("planInterventionFab", "planInterventionDialog");
        f.chooseType(d, "Taille");
        f.pickDay(d, "workDateLabelChange", day);
        f.typeDays(d, {"3"});
        f.save(d);
        QTRY_VERIFY(!f.dialog("planInterventionDialog"));
        // The expected moment is built from the fetched day at 09:00, the time at which planned
        // works are stored.
        QCOMPARE(f.row("SELECT planned_date FROM travail").value("planned_date").toLongLong(),
                 QDateTime(day, QTime(9, 0)).toMSecsSinceEpoch());
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications"), rows);
    }

    // A failed write says so and keeps the dialog open with nothing stored,
    // whether the work or one of its reminders was refused; saved again, the
    // work and its reminders are stored once.
    void planWriteFailures()
    {
        Fixture f(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        f.open();
        EntryDialog *d = f.openDialog("planInterventionFab", "planInterventionDialog");
        f.chooseType(d, "Taille");
        f.typeDays(d, {"1", "3"});
        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "INSERT INTO travail");
        f.save(d);
        QVERIFY(f.dialog("planInterventionDialog"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 0);
        QVERIFY(f.snack().startsWith(QStringLiteral("L’intervention n’a pas été enregistrée")));
        // Said in the grower's words, not in SQLite's.
        QVERIFY2(f.snack().contains(QStringLiteral("Le disque est plein : rien n’a été modifié.")),
                 qPrintable(f.snack()));
        QVERIFY(!f.snack().contains(QStringLiteral("SQLite")) && !f.snack().contains(QStringLiteral("INSERT")));

        // Now the work's own insert goes through and the first reminder is refused. Finding no
        // work afterwards shows that the two are written together or not at all; a work left
        // behind here would be doubled by the next save.
        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "INSERT OR IGNORE INTO notifications");
        f.save(d);
        QVERIFY(f.dialog("planInterventionDialog"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications"), 0);
        QVERIFY(f.snack().startsWith(QStringLiteral("L’intervention n’a pas été enregistrée")));

        f.save(d);
        QTRY_VERIFY(!f.dialog("planInterventionDialog"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications"), 2);
    }

    // Cancelled or closed outside, the planning dialog writes nothing.
    void planCancelled()
    {
        Fixture f(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        f.open();
        // Created after open(), so a count of 0 means that cancelling did not make the page read
        // again.
        QSignalSpy loads(f.screen, &BonsaiDetailScreen::loaded);
        EntryDialog *d = f.openDialog("planInterventionFab", "planInterventionDialog");
        f.chooseType(d, "Taille");
        click(d->findChild<QPushButton *>("workCancelButton"));
        QTRY_VERIFY(!f.dialog("planInterventionDialog"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 0);
        QCOMPARE(loads.count(), 0);
    }

    // The tree deleted since the page was drawn: nothing is stored and the
    // grower is told.
    void treeDeletedMeanwhile()
    {
        Fixture f(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        f.open();
        EntryDialog *d = f.openDialog("addDoneInterventionFab", "recordDoneDialog");
        f.chooseType(d, "Taille");
        // Deleted by SQL, so the page and the open dialog know nothing of it until the save.
        f.db->execute("DELETE FROM bonsai WHERE uuid = 't1'");
        f.save(d);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 0);
        QVERIFY(f.snack().contains(QStringLiteral("n’a pas été enregistrée")));
    }

    // After an action started from a work's card, the page drawn again gives
    // the keyboard back to the same button of that card, never to the arrow
    // (where the next Space or Return would leave the page).
    void focusComesBackToTheCardButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("edit, saved by Return") << "cardEditButton";
        QTest::newRow("photo added") << "cardAddPhotoButton";
    }
    // Two works are listed, so coming back to some card is not enough: the focus must be on the
    // button of w1.
    void focusComesBackToTheCardButton()
    {
        QFETCH(QString, button);
        Fixture f(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        f.work("w0", "tt-taille", 1, localMs(2026, 2, 1));
        f.work("w1", "tt-taille", 1, localMs(2026, 3, 1));
        f.open();
        QTRY_VERIFY(f.cardButton("w1", button.toLatin1().constData()));
        QWidget *start = f.cardButton("w1", button.toLatin1().constData());
        start->setFocus(Qt::TabFocusReason);
        if (button == "cardAddPhotoButton") {
            // The answer is queued before the key press, because the file picker is asked while
            // the press is handled.
            Pickers::queueAnswer(QStringList{TestEnv::writeFile(f.env.home() + "/in/a.jpg", jpeg(marked(40, 30)))});
            QTest::keyClick(start, Qt::Key_Return);
            QTRY_COMPARE(f.screen->travailPhotos().value("w1").size(), 1);
        } else {
            QTest::keyClick(start, Qt::Key_Return);
            EntryDialog *d = f.dialog("editTravailDialog");
            QVERIFY(d);
            auto *comment = d->findChild<QLineEdit *>("workCommentField");
            comment->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(comment, "Pince");
            QTest::keyClick(comment, Qt::Key_Return);
            QTRY_VERIFY(!f.dialog("editTravailDialog"));
            QCOMPARE(f.row("SELECT commentaire FROM travail WHERE uuid = 'w1'").value("commentaire").toString(),
                     QStringLiteral("Pince"));
        }
        // Looked up again instead of using start, which belonged to a card drawn before the
        // reload.
        QTRY_VERIFY(f.cardButton("w1", button.toLatin1().constData()));
        QTRY_COMPARE(QApplication::focusWidget(), f.cardButton("w1", button.toLatin1().constData()));
        // One step forward and one back must end on the same button, which shows that the focus
        // has a proper place in the tab order of the redrawn page.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), f.cardButton("w1", button.toLatin1().constData()));
        QCOMPARE(f.nav.currentPage(), f.screen);
    }

    // Marking a planned work done removes its reminders; the reminder editor
    // and the planned-date row give way to the done date.
    void editToDone()
    {
        Fixture f(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        f.work("w1", "tt-taille", 0, localMs(2026, 4, 1), "[1,3]");
        f.open();
        // work() stored only the text "[1,3]", so the notifications are built here. They fall on
        // 31 and 29 March, both after the test clock, which gives the two rows counted below.
        WorkReminderBuilder::replace(*TravailRepository::instance().fetchTravailByUuid("w1"), {"Pin", "Taille"},
                                     WorkReminderBuilder::Wording::Edited);
        // A reminder with isCustom 1 on the same work. It has to outlive the change, while the two
        // generated ones go.
        f.db->insert("notifications",
                     Row{{"id", 999},
                         {"uuid", "mine"},
                         {"title", "x"},
                         {"body", "y"},
                         {"dateTime", localMs(2026, 3, 20)},
                         {"isCustom", 1},
                         {"travail_uuid", "w1"}});
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications WHERE isCustom = 0"), 2);
        // The planned list holds the card.
        click(f.screen->findChild<QPushButton *>("modePlannedButton"));
        QTRY_VERIFY(f.cardButton("w1", "cardEditButton"));
        click(f.cardButton("w1", "cardEditButton"));
        EntryDialog *d = f.dialog("editTravailDialog");
        QVERIFY(d);
        auto *days = d->findChild<ReminderFields *>();
        QCOMPARE(days->days(), (QList<int>{1, 3}));
        auto *doneSwitch = d->findChild<QCheckBox *>("markDoneSwitch");
        click(doneSwitch);
        QVERIFY(doneSwitch->isChecked());
        // isHidden() tells that the widget itself was hidden, whatever the state of its parents.
        QVERIFY(d->findChild<QWidget *>("remindersSection")->isHidden());
        QVERIFY(d->findChild<QWidget *>("plannedDateLabelRow")->isHidden());
        QCOMPARE(d->findChild<QLabel *>("doneDateLabel")->text(), QStringLiteral("Date réalisée : 15/03/2026"));
        f.save(d);
        QTRY_VERIFY(!f.dialog("editTravailDialog"));
        const Row row = f.row("SELECT * FROM travail WHERE uuid = 'w1'");
        QCOMPARE(row.value("done").toInt(), 1);
        // Here the done date takes the time of the clock, 10:00, unlike the 09:00 stored by the
        // record-done dialog.
        QCOMPARE(row.value("done_date").toLongLong(), localMs(2026, 3, 15, 10, 0));
        QVERIFY(!row.value("reminders_json").isValid());
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications WHERE isCustom = 0"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications WHERE uuid = 'mine'"), 1);
        QCOMPARE(f.screen->travaux().first().done, 1);
    }

    // Marking a planned repotting done asks about its substrate; "Plus tard"
    // opens nothing and the page reloads.
    void editToDoneAsksForTheSubstrate()
    {
        Fixture f(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        f.work("w1", "tt-rempotage", 0, localMs(2026, 4, 1));
        f.open();
        click(f.screen->findChild<QPushButton *>("modePlannedButton"));
        QTRY_VERIFY(f.cardButton("w1", "cardEditButton"));
        click(f.cardButton("w1", "cardEditButton"));
        EntryDialog *d = f.dialog("editTravailDialog");
        click(d->findChild<QCheckBox *>("markDoneSwitch"));
        QSignalSpy loads(f.screen, &BonsaiDetailScreen::loaded);
        // Queued before the save, because the question is asked while the save is handled.
        ConfirmDialog::queueAnswer(false);
        f.save(d);
        QTRY_VERIFY(!f.dialog("editTravailDialog"));
        QCOMPARE(ConfirmDialog::lastQuestion(),
                 QStringLiteral("Souhaitez-vous saisir le substrat utilisé pour ce travail ?"));
        QCOMPARE(f.nav.currentPage(), f.screen);
        // Exactly one load: the spy was created after the first one, and the refusal must not lead
        // to a second reload.
        QTRY_COMPARE(loads.count(), 1);
        QCOMPARE(f.count("SELECT done FROM travail"), 1);
        QCOMPARE(f.potPickerCalls, 0);
    }

    // From an "auto" type with a mix to a type without substrate: the
    // question; "Annuler" writes nothing and keeps the dialog; confirming
    // removes the lines and leaves their tombstones.
    void editAutoToTypeWithoutSubstrate()
    {
        Fixture f(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        f.work("w1", "tt-rempotage", 1, localMs(2026, 3, 1));
        f.db->insert("travaux_substrat", Row{{"uuid", "m1"}, {"travail_uuid", "w1"}, {"pourcentage", 60}});
        f.db->insert("travaux_substrat", Row{{"uuid", "m2"}, {"travail_uuid", "w1"}, {"pourcentage", 40}});
        f.open();
        QTRY_VERIFY(f.cardButton("w1", "cardEditButton"));
        click(f.cardButton("w1", "cardEditButton"));
        EntryDialog *d = f.dialog("editTravailDialog");
        QVERIFY(d);
        // The work is already done, so the dialog offers neither the switch to mark it done nor
        // any reminder rows.
        QVERIFY(!d->findChild<QCheckBox *>("markDoneSwitch"));
        QVERIFY(!d->findChild<ReminderFields *>());
        f.chooseType(d, "Taille");
        ConfirmDialog::queueAnswer(false);
        f.save(d);
        QCOMPARE(ConfirmDialog::lastQuestion(),
                 QStringLiteral("Ce changement de type supprimera la composition de substrat enregistrée pour cette "
                                "intervention.\n\nCette action est irréversible. Continuer ?"));
        // After the refusal nothing may have changed: the dialog, the two lines, the old type and
        // an empty deletion log are checked one by one.
        QVERIFY(f.dialog("editTravailDialog"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travaux_substrat"), 2);
        QCOMPARE(f.row("SELECT tache_type_uuid FROM travail").value("tache_type_uuid").toString(),
                 QStringLiteral("tt-rempotage"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);

        ConfirmDialog::queueAnswer(true);
        f.save(d);
        QTRY_VERIFY(!f.dialog("editTravailDialog"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travaux_substrat"), 0);
        QCOMPARE(f.row("SELECT tache_type_uuid FROM travail").value("tache_type_uuid").toString(),
                 QStringLiteral("tt-taille"));
        // One tombstone for each line removed, found by the uuids of the lines.
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE type = 'travaux_substrat' AND uuid IN ('m1', 'm2')"),
                 2);
    }

    // A work of a type from before substrate modes (stored '0' by the
    // upgrade) keeps its mix through an edit; only a move to a type without
    // substrate asks, and only "yes" removes it.
    void editKeepsTheMixOfAnUpgradedType_data()
    {
        QTest::addColumn<QString>("newType");
        QTest::addColumn<bool>("agreed");
        QTest::addColumn<int>("lines");
        QTest::newRow("comment edited") << "" << false << 2;
        QTest::newRow("moved to Taille, refused") << "Taille" << false << 2;
        QTest::newRow("moved to Taille, agreed") << "Taille" << true << 0;
    }
    void editKeepsTheMixOfAnUpgradedType()
    {
        QFETCH(QString, newType);
        QFETCH(bool, agreed);
        QFETCH(int, lines);
        Fixture f(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        f.db->execute("UPDATE tache_type SET substrat_mode = '0' WHERE uuid = 'tt-rempotage'");
        f.work("w1", "tt-rempotage", 1, localMs(2026, 3, 1));
        f.db->insert("travaux_substrat", Row{{"uuid", "m1"}, {"travail_uuid", "w1"}, {"substrat_nom", "Akadama"}});
        f.db->insert("travaux_substrat", Row{{"uuid", "m2"}, {"travail_uuid", "w1"}, {"substrat_nom", "Pouzzolane"}});
        f.open();
        QTRY_VERIFY(f.cardButton("w1", "cardEditButton"));
        click(f.cardButton("w1", "cardEditButton"));
        EntryDialog *d = f.dialog("editTravailDialog");
        QVERIFY(d);
        QTest::keyClicks(d->findChild<QLineEdit *>("workCommentField"), "printemps");
        if (!newType.isEmpty())
            f.chooseType(d, newType);
        // Queued in all cases. When no question comes it stays in the queue until the Fixture's
        // destructor clears it.
        ConfirmDialog::queueAnswer(agreed);
        f.save(d);
        // After a refusal the dialog stays open, so its closing is awaited only in the other two
        // cases.
        if (newType.isEmpty() || agreed)
            QTRY_VERIFY(!f.dialog("editTravailDialog"));
        QCOMPARE(ConfirmDialog::lastQuestion().startsWith("Ce changement de type"), !newType.isEmpty());
        QCOMPARE(f.count("SELECT COUNT(*) FROM travaux_substrat"), lines);
        // Each line removed leaves one tombstone, so lines and tombstones add up to 2: none with
        // both lines kept, two with both gone.
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 2 - lines);
        if (newType.isEmpty())
            QCOMPARE(f.row("SELECT commentaire FROM travail").value("commentaire").toString(), QString("printemps"));
    }

    // A programme work marked done from its tree's page leaves its day's
    // reminder to the other tree still to do.
    void aProgrammeWorkSavedDoneNarrowsItsDay()
    {
        Fixture f(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        f.db->insert("bonsai", Row{{"uuid", "t2"}, {"nom", "Érable"}, {"created_at", 0}});
        const QDate day(2026, 3, 28);
        applyOneDayProgramme({"t1", "t2"}, day, "taille");
        // Kept as text and run twice, before and after the save, so that both checks read the same
        // row.
        const QString body = "SELECT body FROM notifications WHERE uuid = '" + programmeDayGroup(day) + "'";
        QCOMPARE(f.db->scalar(body).toString(), QString("2 bonsaïs — taille"));
        const QString uuid = f.db->scalar("SELECT uuid FROM travail WHERE bonsai_uuid = 't1'").toString();
        f.open();
        click(f.screen->findChild<QPushButton *>("modePlannedButton"));
        QTRY_VERIFY(f.cardButton(uuid, "cardEditButton"));
        click(f.cardButton(uuid, "cardEditButton"));
        EntryDialog *d = f.dialog("editTravailDialog");
        QVERIFY(d);
        click(d->findChild<QCheckBox *>("markDoneSwitch"));
        f.save(d);
        QTRY_VERIFY(!f.dialog("editTravailDialog"));
        QCOMPARE(f.count("SELECT done FROM travail WHERE bonsai_uuid = 't1'"), 1);
        QCOMPARE(f.db->scalar(body).toString(), QString("Érable — taille"));
    }

    // A work whose type is gone shows "Travail" and keeps its type uuid; a
    // reminders text that is not an array gives no day.
    void editWorkOfUnknownType()
    {
        Fixture f(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        // The type uuid "gone" has no row in tache_type, and the reminders text cannot be parsed.
        f.work("w1", "gone", 0, localMs(2026, 5, 1), "not json");
        f.open();
        click(f.screen->findChild<QPushButton *>("modePlannedButton"));
        QTRY_VERIFY(f.cardButton("w1", "cardEditButton"));
        click(f.cardButton("w1", "cardEditButton"));
        EntryDialog *d = f.dialog("editTravailDialog");
        QCOMPARE(d->findChild<TacheTypeSelectorField *>()->shownText(), QStringLiteral("Travail"));
        QCOMPARE(d->findChild<QLabel *>("tacheTypeCategory")->text(), QStringLiteral("Divers"));
        // Besides checking the unreadable text, this is what typeDays() needs: with no row
        // present, its first one is reminderField1.
        QCOMPARE(d->findChild<ReminderFields *>()->rowCount(), 0);
        f.typeDays(d, {"2"});
        f.save(d);
        QTRY_VERIFY(!f.dialog("editTravailDialog"));
        // The type was not touched in the dialog, so the save must write back the uuid it found
        // and not replace it because the type is unknown.
        QCOMPARE(f.row("SELECT tache_type_uuid FROM travail").value("tache_type_uuid").toString(),
                 QStringLiteral("gone"));
        QCOMPARE(f.row("SELECT reminders_json FROM travail").value("reminders_json").toString(), QStringLiteral("[2]"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications WHERE title LIKE 'Travail%'"), 1);
    }

    // The work deleted elsewhere while its edit dialog was open: nothing is
    // written and no success is implied.
    void editWorkDeletedMeanwhile()
    {
        Fixture f(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        f.work("w1", "tt-taille", 1, localMs(2026, 3, 1));
        f.open();
        QTRY_VERIFY(f.cardButton("w1", "cardEditButton"));
        click(f.cardButton("w1", "cardEditButton"));
        EntryDialog *d = f.dialog("editTravailDialog");
        // Removed by SQL behind the open dialog. Unlike a failed write, which keeps the dialog
        // open for another try, this save closes it, as there is no work left to edit.
        f.db->execute("DELETE FROM travail");
        f.save(d);
        QTRY_VERIFY(!f.dialog("editTravailDialog"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 0);
        QVERIFY(f.snack().contains(QStringLiteral("n’existe plus")));
    }

    // A refused question leaves the row in place, an accepted one removes it. The row is gone as
    // soon as the click returns, while the card disappears only when the page has been redrawn,
    // hence the wait.
    void deleteWork()
    {
        Fixture f(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        f.work("w1", "tt-taille", 1, localMs(2026, 3, 1));
        f.open();
        QTRY_VERIFY(f.cardButton("w1", "cardDeleteButton"));
        ConfirmDialog::queueAnswer(false);
        click(f.cardButton("w1", "cardDeleteButton"));
        QCOMPARE(ConfirmDialog::lastQuestion(), QStringLiteral("Cette action est irréversible."));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 1);
        ConfirmDialog::queueAnswer(true);
        click(f.cardButton("w1", "cardDeleteButton"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 0);
        QTRY_VERIFY(f.screen->cards().isEmpty());
    }

    // Several pictures: each its own file and row dated at the work; a file
    // that does not decode whole is told with its reason and the others stay.
    void addPhotos()
    {
        Fixture f(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        f.work("w1", "tt-taille", 1, localMs(2026, 3, 1));
        f.open();
        const QString a = TestEnv::writeFile(f.env.home() + "/in/a.jpg", jpeg(marked(40, 30)));
        const QString bad = TestEnv::writeFile(f.env.home() + "/in/notes.jpg", "not a picture");
        const QByteArray whole = jpeg(ImageFixtures::detailed(160, 120));
        // Half the bytes of a valid JPEG: it begins like a picture but cannot be decoded to the
        // end. It must be refused with a reason of its own, different from the one for a file that
        // is no picture.
        const QString cut = TestEnv::writeFile(f.env.home() + "/in/coupee.jpg", whole.left(whole.size() / 2));
        const QString b = TestEnv::writeFile(f.env.home() + "/in/a.png", png(marked(30, 40)));
        // The readable files stand first and last, with the two bad ones between them, so a
        // failure in the middle must not stop the files that follow.
        Pickers::queueAnswer(QStringList{a, bad, cut, b});
        QTRY_VERIFY(f.cardButton("w1", "cardAddPhotoButton"));
        click(f.cardButton("w1", "cardAddPhotoButton"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE travail_uuid = 'w1' AND type = 'travail'"), 2);
        // "a.jpg" and "a.png" share a base name and still have to end up as two different files.
        QCOMPARE(f.count("SELECT COUNT(DISTINCT path) FROM photo"), 2);
        // The photos carry the moment of the work, 1 March at 09:00, and not that of the test
        // clock on 15 March.
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE created_at = " + QString::number(localMs(2026, 3, 1))), 2);
        // Stored paths are relative to the root folder, which is put in front to find the file.
        for (const Row &r : f.db->query("SELECT path FROM photo"))
            QVERIFY(QFile::exists(f.root + "/" + r.value("path").toString()));
        QCOMPARE(f.screen->travailPhotos().value("w1").size(), 2);
        QCOMPARE(f.snack(),
                 "Photos non ajoutées : « notes.jpg » n’est pas une image lisible ; « coupee.jpg » est une "
                 "image incomplète ou endommagée (2 autres ajoutées)");

        // Cancelling the file dialog changes nothing.
        Pickers::queueAnswer(std::nullopt);
        click(f.cardButton("w1", "cardAddPhotoButton"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 2);
    }

    // Whichever statement fails, the grower reads what is stored: a picture
    // told as not added left no row and no file, and trying again stores it
    // once, dated at the work's day.
    void addPhotosToldAsStored_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("the row") << "INSERT OR IGNORE INTO photo";
        QTest::newRow("a later write") << "UPDATE photo";
    }
    // The test does not decide beforehand whether the photo survives the fault. It reads the
    // message and then requires rows and files to agree with it: both 0 when the photo was told as
    // not added, both 1 otherwise.
    void addPhotosToldAsStored()
    {
        QFETCH(QString, failing);
        Fixture f(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        f.work("w1", "tt-taille", 0, localMs(2026, 4, 1));
        f.open();
        const QString a = TestEnv::writeFile(f.env.home() + "/in/a.jpg", jpeg(marked(40, 30)));
        // Counts the files below the photos folder, in subfolders too, so a copy left behind
        // without a row is noticed.
        const auto files = [&f] {
            int n = 0;
            QDirIterator it(f.root + "/photos", QDir::Files, QDirIterator::Subdirectories);
            for (; it.hasNext(); it.next())
                ++n;
            return n;
        };
        click(f.screen->findChild<QPushButton *>("modePlannedButton"));
        QTRY_VERIFY(f.cardButton("w1", "cardAddPhotoButton"));
        Pickers::queueAnswer(QStringList{a});
        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, failing);
        click(f.cardButton("w1", "cardAddPhotoButton"));
        // A fault whose statement was not run would still be waiting and could hit the second
        // attempt, so it is cleared before going on.
        SqliteDatabase::clearFaultsForTesting();
        const bool told = f.snack().contains("non ajoutée");
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), told ? 0 : 1);
        QCOMPARE(files(), told ? 0 : 1);
        if (told) {
            Pickers::queueAnswer(QStringList{a});
            click(f.cardButton("w1", "cardAddPhotoButton"));
        }
        // The work is only planned, so the photo is dated at its planned day, 1 April. Exactly one
        // row must be there, whether the first or the second attempt stored it.
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE travail_uuid = 'w1' AND created_at = "
                         + QString::number(localMs(2026, 4, 1))),
                 1);
        QCOMPARE(files(), 1);
        QCOMPARE(f.screen->travailPhotos().value("w1").size(), 1);
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves each dialog at both widths.
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        // Applied only after the skip, so that a normal run of the other tests does not depend on
        // the theme.
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        for (const int width : {1280, 600}) {
            // A new Fixture for each width, so both series start from the same rows.
            Fixture f(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
            f.work("w1", "tt-taille", 0, localMs(2026, 4, 1), "[1,7]");
            f.work("w2", "tt-rempotage", 1, localMs(2026, 3, 1));
            f.open(width);
            const auto shot = [&](const QString &name) { saveScreenshot(&f.nav, name + "_" + QString::number(width)); };
            EntryDialog *d = f.openDialog("addDoneInterventionFab", "recordDoneDialog");
            shot("record_done_empty");
            // Saving without a type brings up the notice for the next picture and leaves the
            // dialog open, so the pictures after it use the same dialog.
            d->findChild<QPushButton *>("workSaveButton")->click();
            shot("record_done_no_type");
            click(d->findChild<TacheTypeSelectorField *>());
            shot("type_picker");
            f.nav.findChild<SearchPickerSheet *>()->reject();
            QTRY_VERIFY(!f.nav.findChild<SearchPickerSheet *>());
            f.chooseType(d, "Rempotage");
            shot("record_done");
            // Rejected instead of saved: nothing is stored, and no composition screen opens over
            // the page for the "auto" type chosen above.
            d->reject();
            d = f.openDialog("planInterventionFab", "planInterventionDialog");
            f.chooseType(d, "Taille");
            d->findChild<QLineEdit *>("workCommentField")->setText("Pincer les pousses");
            f.typeDays(d, {"7", "1"});
            shot("plan");
            d->reject();
            click(f.screen->findChild<QPushButton *>("modePlannedButton"));
            QTRY_VERIFY(f.cardButton("w1", "cardEditButton"));
            click(f.cardButton("w1", "cardEditButton"));
            d = f.dialog("editTravailDialog");
            shot("edit_planned");
            click(d->findChild<QCheckBox *>("markDoneSwitch"));
            shot("edit_marked_done");
            d->reject();
        }
    }

private:
    // Plain click() calls in the tests come here and need no Fixture. It does the same as the
    // Fixture's own method, which its helpers use.
    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
};

} // namespace ormelune

// Supplies main() with an application object and runs the test slots. The generated file included
// after it is needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(ormelune::TestBonsaiDetailDialogs)
#include "test_bonsai_detail_dialogs.moc"
