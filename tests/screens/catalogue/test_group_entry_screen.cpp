/*
 * Drives the group entry screen with simulated clicks and key presses, then compares what it shows
 * with the rows left in travail and notifications. Two roads are covered: the simple mode inserts
 * works already done, one per ticked tree, while the programme mode marks pending works of a
 * chosen day as done and removes that day's reminder. Each test builds a Fixture, which seeds the
 * database before opening the screen, because the screen reads its trees and days while loading.
 * Reads and writes run beside the window, so the helpers poll for their end before anything is
 * compared. Expected dates rest on a test clock standing at 15 March 2026, 10:00 Paris time.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "screens/catalogue/group_entry_screen.h"
#include "screens/catalogue/pending_group_list.h"
#include "screens/catalogue/tree_check_list.h"
#include "screens/shell/bonsai_app.h"
#include "services/care/notification_router.h"
#include "storage/database_core.h"
#include "storage/settings_service.h"
#include "support/accessible_tree.h"
#include "support/background_work.h"
#include "support/legibility.h"
#include "support/local_time.h"
#include "support/screen_words.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/app_theme.h"
#include "widgets/navigator.h"
#include "widgets/search_bar_field.h"
#include "widgets/search_picker_sheet.h"
#include "widgets/snack_bar.h"

#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include <ctime>
#include <sqlite3.h>

namespace ormelune {

namespace {

// Holds one test's database, window and screen, with helpers that act as a user would. Member
// order counts: env gives the root before the database is fetched, and nav comes after both. The
// helpers use QVERIFY, which on failure returns from the helper only, so a test goes on with its
// next line although it is already marked as failed.
struct Fixture
{
    TestEnv env;
    QString root = env.initRoot();
    std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    Navigator nav;
    // Gone once a save has closed it.
    QPointer<GroupEntryScreen> screen;
    // Empty as long as the page opened by open() has not been left, then the value it closed with,
    // which is true after a save. Tests that push the screen themselves pass no callback, so for
    // them it stays empty.
    std::optional<bool> popped;

    Fixture()
    {
        // Whatever task types the database starts with are replaced by four known ones. Two are
        // deliberately awkward: 'Taille' has a colour that is not in hex form, and 'Engrais %2
        // azote' carries a marker that QString::arg would take for a place to fill.
        db->execute("DELETE FROM tache_type");
        db->execute("INSERT INTO tache_type (uuid, libelle, couleur, categorie) VALUES "
                    "('rep', 'Rempotage', '#795548', 'entretien'), ('tai', 'Taille', 'brun', 'structure'), "
                    "('cach', 'Traitement', '#2196F3', 'soin'), ('eng', 'Engrais %2 azote', '#8BC34A', 'soin')");
        // The size decides how many lines are visible, which the scrolling and measuring tests
        // depend on. The "Accueil" page lies beneath, so that closing the screen under test has a
        // page to come back to.
        nav.resize(1280, 800);
        nav.push(new ScreenPage("Accueil"));
        nav.show();
    }
    // Order matters here. Background work must end before the database goes away, and faults are
    // static, so one left armed by a test that stopped early would strike the next test. The
    // fixture's own pointer is released before the shared core is closed, and the next Fixture
    // then opens its own. The window still exists during all this, since members are destroyed
    // after this body.
    ~Fixture()
    {
        waitForBackgroundWork();
        SqliteDatabase::clearFaultsForTesting();
        db.reset();
        DatabaseCore::instance().close();
    }
    // A tree's uuid is its name behind "b_" with blanks turned into underscores, so "Pin noir"
    // becomes b_Pin_noir, and tests write these uuids out by hand. Only Zelkova has a species, and
    // that species contains "érable", which lets a search find a tree whose name lacks the word.
    void trees(const QStringList &names)
    {
        for (const QString &n : names)
            db->execute("INSERT INTO bonsai (uuid, nom, espece) VALUES (?, ?, ?)",
                        {"b_" + QString(n).replace(' ', '_'), n,
                         n == "Zelkova" ? QVariant("Acer palmatum érable") : QVariant()});
    }
    // Without a group the screen opens in simple mode; with the uuid of a pending day it opens in
    // programme mode on that day. It may be called again in the same test: a new screen is then
    // pushed and the pointer moves to it, while popped keeps its earlier value until the new page
    // closes.
    void open(const QString &group = {})
    {
        screen = new GroupEntryScreen(group);
        nav.push(screen, [this](bool changed) { popped = changed; });
        QTRY_VERIFY(screen->isLoaded());
        settle();
    }
    // Widgets shown or hidden, and layouts changed, settle once the posted
    // events have run.
    void settle()
    {
        QCoreApplication::processEvents();
        // processEvents alone does not carry out deleteLater, so deferred deletions are sent
        // explicitly. Without this, a page or dialog that has closed could still be found by name,
        // and the screen pointer would not yet be null after a save.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Searches the screen's whole widget tree by object name and gives null when there is no such
    // widget. The screen must still exist, so widgets have to be looked up before a save that
    // closes it.
    template <class T>
    T *find(const QString &name)
    {
        return screen->findChild<T *>(name);
    }
    TreeCheckList *list() { return screen->treeList(); }
    bool ticked(const QString &uuid) { return screen->selection().contains(uuid); }
    // A click on the tree's line, brought into view first.
    void tick(const QString &uuid)
    {
        // The click toggles, so a second call for the same tree unticks it. lineRect is in the
        // list's coordinates while mouseClick expects those of its viewport, hence the subtraction
        // at the end: with a viewport at (1, 1), a line centred on (200, 31) is clicked at (199,
        // 30).
        const QRect line = list()->lineRect(uuid);
        QVERIFY(!line.isEmpty());
        auto *scroll = find<QScrollArea>("groupEntryScroll");
        const QPoint at = list()->mapTo(scroll->widget(), line.center());
        scroll->ensureVisible(at.x(), at.y(), 0, line.height());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, line.center() - list()->viewport()->pos());
    }
    // The label may be only part of the type's name: "Engrais" picks "Engrais %2 azote". The sheet
    // has to be gone before returning, or the next call could find the old one and type into it.
    void pickType(const QString &label)
    {
        QTest::mouseClick(find<QPushButton>("tacheTypeField"), Qt::LeftButton);
        auto *picker = nav.window()->findChild<SearchPickerSheet *>();
        QVERIFY(picker);
        picker->applySearch(label);
        // Return takes the best match of what is typed.
        QTest::keyClick(picker->searchField(), Qt::Key_Return);
        QTRY_VERIFY(!nav.window()->findChild<SearchPickerSheet *>());
    }
    // The day is set on the calendar directly, without walking through months, then confirmed with
    // the dialog's own button. It should lie within the limits that dayRange reports for the same
    // button. The final wait keeps a later call from finding this dialog again.
    void pickDay(const char *button, const QDate &day)
    {
        QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton);
        auto *dialog = nav.window()->findChild<QWidget *>("frenchDateDialog");
        QVERIFY(dialog);
        dialog->findChild<QCalendarWidget *>("dateDialogCalendar")->setSelectedDate(day);
        QTest::mouseClick(dialog->findChild<QPushButton *>("dateDialogOk"), Qt::LeftButton);
        QTRY_VERIFY(!nav.window()->findChild<QWidget *>("frenchDateDialog"));
        settle();
    }
    // The first and last days the date picker of `button` offers (closed again).
    QPair<QDate, QDate> dayRange(const char *button)
    {
        // Both limits are inclusive days. The dialog is left by its cancel button, so reading the
        // range does not change the date already chosen.
        QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton);
        auto *dialog = nav.window()->findChild<QWidget *>("frenchDateDialog");
        auto *calendar = dialog->findChild<QCalendarWidget *>("dateDialogCalendar");
        const QPair<QDate, QDate> range(calendar->minimumDate(), calendar->maximumDate());
        QTest::mouseClick(dialog->findChild<QPushButton *>("dateDialogCancel"), Qt::LeftButton);
        settle();
        return range;
    }
    // Replaces the text in the field, then sends one key event per character. The character
    // travels as the event's text with Key_unknown, so accented letters such as "é" need no key
    // code of their own.
    void search(const QString &text)
    {
        auto *field = find<SearchBarField>("bonsaiSearch");
        field->lineEdit()->clear();
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, field->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // The save is written beside the window: wait until it is over.
    void waitSaved()
    {
        // The null test comes first because a successful save destroys the screen, after which
        // isSaving could not be called. A save refused by a check, such as a missing type, starts
        // no write, so the wait ends at once.
        QTRY_VERIFY(!screen || !screen->isSaving());
        settle();
    }
    void pressSave()
    {
        QTest::mouseClick(find<QPushButton>("groupEntrySave"), Qt::LeftButton);
        waitSaved();
    }
    // The bar is looked up from the navigator and not from the screen, so the message of a
    // successful save can still be read once the page has closed. An empty string means that no
    // bar is shown.
    QString snack() const
    {
        SnackBar *bar = SnackBar::find(const_cast<Navigator *>(&nav));
        return bar ? bar->text() : QString();
    }
    // Returns the first value of the result as a number, so it also serves to read a single done
    // flag or done_date in milliseconds. A NULL comes back as 0.
    qint64 count(const QString &sql, const QVariantList &args = {}) { return db->scalar(sql, args).toLongLong(); }
    // A hidden list counts as no trees at all. The uuids are sorted by character code and not by
    // French order, which puts "É" after "Z": b_Zelkova comes before b_Érable_du_Japon in the
    // expected lists.
    QStringList visibleTrees()
    {
        QStringList out;
        if (!list()->isVisible())
            return out;
        for (int row = 0; row < list()->model()->rowCount(); ++row)
            out << list()->model()->index(row, 0).data(TreeCheckModel::UuidRole).toString();
        out.sort();
        return out;
    }

    // A programme with one step, and works that step generated.
    void programme(const QString &uuid, const QVariant &nom, const QVariant &couleur)
    {
        // The step's uuid is the programme's behind "s_", which is how the tests name it when
        // adding works: "s_" + kSpring. Its task type is 'tai', so a second step of another type
        // has to be inserted by the test itself.
        db->execute("INSERT INTO culture_template (uuid, nom, couleur) VALUES (?, ?, ?)", {uuid, nom, couleur});
        db->execute("INSERT INTO culture_template_step (uuid, template_uuid, tache_type_uuid) VALUES (?, ?, 'tai')",
                    {"s_" + uuid, uuid});
    }
    // Adds a work still to be done, planned at a time in milliseconds. Neither the tree nor the
    // step has to exist, which one test uses for orphans. A null or empty group puts the work
    // outside any day. The type is stored on the work itself and is not taken from the step.
    void pending(const QString &uuid, const QString &tree, const QString &step, const QVariant &group, qint64 planned,
                 const QVariant &comment = {}, const QString &type = "tai")
    {
        db->execute("INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, done, planned_date, group_uuid, "
                    "template_step_uuid, commentaire) VALUES (?, ?, ?, 0, ?, ?, ?, ?)",
                    {uuid, tree, type, planned, group, step, comment});
    }
    // Builds a reminder tied to a programme and a day. Its uuid is the programme's first eight
    // characters and the date, so kSpring on 10 March 2026 gives aaaaaaaa-20260310, the same text
    // as kGroup10. The payload ends with the day's local midnight in milliseconds, and a later
    // test finds the surviving reminder by that ending.
    void groupReminder(const QString &tpl, const QDate &day)
    {
        db->execute(
            "INSERT INTO notifications (uuid, groupUuid, title, body, dateTime, payload) VALUES (?, ?, 'P', 'b', ?, ?)",
            {tpl.left(8) + "-" + day.toString("yyyyMMdd"), tpl, day.startOfDay().toMSecsSinceEpoch() + 1,
             "template:" + tpl + ":" + QString::number(day.startOfDay().toMSecsSinceEpoch())});
    }
    // The programme mode's lines: a day's head by its group uuid, a work
    // of the chosen day by its uuid.
    PendingGroupList *days() { return screen->programmeList(); }
    // The row is searched afresh at each call, because opening or closing a day moves the rows
    // below it. When no line has this uuid the index is invalid, and lineData then yields an empty
    // value, which reads as false or as an empty string.
    QModelIndex line(const QString &uuid)
    {
        QAbstractItemModel *model = days()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data(PendingGroupModel::UuidRole).toString() == uuid)
                return model->index(row, 0);
        return {};
    }
    QVariant lineData(const QString &uuid, int role) { return line(uuid).data(role); }
    // Where the line stands in the page's visible area.
    QRect lineOnScreen(const QString &uuid)
    {
        // The position is relative to what the page currently shows, so it changes with the scroll
        // bar: a top of 0 is the upper edge of the visible area and a negative one lies above it.
        // The line must exist, otherwise its row is -1.
        auto *scroll = find<QScrollArea>("groupEntryScroll");
        const QRect rect = days()->lineRect(line(uuid).row());
        return QRect(days()->mapTo(scroll->viewport(), rect.topLeft()), rect.size());
    }
    // A click in the middle of the line, brought into view first.
    void clickLine(const QString &uuid)
    {
        const QModelIndex at = line(uuid);
        QVERIFY2(at.isValid(), qPrintable(uuid));
        const QRect rect = days()->lineRect(at.row());
        auto *scroll = find<QScrollArea>("groupEntryScroll");
        const QPoint centre = days()->mapTo(scroll->widget(), rect.center());
        scroll->ensureVisible(centre.x(), centre.y(), 0, rect.height() / 2);
        // The click is sent straight to the list and would land even on a line scrolled out of
        // sight. This check ensures that it is one a user could really make.
        QVERIFY(scroll->viewport()->rect().contains(days()->mapTo(scroll->viewport(), rect.center())));
        QTest::mouseClick(days()->viewport(), Qt::LeftButton, {}, rect.center() - days()->viewport()->pos());
    }
    // Opens the day, or closes it when it is already the chosen one. Settling afterwards lets the
    // rows inserted or removed take their places before a test reads them.
    void clickHeader(const QString &group)
    {
        clickLine(group);
        settle();
    }
    // The box of a work of the chosen day; none when the work is not shown.
    std::optional<bool> workTicked(const QString &travail)
    {
        const QModelIndex at = line(travail);
        // A group uuid leads to a head line, which has no box of its own, so the answer is empty
        // here too and not false. Callers that write !workTicked(...) therefore test that the work
        // is not shown, not that it is unticked.
        if (!at.isValid() || at.data(PendingGroupModel::IsHeaderRole).toBool())
            return std::nullopt;
        return at.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    }
    // Several labels may bear this name, so the first one not hidden within the screen is taken.
    // The text is empty when the effective date is the planned day and there is no shift to tell.
    QString shiftLine()
    {
        for (auto *l : screen->findChildren<QLabel *>("shiftLine"))
            if (l->isVisibleTo(screen))
                return l->text();
        return {};
    }
};

// A day's group uuid is the first eight characters of its programme's uuid, a dash and the date as
// yyyyMMdd. The two group constants below follow this rule for 10 and 24 March 2026, which lie
// before and after the test clock's 15 March, so one day is late and the other is still to come.
const QString kSpring = "aaaaaaaa-1111-2222-3333-444444444444";
const QString kGroup10 = "aaaaaaaa-20260310";
const QString kGroup24 = "aaaaaaaa-20260324";

} // namespace

// QtTest runs each private slot as a test, except initTestCase, which it calls once before the
// others wherever it is declared, and the slots ending in _data, which supply rows to the slot of
// the same name. Slots share no members, and each starts from a new Fixture, so they may be run
// alone or in another order.
class TestGroupEntryScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // "Tout sélectionner" stands out from its ground, in both of its words.
    void selectAllIsReadable()
    {
        // The theme goes on before the Fixture, so that the widgets are created with the colours a
        // user sees.
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        Fixture f;
        f.trees({"Orme", "Pin"});
        f.open();
        auto *button = f.find<QPushButton>("selectAllButton");
        QVERIFY(button->isVisible());
        QCOMPARE(button->text(), QString("Tout sélectionner"));
        const double idle = Legibility::shownTextContrast(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->text(), QString("Tout désélectionner"));
        const double after = Legibility::shownTextContrast(button);
        // The style sheet belongs to the whole application. It is taken off before the contrast
        // checks because a failing QVERIFY2 leaves the slot at once and would let the theme run on
        // into the following tests. For the same reason both ratios are measured first and judged
        // afterwards.
        qApp->setStyleSheet(QString());
        QVERIFY2(idle >= 4.5, qPrintable(QString("contrast %1:1").arg(idle)));
        QVERIFY2(after >= 4.5, qPrintable(QString("contrast %1:1").arg(after)));
    }

    // The calendar mark of the date buttons stands out from the olive of the
    // button (3:1, the measure for a drawn mark), in both modes.
    void dateButtonMarksAreVisible()
    {
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        const auto markContrast = [](QPushButton *button) {
            const QImage shot = button->grab().toImage();
            // The ground colour is read near the left edge at mid-height, away from the mark. The
            // grabbed image is in device pixels, so the point is scaled: at a ratio of 2 on a
            // button 40 high, (6, 20) becomes pixel (12, 40).
            const QColor ground(shot.pixel(QPoint(6, button->height() / 2) * shot.devicePixelRatio()));
            const QImage mark = button->icon().pixmap(button->iconSize()).toImage();
            // Two equal colours have a ratio of 1, so an empty or fully transparent mark keeps
            // this value and fails the test. Only nearly opaque pixels are considered, which
            // leaves out the soft edges of the drawing, and the best of them is kept.
            double best = 1.0;
            for (int y = 0; y < mark.height(); ++y)
                for (int x = 0; x < mark.width(); ++x)
                    if (qAlpha(mark.pixel(x, y)) > 200)
                        best = qMax(best, Legibility::contrastRatio(QColor(mark.pixel(x, y)).toRgb(), ground));
            return best;
        };
        // The results live outside the two blocks because each Fixture must close the shared
        // database before the next one opens it.
        double simple = 0;
        double programme = 0;
        {
            Fixture f;
            f.trees({"Orme", "Pin"});
            f.open();
            simple = markContrast(f.find<QPushButton>("dayButton"));
        }
        {
            Fixture f;
            f.trees({"Orme"});
            f.programme(kSpring, "Printemps", "#4CAF50");
            f.pending("w_Orme", "b_Orme", "s_" + kSpring, kGroup10, localMs(2026, 3, 10, 9));
            f.groupReminder(kSpring, QDate(2026, 3, 10));
            f.open(kGroup10);
            QVERIFY(f.screen->isProgrammeMode());
            programme = markContrast(f.find<QPushButton>("effectiveDateButton"));
        }
        qApp->setStyleSheet(QString());
        QVERIFY2(simple >= 3.0, qPrintable(QString("day button: %1:1").arg(simple)));
        QVERIFY2(programme >= 3.0, qPrintable(QString("effective date button: %1:1").arg(programme)));
    }

    void initTestCase()
    {
        // The names and notes these tests give the collection, typed as a grower types them.
        spareGrowerText(
            QStringLiteral("Pincer les pousses à deux feuilles, garder la flèche du sommet libre jusqu'en juin"));
        // Set before any test computes a local date, since the expected values, such as 9:00 on 10
        // March or a day's midnight, are local times turned into milliseconds. tzset makes the C
        // library read the variable again.
        qputenv("TZ", "Europe/Paris");
        tzset();
    }

    // The whole simple road: type, comment, day, three of four trees.
    // A collection where nothing was ever planned is not told that every
    // planned work was done.
    void nothingPlannedSaysSo()
    {
        Fixture f;
        f.trees({"Orme"});
        f.open();
        QTest::mouseClick(f.find<QToolButton>("programmeSegment"), Qt::LeftButton);
        f.settle();
        QWidget *none = f.find<QWidget>("noPendingGroup");
        QVERIFY(none->isVisible());
        // The texts of all labels in the empty state are gathered, so the test does not depend on
        // which label carries the sentence. The first check asks for the exact sentence, and the
        // second rejects the word used when planned works have all been done.
        QStringList shown;
        for (const QLabel *label : none->findChildren<QLabel *>())
            shown.append(label->text());
        QVERIFY2(shown.contains("Aucune intervention n’est planifiée pour le moment."), qPrintable(shown.join('|')));
        QVERIFY2(!shown.join(' ').contains("réalisées"), qPrintable(shown.join('|')));
    }

    // Fills the form, goes to the other mode and back, saves for three of the four trees and reads
    // the rows in insertion order. The trees are ticked as Zelkova, Orme, Genévrier but written as
    // Genévrier, Orme, Zelkova, so the rows do not follow the order of the clicks.
    void simpleSaveWritesOneDoneWorkPerTree()
    {
        Fixture f;
        f.trees({"Orme", "Pin", "Zelkova", "Genévrier"});
        // Hidden before the screen opens, so that its load already sees the setting.
        SettingsService::setHiddenTacheTypeUuids({"rep"});
        f.open();
        QVERIFY(!f.screen->isProgrammeMode());
        QCOMPARE(f.find<QPushButton>("groupEntrySave")->text(), QString("Enregistrer"));
        QCOMPARE(f.find<QLineEdit>("commentField")->placeholderText(), QString("Ex : fongicide, organique 3-7-5…"));

        // A hidden type is still offered here.
        f.pickType("Rempotage");
        QCOMPARE(f.find<QLabel>("tacheTypeText")->text(), QString("Rempotage"));
        QTest::keyClicks(f.find<QLineEdit>("commentField"), "  akadama  ");
        // The limits are counted from the test clock, 15 March 2026: one year back gives 15 March
        // 2025 and thirty days ahead give 14 April 2026.
        QCOMPARE(f.dayRange("dayButton"), (QPair<QDate, QDate>(QDate(2025, 3, 15), QDate(2026, 4, 14))));
        f.pickDay("dayButton", QDate(2026, 3, 10));
        QCOMPARE(f.find<QPushButton>("dayButton")->text(), QString("10/03/2026"));
        f.tick("b_Zelkova");
        f.tick("b_Orme");
        f.tick("b_Genévrier");
        QCOMPARE(f.find<QLabel>("selectionTitle")->text(), QString("Bonsaïs (3 sélectionnés)"));

        // Leaving for the other mode and back keeps every input.
        QTest::mouseClick(f.find<QToolButton>("programmeSegment"), Qt::LeftButton);
        QCOMPARE(f.find<QPushButton>("groupEntrySave")->text(), QString("Valider"));
        QTest::mouseClick(f.find<QToolButton>("simpleSegment"), Qt::LeftButton);
        QCOMPARE(f.screen->selection().size(), 3);

        f.pressSave();
        QCOMPARE(f.snack(), QString("Intervention « Rempotage » enregistrée pour 3 bonsaïs"));
        QCOMPARE(f.popped, std::optional<bool>(true));
        const auto rows =
            f.db->query("SELECT bonsai_uuid, tache_type_uuid, done, planned_date, done_date, commentaire, "
                        "group_uuid, reminders_json FROM travail ORDER BY rowid");
        QCOMPARE(rows.size(), 3);
        QStringList order;
        for (const Row &r : rows) {
            order << r.value("bonsai_uuid").toString();
            QCOMPARE(r.value("tache_type_uuid").toString(), QString("rep"));
            QCOMPARE(r.value("done").toLongLong(), 1);
            // The picker gives a day without a time, and the work is stored at 9:00 local time on
            // that day. A work entered as already done has the same moment as its planned and its
            // done date.
            QCOMPARE(r.value("planned_date").toLongLong(), localMs(2026, 3, 10, 9));
            QCOMPARE(r.value("done_date").toLongLong(), localMs(2026, 3, 10, 9));
            QCOMPARE(r.value("commentaire").toString(), QString("akadama"));
            // A NULL column reads as an invalid value, so this asks for no reminder settings at
            // all, not for an empty text.
            QVERIFY(!r.value("reminders_json").isValid());
        }
        QCOMPARE(order, (QStringList{"b_Genévrier", "b_Orme", "b_Zelkova"}));
        QCOMPARE(f.count("SELECT COUNT(DISTINCT group_uuid) FROM travail"), 1);
        // Thirty-six characters are a uuid with its dashes and without braces; with braces it
        // would be 38.
        QCOMPARE(rows.first().value("group_uuid").toString().size(), 36);
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications"), 0);
    }

    // The messages of a save that lacks something, in their order, and a
    // single tree with a blank comment.
    void simpleSaveChecks_data()
    {
        // The column named written holds the number of rows expected in travail. It also decides
        // whether the page should have closed: it closes when something was written and stays open
        // after a refusal.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("ticks");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("written");
        // Both the type and the trees are missing here, and the message about the type is
        // expected, which settles that the type is checked first.
        QTest::newRow("nothing chosen") << "" << QStringList{} << "Choisissez un type d’intervention" << qint64(0);
        QTest::newRow("no type") << "" << QStringList{"b_Orme"} << "Choisissez un type d’intervention" << qint64(0);
        QTest::newRow("no tree") << "Taille" << QStringList{} << "Sélectionnez au moins un bonsaï" << qint64(0);
        QTest::newRow("one tree") << "Taille" << QStringList{"b_Pin"}
                                  << "Intervention « Taille » enregistrée pour 1 bonsaï" << qint64(1);
        // A message built by chained arg calls would let the count replace the "%2" inside the
        // label, giving "Engrais 2 azote". The label has to come out as typed, with the count in
        // its own place.
        QTest::newRow("label with a percent")
            << "Engrais" << QStringList{"b_Pin", "b_Orme"}
            << "Intervention « Engrais %2 azote » enregistrée pour 2 bonsaïs" << qint64(2);
    }
    void simpleSaveChecks()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, ticks);
        QFETCH(QString, message);
        QFETCH(qint64, written);
        Fixture f;
        f.trees({"Orme", "Pin"});
        f.open();
        if (!type.isEmpty())
            f.pickType(type);
        for (const QString &t : ticks)
            f.tick(t);
        // Three blanks are typed in every row of the table. The saved comment must then be NULL
        // and not a string of blanks, which the query on commentaire checks further down.
        QTest::keyClicks(f.find<QLineEdit>("commentField"), "   ");
        f.pressSave();
        QCOMPARE(f.snack(), message);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), written);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail WHERE commentaire IS NOT NULL"), 0);
        QCOMPARE(f.popped.has_value(), written > 0);
    }

    // Saved without a type: the word stands under the type field and the
    // keyboard goes there from the comment; choosing a type takes it away.
    void missingTypeIsSaidBesideTheField()
    {
        Fixture f;
        f.trees({"Orme"});
        f.open();
        f.tick("b_Orme");
        auto *comment = f.find<QLineEdit>("commentField");
        // The keyboard is placed in the comment first, so that finding it on the type field after
        // the refused save shows that the screen moved it there.
        comment->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(comment, "fongicide");
        QTest::keyClick(comment, Qt::Key_S, Qt::ControlModifier);
        f.waitSaved();
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), qint64(0));
        auto *error = f.find<QLabel>("tacheTypeError");
        QVERIFY(error && error->isVisible());
        QCOMPARE(error->text(), QString("Type requis"));
        QCOMPARE(QApplication::focusWidget(), f.find<QWidget>("tacheTypeField"));
        f.pickType("Taille");
        QVERIFY(!error->isVisible());
    }

    // The page opens on its first field, the type, which a screen reader
    // reads by its title with the type chosen after it.
    void opensOnTheTypeReadByItsTitle()
    {
        Fixture f;
        f.trees({"Orme"});
        f.open();
        // A focus widget exists only in an active window, so the focus comparison would fail
        // without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&f.nav));
        QWidget *type = f.find<QWidget>("tacheTypeField");
        QTRY_COMPARE(QApplication::focusWidget(), type);
        QCOMPARE(accessibleNameOf(type), QStringLiteral("Type d’intervention"));
        QCOMPARE(accessibleNameOf(f.find<QWidget>("commentField")),
                 QStringLiteral("Commentaire / produit (optionnel)"));
        f.pickType("Taille");
        // The accessible name stays the field's title. The chosen type goes into the description,
        // so a reader hears what the field is before what it holds.
        QCOMPARE(QAccessible::queryAccessibleInterface(type)->text(QAccessible::Description), QStringLiteral("Taille"));
    }

    // Counting, select all over what the search shows, and the search rules.
    void treeSelectorFollowsTheSearch()
    {
        {
            Fixture f;
            f.open();
            QVERIFY(f.find<QLabel>("noTreeLabel")->isVisible());
            QVERIFY(!f.find<QPushButton>("selectAllButton")->isVisible());
            // The type is checked before the trees, so one is chosen here to let the save reach
            // the message about missing trees.
            f.pickType("Taille");
            f.pressSave();
            QCOMPARE(f.snack(), QString("Sélectionnez au moins un bonsaï"));
        }
        Fixture g;
        g.trees({"Érable du Japon", "Orme", "Pin noir", "Pinnoir", "Zelkova"});
        g.open();
        // Zero takes the singular in French, as does one; the plural begins at two.
        QCOMPARE(g.find<QLabel>("selectionTitle")->text(), QString("Bonsaïs (0 sélectionné)"));
        g.search("érable");
        // The first tree matches by its name and Zelkova by its species, so the search looks at
        // both columns.
        QCOMPARE(g.visibleTrees(), (QStringList{"b_Zelkova", "b_Érable_du_Japon"}));
        g.search(" noir "); // blanks around the text count for nothing
        QCOMPARE(g.visibleTrees(), (QStringList{"b_Pin_noir", "b_Pinnoir"}));
        g.search("ERABLE"); // case and accents ignored, as in every search
        QCOMPARE(g.visibleTrees(), (QStringList{"b_Zelkova", "b_Érable_du_Japon"}));
        g.search("chene");
        QCOMPARE(g.visibleTrees(), QStringList{});
        QVERIFY(g.find<QLabel>("noTreeLabel")->isVisible());

        g.search("pin");
        QCOMPARE(g.find<QPushButton>("selectAllButton")->text(), QString("Tout sélectionner"));
        QTest::mouseClick(g.find<QPushButton>("selectAllButton"), Qt::LeftButton);
        QCOMPARE(g.find<QLabel>("selectionTitle")->text(), QString("Bonsaïs (2 sélectionnés)"));
        QVERIFY(g.ticked("b_Pin_noir") && g.ticked("b_Pinnoir"));
        QVERIFY(!g.ticked("b_Orme"));
        // Hidden by the search, still selected and still saved.
        g.search("orme");
        // The button follows the whole selection and not the lines on show: Orme is the only tree
        // visible and is not ticked, yet two hidden trees are, so the button offers to unselect.
        QCOMPARE(g.find<QPushButton>("selectAllButton")->text(), QString("Tout désélectionner"));
        g.tick("b_Orme");
        QCOMPARE(g.find<QLabel>("selectionTitle")->text(), QString("Bonsaïs (3 sélectionnés)"));
        g.pickType("Taille");
        g.pressSave();
        QCOMPARE(g.snack(), QString("Intervention « Taille » enregistrée pour 3 bonsaïs"));
        QCOMPARE(g.count("SELECT COUNT(*) FROM travail"), 3);
    }

    // A click anywhere on a tree's line ticks it and a second one unticks
    // it; from the keyboard, the arrows move along the lines and Space ticks.
    void treeLinesTickByClickAndKeyboard()
    {
        Fixture f;
        f.trees({"Orme", "Pin", "Zelkova"});
        f.open();
        f.tick("b_Pin");
        QVERIFY(f.ticked("b_Pin"));
        QCOMPARE(f.find<QLabel>("selectionTitle")->text(), QString("Bonsaïs (1 sélectionné)"));
        f.tick("b_Pin");
        QVERIFY(!f.ticked("b_Pin"));
        f.list()->setFocus();
        // Home goes to Orme, then two steps down reach Zelkova, the third line. Only the line that
        // holds the keyboard is ticked by Space; those passed on the way are not.
        QTest::keyClick(f.list(), Qt::Key_Home);
        QTest::keyClick(f.list(), Qt::Key_Down);
        QTest::keyClick(f.list(), Qt::Key_Down);
        QTest::keyClick(f.list(), Qt::Key_Space);
        QCOMPARE(f.screen->selection(), QSet<QString>{"b_Zelkova"});
        QCOMPARE(f.find<QPushButton>("selectAllButton")->text(), QString("Tout désélectionner"));
    }

    // The reads run beside the window: while other work holds the database
    // the screen keeps turning its indicator, and it shows the trees once
    // that work has ended.
    void readsLeaveTheWindowAnswering()
    {
        Fixture f;
        f.trees({"Orme", "Pin"});
        // The transaction is held from the window's own thread while the screen's read waits on
        // another. A waiting statement shows that the read has really started and is blocked.
        // QTRY_VERIFY keeps events running meanwhile, so the loading indicator can appear.
        f.db->transaction([&] {
            // Renamed inside the transaction, so that finding the new name at the end shows that
            // the trees were read after it ended and not before.
            f.db->execute("UPDATE bonsai SET nom = 'Orme champêtre' WHERE uuid = 'b_Orme'");
            f.screen = new GroupEntryScreen;
            f.nav.push(f.screen);
            QTRY_VERIFY(f.db->waitingStatements() > 0);
            QVERIFY(!f.screen->isLoaded());
            QVERIFY(f.find<QWidget>("groupEntryLoading")->isVisible());
        });
        QTRY_VERIFY(f.screen->isLoaded());
        f.settle();
        QCOMPARE(f.visibleTrees(), (QStringList{"b_Orme", "b_Pin"}));
        QCOMPARE(f.list()->model()->index(0, 0).data().toString(), QString("Orme champêtre"));
    }

    // A programme day of hundreds of trees among dozens of pending days
    // shows its first works and its date once read, without waiting for the
    // rest: the screen holds no more widgets for it than for a day of three
    // trees. The last tree is reached and left out of the validation.
    void largeProgrammeDayShowsItsFirstWorksAtOnce()
    {
        QList<qsizetype> widgets;
        // The same steps run for 3 trees with 1 later day and for 300 trees with 60 later days.
        // The widget count of each pass is kept, and equal counts at the end show that lines are
        // drawn by the list and not made of one widget each.
        for (const auto &[trees, days] : {std::pair{3, 1}, std::pair{300, 60}}) {
            Fixture f;
            f.programme(kSpring, "Printemps", "#4CAF50");
            f.db->transaction([&] {
                for (int i = 0; i < trees; ++i) {
                    // The number is padded to three digits, so 7 gives b007 and sorting by name
                    // follows the numbers. This makes wb000 the first work and wb299 the last.
                    const QString tree = QStringLiteral("b%1").arg(i, 3, 10, QLatin1Char('0'));
                    f.db->execute("INSERT INTO bonsai (uuid, nom) VALUES (?, ?)", {tree, "Arbre " + tree});
                    f.pending("w" + tree, tree, "s_" + kSpring, kGroup10, localMs(2026, 3, 10, 9));
                }
                for (int d = 0; d < days; ++d) {
                    const QDate day = QDate(2026, 4, 1).addDays(d);
                    f.pending(QStringLiteral("later%1").arg(d), "b000", "s_" + kSpring,
                              "aaaaaaaa-" + day.toString("yyyyMMdd"), day.startOfDay().toMSecsSinceEpoch());
                }
            });
            f.screen = new GroupEntryScreen(kGroup10);
            f.nav.push(f.screen);
            QTRY_VERIFY(f.screen->isLoaded());
            // The page's first layout and paint, nothing more.
            QCoreApplication::processEvents();
            QVERIFY(f.screen->isProgrammeMode());
            auto *scroll = f.find<QScrollArea>("groupEntryScroll");
            QVERIFY(scroll->viewport()->rect().contains(f.lineOnScreen("wb000")));
            QVERIFY(scroll->viewport()->rect().contains(f.lineOnScreen("wb001")));
            auto *date = f.find<QPushButton>("effectiveDateButton");
            QVERIFY(date && date->isVisibleTo(f.screen));
            QCOMPARE(date->text(), QString("10/03/2026"));
            // The open day gives its head and one line per tree, while the other days give a head
            // only: 1 + 300 + 60 makes 361 lines in the large case.
            QCOMPARE(f.days()->model()->rowCount(), 1 + trees + days);
            widgets << f.screen->findChildren<QWidget *>().size();
            if (trees == 300) {
                f.clickLine("wb299");
                QCOMPARE(f.workTicked("wb299"), std::optional<bool>(false));
                f.pressSave();
                QCOMPARE(f.snack(), QString("Programme « Printemps » validé pour 299 bonsaïs"));
                // What stays to be done is the work that was unticked and the one work of each
                // later day, so 61 in all.
                QCOMPARE(f.count("SELECT COUNT(*) FROM travail WHERE done = 0"), 1 + days);
            }
        }
        QCOMPARE(widgets[1], widgets[0]);
    }

    // A day of a thousand trees opens measuring only the lines it shows (a
    // long comment breaks over several lines): the first paint measures a
    // screenful, not the day. The others are measured later, each once, and
    // the list ends up laid out as if all had been measured at once: lines
    // end to end, a broken comment's line taller than a plain one, the list
    // as tall as its lines. The same holds at another width, and the
    // keyboard reaches the last tree.
    void largeDayMeasuresTheLinesShownFirst()
    {
        constexpr int kTrees = 1000;
        const QString longComment =
            QString("Pincer les pousses de l'année au-dessus de la deuxième feuille ").repeated(4);
        Fixture f;
        f.programme(kSpring, "Printemps", "#4CAF50");
        f.db->transaction([&] {
            // Every third tree, beginning with number 0, has the long comment. Numbers 3 and 6 are
            // therefore tall lines and number 1 a plain one, which the height checks below rely
            // on.
            for (int i = 0; i < kTrees; ++i) {
                const QString tree = QStringLiteral("b%1").arg(i, 4, 10, QLatin1Char('0'));
                f.db->execute("INSERT INTO bonsai (uuid, nom) VALUES (?, ?)", {tree, "Arbre " + tree});
                f.pending("w" + tree, tree, "s_" + kSpring, kGroup10, localMs(2026, 3, 10, 9),
                          i % 3 == 0 ? QVariant(longComment) : QVariant());
            }
        });
        f.screen = new GroupEntryScreen(kGroup10);
        f.nav.push(f.screen);
        QTRY_VERIFY(f.screen->isLoaded());
        QCoreApplication::processEvents();
        PendingGroupList *list = f.days();
        const int lines = list->model()->rowCount();
        QCOMPARE(lines, 1 + kTrees);
        // repaint draws at once instead of queueing a paint, so the count read next includes the
        // lines of the first screenful. Of 1001 lines, fewer than 250 may have been measured by
        // then.
        list->viewport()->repaint();
        QVERIFY(list->measuredLines() > 0);
        QVERIFY2(list->measuredLines() < lines / 4, qPrintable(QString::number(list->measuredLines())));

        int broken = 0;
        // Waits until every line has been measured, then checks the layout as a whole. The macros
        // inside return from this lambda only, which is why each call is followed by a test of
        // currentTestFailed.
        const auto laidOut = [&] {
            QTRY_COMPARE_WITH_TIMEOUT(list->measuredLines(), lines, 30000);
            f.settle();
            QCOMPARE(list->lineRect(0).top(), 0);
            for (int row = 1; row < lines; ++row)
                QCOMPARE(list->lineRect(row).top(), list->lineRect(row - 1).bottom() + 1);
            QCOMPARE(list->height(), list->lineRect(lines - 1).bottom() + 1);
            const int plain = list->lineRect(f.line("wb0001").row()).height();
            broken = list->lineRect(f.line("wb0003").row()).height();
            QVERIFY2(broken > plain + QFontMetrics(list->font()).height(),
                     qPrintable(QString("%1 / %2").arg(broken).arg(plain)));
            QCOMPARE(list->lineRect(f.line("wb0006").row()).height(), broken);
        };
        laidOut();
        if (QTest::currentTestFailed())
            return;
        const int wide = broken;
        // Each line measured once at the page's width, not again for the list's own first width.
        QVERIFY2(list->measurements() < 2 * lines, qPrintable(QString::number(list->measurements())));

        const int wideList = list->width();
        // A narrower window makes the known heights invalid. The long comment then breaks over at
        // least as many lines as before, so its line may grow but not shrink.
        f.nav.resize(600, 800);
        f.settle();
        QVERIFY(list->width() < wideList);
        laidOut();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(broken >= wide);

        // The keyboard walks to the last tree, which the page brings into view.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_End);
        f.settle();
        QCOMPARE(list->currentIndex().data(PendingGroupModel::UuidRole).toString(), QString("wb0999"));
        auto *scroll = f.find<QScrollArea>("groupEntryScroll");
        QTRY_VERIFY_WITH_TIMEOUT(scroll->viewport()->rect().intersects(f.lineOnScreen("wb0999")), 10000);
    }

    // Choosing a day leaves the page where it was: the head clicked stays in
    // its place on screen when the works of the day open above it close,
    // and again when it closes itself.
    void choosingADayKeepsThePlaceOnScreen()
    {
        Fixture f;
        f.programme(kSpring, "Printemps", "#4CAF50");
        f.db->transaction([&] {
            for (int i = 0; i < 40; ++i) {
                const QString tree = QStringLiteral("b%1").arg(i, 3, 10, QLatin1Char('0'));
                f.db->execute("INSERT INTO bonsai (uuid, nom) VALUES (?, ?)", {tree, "Arbre " + tree});
                f.pending("w" + tree, tree, "s_" + kSpring, kGroup10, localMs(2026, 3, 10, 9));
            }
            // The first of April is day 1 because the day of 10 March holds index 0. The head of 5
            // April used below is therefore at index 5.
            for (int d = 1; d <= 30; ++d)
                f.pending(QStringLiteral("april%1").arg(d), "b000", "s_" + kSpring,
                          QStringLiteral("aaaaaaaa-202604%1").arg(d, 2, 10, QLatin1Char('0')), localMs(2026, 4, d, 9));
        });
        f.open(kGroup10);
        const QString day = "aaaaaaaa-20260405";
        auto *scroll = f.find<QScrollArea>("groupEntryScroll");
        QScrollBar *bar = scroll->verticalScrollBar();
        // Scrolls so that the head stands halfway down the page. With the head at 1700 and a
        // visible height of 600, the bar moves by 1400 and the head ends at 300. There is then
        // room to see it jump either way.
        bar->setValue(bar->value() + f.lineOnScreen(day).top() - scroll->viewport()->height() / 2);
        f.settle();
        const int before = f.lineOnScreen(day).top();
        QVERIFY(bar->value() > 0);
        QVERIFY(scroll->viewport()->rect().contains(f.lineOnScreen(day)));

        f.clickHeader(day);
        QCOMPARE(f.screen->chosenGroupIndex(), 5);
        QCOMPARE(f.workTicked("april5"), std::optional<bool>(true));
        // No value means that the work of 10 March is no longer listed, so the day open above has
        // closed and its 40 lines have gone. The next line checks that the page scrolled by as
        // much.
        QVERIFY(!f.workTicked("wb000"));
        QCOMPARE(f.lineOnScreen(day).top(), before);
        f.clickHeader(day);
        QCOMPARE(f.screen->chosenGroupIndex(), -1);
        QCOMPARE(f.lineOnScreen(day).top(), before);
    }

    // From the keyboard: the arrows walk the days' heads and the works,
    // Return opens a day (its head keeps the keyboard), Space unticks a
    // work, Ctrl+S validates.
    void programmeDayByKeyboard()
    {
        Fixture f;
        f.trees({"Orme", "Pin", "Zelkova"});
        f.programme(kSpring, "Printemps", "#4CAF50");
        // The later day is inserted first, so the order found by the arrows comes from the dates
        // and not from the rows.
        f.pending("c1", "b_Orme", "s_" + kSpring, kGroup24, localMs(2026, 3, 24, 9));
        for (const QString t : {"Orme", "Pin", "Zelkova"})
            f.pending("w_" + t, "b_" + t, "s_" + kSpring, kGroup10, localMs(2026, 3, 10, 9));
        f.open();
        QTest::mouseClick(f.find<QToolButton>("programmeSegment"), Qt::LeftButton);
        f.settle();
        const auto current = [&] { return f.days()->currentIndex().data(PendingGroupModel::UuidRole).toString(); };
        f.days()->setFocus();
        QTest::keyClick(f.days(), Qt::Key_Home);
        QCOMPARE(current(), kGroup10);
        // No day is open yet, so the next line down is the head of the following day. After Return
        // has opened the first day, the same key walks through its works instead: two steps reach
        // w_Pin.
        QTest::keyClick(f.days(), Qt::Key_Down);
        QCOMPARE(current(), kGroup24);
        QTest::keyClick(f.days(), Qt::Key_Up);
        QTest::keyClick(f.days(), Qt::Key_Return);
        f.settle();
        QCOMPARE(f.screen->chosenGroupIndex(), 0);
        QCOMPARE(current(), kGroup10);
        QTest::keyClick(f.days(), Qt::Key_Down);
        QTest::keyClick(f.days(), Qt::Key_Down);
        QCOMPARE(current(), QString("w_Pin"));
        QTest::keyClick(f.days(), Qt::Key_Space);
        QCOMPARE(f.workTicked("w_Pin"), std::optional<bool>(false));
        QTest::keyClick(f.days(), Qt::Key_Space);
        QCOMPARE(f.workTicked("w_Pin"), std::optional<bool>(true));
        // Space has now been pressed three times on this work, which leaves it unticked. Ctrl+S
        // then validates the two others.
        QTest::keyClick(f.days(), Qt::Key_Space);
        QTest::keyClick(f.days(), Qt::Key_S, Qt::ControlModifier);
        f.waitSaved();
        QCOMPARE(f.snack(), QString("Programme « Printemps » validé pour 2 bonsaïs"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail WHERE done = 1"), 2);
        QCOMPARE(f.count("SELECT done FROM travail WHERE uuid = 'w_Pin'"), 0);
    }

    // A failure part-way writes nothing; the retry writes each tree once.
    void failedSaveWritesNothingAndRetries()
    {
        Fixture f;
        f.trees({"Orme", "Pin", "Zelkova"});
        f.open();
        f.pickType("Rempotage");
        QTest::mouseClick(f.find<QPushButton>("selectAllButton"), Qt::LeftButton);
        // Two inserts pass, the third fails.
        f.db->execute("CREATE TRIGGER fail_third BEFORE INSERT ON travail WHEN (SELECT COUNT(*) FROM travail) >= 2 "
                      "BEGIN SELECT RAISE(ABORT, 'disque plein'); END");
        f.pressSave();
        QVERIFY2(f.snack().startsWith("Erreur : "), qPrintable(f.snack()));
        // ABORT undoes only the statement that failed, so the two inserts that passed would remain
        // if the save were not one transaction. Zero rows show that all of it was rolled back.
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 0);
        QVERIFY(!f.popped);
        QVERIFY(f.find<QPushButton>("groupEntrySave")->isVisible());

        f.db->execute("DROP TRIGGER fail_third");
        f.pressSave();
        QCOMPARE(f.snack(), QString("Intervention « Rempotage » enregistrée pour 3 bonsaïs"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 3);
        QCOMPARE(f.count("SELECT COUNT(DISTINCT bonsai_uuid) FROM travail"), 3);
    }

    // A whole large collection in one entry.
    void fiveHundredTreesInOneSave()
    {
        Fixture f;
        f.db->transaction([&] {
            // Seeded in one transaction, which spares a commit for each of the 500 rows.
            for (int i = 0; i < 500; ++i)
                f.db->execute("INSERT INTO bonsai (uuid, nom) VALUES (?, ?)",
                              {QString("t%1").arg(i, 3, 10, QChar('0')), QString("Arbre %1").arg(i)});
        });
        f.open();
        f.pickType("Traitement");
        QTest::mouseClick(f.find<QPushButton>("selectAllButton"), Qt::LeftButton);
        f.pressSave();
        QCOMPARE(f.snack(), QString("Intervention « Traitement » enregistrée pour 500 bonsaïs"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail WHERE done = 1"), 500);
        QCOMPARE(f.count("SELECT COUNT(DISTINCT group_uuid) FROM travail"), 1);
    }

    // Groups by day, earliest first; past days in orange; orphans named
    // "Programme"; works without a day group left out.
    void pendingGroupsAreListedByDay()
    {
        Fixture f;
        f.trees({"Orme", "Pin"});
        f.programme(kSpring, "Printemps", "#4CAF50");
        // The works are inserted with the days mixed, so the order of the groups cannot come from
        // the order of the rows. A null group and an empty one are both added, because each must
        // keep its work off the list.
        f.pending("w24a", "b_Orme", "s_" + kSpring, kGroup24, localMs(2026, 3, 24, 9));
        f.pending("w10a", "b_Orme", "s_" + kSpring, kGroup10, localMs(2026, 3, 10, 9));
        f.pending("w10b", "b_Pin", "s_" + kSpring, kGroup10, localMs(2026, 3, 10, 9), "engrais lent");
        f.pending("w24b", "b_Pin", "s_" + kSpring, kGroup24, localMs(2026, 3, 24, 9));
        f.pending("nogroup", "b_Pin", "s_" + kSpring, {}, localMs(2026, 3, 20, 9));
        f.pending("emptygroup", "b_Pin", "s_" + kSpring, "", localMs(2026, 3, 20, 9));
        f.pending("orphan", "gone", "s_gone", "bbbbbbbb-20260401", localMs(2026, 4, 1, 9));
        f.open();
        QTest::mouseClick(f.find<QToolButton>("programmeSegment"), Qt::LeftButton);
        f.settle();
        const auto &groups = f.screen->pendingGroups();
        QCOMPARE(groups.size(), 3);
        QCOMPARE(groups[0].groupUuid, kGroup10);
        QCOMPARE(groups[1].groupUuid, kGroup24);
        // The step s_gone does not exist, so there is no programme to give a name or a colour. The
        // group falls back to a general name and a grey, and still carries its day and its count.
        QCOMPARE(groups[2].templateNom, QString("Programme"));
        QCOMPARE(groups[2].color, QColor(0x60, 0x7D, 0x8B));
        QCOMPARE(groups[0].color, QColor(0x4C, 0xAF, 0x50));

        QCOMPARE(f.lineData(kGroup10, PendingGroupModel::DateLineRole).toString(), QString("10/03/2026  ·  2 bonsaïs"));
        // Late is judged against the test clock: 10 March lies before 15 March, and 24 March after
        // it.
        QVERIFY(f.lineData(kGroup10, PendingGroupModel::LateRole).toBool());
        QCOMPARE(f.lineData(kGroup24, PendingGroupModel::DateLineRole).toString(), QString("24/03/2026  ·  2 bonsaïs"));
        QVERIFY(!f.lineData(kGroup24, PendingGroupModel::LateRole).toBool());
        QCOMPARE(f.lineData("bbbbbbbb-20260401", PendingGroupModel::DateLineRole).toString(),
                 QString("01/04/2026  ·  1 bonsaï"));
        QCOMPARE(f.lineData(kGroup10, Qt::DisplayRole).toString(), QString("Printemps"));
        // No day is open until one is chosen: heads only.
        QCOMPARE(f.days()->model()->rowCount(), 3);

        // The group of a deleted programme and tree validates; no reminder of
        // another programme goes with it.
        f.groupReminder(kSpring, QDate(2026, 3, 10));
        f.clickHeader("bbbbbbbb-20260401");
        QCOMPARE(f.lineData("orphan", Qt::DisplayRole).toString(), QString("Bonsaï introuvable"));
        QVERIFY(f.lineData("orphan", PendingGroupModel::MissingTreeRole).toBool());
        QCOMPARE(f.lineData("orphan", PendingGroupModel::LetterRole).toString(), QString("?"));
        f.pressSave();
        QCOMPARE(f.snack(), QString("Programme « Programme » validé pour 1 bonsaï"));
        QCOMPARE(f.count("SELECT done FROM travail WHERE uuid = 'orphan'"), 1);
        // The only reminder belongs to kSpring, and validating the orphan's day must leave it
        // alone.
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications"), 1);
    }

    // The day of the grower's reminder, opened with its group: two of three
    // trees validated, the reminder gone, one tree left for later.
    void validatingPartOfAGroup()
    {
        Fixture f;
        f.trees({"Orme", "Pin", "Zelkova"});
        f.programme(kSpring, "Printemps", "#4CAF50");
        for (const QString t : {"Orme", "Pin", "Zelkova"})
            f.pending("w_" + t, "b_" + t, "s_" + kSpring, kGroup10, localMs(2026, 3, 10, 9));
        f.groupReminder(kSpring, QDate(2026, 3, 10));
        f.groupReminder(kSpring, QDate(2026, 3, 24));
        f.open(kGroup10);
        QVERIFY(f.screen->isProgrammeMode());
        QCOMPARE(f.screen->chosenGroupIndex(), 0);
        // Opened on a given day, the screen proposes the planned moment itself, 10 March at 9:00,
        // so there is no shift to announce. Choosing a day by clicking its head proposes the
        // present moment instead, as another test checks.
        QCOMPARE(f.screen->effectiveDate().toMSecsSinceEpoch(), localMs(2026, 3, 10, 9));
        QCOMPARE(f.shiftLine(), QString());
        QCOMPARE(f.find<QPushButton>("effectiveDateButton")->text(), QString("10/03/2026"));

        f.clickLine("w_Pin");
        QCOMPARE(f.workTicked("w_Pin"), std::optional<bool>(false));
        // Counted from 15 March 2026, a validation may be dated from one year back to seven days
        // ahead, a shorter reach forward than the thirty days of the simple mode.
        QCOMPARE(f.dayRange("effectiveDateButton"), (QPair<QDate, QDate>(QDate(2025, 3, 15), QDate(2026, 3, 22))));
        f.pickDay("effectiveDateButton", QDate(2026, 3, 12));
        QCOMPARE(f.shiftLine(), QString("Prévu le 10/03 — enregistré avec 2 jours de décalage"));
        f.pressSave();
        QCOMPARE(f.snack(), QString("Programme « Printemps » validé pour 2 bonsaïs"));
        QCOMPARE(f.popped, std::optional<bool>(true));
        // A day taken from the picker is stored at midnight, while the planned date keeps its
        // original 9:00. The plan is therefore not rewritten by a validation made on another day.
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail WHERE done = 1 AND done_date = ? AND planned_date = ?",
                         {localMs(2026, 3, 12, 0), localMs(2026, 3, 10, 9)}),
                 2);
        QCOMPARE(f.count("SELECT done FROM travail WHERE uuid = 'w_Pin'"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications"), 1);
        // The payload ends with the midnight of the reminder's day, so this shows that the one
        // left is that of 24 March and that only the validated day lost its own.
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications WHERE payload LIKE ?",
                         {"%:" + QString::number(localMs(2026, 3, 24, 0))}),
                 1);

        // A new screen reads the days again. Pin's work was left out of the validation, so 10
        // March is still listed, now with one work.
        f.open();
        QCOMPARE(f.screen->pendingGroups().size(), 1);
        QCOMPARE(f.screen->pendingGroups()[0].works, 1);
    }

    // Two steps of a programme on one day give each tree two works: the day
    // counts its trees, each work's line names its task type, and the
    // validation counts the trees whose works were ticked.
    void twoStepsOnOneDayCountTrees_data()
    {
        QTest::addColumn<QStringList>("unticked");
        QTest::addColumn<QString>("message");
        QTest::newRow("all ticked") << QStringList() << "Programme « Printemps » validé pour 2 bonsaïs";
        // Pin still has its other work ticked, so it counts: three works are written but the
        // message says two trees. It drops out of the count only when both of its works are
        // unticked.
        QTest::newRow("one of a tree's two works")
            << QStringList{"cach_Pin"} << "Programme « Printemps » validé pour 2 bonsaïs";
        QTest::newRow("both works of a tree")
            << QStringList{"tai_Pin", "cach_Pin"} << "Programme « Printemps » validé pour 1 bonsaï";
    }
    void twoStepsOnOneDayCountTrees()
    {
        QFETCH(QStringList, unticked);
        QFETCH(QString, message);
        Fixture f;
        f.trees({"Orme", "Pin"});
        f.programme(kSpring, "Printemps", "#4CAF50");
        // A second step of another type in the same programme. Both steps use the same group uuid,
        // so they fall into one day with four works for two trees.
        f.db->execute("INSERT INTO culture_template_step (uuid, template_uuid, tache_type_uuid) VALUES (?, ?, 'cach')",
                      {"s2_" + kSpring, kSpring});
        for (const QString t : {"Orme", "Pin"}) {
            f.pending("tai_" + t, "b_" + t, "s_" + kSpring, kGroup10, localMs(2026, 3, 10, 9));
            f.pending("cach_" + t, "b_" + t, "s2_" + kSpring, kGroup10, localMs(2026, 3, 10, 9), {}, "cach");
        }
        f.open();
        QTest::mouseClick(f.find<QToolButton>("programmeSegment"), Qt::LeftButton);
        f.settle();
        // Counted by the day's statement, then from its works once read.
        QCOMPARE(f.lineData(kGroup10, PendingGroupModel::DateLineRole).toString(), QString("10/03/2026  ·  2 bonsaïs"));
        f.clickHeader(kGroup10);
        QCOMPARE(f.lineData(kGroup10, PendingGroupModel::DateLineRole).toString(), QString("10/03/2026  ·  2 bonsaïs"));
        QCOMPARE(f.lineData("tai_Orme", Qt::AccessibleTextRole).toString(), QString("Orme — Taille"));
        QCOMPARE(f.lineData("cach_Orme", Qt::AccessibleTextRole).toString(), QString("Orme — Traitement"));
        QCOMPARE(f.lineData("cach_Pin", PendingGroupModel::TypeRole).toString(), QString("Traitement"));
        if (unticked.isEmpty())
            saveScreenshotAtWidths(&f.nav, QStringLiteral("group_entry_two_steps_one_day"));
        for (const QString &work : unticked)
            f.clickLine(work);
        f.pressSave();
        QCOMPARE(f.snack(), message);
        // Works and trees are counted apart: the database gets one done work for each line still
        // ticked, so 4, 3 or 2, whatever number of trees the message gives.
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail WHERE done = 1"), 4 - unticked.size());
    }

    // What was entered is not dropped by going back without a word: Escape,
    // the arrow and Alt+Left ask first, "Continuer l’édition" being the
    // default; with nothing entered the page goes at once.
    void leavingAsksWhenSomethingWasEntered_data()
    {
        // The entry column names what is done before leaving and way names how the page is left.
        // "programme" only opens the screen on a pending day, and works ticked by the screen
        // itself do not count as something entered, so no question is expected.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("asks");
        QTest::newRow("nothing, Escape") << ""
                                         << "escape" << false;
        QTest::newRow("nothing, programme mode, arrow") << "programme"
                                                        << "arrow" << false;
        QTest::newRow("type, Escape") << "type"
                                      << "escape" << true;
        QTest::newRow("comment, arrow") << "comment"
                                        << "arrow" << true;
        QTest::newRow("tree ticked, Alt+Left") << "tree"
                                               << "altLeft" << true;
        QTest::newRow("day, Escape") << "day"
                                     << "escape" << true;
        QTest::newRow("work unticked, Alt+Left") << "untick"
                                                 << "altLeft" << true;
    }
    // Leaves the page twice when a question is expected: the first time the answer is to go on
    // editing, the second time to abandon. When nothing was entered, one attempt must close the
    // page without a dialog.
    void leavingAsksWhenSomethingWasEntered()
    {
        QFETCH(QString, entry);
        QFETCH(QString, way);
        QFETCH(bool, asks);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(f.nav.window()));
        f.trees({"Orme", "Pin"});
        f.programme(kSpring, "Printemps", "#4CAF50");
        for (const QString t : {"Orme", "Pin"})
            f.pending("w_" + t, "b_" + t, "s_" + kSpring, kGroup10, localMs(2026, 3, 10, 9));
        f.open(entry == "programme" || entry == "untick" ? kGroup10 : QString());
        if (entry == "type") {
            f.pickType("Taille");
        } else if (entry == "comment") {
            f.find<QLineEdit>("commentField")->setFocus();
            QTest::keyClicks(f.find<QLineEdit>("commentField"), "bouillie bordelaise");
        } else if (entry == "tree") {
            f.tick("b_Pin");
        } else if (entry == "day") {
            f.pickDay("dayButton", QDate(2026, 3, 1));
        } else if (entry == "untick") {
            f.clickLine("w_Pin");
        }
        f.settle();
        const auto leave = [&] {
            // From a control that leaves these keys to the page.
            QWidget *from = f.find<QPushButton>("groupEntrySave");
            if (way == "arrow") {
                QTest::mouseClick(f.find<QToolButton>("appBarBack"), Qt::LeftButton);
            } else if (way == "altLeft") {
                from->setFocus();
                QTest::keyClick(from, Qt::Key_Left, Qt::AltModifier);
            } else {
                f.screen->setFocus();
                QTest::keyClick(f.screen, Qt::Key_Escape);
            }
            f.settle();
        };
        leave();
        if (!asks) {
            QTRY_VERIFY(f.nav.currentPage() != f.screen);
            QVERIFY(!f.nav.window()->findChild<QWidget *>("confirmDialog"));
            return;
        }
        QWidget *question = nullptr;
        // The dialog may appear only after some events, so the pointer is assigned within the
        // repeated condition and is ready once the wait succeeds.
        QTRY_VERIFY((question = f.nav.window()->findChild<QWidget *>("confirmDialog")) && question->isVisible());
        QCOMPARE(question->findChild<QLabel *>("confirmDialogTitle")->text(),
                 QString("Abandonner les modifications ?"));
        auto *keep = question->findChild<QPushButton *>("confirmDialogNo");
        QCOMPARE(keep->text(), QString("Continuer l’édition"));
        // The button that keeps the entry must hold the keyboard, so that a Return pressed without
        // reading loses nothing.
        QTRY_COMPARE(QApplication::focusWidget(), keep);
        QTest::keyClick(keep, Qt::Key_Return);
        QTRY_VERIFY(!f.nav.window()->findChild<QWidget *>("confirmDialog"));
        QCOMPARE(f.nav.currentPage(), f.screen);
        if (entry == "comment")
            QCOMPARE(f.find<QLineEdit>("commentField")->text(), QString("bouillie bordelaise"));
        // Asked again, "Abandonner" leaves and writes nothing.
        leave();
        QTRY_VERIFY((question = f.nav.window()->findChild<QWidget *>("confirmDialog")) && question->isVisible());
        QTest::mouseClick(question->findChild<QPushButton *>("confirmDialogYes"), Qt::LeftButton);
        QTRY_VERIFY(f.nav.currentPage() != f.screen);
        // Either no value or false will do: what matters is that the page did not report a change.
        // The query after it confirms that no work was marked as done.
        QVERIFY(!f.popped.value_or(false));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail WHERE done = 1"), 0);
    }

    // A programme reminder opened from the list leads to its day.
    void reminderRouteOpensTheProgrammeDay()
    {
        Fixture f;
        f.trees({"Orme"});
        f.programme(kSpring, "Printemps", "#4CAF50");
        f.pending("a1", "b_Orme", "s_" + kSpring, kGroup10, localMs(2026, 3, 10, 9));
        // The route is opened through the application and reaches the window by the shared
        // navigator. It is set for this one call and cleared right after, so that it does not
        // point to a window destroyed with the Fixture.
        Navigator::setInstance(&f.nav);
        BonsaiApp::openNotificationRoute({.screen = NotificationRoute::Screen::GroupEntry, .argument = kGroup10});
        Navigator::setInstance(nullptr);
        // The application created this screen, so it is taken from the navigator instead of from
        // open().
        f.screen = qobject_cast<GroupEntryScreen *>(f.nav.currentPage());
        QVERIFY(f.screen);
        QTRY_VERIFY(f.screen->isLoaded());
        QVERIFY(f.screen->isProgrammeMode());
        QCOMPARE(f.screen->chosenGroupIndex(), 0);
    }

    // Ticks survive choosing another group and changing mode; the effective
    // date follows a tap; the validation's checks and count.
    void programmeChoicesAndChecks()
    {
        Fixture f;
        f.trees({"Orme", "Pin"});
        f.programme(kSpring, "Printemps", "#4CAF50");
        f.pending("a1", "b_Orme", "s_" + kSpring, kGroup10, localMs(2026, 3, 10, 9));
        f.pending("a2", "b_Pin", "s_" + kSpring, kGroup10, localMs(2026, 3, 10, 9));
        // Pin has two works on the same day, a2 and a3, which lets the test lose one of them and
        // find the other done elsewhere.
        f.pending("a3", "b_Pin", "s_" + kSpring, kGroup10, localMs(2026, 3, 10, 9));
        f.pending("c1", "b_Orme", "s_" + kSpring, kGroup24, localMs(2026, 3, 24, 9));
        // No pending work has this group. The screen ignores it and stays in simple mode.
        f.open("aaaaaaaa-20990101");
        QVERIFY(!f.screen->isProgrammeMode());
        QTest::mouseClick(f.find<QToolButton>("programmeSegment"), Qt::LeftButton);
        f.settle();
        f.pressSave();
        QCOMPARE(f.snack(), QString("Sélectionnez une intervention à valider"));
        f.clickHeader(kGroup10);
        // An exact comparison is possible because the test clock does not advance between the two
        // readings. It stands at 15 March, hence the shift of 5 days from 10 March on the next
        // line.
        QCOMPARE(f.screen->effectiveDate(), Clock::now());
        QCOMPARE(f.shiftLine(), QString("Prévu le 10/03 — enregistré avec 5 jours de décalage"));
        f.clickLine("a1");
        f.clickHeader(kGroup24);
        QVERIFY(!f.workTicked("a1"));
        QCOMPARE(f.workTicked("c1"), std::optional<bool>(true));
        QTest::mouseClick(f.find<QToolButton>("simpleSegment"), Qt::LeftButton);
        QTest::mouseClick(f.find<QToolButton>("programmeSegment"), Qt::LeftButton);
        f.settle();
        // Changing mode closes the chosen day but does not forget its ticks: a1 is still unticked
        // when the day is opened again.
        QCOMPARE(f.screen->chosenGroupIndex(), -1);
        f.clickHeader(kGroup10);
        QCOMPARE(f.workTicked("a1"), std::optional<bool>(false));
        QCOMPARE(f.workTicked("a2"), std::optional<bool>(true));
        // Tapping the chosen group closes it.
        f.clickHeader(kGroup10);
        QCOMPARE(f.screen->chosenGroupIndex(), -1);
        f.clickHeader(kGroup10);

        // a1 has been unticked since earlier, so taking off a2 and a3 leaves nothing ticked and
        // the validation must be refused. The loop further down ticks all three again.
        f.clickLine("a2");
        f.clickLine("a3");
        f.pressSave();
        QCOMPARE(f.snack(), QString("Sélectionnez au moins un bonsaï"));
        for (const char *w : {"a1", "a2", "a3"})
            f.clickLine(w);
        // A work deleted meanwhile, and one done elsewhere meanwhile, are not
        // counted; the latter keeps its own done date.
        f.db->execute("DELETE FROM travail WHERE uuid = 'a2'");
        f.db->execute("UPDATE travail SET done = 1, done_date = ? WHERE uuid = 'a3'", {localMs(2026, 3, 11, 9)});
        f.pressSave();
        QCOMPARE(f.snack(), QString("Programme « Printemps » validé pour 1 bonsaï"));
        // Only a1 was still pending when the validation was written, hence one tree. It takes the
        // effective date of the click on the head, 15 March at 10:00, whereas a3 keeps 11 March.
        QCOMPARE(f.count("SELECT done_date FROM travail WHERE uuid = 'a1'"), localMs(2026, 3, 15, 10));
        QCOMPARE(f.count("SELECT done_date FROM travail WHERE uuid = 'a3'"), localMs(2026, 3, 11, 9));
    }

    // A validation that fails anywhere (the first work, a later one, the
    // commit after the reminder) leaves every work pending and the reminder in place,
    // says so in the grower's words and gives the keyboard back; the retry
    // validates the day whole.
    void failedValidationChangesNothing_data()
    {
        // Two of the values are the statements at which a fault is injected. "trigger" takes
        // another road, a database trigger that refuses a2 after a1 has been updated.
        QTest::addColumn<QString>("failing");
        QTest::newRow("first work") << "UPDATE travail";
        QTest::newRow("second work") << "trigger";
        QTest::newRow("commit") << "COMMIT";
    }
    void failedValidationChangesNothing()
    {
        QFETCH(QString, failing);
        Fixture f;
        f.trees({"Orme", "Pin"});
        f.programme(kSpring, "Printemps", "#4CAF50");
        f.pending("a1", "b_Orme", "s_" + kSpring, kGroup10, localMs(2026, 3, 10, 9));
        f.pending("a2", "b_Pin", "s_" + kSpring, kGroup10, localMs(2026, 3, 10, 9));
        f.groupReminder(kSpring, QDate(2026, 3, 10));
        f.open(kGroup10);
        // Sums up all the works in one string to compare before and after. done_date is replaced
        // by '-' when NULL, because joining a NULL makes the whole text NULL and group_concat
        // would then skip that very row. updated_at is included so that even a row rewritten with
        // the same values would show.
        const QString before = f.db->query("SELECT group_concat(uuid || done || ifnull(done_date, '-') || updated_at) "
                                           "FROM travail")
                                   .first()
                                   .value(0)
                                   .toString();
        if (failing == "trigger")
            f.db->execute("CREATE TRIGGER fail_a2 BEFORE UPDATE ON travail WHEN NEW.uuid = 'a2' "
                          "BEGIN SELECT RAISE(ABORT, 'disque plein'); END");
        else
            SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_WRITE, 1, failing);
        // Focus is put on the list and the save started by keyboard, so that the test can check
        // afterwards that the list has it back once the busy state is over.
        f.days()->setFocus();
        QTest::keyClick(f.days(), Qt::Key_S, Qt::ControlModifier);
        f.waitSaved();
        QCOMPARE(f.snack(),
                 QString("Le programme n’a pas été validé : rien n’a été enregistré, les tâches restent à faire. "
                         "Réessayez."));
        // The keyboard is where it was.
        QCOMPARE(QApplication::focusWidget(), f.days());
        QCOMPARE(f.db->query("SELECT group_concat(uuid || done || ifnull(done_date, '-') || updated_at) FROM travail")
                     .first()
                     .value(0)
                     .toString(),
                 before);
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications"), 1);
        QVERIFY(!f.popped);
        QVERIFY(f.find<QPushButton>("groupEntrySave")->isVisible());
        // Only one of the three rows creates the trigger, hence IF EXISTS. The retry that follows
        // succeeds in the other two without anything being cleared, so the injected fault has been
        // used up by then.
        f.db->execute("DROP TRIGGER IF EXISTS fail_a2");
        f.pressSave();
        QCOMPARE(f.snack(), QString("Programme « Printemps » validé pour 2 bonsaïs"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail WHERE done = 1"), 2);
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications"), 0);
    }

    // While a save or a validation is written the window shows it busy and
    // takes nothing: neither a second save nor a way back nor a tick; the
    // write is made once.
    void writesHoldTheWindowUntilDone_data()
    {
        QTest::addColumn<bool>("programme");
        QTest::newRow("save") << false;
        QTest::newRow("validation") << true;
    }
    void writesHoldTheWindowUntilDone()
    {
        QFETCH(bool, programme);
        Fixture f;
        f.trees({"Orme", "Pin"});
        f.programme(kSpring, "Printemps", "#4CAF50");
        f.pending("a1", "b_Orme", "s_" + kSpring, kGroup10, localMs(2026, 3, 10, 9));
        f.pending("a2", "b_Pin", "s_" + kSpring, kGroup10, localMs(2026, 3, 10, 9));
        f.open(programme ? kGroup10 : QString());
        if (!programme) {
            f.pickType("Taille");
            QTest::mouseClick(f.find<QPushButton>("selectAllButton"), Qt::LeftButton);
        }
        QWidget *keyboard = programme ? static_cast<QWidget *>(f.days()) : f.list();
        keyboard->setFocus();
        // Gives the list a current line, so that the Space sent during the write would have
        // something to act on if the window still took keys.
        QTest::keyClick(keyboard, Qt::Key_Home);
        auto *save = f.find<QPushButton>("groupEntrySave");
        auto *busy = f.find<QToolButton>("groupEntrySaving");
        // Counted before the write starts. The same total, read while the write is held back,
        // shows that nothing has reached the database yet.
        const qint64 changes = f.db->totalChanges();
        // Another transaction holds the write back until it ends.
        SqliteDatabase::setForeignWaitForTesting(600000);
        f.db->transaction([&] {
            QTest::keyClick(keyboard, Qt::Key_S, Qt::ControlModifier);
            QTRY_VERIFY(f.db->waitingStatements() > 0);
            QVERIFY(f.screen->isSaving());
            QVERIFY(busy->isVisible());
            QVERIFY(!save->isVisible());
            QTest::keyClick(keyboard, Qt::Key_S, Qt::ControlModifier);
            QTest::keyClick(keyboard, Qt::Key_Escape);
            QTest::keyClick(keyboard, Qt::Key_Space);
            // Closing the window waits for the write instead of cutting it.
            QVERIFY(!f.nav.close());
            f.settle();
            // A second Ctrl+S that was accepted would add another waiting statement. Exactly one
            // shows that the repeated key was ignored, and the next line shows that Escape did not
            // leave the page.
            QCOMPARE(f.db->waitingStatements(), 1);
            QCOMPARE(f.nav.currentPage(), f.screen.data());
            QCOMPARE(f.db->totalChanges(), changes);
        });
        f.waitSaved();
        SqliteDatabase::setForeignWaitForTesting(-1);
        QCOMPARE(f.popped, std::optional<bool>(true));
        QCOMPARE(f.snack(),
                 programme ? QString("Programme « Printemps » validé pour 2 bonsaïs")
                           : QString("Intervention « Taille » enregistrée pour 2 bonsaïs"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail WHERE done = 1"), 2);
        // The window refused to close during the write but remembered the request, and it closes
        // by itself once the write is over.
        QTRY_VERIFY(!f.nav.isVisible());
    }

    // The days are listed with their counts; a day's works are read when it
    // is chosen (or when the screen opens on it), not with the days. A read
    // that fails leaves the day closed and says so.
    void aDaysWorksAreReadWhenItIsChosen()
    {
        Fixture f;
        f.trees({"Orme", "Pin", "Zelkova"});
        f.programme(kSpring, "Printemps", "#4CAF50");
        f.pending("a1", "b_Orme", "s_" + kSpring, kGroup10, localMs(2026, 3, 10, 9));
        f.pending("a2", "b_Pin", "s_" + kSpring, kGroup10, localMs(2026, 3, 10, 9));
        for (const QString t : {"Orme", "Pin", "Zelkova"})
            f.pending("c_" + t, "b_" + t, "s_" + kSpring, kGroup24, localMs(2026, 3, 24, 9));
        // Lists the days whose works have been read, each with its number of works, as in
        // "aaaaaaaa-20260324:3". A day known only by its count does not appear.
        const auto read = [&] {
            QStringList days;
            for (const auto &group : f.screen->pendingGroups())
                if (group.itemsRead)
                    days << group.groupUuid + ":" + QString::number(group.items.size());
            return days;
        };
        f.open(kGroup24);
        QCOMPARE(read(), QStringList{kGroup24 + ":3"});
        f.open();
        QTest::mouseClick(f.find<QToolButton>("programmeSegment"), Qt::LeftButton);
        f.settle();
        QCOMPARE(read(), QStringList{});
        QCOMPARE(f.lineData(kGroup10, PendingGroupModel::DateLineRole).toString(), QString("10/03/2026  ·  2 bonsaïs"));
        QCOMPARE(f.lineData(kGroup24, PendingGroupModel::DateLineRole).toString(), QString("24/03/2026  ·  3 bonsaïs"));

        // The fault is aimed at the statement that reads a day's works. The list of days was read
        // before it was armed, so only the opening of the day fails. The same click works the
        // second time, since the failed attempt left the day closed and not marked as read.
        SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_READ, 1, "SELECT t.uuid");
        f.clickHeader(kGroup24);
        QVERIFY2(f.snack().startsWith("Erreur : "), qPrintable(f.snack()));
        QCOMPARE(f.screen->chosenGroupIndex(), -1);
        QCOMPARE(read(), QStringList{});
        f.clickHeader(kGroup24);
        QCOMPARE(f.screen->chosenGroupIndex(), 1);
        QCOMPARE(read(), QStringList{kGroup24 + ":3"});
        QCOMPARE(f.workTicked("c_Zelkova"), std::optional<bool>(true));
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves what a grower sees.
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        Fixture f;
        f.trees({"Zelkova", "Érable du jardin", "Genévrier", "Pin noir", "Olivier"});
        f.open();
        f.tick("b_Zelkova");
        f.tick("b_Pin_noir");
        saveScreenshotAtWidths(&f.nav, QStringLiteral("group_entry"), {1280, 600});
    }

    // Not a check: the programme mode on a chosen day, a past day beside it.
    void programmeScreenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        Fixture f;
        f.trees({"Zelkova", "Érable du jardin", "Genévrier", "Pin noir", "Olivier"});
        f.programme(kSpring, "Printemps des feuillus et des conifères du jardin", "#4CAF50");
        f.programme("bbbbbbbb-1111", "Engrais", "#FF9800");
        f.pending("e1", "b_Pin_noir", "s_bbbbbbbb-1111", "bbbbbbbb-20260301", localMs(2026, 3, 1, 9));
        int i = 0;
        // The names are written with underscores because they complete the uuids that trees()
        // made. The counter gives a comment to the first, third and fifth trees, so lines with and
        // without one alternate in the picture.
        for (const QString t : {"Zelkova", "Érable_du_jardin", "Genévrier", "Pin_noir", "Olivier"})
            f.pending("w_" + t, "b_" + t, "s_" + kSpring, kGroup24, localMs(2026, 3, 24, 9),
                      i++ % 2 ? QVariant()
                              : QVariant("Pincer les pousses à deux feuilles, garder la flèche du sommet "
                                         "libre jusqu'en juin"));
        f.pending("w_late", "b_Olivier", "s_" + kSpring, kGroup10, localMs(2026, 3, 10, 9));
        f.open(kGroup24);
        saveScreenshotAtWidths(&f.nav, QStringLiteral("group_entry_programme"), {1280, 600});
        // While the validation is written.
        SqliteDatabase::setForeignWaitForTesting(600000);
        // The transaction keeps the validation waiting, which holds the busy state on screen long
        // enough to be pictured at both widths.
        f.db->transaction([&] {
            QTest::keyClick(f.days(), Qt::Key_S, Qt::ControlModifier);
            QTRY_VERIFY(f.db->waitingStatements() > 0);
            saveScreenshotAtWidths(&f.nav, QStringLiteral("group_entry_programme_saving"), {1280, 600});
        });
        f.waitSaved();
        SqliteDatabase::setForeignWaitForTesting(-1);
    }
};

} // namespace ormelune

// Supplies main and the QApplication that the widgets need. The .moc file is included after it
// because the class with Q_OBJECT is declared in this source file and not in a header, so its
// generated code has to be compiled here.
QTEST_MAIN(ormelune::TestGroupEntryScreen)
#include "test_group_entry_screen.moc"
