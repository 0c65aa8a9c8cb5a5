#include "widgets/french_date_dialog.h"
#include "widgets/overlay_dialog.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

struct Harness
{
    QWidget window;
    int answers = 0;
    std::optional<QDate> answer;
    QPointer<OverlayDialog> dialog;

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
    void press(Qt::Key key)
    {
        // The day grid inside the calendar takes the arrows, as for a user.
        QWidget *grid = calendar()->findChild<QWidget *>("qt_calendar_calendarview");
        QTest::keyClick(grid, key);
    }
    void click(const char *button) { QTest::mouseClick(dialog->findChild<QPushButton *>(button), Qt::LeftButton); }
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
        QTRY_VERIFY(!h.dialog);
        QCOMPARE(h.answer, std::optional<QDate>(QDate(2026, 3, 14)));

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
        QCOMPARE(h.answers, 1);
        QCOMPARE(h.answer, std::nullopt);   // the caller keeps its stored day

        // Picking a day is refused past the last one.
        Harness pick(QDate(2026, 3, 20), QDate(2000, 1, 1), QDate(2026, 3, 15));
        pick.press(Qt::Key_Left);
        pick.press(Qt::Key_Right);
        pick.press(Qt::Key_Right);
        pick.press(Qt::Key_Right);
        pick.click("dateDialogOk");
        QTRY_VERIFY(!pick.dialog);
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
        h.press(Qt::Key_Left);
        if (way == 0)
            h.click("dateDialogCancel");
        else if (way == 1)
            h.press(Qt::Key_Escape);
        else
            QTest::mouseClick(h.dialog, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(!h.dialog);
        QCOMPARE(h.answers, 1);
        QCOMPARE(h.answer, std::nullopt);
    }
};

QTEST_MAIN(TestFrenchDateDialog)
#include "test_french_date_dialog.moc"
