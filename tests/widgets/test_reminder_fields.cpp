/*
 * Checks the editor for a list of reminder days: its numbered rows, the list it reports after an
 * edit, and its conversion to and from JSON. A Fixture shows the widget and appends every reported
 * list to a log, so tests can check both the latest report and how many there were. Rows are found
 * by a number starting at 1 that is part of their object names.
 */
#include "support/screenshots.h"
#include "widgets/app_theme.h"
#include "widgets/reminder_fields.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace ormelune {

namespace {

struct Fixture
{
    // Declared before the widget whose callback appends to it, so it is built first and destroyed
    // last.
    QList<QList<int>> reported;
    ReminderFields fields;

    explicit Fixture(const QList<int> &initial)
        : fields(initial, [this](const QList<int> &days) { reported.append(days); })
    {
        fields.resize(360, 200);
        fields.show();
    }
    // Looked up afresh on each call because removing a row renumbers those after it; null when
    // there is no such row.
    QLineEdit *field(int n) { return fields.findChild<QLineEdit *>("reminderField" + QString::number(n)); }
    QToolButton *remove(int n) { return fields.findChild<QToolButton *>("reminderRemove" + QString::number(n)); }
    QString label(int n) { return field(n)->parentWidget()->findChild<QLabel *>()->text(); }
    void type(int n, const QString &text)
    {
        // With the old text selected, the first key typed replaces it.
        field(n)->selectAll();
        QTest::keyClicks(field(n), text);
    }
};

} // namespace

class TestReminderFields : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    void initialRowsAndRenumbering()
    {
        Fixture f({1, 7, 30});
        saveScreenshot(&f.fields, "reminder_fields");
        QCOMPARE(f.fields.rowCount(), 3);
        QCOMPARE(f.label(1), QString("Rappel 1"));
        QCOMPARE(f.field(2)->text(), QString("7"));
        QCOMPARE(f.field(1)->placeholderText(), QString("ex : 1, 7, 30…"));
        QVERIFY(f.reported.isEmpty());

        // Removing 1 from {1, 7, 30} moves 7 to row 1 and 30 to row 2, in labels and object names
        // alike, and row 3 no longer exists.
        QTest::mouseClick(f.remove(1), Qt::LeftButton);
        QCOMPARE(f.reported, (QList<QList<int>>{{7, 30}}));
        QCOMPARE(f.label(1), QString("Rappel 1"));
        QCOMPARE(f.field(1)->text(), QString("7"));
        QCOMPARE(f.label(2), QString("Rappel 2"));
        QCOMPARE(f.field(2)->text(), QString("30"));
        QVERIFY(!f.field(3));

        // The higher row goes first, so the remaining one is still number 1. The reports are now
        // {7, 30}, {7} and {}, the three counted below.
        QTest::mouseClick(f.remove(2), Qt::LeftButton);
        QTest::mouseClick(f.remove(1), Qt::LeftButton);
        QCOMPARE(f.reported.last(), QList<int>{});

        // Adding reports nothing: an empty row counts for nothing.
        QTest::mouseClick(f.fields.findChild<QPushButton *>("reminderAdd"), Qt::LeftButton);
        QCOMPARE(f.fields.rowCount(), 1);
        QCOMPARE(f.reported.size(), 3);
        QCOMPARE(f.label(1), QString("Rappel 1"));
    }

    void typedTexts_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<QList<int>>("expected");
        // Row 1 keeps 7 throughout, so the expected list is 7 followed by whatever the second text
        // yields. Texts that are not a positive whole number add nothing and leave the first entry
        // alone.
        QTest::newRow("repeat kept") << "7" << QList<int>{7, 7};
        QTest::newRow("spaces around") << " 3 " << QList<int>{7, 3};
        QTest::newRow("empty") << "" << QList<int>{7};
        QTest::newRow("letters") << "abc" << QList<int>{7};
        QTest::newRow("zero") << "0" << QList<int>{7};
        QTest::newRow("negative") << "-2" << QList<int>{7};
        QTest::newRow("fraction") << "1.5" << QList<int>{7};
        // Above 2147483647, the largest 32-bit int, so it must be dropped rather than wrapped to
        // another number.
        QTest::newRow("too big for a number") << "99999999999" << QList<int>{7};
    }
    void typedTexts()
    {
        QFETCH(QString, second);
        QFETCH(QList<int>, expected);
        Fixture f({7, 1});
        // Typing an empty string sends no key and would leave the old 1 in place, so the selected
        // text is erased with Backspace.
        if (second.isEmpty()) {
            f.field(2)->selectAll();
            QTest::keyClick(f.field(2), Qt::Key_Backspace);
        } else {
            f.type(2, second);
        }
        QCOMPARE(f.reported.last(), expected);
        QCOMPARE(f.fields.days(), expected);
    }

    void jsonRoundTrip()
    {
        QCOMPARE(ReminderFields::toJson({1, 7}), QString("[1,7]"));
        QCOMPARE(ReminderFields::toJson({}), QString("[]"));
        // Order and repeats are kept, the quoted "3" is dropped and 2.5 becomes 2, unlike a typed
        // "1.5", which is left out.
        QCOMPARE(ReminderFields::daysFromJson(QString("[7, 1, 7, \"3\", 2.5]")), (QList<int>{7, 1, 7, 2}));
        QCOMPARE(ReminderFields::daysFromJson(QString("abc")), QList<int>{});
        QCOMPARE(ReminderFields::daysFromJson(std::nullopt), QList<int>{});
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestReminderFields)
#include "test_reminder_fields.moc"
