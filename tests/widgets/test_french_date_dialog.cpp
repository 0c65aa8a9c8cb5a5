/*
 * Drives the date dialog with simulated keys and clicks and checks which day it answers. Harness
 * opens the dialog over a window, records what its callback receives and finds its parts by object
 * name, some of them names that Qt gives to the inside of QCalendarWidget, so a changed name
 * breaks the lookup. The tests act on the grid, the header or the typed field, wait for the dialog
 * to disappear and then read the answer.
 */
#include "support/screenshots.h"
#include "utils/french_dates.h"
#include "widgets/app_theme.h"
#include "widgets/focus_ring.h"
#include "widgets/french_date_dialog.h"
#include "widgets/overlay_dialog.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

namespace ormelune {

namespace {

struct Harness
{
    QWidget window;
    // Needed beside the answer itself: an empty answer is both the starting value and what a
    // cancelled dialog gives, and just the count tells them apart.
    int answers = 0;
    std::optional<QDate> answer;
    // Becomes null when the dialog is destroyed, which is how the tests see that it closed. The
    // helpers below go through it, so they may be called just while the dialog is open.
    QPointer<OverlayDialog> dialog;

    // The window is shown before the dialog is opened over it. The callback keeps a pointer to
    // this object, which must therefore stay in place for as long as the dialog can answer.
    Harness(const QDate &initial, const QDate &first, const QDate &last)
    {
        window.resize(600, 800);
        window.show();
        dialog = FrenchDateDialog::pick(&window, initial, first, last, [this](std::optional<QDate> day) {
            ++answers;
            answer = day;
        });
    }
    QString shown() const { return dialog->findChild<QLabel *>("dateDialogShown")->text(); }
    QCalendarWidget *calendar() const { return dialog->findChild<QCalendarWidget *>("dateDialogCalendar"); }
    // The key is sent to the grid directly, whichever widget has the focus at that moment.
    void press(Qt::Key key)
    {
        // The day grid inside the calendar takes the arrows, as for a user.
        QWidget *grid = calendar()->findChild<QWidget *>("qt_calendar_calendarview");
        QTest::keyClick(grid, key);
    }
    void click(const char *button) { QTest::mouseClick(dialog->findChild<QPushButton *>(button), Qt::LeftButton); }
    QLineEdit *field() const { return dialog->findChild<QLineEdit *>("dateDialogInput"); }
    QLabel *fieldError() const { return dialog->findChild<QLabel *>("dateDialogInputError"); }
    void calendarButton(const char *name)
    {
        QTest::mouseClick(calendar()->findChild<QToolButton *>(name), Qt::LeftButton);
    }
    // The header shows the year as a button, and the spin box takes its place after a click, hence
    // the wait. Selecting the old year lets the typed digits replace it, and Return confirms the
    // new one.
    void typeYear(int year)
    {
        calendarButton("qt_calendar_yearbutton");
        auto *edit = calendar()->findChild<QSpinBox *>("qt_calendar_yearedit");
        QTRY_VERIFY(edit->isVisible());
        edit->selectAll();
        QTest::keyClicks(edit, QString::number(year));
        QTest::keyClick(edit, Qt::Key_Return);
    }
};

} // namespace

class TestFrenchDateDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void okKeepsOrPicks()
    {
        Harness h(QDate(2026, 3, 15), QDate(2000, 1, 1), QDate(2100, 1, 1));
        QCOMPARE(h.shown(), QStringLiteral("15/03/2026"));
        QCOMPARE(h.calendar()->locale().name(), QStringLiteral("fr_FR"));
        QCOMPARE(h.calendar()->firstDayOfWeek(), Qt::Monday);
        h.press(Qt::Key_Left);
        QCOMPARE(h.shown(), QStringLiteral("14/03/2026"));
        h.click("dateDialogOk");
        // Waits with a time limit, as the dialog may be destroyed a little after the click has
        // returned.
        QTRY_VERIFY(!h.dialog);
        QCOMPARE(h.answer, std::optional<QDate>(QDate(2026, 3, 14)));

        // Without any move, OK must answer the initial day itself, not an empty answer.
        Harness same(QDate(2026, 3, 15), QDate(2000, 1, 1), QDate(2100, 1, 1));
        same.click("dateDialogOk");
        QTRY_VERIFY(!same.dialog);
        QCOMPARE(same.answer, std::optional<QDate>(QDate(2026, 3, 15)));
    }

    void storedDayOutsideTheRangeIsShownNotClamped()
    {
        // A done date recorded after today, the picker allowing up to today.
        Harness h(QDate(2026, 3, 20), QDate(2000, 1, 1), QDate(2026, 3, 15));
        QCOMPARE(h.shown(), QStringLiteral("20/03/2026"));
        h.click("dateDialogOk");
        QTRY_VERIFY(!h.dialog);
        // Shows that the callback did run, and that the empty value below is its answer and not
        // the starting value.
        QCOMPARE(h.answers, 1);
        QCOMPARE(h.answer, std::nullopt); // the caller keeps its stored day

        // Picking a day is refused past the last one.
        Harness pick(QDate(2026, 3, 20), QDate(2000, 1, 1), QDate(2026, 3, 15));
        // From the 20th, one step back and three forward would lead to the 22nd if nothing held
        // them. Any day up to the 15th is accepted, so the test does not depend on where the first
        // step lands.
        pick.press(Qt::Key_Left);
        pick.press(Qt::Key_Right);
        pick.press(Qt::Key_Right);
        pick.press(Qt::Key_Right);
        pick.click("dateDialogOk");
        QTRY_VERIFY(!pick.dialog);
        // The answer is tested for presence first, since reading an empty optional is undefined.
        QVERIFY(pick.answer && *pick.answer <= QDate(2026, 3, 15));
    }

    void cancelEscapeAndOutsideAnswerNone_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("Annuler") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("outside") << 2;
    }
    void cancelEscapeAndOutsideAnswerNone()
    {
        QFETCH(int, way);
        Harness h(QDate(2026, 3, 15), QDate(2000, 1, 1), QDate(2100, 1, 1));
        // Moves to the 14th first, so there is a chosen day that leaving the dialog has to
        // discard.
        h.press(Qt::Key_Left);
        // The last way clicks at (3, 3), near the corner of the dialog widget; the test counts on
        // that point lying outside the visible panel.
        if (way == 0)
            h.click("dateDialogCancel");
        else if (way == 1)
            h.press(Qt::Key_Escape);
        else
            QTest::mouseClick(h.dialog, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(!h.dialog);
        // Exactly one answer: closing must neither stay silent nor call back a second time.
        QCOMPARE(h.answers, 1);
        QCOMPARE(h.answer, std::nullopt);
    }

    void anotherMonthOrYearKeepsTheDay_data()
    {
        QTest::addColumn<QDate>("initial");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QDate>("expected");
        // February 2026 has 28 days, so the 31st becomes the 28th. Two rows below, December leads
        // to January of the next year, which has a 31st, and the day stays.
        QTest::newRow("next month, 31st to the last day") << QDate(2026, 1, 31) << "next" << QDate(2026, 2, 28);
        QTest::newRow("previous month") << QDate(2026, 3, 15) << "previous" << QDate(2026, 2, 15);
        QTest::newRow("across the year end") << QDate(2026, 12, 31) << "next" << QDate(2027, 1, 31);
        QTest::newRow("typed year") << QDate(2026, 7, 14) << "2030" << QDate(2030, 7, 14);
        QTest::newRow("leap day, typed year") << QDate(2028, 2, 29) << "2029" << QDate(2029, 2, 28);
        // 20/12/2100 would lie past the last day allowed, 01/01/2100, so the result is that last
        // day.
        QTest::newRow("past the last day allowed") << QDate(2099, 12, 20) << "2100" << QDate(2100, 1, 1);
    }
    void anotherMonthOrYearKeepsTheDay()
    {
        QFETCH(QDate, initial);
        QFETCH(QString, way);
        QFETCH(QDate, expected);
        Harness h(initial, QDate(2000, 1, 1), QDate(2100, 1, 1));
        // The column holds either the word for a header arrow or the year to type, which is turned
        // into a number in the last branch.
        if (way == "next")
            h.calendarButton("qt_calendar_nextmonth");
        else if (way == "previous")
            h.calendarButton("qt_calendar_prevmonth");
        else
            h.typeYear(way.toInt());
        // The grid, the label and the typed field show the same day and must agree before OK is
        // pressed.
        QCOMPARE(h.calendar()->selectedDate(), expected);
        QCOMPARE(h.shown(), FrenchDates::day(expected));
        QCOMPARE(h.field()->text(), FrenchDates::day(expected));
        h.click("dateDialogOk");
        QTRY_VERIFY(!h.dialog);
        QCOMPARE(h.answer, std::optional<QDate>(expected));
    }

    void typedDay_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("expected"); // invalid: refused with a message
        // Two spellings lead to the same day: the leading zeros are optional.
        QTest::newRow("dd/MM/yyyy") << "05/07/2027" << QDate(2027, 7, 5);
        QTest::newRow("one-digit day and month") << "5/7/2027" << QDate(2027, 7, 5);
        // The refused rows fail for three reasons: a day the month does not have, a day past
        // 01/01/2100, and text that is no date.
        QTest::newRow("no such day") << "31/02/2026" << QDate();
        QTest::newRow("outside the range") << "01/01/2200" << QDate();
        QTest::newRow("not a date") << "demain" << QDate();
    }
    void typedDay()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, expected);
        Harness h(QDate(2026, 3, 15), QDate(2000, 1, 1), QDate(2100, 1, 1));
        // The dialog opens in its field, the day selected for typing over.
        QTRY_COMPARE(QApplication::focusWidget(), h.field());
        // The whole text must be selected, or the typed characters would be added to the old day
        // instead of replacing it.
        QCOMPARE(h.field()->selectedText(), "15/03/2026");
        QTest::keyClicks(h.field(), typed);
        if (expected.isValid()) {
            // The calendar shows the typed day at once; Enter answers it.
            QCOMPARE(h.shown(), FrenchDates::day(expected));
            QCOMPARE(h.calendar()->monthShown(), expected.month());
            QTest::keyClick(h.field(), Qt::Key_Return);
            QTRY_VERIFY(!h.dialog);
            QCOMPARE(h.answer, std::optional<QDate>(expected));
            return;
        }
        // From here on the typed text is refused. The label keeps the initial day, and both Return
        // and OK leave the dialog open without an answer, until Escape closes it with an empty
        // one.
        QCOMPARE(h.shown(), "15/03/2026");
        QTest::keyClick(h.field(), Qt::Key_Return);
        QVERIFY(h.fieldError()->isVisible());
        QVERIFY(h.fieldError()->text().startsWith("❌"));
        h.click("dateDialogOk");
        QVERIFY(h.dialog);
        QCOMPARE(h.answers, 0);
        QTest::keyClick(h.field(), Qt::Key_Escape);
        QTRY_VERIFY(!h.dialog);
        QCOMPARE(h.answers, 1);
        QCOMPARE(h.answer, std::nullopt);
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves the dialog as seen.
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        AppTheme::apply(*qApp);
        FocusRing::install(*qApp);
        Harness h(QDate(2026, 1, 31), QDate(2000, 1, 1), QDate(2100, 1, 1));
        // From 31 January the next month gives 28 February, so the picture shows the shortened
        // day.
        h.calendarButton("qt_calendar_nextmonth");
        saveScreenshotAtWidths(&h.window, "date_dialog_next_month");
        h.field()->selectAll();
        QTest::keyClicks(h.field(), "31/02/2026");
        QTest::keyClick(h.field(), Qt::Key_Return);
        saveScreenshotAtWidths(&h.window, "date_dialog_typed_error");
        QTest::keyClick(h.field(), Qt::Key_Tab);
        saveScreenshotAtWidths(&h.window, "date_dialog_grid_focus");
    }

    // From the typed field, Tab reaches the month and the year of the
    // header, the day grid, then Annuler and OK; Space on the grid opens no
    // editor of its own, so Return still answers the day chosen.
    void tabWalksHeaderGridAndButtons()
    {
        Harness h(QDate(2026, 3, 15), QDate(2000, 1, 1), QDate(2100, 1, 1));
        // Tab moves the focus just within an active window, so the test waits for that before it
        // starts walking.
        h.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&h.window));
        h.field()->setFocus(Qt::TabFocusReason);
        QStringList walked;
        for (int i = 0; i < 5; ++i) {
            // Each Tab goes to the widget the previous one reached, so five presses record five
            // stops in order. The arrows for the previous and next month must not be among them.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked,
                 (QStringList{"qt_calendar_monthbutton", "qt_calendar_yearbutton", "qt_calendar_calendarview",
                              "dateDialogCancel", "dateDialogOk"}));
        h.press(Qt::Key_Space);
        QCOMPARE(h.shown(), QString("15/03/2026"));
        h.press(Qt::Key_Return);
        QTRY_VERIFY(!h.dialog);
        QCOMPARE(h.answer, std::optional<QDate>(QDate(2026, 3, 15)));
    }

    void enterOnTheDayGridAnswers()
    {
        Harness h(QDate(2026, 3, 15), QDate(2000, 1, 1), QDate(2100, 1, 1));
        // The move comes first so that the answer, the 14th, can come just from the grid's
        // selection and not from the day the dialog opened with.
        h.press(Qt::Key_Left);
        h.press(Qt::Key_Return);
        QTRY_VERIFY(!h.dialog);
        QCOMPARE(h.answer, std::optional<QDate>(QDate(2026, 3, 14)));
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestFrenchDateDialog)
#include "test_french_date_dialog.moc"
