/*
 * Drives the care programme list as a grower would, by clicks, keys and menus, and checks the
 * page, its dialogs and the database rows behind them. A test makes a List, seeds trees,
 * programmes and works, then calls openList(), which pushes the screen and waits for its first
 * reading. Rows seeded later show only after another reading, as on coming back from the editor.
 * Questions are answered in advance with ConfirmDialog::queueAnswer, save in the keyboard deletion
 * test, which works the real dialog. Menus run their own event loop, so what must happen while one
 * is shown is scheduled before it opens.
 */
#include "repositories/culture_template_writes.h"
#include "screens/care/care_screen_fixture.h"

#include "repositories/bonsai_repository.h"
#include "screens/care/programmes/apply_template_screen.h"
#include "screens/care/programmes/culture_template_edit_screen.h"
#include "screens/care/programmes/culture_templates_screen.h"
#include "screens/settings/reglages_screen.h"
#include "services/care/culture_template_service.h"
#include "support/screen_words.h"
#include "support/screenshots.h"
#include "widgets/action_card_list.h"
#include "widgets/overlay_dialog.h"

#include "widgets/app_theme.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <ctime>

namespace ormelune {

namespace {

// The care fixture plus the helpers of the programme list. Programmes are named by uuid throughout
// and turned into a row number at the moment of use, since a reading can move, add or remove
// cards. openList() has to come before the helpers that touch the list, the menus or the linked
// sheet.
struct List : CareScreenFixture
{
    // Null until openList(). It keeps pointing to the list page while the editor or the apply
    // screen lies over it, so tests can compare it with nav.currentPage() to know they are back.
    CultureTemplatesScreen *screen = nullptr;

    using CareScreenFixture::CareScreenFixture;

    // Pushes a new list page and returns once its cards are filled. Seed the database before
    // calling it, as the page reads when it opens.
    CultureTemplatesScreen *openList()
    {
        screen = open(new CultureTemplatesScreen);
        // Without this wait card() would search a model not yet filled and answer -1 for a
        // programme that exists.
        settle();
        return screen;
    }
    // Until the reading the page started is shown.
    void settle() { QTRY_VERIFY(!screen->isLoading()); }
    // The cards are rows of one view, not widgets: clicks go to its viewport at a computed place,
    // and the texts are read through model roles.
    ActionCardList *list() { return screen->templatesList(); }
    // Runs `look` once the menu shows, then closes it: a menu opened by its
    // button runs until closed.
    static void whenShown(QMenu *menu, const std::function<void()> &look)
    {
        // The timer belongs to the menu and goes with it. It has to be started before the click
        // that opens the menu, because that click does not return until the menu closes; the timer
        // still fires inside the menu's loop.
        auto *poll = new QTimer(menu);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, menu, [menu, poll, look] {
            if (!menu->isVisible())
                return;
            // Stopped before look() runs, so that a look() which lets events through is not
            // entered a second time. Closing comes last, as it ends the loop the opening click is
            // waiting in.
            poll->stop();
            look();
            menu->close();
        });
        poll->start();
    }
    // The row of the programme's card, -1 when it has none.
    int card(const QString &uuid)
    {
        // A plain search by key. The row found holds until the next reading, which is why callers
        // ask again instead of keeping the number.
        for (int r = 0; r < list()->model()->rowCount(); ++r)
            if (list()->model()->index(r, 0).data(CardRowsModel::KeyRole) == uuid)
                return r;
        return -1;
    }
    // For a programme known to have a card: the row is used as card() gives it, without a check
    // for -1.
    QVariant shown(const QString &uuid, int role) { return list()->model()->index(card(uuid), 0).data(role); }
    QStringList pills(const QString &uuid) { return shown(uuid, CultureTemplatesScreen::PillsRole).toStringList(); }
    // The "⋮" is the first part of a card, in viewport coordinates. value(0) gives a default part
    // when the card has none, where indexing would run past the list.
    QRect menuButton(const QString &uuid) { return list()->partsOf(card(uuid)).value(0).rect; }
    // A click on the card, away from its "⋮".
    void clickCard(const QString &uuid)
    {
        // A failed check here returns from this helper, not from the test that called it.
        QVERIFY(card(uuid) >= 0);
        const QRect rect = list()->cardRect(card(uuid));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 30, rect.center().y()));
    }
    // The keyboard on the card itself.
    void focusCard(const QString &uuid)
    {
        list()->setFocus(Qt::TabFocusReason);
        // The view is a single focus widget with several stops. The row says which card is
        // current, the stop says whether the keyboard is on the card itself (kCard) or on its "⋮"
        // (MenuPart).
        list()->setCurrent(card(uuid), ActionCardList::kCard);
    }
    // True when the list has the focus and both its row and its stop match. Wait for the card to
    // exist first: a missing card and an invalid current index both give row -1.
    bool holdsKeyboard(const QString &uuid, int stop)
    {
        return QApplication::focusWidget() == list() && list()->currentIndex().row() == card(uuid)
            && list()->currentStop() == stop;
    }
    // Triggers a menu entry by its object name ("apply", "links", "edit" or "delete") without
    // showing the menu. An entry that asks a question does so inside trigger(), so the answer must
    // be queued before this call.
    void menu(const QString &uuid, const char *action)
    {
        screen->menuFor(uuid)->findChild<QAction *>(action)->trigger();
        QTest::qWait(0); // what the action opened settles
    }
    // Applies the programme to the trees for one year through the real service. The steps are read
    // back from the database, so they must have been written with replaceStepsForTemplate
    // beforehand.
    void applyTo(const CultureTemplate &tpl, int year, const QStringList &trees)
    {
        QList<Bonsai> bonsais;
        // The result is dereferenced unchecked: each uuid has to name a tree still in the table.
        for (const QString &uuid : trees)
            bonsais.append(*BonsaiRepository::instance().fetchBonsaiByUuid(uuid));
        CultureTemplateService::applyTemplateToBonsais(
            year, bonsais, CultureTemplateRepository::instance().fetchStepsForTemplate(tpl.uuid()), tpl);
    }
    // The linked sheet as text, one entry per row, such as "Orme | Calendrier · 2026". Empty when
    // no sheet is open.
    QStringList sheetRows()
    {
        QStringList out;
        OverlayDialog *sheet = screen->linkedSheet();
        if (!sheet)
            return out;
        // The entries come in the order findChildren gives them, the same order unlinkRow counts
        // in.
        for (QWidget *row : sheet->panel()->findChildren<QWidget *>("linkedRow"))
            out.append(row->findChild<QLabel *>("linkedName")->text() + " | "
                       + row->findChild<QLabel *>("linkedYear")->text());
        return out;
    }
    // Clicks the unlink button of the row at `index`, counted among the rows shown now. Once an
    // unlinking has gone through, the numbers have to be worked out again. The click asks a
    // question, so queue the answer first.
    void unlinkRow(int index)
    {
        auto rows = screen->linkedSheet()->panel()->findChildren<QWidget *>("linkedRow");
        QTest::mouseClick(rows.at(index)->findChild<QPushButton *>("unlinkButton"), Qt::LeftButton);
    }
};

} // namespace

// Each test but the thumbnails of setup makes its own List and starts from its own rows; the
// counts checked rely on that. The time zone and the application's theme are process-wide and
// carry over from one test to the next.
class TestCultureTemplatesScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The names and notes these tests give the collection, typed as a grower types them.
        spareGrowerText(QStringLiteral("Arrivé pendant l'édition"));
        // The same words as the description the screenshots test gives its main programme; change
        // both together.
        spareGrowerText(QStringLiteral("Engrais organique du printemps à l'automne, pause en été et une ligne de "
                                       "description bien trop longue pour tenir"));
        // A fixed zone keeps local dates, and so the works and reminders made from them, the same
        // on every machine. tzset() makes the C library take the new value.
        qputenv("TZ", "Europe/Paris");
        tzset();
    }

    void settingsLeadToTheList()
    {
        List f;
        f.open(new ReglagesScreen);
        f.click("cultureTemplatesButton");
        // The cast is null for any other page, so this waits until the list is the page on top.
        QTRY_VERIFY(qobject_cast<CultureTemplatesScreen *>(f.nav.currentPage()));
        QCOMPARE(f.nav.currentPage()->title(), "Programmes de soins");
    }

    void emptyStateLeadsToTheEditor()
    {
        List f;
        f.openList();
        QVERIFY(f.find<QWidget>("templatesEmpty")->isVisible());
        QVERIFY(f.find<QPushButton>("newTemplateButton")->isVisible());
        f.click("createTemplateButton");
        QTRY_VERIFY(qobject_cast<CultureTemplateEditScreen *>(f.nav.currentPage()));
        QCOMPARE(f.nav.currentPage()->title(), "Nouveau programme");
        // Written straight to the table while the editor covers the list, so the list can know of
        // it only by reading again.
        f.programme("Arrivé pendant l'édition");
        f.nav.pop(false); // the list reads again whatever the editor returns
        QTRY_COMPARE(f.screen->templates().size(), 1);
        QTRY_VERIFY(f.list()->isVisible());
        // programme() uses kProgramme as the uuid when it is given none.
        QVERIFY(f.card(CareScreenFixture::kProgramme) >= 0);
    }

    void cardsShowNameColourPillsAndDescription()
    {
        List f;
        // The reminder is off, so its 1 day of notice gives no pill. "pas une couleur" cannot be
        // read as a colour, and the card falls back to #607D8B.
        f.programme("Hiver", false, 1, "p-off", "pas une couleur");
        CultureTemplateWrites::insertTemplate(CultureTemplate(
            "Printemps", QString("Engrais organique\nsur deux lignes"), "#9C27B0", true, 7, {.uuid = "p-on"}));
        f.openList();
        QCOMPARE(f.screen->templates().first().nom(), "Hiver");
        QCOMPARE(f.pills("p-off"), QStringList{"Calendrier"});
        // Reminder on with 7 days of notice gives the second pill, J-7.
        QCOMPARE(f.pills("p-on"), (QStringList{"Calendrier", "🔔 Rappel J-7"}));
        QCOMPARE(f.shown("p-off", CultureTemplatesScreen::DescriptionRole).toString(), QString());
        QCOMPARE(f.shown("p-on", CultureTemplatesScreen::DescriptionRole).toString(),
                 QString("Engrais organique\nsur deux lignes"));
        QCOMPARE(f.shown("p-off", CultureTemplatesScreen::ColorRole).value<QColor>(), QColor("#607D8B"));
        QCOMPARE(f.shown("p-on", CultureTemplatesScreen::ColorRole).value<QColor>(), QColor("#9C27B0"));
        // A screen reader reads each card by its name, then its pills and
        // description, and its "⋮" by the programme it acts on.
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(f.list())->child(f.card("p-on"));
        QCOMPARE(read->text(QAccessible::Name), QString("Printemps"));
        // The spoken text leaves out the bell drawn in the pill: "🔔 Rappel J-7" is read as "Rappel
        // J-7".
        QCOMPARE(read->text(QAccessible::Description),
                 QString("Calendrier, Rappel J-7, Engrais organique\nsur deux lignes"));
        // The "⋮" is a child of its card in the accessible tree, as it is a part of the card and
        // not a widget.
        QCOMPARE(read->child(0)->text(QAccessible::Name), QString("Actions Printemps"));

        // The card opens the editor; the menu opens the apply screen.
        f.clickCard("p-on");
        QTRY_VERIFY(qobject_cast<CultureTemplateEditScreen *>(f.nav.currentPage()));
        QCOMPARE(f.nav.currentPage()->title(), "Modifier le programme");
        f.nav.pop(false);
        // Lets what the pop posted run before the menu is used.
        QTest::qWait(0);
        f.menu("p-on", "apply");
        auto *apply = qobject_cast<ApplyTemplateScreen *>(f.nav.currentPage());
        QVERIFY(apply);
        QCOMPARE(apply->selectedTemplate()->uuid(), "p-on");
        // Opened from a programme, the apply screen offers many trees; opened from a tree, as in
        // the screenshots test, it serves that one.
        QVERIFY(!apply->isSingleTree());
    }

    void deletionAsksThenRemovesFutureWorksAndReminders()
    {
        List f;
        f.addTree("t1", "Orme");
        const CultureTemplate tpl = f.programme();
        // One step, on 15 April, so applying the programme for 2026 to one tree plans one work.
        CultureTemplateWrites::replaceStepsForTemplate(tpl.uuid(), {CareScreenFixture::step("s1", 4, 15)});
        f.applyTo(tpl, 2026, {"t1"});
        // A work already done, tied to the same step. It has to outlive the programme, while the
        // planned one goes.
        f.db->insert("travail",
                     Row{{"uuid", "w-done"},
                         {"bonsai_uuid", "t1"},
                         {"done", qint64(1)},
                         {"planned_date", qint64(1)},
                         {"template_step_uuid", "s1"}});
        // The work planned from the step and the one inserted as done.
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 2);
        QVERIFY(f.count("SELECT COUNT(*) FROM notifications") > 0);
        f.openList();

        // Queued before the menu entry is triggered, because the question is asked inside it.
        // Answering no has to leave the programme in place.
        ConfirmDialog::queueAnswer(false);
        f.menu(tpl.uuid(), "delete");
        QCOMPARE(ConfirmDialog::lastQuestion(),
                 "Le programme « Printemps » sera supprimé.\n"
                 "Les interventions planifiées à venir, non effectuées, seront également supprimées.");
        QCOMPARE(f.count("SELECT COUNT(*) FROM culture_template"), 1);

        ConfirmDialog::queueAnswer(true);
        f.menu(tpl.uuid(), "delete");
        QCOMPARE(f.snack(), "« Printemps » supprimé");
        QCOMPARE(f.count("SELECT COUNT(*) FROM culture_template"), 0);
        // What remains is the done work; the planned one went with the programme, and its
        // reminders with it.
        QCOMPARE(f.column("SELECT uuid FROM travail"), QStringList{"w-done"});
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications"), 0);
        QTRY_VERIFY(f.find<QWidget>("templatesEmpty")->isVisible());
    }

    // By keys: back from the editor the keyboard is on the programme's card,
    // drawn anew, never on the arrow, where the next Tab or Space would leave.
    // A programme saved from "Nouveau programme": back on the list, the
    // keyboard is on its card.
    void keyboardOnTheNewProgrammesCard()
    {
        List f;
        f.programme("Automne", false, 1, "aaaaaaaa-1111-4111-8111-111111111111");
        f.openList();
        auto *add = f.find<QPushButton>("newTemplateButton");
        // The keyboard starts on the button, so coming back to it, or to the arrow, would be seen
        // as a failure below.
        add->setFocus(Qt::TabFocusReason);
        QTest::keyClick(add, Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<CultureTemplateEditScreen *>(f.nav.currentPage()));
        // Stands in for the editor's save: the row is written directly, then pop(true) returns as
        // an editor that saved. "Automne" was there before, so the list has to tell the new card
        // from the old one.
        f.programme("Printemps", false, 1, "bbbbbbbb-1111-4111-8111-111111111111");
        f.nav.pop(true);
        QTRY_COMPARE(f.nav.currentPage(), f.screen);
        // The card is awaited before the keyboard, since holdsKeyboard needs a row that exists.
        QTRY_VERIFY(f.card("bbbbbbbb-1111-4111-8111-111111111111") >= 0);
        QTRY_VERIFY(f.holdsKeyboard("bbbbbbbb-1111-4111-8111-111111111111", ActionCardList::kCard));
    }

    void keyboardBackOnTheCardAfterTheEditor()
    {
        List f;
        const CultureTemplate first = f.programme("Automne", false, 1, "aaaaaaaa-1111-4111-8111-111111111111");
        const CultureTemplate second = f.programme("Printemps", false, 1, "bbbbbbbb-1111-4111-8111-111111111111");
        f.openList();
        f.focusCard(first.uuid());
        // The card's "⋮" comes right after it, before the next card.
        QTest::keyClick(f.list(), Qt::Key_Tab);
        QVERIFY(f.holdsKeyboard(first.uuid(), CultureTemplatesScreen::MenuPart));
        QTest::keyClick(f.list(), Qt::Key_Tab);
        QVERIFY(f.holdsKeyboard(second.uuid(), ActionCardList::kCard));
        // Back over two stops: from the second card to the first card's "⋮", then to the first
        // card.
        QTest::keyClick(f.list(), Qt::Key_Backtab);
        QTest::keyClick(f.list(), Qt::Key_Backtab);
        QVERIFY(f.holdsKeyboard(first.uuid(), ActionCardList::kCard));
        QTest::keyClick(f.list(), Qt::Key_Return);
        QTRY_VERIFY(f.nav.currentPage() != f.screen);
        // Alt+Left is sent to whatever holds the focus in the editor, to show that going back
        // works from there without the mouse.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE(f.nav.currentPage(), f.screen);
        QTRY_VERIFY(f.holdsKeyboard(first.uuid(), ActionCardList::kCard));
        QVERIFY(f.card(second.uuid()) >= 0);
    }

    // A programme deleted by keys from its "⋮" menu: the keyboard goes on to
    // what follows its card in reading order (the card after it, else the one
    // before), never to "←".
    void deletedProgrammeHandsTheKeyboardOn_data()
    {
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("focusedCard");
        QTest::addColumn<QString>("focused");
        // The numbers index the uuids, Automne 0, Hiver 1, Printemps 2, not the rows left
        // afterwards. Without Hiver the next stop is the card of Printemps. Without Printemps
        // nothing follows, so the keyboard falls back to the stop just before, the "⋮" of Hiver.
        QTest::newRow("middle card") << 1 << 2 << "card";
        QTest::newRow("last card") << 2 << 1 << "menu";
    }
    void deletedProgrammeHandsTheKeyboardOn()
    {
        QFETCH(int, deleted);
        QFETCH(int, focusedCard);
        QFETCH(QString, focused);
        List f;
        const QStringList uuids{"aaaaaaaa-1111-4111-8111-111111111111", "bbbbbbbb-1111-4111-8111-111111111111",
                                "cccccccc-1111-4111-8111-111111111111"};
        f.programme("Automne", false, 1, uuids[0]);
        f.programme("Hiver", false, 1, uuids[1]);
        f.programme("Printemps", false, 1, uuids[2]);
        f.openList();
        // Focus is given only inside an active window, so the keyboard checks would mean nothing
        // before this.
        QVERIFY(QTest::qWaitForWindowActive(f.nav.window()));
        f.list()->setFocus(Qt::TabFocusReason);
        f.list()->setCurrent(f.card(uuids[deleted]), CultureTemplatesScreen::MenuPart);
        QWidget *more = f.list();
        // The menu opens on Space and runs until closed: its keys are
        // pressed once it shows.
        QWidget *window = f.nav.window();
        // Scheduled before Space is pressed: that key press does not return until the menu closes,
        // and this runs inside the menu's loop.
        QTimer::singleShot(0, more, [window] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            // Without a window manager the closing menu leaves the window
            // inactive; a window manager gives it back at once.
            connect(menu, &QMenu::aboutToHide, window, [window] { QApplication::setActiveWindow(window); });
            // Four entries, delete being the last: four presses of Down from a menu with none
            // active land on it. The check below catches a change in their order.
            for (int i = 0; i < 4; ++i)
                QTest::keyClick(menu, Qt::Key_Down);
            QCOMPARE(menu->activeAction()->objectName(), QString("delete"));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::keyClick(more, Qt::Key_Space);
        // The window has to be active again before the question takes the keys.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QDialog *question = nullptr;
        // The dialog is looked up anew at each try, as it does not exist until the menu's action
        // has run. No answer is queued here, so the real question shows.
        QTRY_VERIFY((question = f.nav.window()->findChild<QDialog *>("confirmDialog")) && question->isVisible());
        auto *yes = question->findChild<QPushButton *>("confirmDialogYes");
        yes->setFocus(Qt::TabFocusReason);
        QTest::keyClick(yes, Qt::Key_Return);
        QTRY_COMPARE(f.count("SELECT COUNT(*) FROM culture_template"), 2);
        // The row going from the table and the card going from the list are two moments; the
        // keyboard is checked after both.
        QTRY_COMPARE(f.card(uuids[deleted]), -1);
        QTRY_VERIFY(f.holdsKeyboard(uuids[focusedCard],
                                    focused == "card" ? ActionCardList::kCard : int(CultureTemplatesScreen::MenuPart)));
    }

    // The card's "⋮" menu opens inside the window at every width, not past
    // its right edge.
    void cardMenuOpensInsideTheWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("600") << 600;
        QTest::newRow("1280") << 1280;
        QTest::newRow("1920") << 1920;
    }
    void cardMenuOpensInsideTheWindow()
    {
        QFETCH(int, width);
        // The menu's size depends on the style sheet, so the theme is applied before the page is
        // made.
        AppTheme::apply(*qApp);
        List f(QDateTime(QDate(2026, 3, 15), QTime(10, 0)), QSize(width, 900));
        const CultureTemplate tpl = f.programme();
        f.openList();
        auto *menu = f.screen->findChild<QMenu *>("templateMenu");
        QRect shown;
        // Armed before the click, which stays inside the menu until it closes. The geometry is
        // copied while the menu is still up.
        List::whenShown(menu, [&] { shown = menu->geometry(); });
        QTest::mouseClick(f.list()->viewport(), Qt::LeftButton, {}, f.menuButton(tpl.uuid()).center());
        // The rectangle stays null until the look has run, so this also fails when the menu never
        // shows.
        QTRY_VERIFY(!shown.isNull());
        // A menu is a window of its own with its geometry in screen coordinates, so the main
        // window's rectangle is moved there before the two are compared.
        const QRect window(f.nav.window()->mapToGlobal(QPoint(0, 0)), f.nav.window()->size());
        QVERIFY2(window.contains(shown),
                 qPrintable(QString("menu %1,%2 %3×%4 in a window %5 wide")
                                .arg(shown.x())
                                .arg(shown.y())
                                .arg(shown.width())
                                .arg(shown.height())
                                .arg(window.width())));
    }

    // The card's "⋮" menu shows every label (a style sheet of padding only
    // once hid them, leaving bare icons), and the item under the mouse is
    // highlighted.
    void cardMenuShowsItsLabels()
    {
        AppTheme::apply(*qApp);
        List f;
        const CultureTemplate tpl = f.programme();
        f.openList();
        auto *menu = f.screen->findChild<QMenu *>("templateMenu");
        QAction *hovered = menu->findChild<QAction *>("edit");
        QImage shot;
        QHash<QString, QRect> items;
        QStringList labels;
        QStringList unmarked;
        List::whenShown(menu, [&] {
            // Makes the entry active as the mouse over it would, without moving the pointer.
            menu->setActiveAction(hovered);
            // The picture and the entries' rectangles are taken while the menu is open and
            // examined after it has closed.
            shot = menu->grab().toImage();
            for (QAction *a : menu->actions()) {
                items.insert(a->objectName(), menu->actionGeometry(a));
                labels << a->text();
                if (a->icon().isNull())
                    unmarked << a->objectName();
            }
            if (screenshotsWanted())
                saveScreenshot(menu, "programme_card_menu");
        });
        QTest::mouseClick(f.list()->viewport(), Qt::LeftButton, {}, f.menuButton(tpl.uuid()).center());
        QTRY_VERIFY(!shot.isNull());
        // Every entry has its mark in the icon column and its words start on
        // one line.
        QCOMPARE(labels, (QStringList{"Appliquer à des bonsaïs", "Bonsaïs liés", "Modifier", "Supprimer"}));
        QCOMPARE(unmarked, QStringList());
        // Counts the dark pixels (grey below 90) of an entry, from 45 pixels in to its right edge.
        // An entry whose label is not drawn gives about none there, whatever its icon.
        const auto darkPixels = [&shot](const QRect &item) {
            int dark = 0;
            // Right of the icon column: only the label can draw there.
            for (int y = item.top(); y <= item.bottom(); ++y)
                for (int x = item.left() + 45; x <= item.right(); ++x)
                    dark += qGray(shot.pixel(x, y)) < 90;
            return dark;
        };
        for (const char *name : {"apply", "links", "edit", "delete"})
            QVERIFY2(darkPixels(items.value(name)) > 20, name);
        const QRect edit = items.value("edit");
        // Three pixels from the right edge at mid height lies past the words, so it shows the
        // entry's ground: tinted for the active one, white for another.
        QCOMPARE(QColor(shot.pixel(edit.right() - 3, edit.center().y())), AppTheme::tintStrong);
        const QRect remove = items.value("delete");
        QCOMPARE(QColor(shot.pixel(remove.right() - 3, remove.center().y())), QColor(Qt::white));
    }

    void failuresAreShown()
    {
        List f;
        f.programme();
        // The reading fails once; the next one gets through without clearing anything, which the
        // second loadTemplates() shows.
        SqliteDatabase::injectFaultForTesting(10 /* SQLITE_IOERR */, 1, "SELECT * FROM culture_template");
        f.openList();
        QVERIFY(f.find<QLabel>("templatesStatus")->text().startsWith("Erreur : "));
        f.screen->loadTemplates(); // read again once the disk answers
        f.settle();
        QCOMPARE(f.screen->templates().size(), 1);

        // Now the deletion fails at its own statement. The programme has to stay, and deletion_log
        // must not keep a record of a deletion that did not happen.
        SqliteDatabase::injectFaultForTesting(13 /* SQLITE_FULL */, 1, "DELETE FROM culture_template");
        ConfirmDialog::queueAnswer(true);
        f.menu(CareScreenFixture::kProgramme, "delete");
        QVERIFY(f.snack().startsWith("Erreur : "));
        QCOMPARE(f.count("SELECT COUNT(*) FROM culture_template"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
        f.settle();
        QVERIFY(f.card(CareScreenFixture::kProgramme) >= 0);
    }

    void linkedTreesSheetAndUnlinking()
    {
        List f;
        f.addTree("t1", "Orme");
        f.addTree("t2", "Pin");
        f.addTree("t-gone", "Disparu");
        const CultureTemplate tpl = f.programme();
        CultureTemplateWrites::replaceStepsForTemplate(tpl.uuid(), {CareScreenFixture::step("s1", 4, 15)});
        // Builds the links: Orme for 2026 and 2027, and a tree whose row is then removed by SQL so
        // that its link remains. That link loses its year too and is shown by its uuid alone,
        // "t-gone | Calendrier".
        f.applyTo(tpl, 2026, {"t1", "t-gone"});
        f.applyTo(tpl, 2027, {"t1"});
        f.db->execute("UPDATE bonsai_culture_template SET annee = NULL WHERE bonsai_uuid = 't-gone'");
        f.db->execute("DELETE FROM bonsai WHERE uuid = 't-gone'");
        // Pin is applied then unlinked, leaving an inactive link that the sheet must not list.
        f.applyTo(tpl, 2026, {"t2"});
        CultureTemplateService::unlinkBonsai(CultureTemplateRepository::instance().fetchLinksForBonsai("t2").first());
        f.openList();

        f.menu(tpl.uuid(), "links");
        QVERIFY(f.screen->linkedSheet());
        QStringList rows = f.sheetRows();
        // Sorted because the order of the rows is not what is checked here.
        rows.sort();
        QCOMPARE(rows, (QStringList{"Orme | Calendrier · 2026", "Orme | Calendrier · 2027", "t-gone | Calendrier"}));

        // Unlinking one year of a tree leaves its other year active.
        const QString works = f.column("SELECT COUNT(*) FROM travail WHERE bonsai_uuid = 't1'").first();
        int row2026 = -1;
        const auto all = f.screen->linkedSheet()->panel()->findChildren<QWidget *>("linkedRow");
        // Orme has two rows, so the name and the year are both needed to find the right one.
        for (int i = 0; i < all.size(); ++i)
            if (all.at(i)->findChild<QLabel *>("linkedYear")->text().endsWith("2026")
                && all.at(i)->findChild<QLabel *>("linkedName")->text() == "Orme")
                row2026 = i;
        ConfirmDialog::queueAnswer(false);
        f.unlinkRow(row2026);
        QCOMPARE(ConfirmDialog::lastQuestion(),
                 "« Orme » sera délié de ce programme pour 2026.\nLes interventions planifiées à venir "
                 "seront supprimées.\nLes interventions déjà réalisées sont conservées.");
        // A refusal leaves the rows as they were, so row2026 still points to the same one for the
        // second try.
        QCOMPARE(f.sheetRows().size(), 3);
        ConfirmDialog::queueAnswer(true);
        f.unlinkRow(row2026);
        QCOMPARE(f.snack(), "« Orme » délié du programme pour 2026");
        QCOMPARE(f.sheetRows().size(), 2);
        // Unlinking keeps the link's row and clears is_active; the link of the other year is
        // untouched.
        QCOMPARE(f.count("SELECT is_active FROM bonsai_culture_template WHERE bonsai_uuid = 't1' AND annee = 2026"), 0);
        QCOMPARE(f.count("SELECT is_active FROM bonsai_culture_template WHERE bonsai_uuid = 't1' AND annee = 2027"), 1);
        QVERIFY(f.column("SELECT COUNT(*) FROM travail WHERE bonsai_uuid = 't1'").first().toInt() < works.toInt());

        // The last rows go: the sheet closes.
        ConfirmDialog::queueAnswer(true);
        // Row 0 twice: once the first has gone, the one left takes its place.
        f.unlinkRow(0);
        ConfirmDialog::queueAnswer(true);
        f.unlinkRow(0);
        QTRY_VERIFY(!f.screen->linkedSheet());
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai_culture_template WHERE is_active = 1"), 0);
        // Two for Orme, one for t-gone and one for Pin: the four links are still stored, all
        // inactive.
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai_culture_template"), 4);

        f.menu(tpl.uuid(), "links");
        QVERIFY(f.screen->linkedSheet()->panel()->findChild<QLabel *>("linkedEmpty"));
        f.screen->linkedSheet()->reject();
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves what a grower sees.
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        AppTheme::apply(*qApp);
        for (const QSize size : {QSize(1280, 800), QSize(600, 800)}) {
            const QString tag = QString::number(size.width());
            List f(QDateTime(QDate(2026, 3, 15), QTime(10, 0)), size);
            f.addTree("t1", "Érable du Japon", "Acer palmatum");
            f.addTree("t2", "Genévrier de Chine", "Juniperus chinensis");
            f.addTree("t3", "Orme");
            f.addTree("t4", "Pin noir du Japon à très long nom qui ne tient pas sur une ligne", "Pinus thunbergii");
            CultureTemplateWrites::insertTemplate(
                CultureTemplate("Fertilisation feuillus",
                                QString("Engrais organique du printemps à l'automne, pause en été et une ligne "
                                        "de description bien trop longue pour tenir"),
                                "#2E7D32", true, 2, {.uuid = CareScreenFixture::kProgramme}));
            f.programme("Traitements préventifs", false, 1, "p-2", "#E64A19");
            f.programme("Couleur illisible", true, 7, "p-3", "rouge");
            QList<CultureTemplateStep> steps;
            // Odd days of May, 1 to 31, make sixteen steps. The type goes by the day: multiples of
            // 3 first, then of 5, then the rest, so day 15 is "tt-taille", day 25 "tt-traitement"
            // and day 7 "tt-engrais".
            for (int d = 1; d <= 31; d += 2)
                steps.append(CareScreenFixture::step(QStringLiteral("s%1").arg(d), 5, d,
                                                     d % 3 == 0       ? "tt-taille"
                                                         : d % 5 == 0 ? "tt-traitement"
                                                                      : "tt-engrais",
                                                     d % 4 == 1 ? "organique 3-7-5" : QString()));
            // A step anchored on a weekday instead of a day of the month, so the editor has both
            // kinds to draw.
            steps.append(CultureTemplateStep(CareScreenFixture::kProgramme, 5,
                                             {.uuid = "sw",
                                              .tacheTypeUuid = "tt-taille",
                                              .jour = 10,
                                              .anchorMode = "weekday",
                                              .weekday = 7,
                                              .weekdayNth = 2}));
            steps.append(CareScreenFixture::step("s-apr", 4, 12, "tt-gone", "aliette"));
            CultureTemplateWrites::replaceStepsForTemplate(CareScreenFixture::kProgramme, steps);
            f.applyTo(*CultureTemplateRepository::instance().fetchTemplateByUuid(CareScreenFixture::kProgramme), 2026,
                      {"t1", "t4"});
            f.applyTo(*CultureTemplateRepository::instance().fetchTemplateByUuid(CareScreenFixture::kProgramme), 2027,
                      {"t1"});

            f.openList();
            saveScreenshot(&f.nav, "programmes_list_" + tag);
            f.menu(CareScreenFixture::kProgramme, "links");
            saveScreenshot(&f.nav, "programmes_linked_" + tag);
            f.screen->linkedSheet()->reject();
            // The sheet has to be gone before the card beneath it can take the click.
            QTRY_VERIFY(!f.screen->linkedSheet());

            f.clickCard(CareScreenFixture::kProgramme);
            auto *editor = qobject_cast<CultureTemplateEditScreen *>(f.nav.currentPage());
            editor->showMonth(5);
            saveScreenshot(&f.nav, "programme_editor_top_" + tag);
            auto *scroll = editor->findChild<QScrollArea *>("templateEditScroll");
            // Scrolled relative to the month tabs, so the picture follows them when what stands
            // above changes height.
            scroll->verticalScrollBar()->setValue(editor->findChild<QWidget *>("monthTabs")->y() + 200);
            saveScreenshot(&f.nav, "programme_editor_month_" + tag);
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            saveScreenshot(&f.nav, "programme_editor_list_" + tag);
            f.nav.pop(false);
            QTest::qWait(0);

            f.menu(CareScreenFixture::kProgramme, "apply");
            QTest::qWait(0); // the screen lays itself out before the boxes are ticked
            for (QCheckBox *c : f.nav.currentPage()->findChildren<QCheckBox *>("bonsaiCheck"))
                if (c->property("bonsaiUuid") != "t3")
                    c->setChecked(true);
            saveScreenshot(&f.nav, "apply_many_" + tag);
            f.nav.pop(false);
            QTest::qWait(0);

            // With no programme and one tree, the screen takes its single-tree form, where a
            // programme is chosen instead of trees.
            f.nav.push(new ApplyTemplateScreen(std::nullopt, BonsaiRepository::instance().fetchBonsaiByUuid("t1")));
            QTest::qWait(0); // the screen lays itself out before the option is chosen
            for (QAbstractButton *o : f.nav.currentPage()->findChildren<QAbstractButton *>("templateOption"))
                if (o->property("templateUuid") == "p-2")
                    f.click(o);
            saveScreenshot(&f.nav, "apply_single_" + tag);
            f.nav.pop(false);
            QTest::qWait(0);

            f.click("newTemplateButton");
            auto *fresh = qobject_cast<CultureTemplateEditScreen *>(f.nav.currentPage());
            auto *freshScroll = fresh->findChild<QScrollArea *>("templateEditScroll");
            QTest::qWait(0); // laid out: the month tabs have their place
            freshScroll->verticalScrollBar()->setValue(fresh->findChild<QWidget *>("monthTabs")->y() - 8);
            saveScreenshot(&f.nav, "programme_editor_new_" + tag);
        }
    }
};

} // namespace ormelune

// Makes the application object and runs the slots. The class is declared in a .cpp, so its
// generated meta-object code has to be included after it.
QTEST_MAIN(ormelune::TestCultureTemplatesScreen)
#include "test_culture_templates_screen.moc"
