/*
 * Drives the planned works screen as a user would, with clicks and keys, and checks both what it
 * shows and the rows it leaves in the database. Collection inserts trees, work types and works
 * before the screen is made, so whatever the first read must find has to be written before that.
 * Shown then opens the screen in a navigator, waits for its load and turns a work's uuid into a
 * card row for clicks, focus and checks. Answers to confirmations are queued before the action
 * that asks, in state the whole process shares, and are dropped after each test.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/substrat_repository.h"
#include "repositories/substrat_writes.h"
#include "screens/care/planned_works/travaux_planifies_screen.h"
#include "screens/catalogue/substrat_detail_screen.h"
#include "screens/collection/add_pot_screen.h"
#include "screens/collection/bonsai_detail_screen.h"
#include "services/photos/app_image_provider.h"
#include "support/db_fixture.h"
#include "support/image_fixtures.h"
#include "support/local_time.h"
#include "support/programme_day.h"
#include "support/screenshots.h"
#include "utils/french_locale.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/pill_badge.h"
#include "widgets/pot_picker_dialog.h"
#include "widgets/search_picker_sheet.h"
#include "widgets/snack_bar.h"
#include "widgets/work_card_list.h"
#include "widgets/work_card_model.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSemaphore>
#include <QToolButton>
#include <QtTest>
#include <ctime>
#include <sqlite3.h>

namespace ormelune {

namespace {

// Seen on 2026-03-15 at 10:00: a late manual work, a programme work due
// today, a done work, and a repotting of the Pin.
struct Collection : DbFixture
{
    Collection()
    {
        db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Érable"}, {"espece", "Acer"}});
        db->insert("bonsai", Row{{"uuid", "b2"}, {"nom", "Pin"}});
        db->insert("tache_type", Row{{"uuid", "t-taille"}, {"libelle", "Taille"}, {"couleur", "#4CAF50"}});
        // The only type added here with a substrat_mode. It sets "repot" apart: its card has a
        // substrate part, and marking it done leads to the question about the mix and then to the
        // pot picker.
        db->insert("tache_type", Row{{"uuid", "t-rempotage"}, {"libelle", "Rempotage"}, {"substrat_mode", "auto"}});
        work("late", "b1", localMs(2026, 3, 14), "t-taille", {}, "Pincer les pousses");
        // A step uuid that is not empty makes this a programme work: the Programmes filter keeps
        // it and Manuels drops it.
        work("today", "b1", localMs(2026, 3, 15), "t-taille", "step-1");
        // An empty step string must count as no step at all: the Manuels filter lists this work
        // beside "late" and "repot", whose step is null.
        work("empty-step", "b2", localMs(2026, 4, 2), "t-taille", "");
        work("repot", "b2", localMs(2026, 4, 10), "t-rempotage");
        // The fifth row, already done. It shows that finished works stay out of the list: the
        // title counts 4, not 5.
        db->insert("travail",
                   Row{{"uuid", "done"},
                       {"bonsai_uuid", "b1"},
                       {"planned_date", localMs(2026, 3, 1)},
                       {"done", 1},
                       {"done_date", localMs(2026, 3, 1)}});
    }
    void work(const QString &uuid, const QString &tree, qint64 planned, const QVariant &type, const QVariant &step = {},
              const QVariant &comment = {}, const QVariant &reminders = {})
    {
        // Goes straight to the table, past the screen's own save, so reminders_json takes text the
        // editor would not write, such as duplicates or negative days. The done column is left to
        // its default, and the list counts such a work as still to do.
        db->insert("travail",
                   Row{{"uuid", uuid},
                       {"bonsai_uuid", tree},
                       {"tache_type_uuid", type},
                       {"planned_date", planned},
                       {"template_step_uuid", step},
                       {"commentaire", comment},
                       {"reminders_json", reminders}});
    }
};

using Part = WorkCardList::Part;

// An open window with the screen loaded. The page is not deleted here once it is pushed, and the
// QPointer turns null if it is destroyed. Members that take a uuid look its row up again at each
// call, because rows move when a work is deleted or a filter changes.
struct Shown
{
    Navigator nav;
    QPointer<TravauxPlanifiesScreen> screen;

    // Without a tree the screen starts on the works of all trees; with one it starts filtered on
    // it. The width is set before the window is shown, so the first layout is already the one
    // under test. A check that fails in here ends the constructor, not the test that called it.
    explicit Shown(std::optional<QString> tree = std::nullopt, int width = 1280)
    {
        nav.resize(width, 860);
        screen = new TravauxPlanifiesScreen(std::move(tree));
        nav.push(screen);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        QTRY_VERIFY(!screen->isLoading());
    }
    WorkCardList *list() const { return screen->workList(); }
    // The works the list shows, in order.
    QStringList cards() const
    {
        // Lets posted events run first, so that a change the last action left in the queue is
        // already visible in the answer.
        QCoreApplication::processEvents();
        QStringList out;
        if (!list()->isVisible())
            return out;
        // Counts the rows left by the filters, not the works loaded: under Programmes this gives
        // "today" alone while four works are in memory. A hidden list has already returned empty
        // above, whatever its model holds.
        for (int row = 0; row < screen->workModel()->shownCount(); ++row)
            out.append(screen->workModel()->cardAt(row).travail.uuid());
        return out;
    }
    // A negative result means the uuid is not among the cards; press() checks for it, whereas
    // shown(), has() and focus() pass the row on, so their uuid must be listed when they are
    // called.
    int row(const QString &uuid) const { return screen->workModel()->rowOf(uuid); }
    QString shown(const QString &uuid, int role) const
    {
        return screen->workModel()->index(row(uuid)).data(role).toString();
    }
    bool has(const QString &uuid, Part part) const { return list()->partsOf(row(uuid)).contains(part); }
    // A click on a part of a card, brought into view first.
    void press(const QString &uuid, Part part)
    {
        const int at = row(uuid);
        QVERIFY2(at >= 0, qPrintable(uuid + " is not listed"));
        list()->scrollTo(screen->workModel()->index(at));
        // Must come after the scroll: the rectangle is in viewport coordinates, and one taken
        // earlier would send the click to where the card used to be. An empty rectangle means that
        // the card has no such part or does not show it.
        const QRect r = list()->partRect(at, part);
        QVERIFY(!r.isEmpty());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, r.center());
    }
    // The keyboard on a part of a card, as Tab leaves it.
    void focus(const QString &uuid, Part part)
    {
        // The part is set after the focus, so the one asked for wins over whatever the list picks
        // when it gains the keyboard.
        list()->setFocus(Qt::TabFocusReason);
        list()->setCurrent(row(uuid), part);
    }
    // What holds the keyboard: a part of a card, or a control by its name.
    static QString focused()
    {
        // The cards' buttons are parts of one widget, so the focus widget alone cannot tell them
        // apart. For the list the name comes from its current part, such as "editButton"; for
        // another control it is the object name, and with no focus at all it is empty.
        QWidget *w = QApplication::focusWidget();
        if (auto *cards = qobject_cast<WorkCardList *>(w))
            return cards->currentPartName();
        return w ? w->objectName() : QString();
    }
    // Clicks 8 px in from the top left corner, not in the middle, so the widget must be larger
    // than that both ways.
    void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, 8)); }
    OverlayDialog *dialog(const QString &name) const
    {
        // Visibility counts as well as the name: a closed dialog can stay a child of the navigator
        // until it is deleted. So a null result means "not open", which is what the waits on a
        // closing dialog rely on.
        for (OverlayDialog *d : nav.findChildren<OverlayDialog *>())
            if (d->objectName() == name && d->isVisible())
                return d;
        return nullptr;
    }
    PotPickerDialog *potPicker() const
    {
        // Same rule as dialog(), but found by type. Saving a new pot opens the picker again, so
        // callers ask for it afresh after each page change instead of keeping the pointer.
        for (auto *d : nav.findChildren<PotPickerDialog *>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    void shot(const QString &name) { saveScreenshot(&nav, name); }
};

} // namespace

// Each test fills its own Collection, so no test depends on another's rows. What outlives a test
// is held by the process: queued answers, injected database faults, the screen's read hook and the
// picture cache. A test that touches one of the last three has to reset it itself.
class TestTravauxPlanifiesScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Paris");
        // Makes the C library take up the new TZ. Works are dated in local time and the clocks
        // change on 2026-03-29, between "today" and "empty-step", so the day a stored time falls
        // on depends on the zone.
        tzset();
        FrenchLocale::makeDefault();
        // The theme is applied only when pictures are wanted, so the sizes and positions checked
        // below have to hold with it and without it.
        if (screenshotsWanted())
            AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }
    // QtTest calls this after each test and each data row, failed ones included. An answer left
    // over by a test that stopped before its question would otherwise be taken by the first
    // question of the next one.
    void cleanup() { ConfirmDialog::clearQueuedAnswers(); }

    void listFiltersAndBadges()
    {
        // Declared before Shown for two reasons: the rows exist when the screen first reads, and,
        // locals being destroyed in reverse order, the screen goes before its database. The tests
        // below keep this order.
        Collection f;
        Shown s;
        QCOMPARE(s.screen->title(), QString("Interventions planifiées (4)"));
        QCOMPARE(s.cards(), (QStringList{"late", "today", "empty-step", "repot"}));
        // Lateness goes by the day: the work of 14 March is late on the 15th, while the one dated
        // the 15th is still planned.
        QCOMPARE(s.shown("late", WorkCardModel::StatusRole), QString("En retard"));
        QCOMPARE(s.shown("today", WorkCardModel::StatusRole), QString("Planifié"));
        QVERIFY(s.has("repot", Part::Substrat));
        QVERIFY(!s.has("late", Part::Substrat));
        s.shot("planned_1280");

        s.click(s.screen->findChild<QPushButton *>("originChip_Programmes"));
        QCOMPARE(s.cards(), QStringList{"today"});
        s.click(s.screen->findChild<QPushButton *>("originChip_Manuels"));
        QCOMPARE(s.cards(), (QStringList{"late", "empty-step", "repot"}));
        QCOMPARE(s.screen->title(), QString("Interventions planifiées (3)"));
        // Back to all origins before the type filter is tried, so the four cards expected at the
        // end depend on the type filter alone.
        s.click(s.screen->findChild<QPushButton *>("originChip_Tous"));

        // The type picker closed without a choice clears the filter.
        s.screen->setTypeFilter(QString("t-rempotage"));
        QCOMPARE(s.cards(), QStringList{"repot"});
        s.click(s.screen->findChild<QPushButton *>("typeFilterChip"));
        auto *sheet = s.nav.findChild<SearchPickerSheet *>();
        QVERIFY(sheet);
        QTest::keyClick(sheet->searchField(), Qt::Key_Escape);
        // Escape must do more than close the sheet: the screen was filtered on "t-rempotage" with
        // one card, and leaving without a choice brings all four back.
        QTRY_COMPARE(s.cards().size(), 4);
        QVERIFY(!s.screen->typeFilter());
    }

    // Both pickers list names as a French reader orders them: accented
    // initials among their letter, capitals and small letters together.
    void pickersListNamesInFrenchOrder()
    {
        Collection f;
        f.db->insert("bonsai", Row{{"uuid", "b3"}, {"nom", "olivier"}});
        f.db->insert("bonsai", Row{{"uuid", "b4"}, {"nom", "Abricotier"}});
        // Removes whatever other types the database came with, so the picker's content can be
        // compared exactly. It has to run before "t-elagage" is inserted, which it would delete
        // too.
        f.db->execute("DELETE FROM tache_type WHERE uuid NOT IN ('t-taille', 't-rempotage')");
        f.db->insert("tache_type", Row{{"uuid", "t-elagage"}, {"libelle", "Élagage"}});
        Shown s;
        s.click(s.screen->findChild<QPushButton *>("treeFilterField"));
        auto *sheet = s.nav.findChild<SearchPickerSheet *>();
        QVERIFY(sheet);
        // Plain code point order would give Abricotier, Pin, olivier, Érable, since capitals come
        // before small letters and É after both. The expected order differs from it at three
        // places of four.
        QCOMPARE(sheet->shownLabels(), (QStringList{"Abricotier", "Érable", "olivier", "Pin"}));
        QTest::keyClick(sheet->searchField(), Qt::Key_Escape);
        // The first sheet must be gone before the next opens: findChild() looks only for the type
        // and could hand back the old one, with tree names instead of work types.
        QTRY_VERIFY(!s.nav.findChild<SearchPickerSheet *>());
        s.click(s.screen->findChild<QPushButton *>("typeFilterChip"));
        sheet = s.nav.findChild<SearchPickerSheet *>();
        QVERIFY(sheet);
        QCOMPARE(sheet->shownLabels(), (QStringList{"Élagage", "Rempotage", "Taille"}));
        QTest::keyClick(sheet->searchField(), Qt::Key_Escape);
    }

    void openedForOneTree()
    {
        Collection f;
        // 600 is the widest window still laid out as narrow; the resize to 601 at the end of the
        // test crosses the limit by one pixel.
        Shown s(QString("b2"), 600);
        QVERIFY(s.screen->isNarrow());
        QCOMPARE(s.cards(), (QStringList{"empty-step", "repot"}));
        QCOMPARE(s.screen->findChild<QPushButton *>("treeFilterField")->text(), QString("Pin"));
        s.shot("planned_600");
        s.press("repot", Part::Edit);
        s.shot("edit_dialog_600");
        // Cancelled rather than saved, so "repot" keeps its place and clearing the tree filter
        // afterwards must bring back all four works.
        QTest::mouseClick(s.dialog("editTravailDialog")->findChild<QPushButton *>("workCancelButton"), Qt::LeftButton);
        QTRY_VERIFY(!s.dialog("editTravailDialog"));
        s.click(s.screen->findChild<QToolButton *>("treeFilterClear"));
        QCOMPARE(s.cards().size(), 4);
        s.nav.resize(601, 860);
        QTRY_VERIFY(!s.screen->isNarrow());
    }

    // At every width, with a long name and a long type, every card shows its
    // tree's name (whole or cut with "…") and keeps its delete button in
    // sight; Tab walks the buttons as they stand, and reaches the last.
    void deleteButtonStaysInSight_data()
    {
        QTest::addColumn<int>("width");
        // 600 and 601 stand on either side of the narrow limit; the widths just above it leave the
        // wide layout the least room for its buttons.
        for (int width : {600, 601, 612, 625, 700, 1280, 1920})
            QTest::newRow(qPrintable(QString::number(width))) << width;
    }
    void deleteButtonStaysInSight()
    {
        QFETCH(int, width);
        Collection f;
        // The names are lengthened before the screen exists, so the very first layout has to cope
        // with them, with no later relayout to put it right.
        f.db->execute(
            "UPDATE bonsai SET nom = 'Érable du Japon Deshojo, forêt de sept arbres sur roche' WHERE uuid = 'b1'");
        f.db->execute("UPDATE tache_type SET libelle = 'Rempotage avec taille des racines et changement de pot' "
                      "WHERE uuid = 't-rempotage'");
        // Joins the long name and the long type on one card, with the substrate button as well.
        // Its date, two days after "repot", makes it the last of the five cards, the one that Tab
        // then walks through.
        f.work("long-repot", "b1", localMs(2026, 4, 12), "t-rempotage", {}, "Préparer le substrat la veille");
        Shown s(std::nullopt, width);
        QCOMPARE(s.screen->isNarrow(), width <= TravauxPlanifiesScreen::kNarrowMaxWidth);
        WorkCardList *list = s.list();
        const QRect sight = list->viewport()->rect();
        QCOMPARE(s.cards().size(), 5);
        for (const QString &uuid : s.cards()) {
            // Brings the card into view before it is measured. The check below it is on left and
            // right only: a card may be cut at the bottom, but its delete button may not run off
            // the side.
            list->scrollTo(s.screen->workModel()->index(s.row(uuid)));
            const QRect at = list->partRect(s.row(uuid), Part::Delete);
            QVERIFY2(
                sight.left() <= at.left() && at.right() <= sight.right(),
                qPrintable(QString("%1: %2..%3 in 0..%4").arg(uuid).arg(at.left()).arg(at.right()).arg(sight.right())));
        }
        for (const QString &uuid : s.cards()) {
            const QString name = s.shown(uuid, Qt::DisplayRole);
            const QString shown = list->shownName(s.row(uuid));
            // A shortened name must keep at least three characters before the "…", so a card cut
            // down to the mark alone fails.
            QVERIFY2(shown == name || (shown.size() >= 4 && shown.endsWith(QChar(0x2026))),
                     qPrintable(QString("%1: « %2 »").arg(uuid, shown)));
        }
        if (width == 612)
            s.shot("planned_612_long_names");
        // Starts on the tree part; three Tabs then pass the substrate and edit buttons and end on
        // delete. The key goes to the focus widget each time, so focus slipping out of the list
        // would show up in the names collected.
        s.focus("long-repot", Part::Tree);
        QStringList walked{s.focused()};
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << s.focused();
        }
        QCOMPARE(walked, (QStringList{"openBonsaiButton", "substratButton", "editButton", "deleteButton"}));
        // Space on the focused button deletes, after the question.
        QCOMPARE(QApplication::focusWidget(), list);
        // Queued before the key press, because the question comes up while that press is being
        // handled and needs its answer at once.
        ConfirmDialog::queueAnswer(true);
        QTest::keyClick(list, Qt::Key_Space);
        QTRY_COMPARE(f.db->scalar("SELECT COUNT(*) FROM travail WHERE uuid = 'long-repot'").toInt(), 0);
        ConfirmDialog::clearQueuedAnswers();
    }

    // A card deleted by keys: the keyboard stays among the list and its
    // filters, never back on the tree field at the top, the arrow or the
    // page itself.
    void deletedCardKeepsTheKeyboardInPlace_data()
    {
        QTest::addColumn<QString>("deleted");
        // Under the programme filter "today" is alone, so its deletion leaves no card to take the
        // keyboard. In the other row "late" goes and "today" remains in the list of tree b1.
        QTest::newRow("only card") << "today";
        QTest::newRow("first of two") << "late";
    }
    void deletedCardKeepsTheKeyboardInPlace()
    {
        QFETCH(QString, deleted);
        Collection f;
        Shown s(QString("b1"));
        // Qt reports a focus widget only while one of the application's windows is active; without
        // this wait it could be null whatever the screen does.
        QVERIFY(QTest::qWaitForWindowActive(&s.nav));
        if (deleted == "today")
            s.screen->setOriginFilter(TravauxPlanifiesScreen::OriginFilter::template_);
        s.focus(deleted, Part::Delete);
        ConfirmDialog::queueAnswer(true);
        QTest::keyClick(s.list(), Qt::Key_Space);
        QTRY_COMPARE(f.db->scalar("SELECT COUNT(*) FROM travail WHERE uuid = ?", {deleted}).toInt(), 0);
        // Accepts a focus inside the page's body, the tree field excepted. No focus at all fails
        // too, since the next key press would then reach nothing.
        const auto keptInPlace = [&s] {
            QWidget *focused = QApplication::focusWidget();
            return focused && s.screen->body()->isAncestorOf(focused)
                && focused->objectName() != QString("treeFilterField");
        };
        QTRY_VERIFY2(keptInPlace(), qPrintable(Shown::focused()));
    }

    void deleteInPlace()
    {
        Collection f;
        Shown s(QString("b1"));
        s.screen->setOriginFilter(TravauxPlanifiesScreen::OriginFilter::template_);
        ConfirmDialog::queueAnswer(true);
        s.press("today", Part::Delete);
        // No waiting from here on: the question, the deletion, the new title and the empty text
        // must all be in place by the time the click returns.
        QCOMPARE(ConfirmDialog::lastQuestion(), QString("Cette action est irréversible."));
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM travail WHERE uuid = 'today'").toLongLong(), qint64(0));
        QCOMPARE(s.screen->title(), QString("Interventions planifiées (0)"));
        QVERIFY(s.screen->findChild<QLabel *>("emptyText")->isVisible());
    }

    // Works stored in another order than their dates: the list shows the
    // earliest first, and keeps that order after a deletion and through the
    // filters.
    void deletionKeepsTheDateOrder()
    {
        Collection f;
        // The three extra works are stored as May, March, June and after the fixture's own, so
        // reading them in row order would put "march" behind "repot" instead of third.
        f.work("may", "b1", localMs(2026, 5, 1), "t-taille");
        f.work("march", "b2", localMs(2026, 3, 20), "t-taille");
        f.work("june", "b1", localMs(2026, 6, 1), "t-taille", "step-2");
        Shown s;
        QCOMPARE(s.cards(), (QStringList{"late", "today", "march", "empty-step", "repot", "may", "june"}));
        ConfirmDialog::queueAnswer(true);
        s.press("empty-step", Part::Delete);
        QCOMPARE(s.cards(), (QStringList{"late", "today", "march", "repot", "may", "june"}));
        // Looks at the works the screen holds, besides the cards: seven less the one deleted, with
        // "march" still third. Manuels then drops "today" and "june", the two with a step, and
        // Tous has to bring both back in their places.
        QCOMPARE(s.screen->travaux().size(), 6);
        QCOMPARE(s.screen->travaux().at(2).uuid(), QString("march"));
        s.click(s.screen->findChild<QPushButton *>("originChip_Manuels"));
        QCOMPARE(s.cards(), (QStringList{"late", "march", "repot", "may"}));
        s.click(s.screen->findChild<QPushButton *>("originChip_Tous"));
        QCOMPARE(s.cards(), (QStringList{"late", "today", "march", "repot", "may", "june"}));
    }

    void editKeepsWholeDaysAboveZero()
    {
        Collection f;
        // Expected to become 1, 2, 7: the second 7 is a duplicate, 2.5 loses its fraction, 0 and
        // -3 are dropped, and the rest is sorted. Seven days before 30 March is the 23rd, still
        // ahead of the fixture's day, so none of the three reminders is already past.
        f.work("w", "b1", localMs(2026, 3, 30), "t-taille", {}, {}, "[7,1,7,2.5,0,-3]");
        Shown s;
        s.press("w", Part::Edit);
        OverlayDialog *d = s.dialog("editTravailDialog");
        QVERIFY(d);
        QStringList shown;
        // Fields are looked up by number and skipped when absent, so an extra field for a dropped
        // day would show up as an additional entry.
        for (int i = 1; i <= 5; ++i)
            if (auto *e = d->findChild<QLineEdit *>("reminderField" + QString::number(i)))
                shown.append(e->text());
        QCOMPARE(shown, (QStringList{"1", "2", "7"}));
        QCOMPARE(d->findChild<QLabel *>("plannedDateLabel")->text(), QString("Date prévue : 30/03/2026"));
        s.shot("edit_dialog_1280");
        QTest::mouseClick(d->findChild<QPushButton *>("workSaveButton"), Qt::LeftButton);
        QTRY_VERIFY(!s.dialog("editTravailDialog"));
        // Saving with nothing changed stores the tidied days in place of the original text, and
        // gives one notification row for each of them.
        QCOMPARE(f.db->scalar("SELECT reminders_json FROM travail WHERE uuid = 'w'").toString(), QString("[1,2,7]"));
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM notifications WHERE travail_uuid = 'w'").toLongLong(), qint64(3));

        // Marked done: no days stay behind, no reminder rows, the work leaves the list.
        s.press("w", Part::Edit);
        // Looked up again because the first dialog has closed; the old pointer must not be used
        // past that.
        d = s.dialog("editTravailDialog");
        d->findChild<QCheckBox *>("markDoneSwitch")->click();
        QVERIFY(!d->findChild<QWidget *>("remindersSection")->isVisible());
        QCOMPARE(d->findChild<QLabel *>("doneDateLabel")->text(), QString("Date réalisée : 15/03/2026"));
        QTest::mouseClick(d->findChild<QPushButton *>("workSaveButton"), Qt::LeftButton);
        QTRY_VERIFY(!s.dialog("editTravailDialog"));
        QCOMPARE(f.db->scalar("SELECT done FROM travail WHERE uuid = 'w'").toLongLong(), qint64(1));
        // The column goes back to null, not to an empty JSON list.
        QVERIFY(f.db->scalar("SELECT reminders_json FROM travail WHERE uuid = 'w'").isNull());
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM notifications WHERE travail_uuid = 'w'").toLongLong(), qint64(0));
        QTRY_VERIFY(!s.cards().contains("w"));
    }

    // A programme work marked done in its editor leaves its day's reminder
    // to the trees still to do; the last one takes the reminder away.
    void aProgrammeWorkSavedDoneNarrowsItsDay()
    {
        Collection f;
        const QDate day(2026, 3, 28);
        // Run before the screen opens. It gives both trees a work on the same day, tied by one
        // group uuid, which is also the uuid of the day's single notification.
        applyOneDayProgramme({"b1", "b2"}, day, "taille");
        const QString body = "SELECT body FROM notifications WHERE uuid = '" + programmeDayGroup(day) + "'";
        QCOMPARE(f.db->scalar(body).toString(), QString("2 bonsaïs — taille"));
        Shown s;
        // b2 is done first, so the reminder left over must name b1's tree: "2 bonsaïs — taille"
        // becomes "Érable — taille". The uuids were made by the programme, hence the lookup by
        // tree and group.
        for (const QString &tree : QStringList{"b2", "b1"}) {
            const QString uuid = f.db->scalar("SELECT uuid FROM travail WHERE bonsai_uuid = ? AND group_uuid = ?",
                                              {tree, programmeDayGroup(day)})
                                     .toString();
            s.press(uuid, Part::Edit);
            OverlayDialog *d = s.dialog("editTravailDialog");
            QVERIFY(d);
            d->findChild<QCheckBox *>("markDoneSwitch")->click();
            QTest::mouseClick(d->findChild<QPushButton *>("workSaveButton"), Qt::LeftButton);
            QTRY_VERIFY(!s.dialog("editTravailDialog"));
            QCOMPARE(f.db->scalar("SELECT done FROM travail WHERE uuid = ?", {uuid}).toLongLong(), qint64(1));
            // The finished work keeps its group: the reminder shrinks because the work is done,
            // not because it has left the day.
            QCOMPARE(f.db->scalar("SELECT group_uuid FROM travail WHERE uuid = ?", {uuid}).toString(),
                     programmeDayGroup(day));
            if (tree == QString("b2"))
                QCOMPARE(f.db->scalar(body).toString(), QString("Érable — taille"));
        }
        // With no tree left to do, the query finds no body to return and scalar() gives an empty
        // QVariant.
        QCOMPARE(f.db->scalar(body), QVariant());
    }

    // A work deleted elsewhere while its editor was open: nothing is
    // written, no reminder of it is left behind, the grower is told and the
    // card goes.
    void aWorkGoneMeanwhileIsNotSaved()
    {
        Collection f;
        f.work("w", "b1", localMs(2026, 3, 30), "t-taille", {}, {}, "[1]");
        Shown s;
        s.press("w", Part::Edit);
        OverlayDialog *d = s.dialog("editTravailDialog");
        QVERIFY(d);
        // Deletes the row behind the open editor, which still holds the work and its reminder of
        // one day. Saving must notice this and not recreate either of them.
        f.db->remove("travail", "uuid = ?", {"w"});
        QTest::mouseClick(d->findChild<QPushButton *>("workSaveButton"), Qt::LeftButton);
        QTRY_VERIFY(!s.dialog("editTravailDialog"));
        QCOMPARE(SnackBar::find(&s.nav)->text(),
                 QString("Cette intervention n’existe plus : rien n’a été enregistré."));
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM notifications WHERE travail_uuid = 'w'").toLongLong(), qint64(0));
        QTRY_VERIFY(!s.cards().contains("w"));
    }

    // A save that fails says so in the words every work editor uses, keeps
    // the dialog open and writes nothing; saved again, it goes through.
    void aFailedSaveKeepsTheDialog()
    {
        Collection f;
        f.work("w", "b1", localMs(2026, 3, 30), "t-taille", {}, {}, "[1]");
        Shown s;
        s.press("w", Part::Edit);
        OverlayDialog *d = s.dialog("editTravailDialog");
        QVERIFY(d);
        d->findChild<QCheckBox *>("markDoneSwitch")->click();
        // Armed just before the click and cleared right after it, ahead of the checks, so a
        // failing check cannot leave the fault to the next test. This also means that the save has
        // to run entirely within the click.
        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "UPDATE travail");
        QTest::mouseClick(d->findChild<QPushButton *>("workSaveButton"), Qt::LeftButton);
        SqliteDatabase::clearFaultsForTesting();
        QVERIFY(s.dialog("editTravailDialog"));
        const QString said = SnackBar::find(&s.nav)->text();
        QVERIFY2(said.startsWith("L’intervention n’a pas été enregistrée : Le disque est plein"), qPrintable(said));
        QCOMPARE(f.db->scalar("SELECT done FROM travail WHERE uuid = 'w'").toLongLong(), qint64(0));
        // Same dialog, with the done switch still on: the failure must not have lost what was
        // entered, so a second click is enough to store the work as done.
        QTest::mouseClick(d->findChild<QPushButton *>("workSaveButton"), Qt::LeftButton);
        QTRY_VERIFY(!s.dialog("editTravailDialog"));
        QCOMPARE(f.db->scalar("SELECT done FROM travail WHERE uuid = 'w'").toLongLong(), qint64(1));
    }

    // A card leads to its tree's page and to its work's substrate.
    void cardOpensItsTreeAndSubstrate()
    {
        Collection f;
        Shown s;
        s.press("repot", Part::Tree);
        // The tree's page is expected as soon as the click returns, whereas the substrate page
        // further down is waited for.
        auto *tree = qobject_cast<BonsaiDetailScreen *>(s.nav.currentPage());
        QVERIFY(tree);
        QCOMPARE(tree->bonsai().uuid(), QString("b2"));
        s.nav.pop();
        s.press("repot", Part::Substrat);
        QTRY_VERIFY(qobject_cast<SubstratDetailScreen *>(s.nav.currentPage()));
    }

    void repottingLeadsToTheNewPot()
    {
        Collection f;
        // Sorts after "Ardoise", so a picker that simply took the last pot by name would choose
        // this one and fail the check on the selection.
        f.db->insert("pot", Row{{"uuid", "p-zen"}, {"nom", "Zen"}});
        Shown s;
        s.press("repot", Part::Edit);
        OverlayDialog *d = s.dialog("editTravailDialog");
        d->findChild<QCheckBox *>("markDoneSwitch")->click();
        ConfirmDialog::queueAnswer(true);
        QTest::mouseClick(d->findChild<QPushButton *>("workSaveButton"), Qt::LeftButton);
        QCOMPARE(ConfirmDialog::lastQuestion(), QString("Souhaitez-vous saisir le substrat utilisé pour ce travail ?"));
        QTRY_VERIFY(qobject_cast<SubstratDetailScreen *>(s.nav.currentPage()));
        // Leaves the mix page without saving anything; the pot question must still follow.
        s.nav.pop();
        QTRY_VERIFY(s.potPicker());
        QTest::mouseClick(s.potPicker()->findChild<QPushButton *>("potPickerNewPot"), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<AddPotScreen *>(s.nav.currentPage()));
        auto *name = s.nav.currentPage()->findChild<QLineEdit *>("potNameEdit");
        QTest::keyClicks(name, "Ardoise");
        QTest::mouseClick(s.nav.currentPage()->findChild<QPushButton *>("potSaveButton"), Qt::LeftButton);
        // Saving the pot returns to the list and opens the picker again with the new pot chosen,
        // but the tree gets it only once Confirm is pressed.
        QTRY_COMPARE(s.nav.currentPage(), s.screen.data());
        QTRY_VERIFY(s.potPicker());
        const QString created = f.db->scalar("SELECT uuid FROM pot WHERE nom = 'Ardoise'").toString();
        QVERIFY(s.potPicker()->selection().has_value());
        QCOMPARE(s.potPicker()->selection()->uuid(), created); // not "Zen", the last by name
        QTest::mouseClick(s.potPicker()->findChild<QPushButton *>("potPickerConfirm"), Qt::LeftButton);
        QTRY_COMPARE(f.db->scalar("SELECT pot_uuid FROM bonsai WHERE uuid = 'b2'").toString(), created);
        QTRY_VERIFY(!s.cards().contains("repot"));
    }

    // A repotting marked done by keys, through its mix and the pot question
    // (a new pot made on the way), or with its mix put off: the keyboard
    // ends on the same button of the card that took its place, so that
    // Return goes on with that work instead of leaving the list.
    void repottingByKeysEndsOnTheNextCard_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("Confirmer") << "Confirmer";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("Plus tard") << "Plus tard";
    }
    void repottingByKeysEndsOnTheNextCard()
    {
        QFETCH(QString, ending);
        Collection f;
        SubstratWrites::insertSubstrat(Substrat("Kiryu", {}, {.uuid = QString("s-kiryu")}));
        // Ten days after "repot", it is the next card and moves into its row once that work is
        // done. The keyboard is expected to end there.
        f.work("after", "b1", localMs(2026, 4, 20), "t-taille");
        Shown s;
        QVERIFY(QTest::qWaitForWindowActive(&s.nav));
        // Sends the shortcut to whatever holds the keyboard at that moment, so the test also fails
        // if a page or dialog opens without taking the focus.
        const auto keys = [](QKeySequence::StandardKey key) {
            QTest::keySequence(QApplication::focusWidget(), QKeySequence(key));
        };
        const auto press = [](QWidget *button) {
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Return);
        };

        s.focus("repot", Part::Edit);
        QTest::keyClick(s.list(), Qt::Key_Return);
        OverlayDialog *d = s.dialog("editTravailDialog");
        QVERIFY(d);
        auto *doneSwitch = d->findChild<QCheckBox *>("markDoneSwitch");
        doneSwitch->setFocus(Qt::TabFocusReason);
        QTest::keyClick(doneSwitch, Qt::Key_Space);
        QVERIFY(doneSwitch->isChecked());
        keys(QKeySequence::Save);
        // No answer is queued in this test: the real dialog opens, and its Yes or No button is
        // pressed with Return.
        QTRY_VERIFY(s.dialog("confirmDialog"));
        const bool later = ending == "Plus tard";
        // Must exist before the question is answered, since putting the mix off may reload the
        // list straight away and the reset would be missed.
        QSignalSpy reloaded(s.screen->workModel(), &QAbstractItemModel::modelReset);
        press(s.dialog("confirmDialog")->findChild<QPushButton *>(later ? "confirmDialogNo" : "confirmDialogYes"));
        if (!later) {
            QTRY_VERIFY(qobject_cast<SubstratDetailScreen *>(s.nav.currentPage()));
            auto *composition = qobject_cast<SubstratDetailScreen *>(s.nav.currentPage());
            composition->fieldFor("s-kiryu")->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(composition->fieldFor("s-kiryu"), "100");
            keys(QKeySequence::Save);
            QTRY_VERIFY(s.potPicker());
            press(s.potPicker()->findChild<QPushButton *>("potPickerNewPot"));
            QTRY_VERIFY(qobject_cast<AddPotScreen *>(s.nav.currentPage()));
            auto *name = s.nav.currentPage()->findChild<QLineEdit *>("potNameEdit");
            // Waits for the page to put the keyboard in the name field by itself; the test never
            // sets it there.
            QTRY_COMPARE(QApplication::focusWidget(), name);
            QTest::keyClicks(name, "Ardoise");
            keys(QKeySequence::Save);
            QTRY_COMPARE(s.nav.currentPage(), s.screen.data());
            QTRY_VERIFY(s.potPicker());
            QTRY_VERIFY(s.potPicker()->isAncestorOf(QApplication::focusWidget()));
            // Return confirms the new pot, while Escape leaves the tree without one. "Ardoise" has
            // been created in both cases, but after Escape the LEFT JOIN finds no pot and the name
            // reads as empty.
            QTest::keyClick(QApplication::focusWidget(), ending == "Escape" ? Qt::Key_Escape : Qt::Key_Return);
            QTRY_VERIFY(!s.potPicker());
            QCOMPARE(f.db->scalar("SELECT p.nom FROM bonsai b LEFT JOIN pot p ON p.uuid = b.pot_uuid "
                                  "WHERE b.uuid = 'b2'")
                         .toString(),
                     ending == "Escape" ? QString() : QString("Ardoise"));
        }
        QCOMPARE(f.db->scalar("SELECT done FROM travail WHERE uuid = 'repot'").toLongLong(), qint64(1));
        // The focus is checked only after the list has been read again: before that, "editButton"
        // could still be the one on the card about to go.
        QTRY_VERIFY(reloaded.size() > 0);
        QTRY_COMPARE(Shown::focused(), QString("editButton"));
        QCOMPARE(s.list()->currentIndex().row(), s.row("after"));
        // Return goes on with that work, on the same page.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(s.nav.currentPage(), s.screen.data());
        QVERIFY(s.dialog("editTravailDialog"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!s.dialog("editTravailDialog"));
    }

    // Widening the window makes the cards above the current one shorter:
    // the current card stays whole in sight, not half under the filters.
    void currentCardStaysInSightWhenWidened()
    {
        Collection f;
        const QString comment = QStringLiteral("Pincer les pousses de l’année au-dessus de la deuxième feuille, "
                                               "retirer les aiguilles de l’an passé et ligaturer les branches "
                                               "basses qui retombent vers le pot");
        // Fourteen works from 1 to 14 May, each with a comment long enough to wrap. In a wider
        // window it needs fewer lines, so the cards above "long-08" shrink and its position moves.
        for (int i = 0; i < 14; ++i)
            f.work(QString("long-%1").arg(i, 2, 10, QChar('0')), "b1", localMs(2026, 5, 1 + i), "t-taille", {},
                   comment);
        Shown s(std::nullopt, 1280);
        QVERIFY(QTest::qWaitForWindowActive(&s.nav));
        s.focus("long-08", Part::Edit);
        const QModelIndex current = s.list()->currentIndex();
        // Puts the card at the very top, where the slightest shift would hide part of it.
        s.list()->scrollTo(current, QAbstractItemView::PositionAtTop);
        s.shot("planned_works_current_before_widening_1280");
        s.nav.resize(1920, 860);
        QTRY_VERIFY(s.list()->width() > 1500);
        QCoreApplication::processEvents();
        s.shot("planned_works_current_after_widening_1920");
        // Takes the card's rectangle after the resize has been handled. The viewport must contain
        // it whole, not just touch it.
        const QRect card = s.list()->visualRect(s.list()->currentIndex());
        QVERIFY2(s.list()->viewport()->rect().contains(card),
                 qPrintable(QString("card at %1..%2 in a list 0..%3")
                                .arg(card.top())
                                .arg(card.bottom())
                                .arg(s.list()->viewport()->height())));
        QCOMPARE(s.list()->currentIndex().row(), s.row("long-08"));
    }

    // A repotting marked done here on the chosen day asks for its mix,
    // stores it with the work, offers the tree's pots, and leaves the list.
    void doneRepottingAsksForItsMix_data()
    {
        QTest::addColumn<QDate>("doneOn");
        QTest::addColumn<int>("width");
        // Both back-dated rows choose a day a year before the planned one, the second in the
        // narrow layout; the last row keeps the fixture's own day.
        QTest::newRow("back-dated") << QDate(2025, 4, 1) << 1280;
        QTest::newRow("back-dated-600") << QDate(2025, 4, 1) << 600;
        QTest::newRow("latest") << QDate(2026, 3, 15) << 1280;
    }
    void doneRepottingAsksForItsMix()
    {
        QFETCH(QDate, doneOn);
        QFETCH(int, width);
        Collection f;
        SubstratWrites::insertSubstrat(Substrat("Kiryu", {}, {.uuid = QString("s-kiryu")}));
        Shown s(std::nullopt, width);

        s.press("repot", Part::Edit);
        OverlayDialog *d = s.dialog("editTravailDialog");
        QVERIFY(d);
        d->findChild<QCheckBox *>("markDoneSwitch")->click();
        QTest::mouseClick(d->findChild<QPushButton *>("doneDateLabelChange"), Qt::LeftButton);
        // The date dialog opens over the editor, which stays open beneath it: d is used again to
        // save once the day is chosen.
        OverlayDialog *day = s.dialog("frenchDateDialog");
        QVERIFY(day);
        day->findChild<QCalendarWidget *>("dateDialogCalendar")->setSelectedDate(doneOn);
        QTest::mouseClick(day->findChild<QPushButton *>("dateDialogOk"), Qt::LeftButton);
        QTRY_VERIFY(!s.dialog("frenchDateDialog"));
        ConfirmDialog::queueAnswer(true);
        QTest::mouseClick(d->findChild<QPushButton *>("workSaveButton"), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<SubstratDetailScreen *>(s.nav.currentPage()));
        auto *composition = qobject_cast<SubstratDetailScreen *>(s.nav.currentPage());
        QTest::keyClicks(composition->fieldFor("s-kiryu"), "100");
        QTest::mouseClick(composition->findChild<QPushButton *>("saveCompositionButton"), Qt::LeftButton);

        QTRY_VERIFY(s.potPicker());
        s.shot(QStringLiteral("planned_works_pot_after_mix_") + QTest::currentDataTag());
        // Skipping the pot must not undo anything: the work stays done, with its day and its mix.
        QTest::mouseClick(s.potPicker()->findChild<QPushButton *>("potPickerSkip"), Qt::LeftButton);
        QTRY_VERIFY(!s.potPicker());
        // done_date is stored in milliseconds, so it is turned back into a local date before being
        // compared with the chosen day.
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(
                     f.db->scalar("SELECT done_date FROM travail WHERE uuid = 'repot'").toLongLong())
                     .date(),
                 doneOn);
        // group_concat joins the names with commas, so a second row for this work would show up
        // and fail the comparison as surely as a wrong name.
        QCOMPARE(f.db->scalar("SELECT group_concat(substrat_nom) FROM travaux_substrat WHERE travail_uuid = 'repot'")
                     .toString(),
                 QString("Kiryu"));
        QTRY_VERIFY(!s.cards().contains("repot"));
    }

    void thumbnailIsTheCoverElseTheOldestPhoto()
    {
        Collection f;
        // The newer photo is stored first, so taking the first row found would give new.jpg. Only
        // created_at, 1000 against 2000, makes old.jpg the right one.
        f.db->insert("photo",
                     Row{{"uuid", "p2"}, {"path", "photos/b/new.jpg"}, {"travail_uuid", "late"}, {"created_at", 2000}});
        f.db->insert("photo",
                     Row{{"uuid", "p1"}, {"path", "photos/b/old.jpg"}, {"travail_uuid", "late"}, {"created_at", 1000}});
        f.db->execute("UPDATE travail SET cover_photo_path = 'photos/b/cover.jpg' WHERE uuid = 'today'");
        QDir(f.root).mkpath("photos/b");
        for (const char *name : {"photos/b/old.jpg", "photos/b/new.jpg"}) {
            QFile file(f.root + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // One letter is not a picture, which does not matter here: the role returns a path,
            // and only the path is compared.
            file.write("x");
        }
        Shown s;
        // Its photos are read once its card is drawn.
        QTRY_COMPARE(s.shown("late", WorkCardModel::PictureRole), QString("photos/b/old.jpg"));
        QCOMPARE(s.shown("today", WorkCardModel::PictureRole), QString("photos/b/cover.jpg"));
        QCOMPARE(s.shown("repot", WorkCardModel::PictureRole), QString());
    }

    // A card learning that it has no picture is drawn again with its
    // placeholder, not left on the bare ground of a card still being read.
    void cardWithoutPictureIsDrawnAgain()
    {
        Collection f;
        Shown s;
        WorkCardModel *model = s.screen->workModel();
        // Waits until the first reading of pictures has reached this card, so that no late answer
        // mixes with the signals counted below.
        QTRY_VERIFY(model->cardAt(s.row("repot")).pictureKnown);
        // As after the list is read again: the photos not yet known.
        QList<WorkCard> cards = model->cards();
        for (WorkCard &card : cards)
            card.pictureKnown = false;
        model->setCards(cards, {});
        // Created after setCards(), so it counts only what setPicture() sends. An empty path is
        // news too: the card is now known to have no picture and must be announced as changed,
        // once.
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        model->setPicture("repot", QString());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), s.row("repot"));
        QVERIFY(model->cardAt(s.row("repot")).pictureKnown);
    }

    // The earliest works are drawn from a read of their own, before the
    // whole list, which then holds every work in the same order: works
    // stored out of their dates' order, two on one day, and done works
    // older than all of them.
    void earliestWorksComeFirstThenEveryWork()
    {
        Collection f;
        f.db->transaction([&] {
            for (int i = 0; i < 100; ++i) {
                // 37 and 100 share no factor, so the hundred values are the days 0 to 99, each
                // once but out of order: 0, 37, 74, 11 and so on.
                const int day = (i * 37) % 100;
                // Adding days of 24 hours is exact here: from 1 June, 99 days on is early
                // September, and the clocks do not change in between.
                f.work(QStringLiteral("w%1").arg(day, 3, 10, QLatin1Char('0')), i % 2 ? "b1" : "b2",
                       localMs(2026, 6, 1) + day * 86400000LL, "t-taille");
            }
            // Shares day 10 with "w010" but is stored later. Both reads must settle the tie the
            // same way, or the two cards would swap when the full list arrives.
            f.work("w010-again", "b2", localMs(2026, 6, 1) + 10 * 86400000LL, "t-taille");
            // Older than all the open works: a first read that took the earliest rows and dropped
            // the done ones afterwards would come back short.
            for (int i = 0; i < 30; ++i)
                f.db->insert("travail",
                             Row{{"uuid", QStringLiteral("old-%1").arg(i)},
                                 {"bonsai_uuid", "b1"},
                                 {"planned_date", localMs(2025, 1, 1) + i * 86400000LL},
                                 {"done", 1}});
        });
        QStringList everyWork;
        // The order the screen has to match: by date, then by rowid for works of the same day. IS
        // NOT 1 also keeps rows whose done is null. 100 works, the extra one and the fixture's
        // four make 105.
        for (const Row &row : f.db->query("SELECT uuid FROM travail WHERE done IS NOT 1 ORDER BY planned_date, rowid"))
            everyWork.append(row.value("uuid").toString());
        QCOMPARE(everyWork.size(), 105);
        QVERIFY(everyWork.indexOf("w010-again") == everyWork.indexOf("w010") + 1);

        Navigator nav;
        nav.resize(1280, 860);
        auto *screen = new TravauxPlanifiesScreen;
        QList<QStringList> lists;
        QList<bool> loading;
        // Shown is not used here because it returns after the load. Connecting before the push
        // catches both fillings of the model, along with whether the screen still counted as
        // loading at each.
        connect(screen->workModel(), &QAbstractItemModel::modelReset, screen, [&] {
            QStringList shown;
            for (int row = 0; row < screen->workModel()->shownCount(); ++row)
                shown.append(screen->workModel()->cardAt(row).travail.uuid());
            lists.append(shown);
            loading.append(screen->isLoading());
        });
        nav.push(screen);
        nav.show();
        QTRY_VERIFY(!screen->isLoading());
        // Exactly two resets: the first kFirstWorks works while still loading, then the whole
        // list. A third would mean that the cards are rebuilt once more than needed.
        QCOMPARE(lists.size(), 2);
        QVERIFY(loading.first());
        QCOMPARE(lists.first(), everyWork.mid(0, TravauxPlanifiesScreen::kFirstWorks));
        QCOMPARE(lists.last(), everyWork);
        QCOMPARE(screen->title(), QString("Interventions planifiées (105)"));
    }

    // A work deleted from one of the first cards while the whole list is
    // being read stays out of the list that read brings.
    void aDeleteFromTheFirstCardsOutlivesTheReadUnderWay()
    {
        Collection f;
        QSemaphore rowsRead;
        QSemaphore goOn;
        // Holds the full read halfway: it reports on rowsRead that its rows are in, then waits on
        // goOn. The read must run on a thread other than this one, which has to go on and delete a
        // card meanwhile.
        TravauxPlanifiesScreen::setReadHookForTesting([&] {
            rowsRead.release();
            goOn.acquire();
        });
        // Also covers a check that fails midway: the waiting read is let go, then the hook is
        // removed, since it refers to semaphores local to this test. Ten permits leave room for
        // the hook being called more than once.
        const auto unhook = qScopeGuard([&] {
            goOn.release(10);
            TravauxPlanifiesScreen::setReadHookForTesting({});
        });
        Navigator nav;
        nav.resize(1280, 860);
        QPointer<TravauxPlanifiesScreen> screen = new TravauxPlanifiesScreen;
        nav.push(screen);
        nav.show();
        // These four cards come from the short first read; the full one is still held back, which
        // isLoading() confirms.
        QTRY_COMPARE(screen->workModel()->shownCount(), 4);
        QVERIFY(screen->isLoading());
        QTRY_VERIFY(rowsRead.available() > 0); // the whole list read, "late" in it
        QCOMPARE(screen->workModel()->cardAt(0).travail.uuid(), QString("late"));
        // Called directly, past the question, so that the deletion falls between the reading of
        // the rows and their display.
        screen->deleteTravailConfirmed(screen->workModel()->cardAt(0).travail);
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM travail WHERE uuid = 'late'").toInt(), 0);
        // Only now can the full read deliver its rows, in which "late" still figures; the screen
        // has to leave it out by itself.
        goOn.release(10);
        QTRY_VERIFY(!screen->isLoading());
        QStringList shown;
        for (int row = 0; row < screen->workModel()->shownCount(); ++row)
            shown.append(screen->workModel()->cardAt(row).travail.uuid());
        QCOMPARE(shown, QStringList({"today", "empty-step", "repot"}));
        QCOMPARE(screen->title(), QString("Interventions planifiées (3)"));
    }

    // Hundreds of works are cards of one view: the screen makes no widget
    // per work.
    void manyWorksMakeNoWidgetEach()
    {
        Collection f;
        f.db->transaction([&] {
            // One minute apart, so the last work is 299 minutes after the first and all of them
            // fall on 1 May.
            for (int i = 0; i < 300; ++i)
                f.work(QStringLiteral("many-%1").arg(i), i % 2 ? "b1" : "b2", localMs(2026, 5, 1) + i * 60000,
                       "t-taille", {}, "Arroser le soir");
        });
        Shown s;
        QTRY_COMPARE(s.screen->title(), QString("Interventions planifiées (304)"));
        const qsizetype widgets = s.screen->findChildren<QWidget *>().size();
        // With the fixture's four there are 304 works, so even one widget per work would go over
        // this limit.
        QVERIFY2(widgets < 300, qPrintable(QString::number(widgets)));
    }

    // At 600 px a card's picture spans the card but stays short (a card
    // without picture keeps only a band for its mark), so that cards follow
    // each other in the window.
    void narrowCardsKeepTheirPictureShort()
    {
        Collection f;
        f.db->execute("UPDATE travail SET cover_photo_path = 'photos/b/cover.jpg' WHERE uuid = 'today'");
        Shown s(std::nullopt, 600);
        QVERIFY(s.screen->isNarrow());
        for (const QString &uuid : s.cards()) {
            const QRect picture = s.list()->partRect(s.row(uuid), Part::Picture);
            // A quarter of the 860 px window is 215 px, the most a picture may take in height
            // while still being over 400 px wide. Only "today" has a picture here; the other cards
            // are held to the same limits with their band.
            QVERIFY2(picture.width() > 400 && picture.height() <= s.nav.height() / 4,
                     qPrintable(QString("%1: %2 × %3").arg(uuid).arg(picture.width()).arg(picture.height())));
        }
        // The third card has to begin above the bottom of the list, so at least two whole cards
        // and the start of another fit without scrolling.
        const QRect third = s.list()->visualRect(s.screen->workModel()->index(2));
        QVERIFY2(third.top() < s.list()->viewport()->height(), qPrintable(QString::number(third.top())));
        saveScreenshotAtWidths(&s.nav, QStringLiteral("planned_cards"));
    }

    // A thumbnail is decoded at the size it is drawn.
    void thumbnailsDecodeAtTheirDrawnSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("row card") << 1280;
        QTest::newRow("column card") << 600;
    }
    void thumbnailsDecodeAtTheirDrawnSize()
    {
        QFETCH(int, width);
        Collection f;
        ImageFixtures::write(f.root + "/photos/b/cover.jpg", ImageFixtures::jpeg(ImageFixtures::marked(400, 300)));
        f.db->execute("UPDATE travail SET cover_photo_path = 'photos/b/cover.jpg' WHERE uuid = 'today'");
        // The cache belongs to the process and other tests use this same path, so an entry left by
        // one of them could satisfy the check below.
        AppImageProvider::instance().clear();
        Shown s(std::nullopt, width);
        // The part's size is in logical pixels; multiplied by the screen's ratio it gives the
        // device pixels that the decoded picture is looked up by.
        const QSize drawn = s.list()->partRect(s.row("today"), Part::Picture).size() * s.list()->devicePixelRatioF();
        QTRY_VERIFY(AppImageProvider::instance().cached("photos/b/cover.jpg", drawn).has_value());
        // The 4:3 shape is kept inside the drawn box: for a box of 200 by 200, 400 × 300 becomes
        // 200 × 150.
        QCOMPARE(AppImageProvider::instance().cached("photos/b/cover.jpg", drawn)->size(),
                 QSize(400, 300).scaled(drawn, Qt::KeepAspectRatio));
    }

    void failedLoadSaysSo()
    {
        Collection f;
        // Dropped before the screen opens, so its read of the works fails. Loading must still come
        // to an end, since Shown waits for that, with the error in place of the list.
        f.db->execute("DROP TABLE tache_type");
        Shown s;
        QVERIFY(s.screen->findChild<QLabel *>("errorText")->text().startsWith("Erreur : "));
    }
};

} // namespace ormelune

// The test class is declared in a source file, so the output of moc has to be included after it;
// without that its meta-object, through which QtTest finds the slots, would be undefined.
QTEST_MAIN(ormelune::TestTravauxPlanifiesScreen)
#include "test_travaux_planifies_screen.moc"
