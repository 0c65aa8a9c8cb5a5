/*
 * Drives the main window as a user would, with clicks, key presses and named routes, and checks
 * what its pages, title, dialogs, notices and snack bars then show. Each test sets up a TestEnv
 * and calls initRoot() before it builds a BonsaiApp, so the window starts on a storage root that
 * is ready. Locals are destroyed in reverse order, so the window also goes before the environment
 * it uses. Pages are reached through the window's navigator, whose current page is the usual proof
 * that a step worked. Where an effect comes through the event loop, the QTRY_ macros poll for it
 * instead of checking once.
 */
#include "screens/care/calendar/calendrier_global_screen.h"
#include "screens/collection/home_screen.h"
#include "screens/settings/reglages_screen.h"
#include "screens/settings/storage_location_screen.h"
#include "screens/shell/bonsai_app.h"
#include "storage/app_paths.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/app_theme.h"
#include "widgets/focus_ring.h"
#include "widgets/navigator.h"
#include "widgets/notice_banner.h"
#include "widgets/overlay_dialog.h"
#include "widgets/page_keyboard.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace ormelune {

// Qt Test runs the private slots as tests. One whose name ends in _data is not a test itself: it
// fills the rows that the slot of the same name runs through, one run per row.
class TestBonsaiApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void calendarRoute_data()
    {
        QTest::addColumn<QVariantMap>("arguments");
        QTest::addColumn<QString>("bonsaiUuid");  // null = absent
        QTest::addColumn<QDateTime>("focusDate"); // invalid = absent

        // One value serves as both argument and expectation: 2 April 2026 at 9:30 must come back
        // whole as the focus date, while the selected day keeps the date part alone.
        const QDateTime day(QDate(2026, 4, 2), QTime(9, 30));
        QTest::newRow("no arguments") << QVariantMap{} << QString() << QDateTime();
        QTest::newRow("both") << QVariantMap{{"bonsaiUuid", "b-1"}, {"focusDate", day}} << QStringLiteral("b-1") << day;
        QTest::newRow("tree only") << QVariantMap{{"bonsaiUuid", "b-2"}} << QStringLiteral("b-2") << QDateTime();
    }

    void calendarRoute()
    {
        QFETCH(QVariantMap, arguments);
        QFETCH(QString, bonsaiUuid);
        QFETCH(QDateTime, focusDate);
        TestEnv env;
        env.initRoot();
        BonsaiApp shell;

        // The cast gives null when the route builds another type of page, so the next check covers
        // both the route and its type.
        auto *page = qobject_cast<CalendrierGlobalScreen *>(shell.navigator()->pushNamed("/calendar", arguments));
        QVERIFY(page);
        QCOMPARE(shell.navigator()->currentPage(), page);
        // Presence is compared apart from the value because Qt holds a null and an empty string
        // equal: for "no arguments", the value check alone would also pass on a page holding an
        // empty uuid.
        QCOMPARE(page->bonsaiUuid().has_value(), !bonsaiUuid.isNull());
        QCOMPARE(page->bonsaiUuid().value_or(QString()), bonsaiUuid);
        QCOMPARE(page->focusDate().has_value(), focusDate.isValid());
        // A failed QCOMPARE leaves the test at once, so the dereference below is reached when the
        // page does hold a date.
        if (focusDate.isValid()) {
            QCOMPARE(*page->focusDate(), focusDate);
            QCOMPARE(page->selectedDay(), std::optional<QDate>(focusDate.date()));
        }
    }

    void settingsThenStorageReturnsResult()
    {
        TestEnv env;
        env.initRoot();
        BonsaiApp shell;
        shell.show();
        Navigator *nav = shell.navigator();
        QCOMPARE(Navigator::instance(), nav);
        // An unknown route is refused through the return value; the rest of the test then runs on
        // the same navigator.
        QVERIFY(!nav->tryPushNamed("/unknown"));

        QTest::mouseClick(shell.homeScreen()->findChild<QToolButton *>("settingsButton"), Qt::LeftButton);
        auto *reglages = qobject_cast<ReglagesScreen *>(nav->currentPage());
        QVERIFY(reglages);
        QVERIFY(reglages->isBackVisible());

        QTest::mouseClick(reglages->findChild<QAbstractButton *>("storageLocationButton"), Qt::LeftButton);
        auto *storage = qobject_cast<StorageLocationScreen *>(nav->currentPage());
        QVERIFY(storage);
        QCOMPARE(storage->findChild<QLabel *>("storageRootLabel")->text(), AppPaths::getRoot());

        // A change reported by the storage page travels back to the home page.
        storage->markChanged();
        // Going back through the page's own button, not pop(), checks that the button itself hands
        // the change on to the settings page.
        QTest::mouseClick(storage->findChild<QToolButton *>("appBarBack"), Qt::LeftButton);
        QCOMPARE(nav->currentPage(), reglages);
        QVERIFY(reglages->hasChanged());

        // Starts empty so that a callback that never ran can be told from one that received false.
        std::optional<bool> result;
        auto *calendar = nav->pushNamed("/calendar", {}, [&](bool changed) { result = changed; });
        QVERIFY(calendar);
        // The value given to pop() is what the callback receives. It is compared right after,
        // without waiting, so the callback has to run before pop() returns.
        QVERIFY(nav->pop(true));
        QCOMPARE(result, std::optional<bool>(true));

        // Pops the settings page, the last one above the home page. The next pop must return false
        // and leave the count at 1.
        QVERIFY(nav->pop(false));
        QCOMPARE(nav->currentPage(), shell.homeScreen());
        QVERIFY(!nav->pop()); // the home page stays
        QCOMPARE(nav->count(), 1);
    }

    // The window's title names the page shown, and follows a page whose
    // title changes (a tree's page once its name is read).
    void windowTitleNamesThePage()
    {
        TestEnv env;
        env.initRoot();
        BonsaiApp shell;
        shell.show();
        // On the home page the title is the bare program name; over another page it becomes that
        // page's title, a dash, then the name.
        QCOMPARE(shell.windowTitle(), "Ormelune");
        QTest::mouseClick(shell.homeScreen()->findChild<QToolButton *>("settingsButton"), Qt::LeftButton);
        QCOMPARE(shell.windowTitle(), shell.navigator()->currentPage()->title() + " — Ormelune");
        auto *tree = new ScreenPage("Bonsaï");
        shell.navigator()->push(tree);
        // The title changes after the push, so a window that read it once when the page arrived
        // would still say "Bonsaï" and fail.
        tree->setTitle("Momiji du jardin");
        QCOMPARE(shell.windowTitle(), "Momiji du jardin — Ormelune");
        QTest::mouseClick(tree->findChild<QToolButton *>("appBarBack"), Qt::LeftButton);
        // The current page is looked up again because the first click has already removed the
        // tree's page: this one leaves the settings page.
        QTest::mouseClick(shell.navigator()->currentPage()->findChild<QToolButton *>("appBarBack"), Qt::LeftButton);
        QCOMPARE(shell.windowTitle(), "Ormelune");
    }

    // Ctrl+Q closes the window as its close button does, but not from
    // under an open dialog.
    void ctrlQQuits()
    {
        TestEnv env;
        env.initRoot();
        BonsaiApp shell;
        shell.show();
        // Without an active window QApplication::focusWidget() may be null, and the key presses
        // below are sent to that widget.
        QVERIFY(QTest::qWaitForWindowActive(&shell));
        QTRY_VERIFY(shell.homeScreen()->welcomeDialog());
        // The welcome is an overlay dialog too: left open, it would keep Ctrl+Q from working and
        // spoil the second half of the test.
        shell.homeScreen()->welcomeDialog()->reject();
        QTRY_VERIFY(!OverlayDialog::topIn(&shell));
        auto *quit = shell.findChild<QAction *>("quitAction");
        QVERIFY(quit);
        // Counting the action's triggers shows whether the shortcut got through, apart from
        // whether the window closed: 0 under the dialog, 1 once it is gone.
        QSignalSpy quitting(quit, &QAction::triggered);
        auto *dialog = new OverlayDialog(shell.navigator()->currentPage());
        dialog->open();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quitting.count(), 0);
        QVERIFY(shell.isVisible());
        dialog->reject();
        // The dialog has to be gone from the window before the second Ctrl+Q, or the key would
        // still be held back.
        QTRY_VERIFY(!OverlayDialog::topIn(&shell));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quitting.count(), 1);
        QTRY_VERIFY(!shell.isVisible());
    }

    // A notice's "Fermer" stands first in the page's Tab order, as the
    // notice stands above the page: Tab from the page's last control goes to
    // it, then on to the page's first; Shift+Tab back. Escape on it closes
    // the notice.
    void noticeCloseByKeyboard()
    {
        TestEnv env;
        env.initRoot();
        BonsaiApp shell;
        shell.show();
        QVERIFY(QTest::qWaitForWindowActive(&shell));
        QTRY_VERIFY(shell.homeScreen()->welcomeDialog());
        shell.homeScreen()->welcomeDialog()->reject();
        QTRY_VERIFY(!OverlayDialog::topIn(&shell));
        NoticeBanner *banner = shell.showNotice("⚠️ Une chose à savoir.");
        QSignalSpy dismissed(banner, &NoticeBanner::dismissed);
        auto *close = banner->findChild<QPushButton *>("noticeBannerClose");
        // The page's own Tab stops, without the notice's button: the checks below expect that
        // button between the last stop and the first.
        const QList<QWidget *> chain = PageKeyboard::tabChain(shell.navigator()->currentPage());
        // With a single stop, first and last would be the same widget, and Tab could not be told
        // from Shift+Tab.
        QVERIFY(chain.size() >= 2);

        chain.last()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(chain.last(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), close);
        QTRY_VERIFY(FocusRing::visibleRing());
        QCOMPARE(FocusRing::visibleRing()->parentWidget(), close);
        if (screenshotsWanted())
            saveScreenshotAtWidths(&shell, "notice_close_focus");
        QTest::keyClick(close, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), chain.first());
        QTest::keyClick(chain.first(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), close);
        QTest::keyClick(close, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), chain.last());
        // The focus is back on the page's last control, so one more Tab returns it to the button
        // that has to receive Escape.
        QTest::keyClick(chain.last(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), close);

        // Escape must stop at the notice: it is dismissed once, while the window stays open and
        // the home page stays current.
        QTest::keyClick(close, Qt::Key_Escape);
        QCOMPARE(dismissed.count(), 1);
        QVERIFY(!banner->isVisible());
        QVERIFY(shell.isVisible());
        QCOMPARE(shell.navigator()->currentPage(), shell.homeScreen());
    }

    // The window comes back at the size and place it had when it was closed.
    void windowGeometryIsKeptBetweenStarts()
    {
        TestEnv env;
        env.initRoot();
        QRect closedAt;
        {
            // This window lives in its own block, so it is destroyed before the second is built,
            // which can then know the geometry only from what was kept.
            BonsaiApp first;
            // A first start fits the screen's free area.
            const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
            // boundedTo() takes the smaller width and the smaller height separately: with 1024 ×
            // 768 free, the window opens at 1024 × 760.
            QCOMPARE(first.size(), QSize(1180, 760).boundedTo(room));
            first.show();
            QVERIFY(QTest::qWaitForWindowExposed(&first));
            first.setGeometry(QRect(70, 90, 900, 640));
            // The window system may apply a new geometry late, hence the wait. What is remembered
            // is then read from the window, as its place may differ from the one asked for.
            QTRY_COMPARE(first.size(), QSize(900, 640));
            closedAt = first.geometry();
            QVERIFY(first.close());
        }
        BonsaiApp second;
        // The size must be right before show(); the place is compared once the window is exposed.
        QCOMPARE(second.size(), closedAt.size());
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        QCOMPARE(second.geometry(), closedAt);
    }

    void snackBarKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("shown");
        // The tags are there to be shown as typed: a label reading them as rich text would hide
        // them and set the word in bold.
        const QString message = "❌ Échec : « <b>photo</b> » introuvable";
        QTest::newRow("info") << int(SnackBar::Kind::Info) << AppTheme::textDark.name() << message;
        QTest::newRow("success") << int(SnackBar::Kind::Success) << AppTheme::success.name() << message;
        // The red strip says it is a failure: the leading mark is not repeated.
        QTest::newRow("error") << int(SnackBar::Kind::Error) << AppTheme::error.name()
                               << "Échec : « <b>photo</b> » introuvable";
    }

    void snackBarKinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, color);
        QFETCH(QString, shown);
        // The strip stays a moment only: the test waits for it to go.
        SnackBar::setShowMsForTesting(100);
        // The duration is shared by all snack bars, so the guard puts it back even when a failed
        // check leaves the test early.
        const auto restore = qScopeGuard([] { SnackBar::setShowMsForTesting(SnackBar::kShowMs); });
        TestEnv env;
        env.initRoot();
        BonsaiApp shell;
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));

        const QString message = "❌ Échec : « <b>photo</b> » introuvable";
        QWidget *page = shell.homeScreen();
        switch (SnackBar::Kind(kind)) {
        case SnackBar::Kind::Info:
            // Two messages in a row: the second has to take over the strip of the first, or the
            // count below would be 2.
            showInfoSnackBar(page, "premier message");
            showInfoSnackBar(page, message);
            break;
        case SnackBar::Kind::Success: showSuccessSnackBar(page, message); break;
        case SnackBar::Kind::Error: showErrorSnackBar(page, message); break;
        }

        // One strip per window, showing the last message as given, as plain text.
        QCOMPARE(shell.findChildren<SnackBar *>().size(), 1);
        SnackBar *bar = SnackBar::find(page);
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(bar->text(), shown);
        QCOMPARE(bar->findChild<QLabel *>("snackBarText")->textFormat(), Qt::PlainText);
        QCOMPARE(bar->backgroundColor().name(), color);
        // The strip sits whole in the lower half: in a window 760 high, its top is below 380 and
        // its bottom above 760.
        QVERIFY(bar->geometry().bottom() < shell.height() && bar->geometry().top() > shell.height() / 2);
        QTRY_VERIFY(!bar->isVisible());
    }
};

} // namespace ormelune

// Widgets need a QApplication, which this main creates. The .moc is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(ormelune::TestBonsaiApp)
#include "test_bonsai_app.moc"
