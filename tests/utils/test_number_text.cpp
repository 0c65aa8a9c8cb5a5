/*
 * Checks the reading of typed numbers and the texts written for them. Reading gives an outcome,
 * and a value only when the outcome is Value, so blank, negative and unreadable inputs stay
 * distinct. Writing has a plain form with a point, a French form with a comma, and a French form
 * with fixed decimals. The first two are read back by readDecimal to show that no value is lost on
 * the way.
 */
#include "utils/number_text.h"

#include <QtTest>

namespace ormelune {

using namespace NumberText;

class TestNumberText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decimals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<double>("value");
        QTest::newRow("blank") << "   " << Outcome::Empty << 0.0;
        QTest::newRow("point") << " 12.5 " << Outcome::Value << 12.5;
        QTest::newRow("french comma") << "12,5" << Outcome::Value << 12.5;
        QTest::newRow("exponent") << "1e308" << Outcome::Value << 1e308;
        QTest::newRow("plus sign") << "+3" << Outcome::Value << 3.0;
        // Zero with a minus sign counts as a value and not as a negative, and its sign is dropped.
        QTest::newRow("minus zero") << "-0" << Outcome::Value << 0.0;
        // For outcomes other than Value the last column is a filler: decimals() does not look at
        // it.
        QTest::newRow("negative") << "-3" << Outcome::Negative << 0.0;
        QTest::newRow("two commas") << "12,5,3" << Outcome::NotANumber << 0.0;
        // A comma is a decimal mark and not a thousands separator, so this text has two marks and
        // is refused instead of read as 1234.5.
        QTest::newRow("comma and point") << "1,234.5" << Outcome::NotANumber << 0.0;
        // The largest double is about 1.8e308: the row with 1e308 still fits, this one does not.
        QTest::newRow("overflow") << "1e309" << Outcome::NotANumber << 0.0;
        QTest::newRow("infinity") << "inf" << Outcome::NotANumber << 0.0;
        QTest::newRow("nan") << "nan" << Outcome::NotANumber << 0.0;
        QTest::newRow("letters") << "douze" << Outcome::NotANumber << 0.0;
        QTest::newRow("inner space") << "1 2" << Outcome::NotANumber << 0.0;
        QTest::newRow("unit") << "12cm" << Outcome::NotANumber << 0.0;
    }
    void decimals()
    {
        QFETCH(QString, text);
        QFETCH(Outcome, outcome);
        QFETCH(double, value);
        const auto r = readDecimal(text);
        QCOMPARE(r.outcome, outcome);
        QCOMPARE(r.value.has_value(), outcome == Outcome::Value);
        if (r.value) {
            QCOMPARE(*r.value, value);
            // Needed beside the comparison, because -0.0 equals 0.0 and the minus sign would go
            // unnoticed.
            QVERIFY(!std::signbit(*r.value));
        }
    }

    void wholeNumbers()
    {
        QCOMPARE(readWhole(" 42 ").value, std::optional<qint64>(42));
        QCOMPARE(readWhole("").outcome, Outcome::Empty);
        QCOMPARE(readWhole("-1").outcome, Outcome::Negative);
        // The long number is above 9223372036854775807, the largest qint64. "1e3" is refused
        // although readDecimal takes exponents.
        for (const char *bad : {"12.5", "12,5", "quarante", "99999999999999999999", "1e3"})
            QCOMPARE(readWhole(bad).outcome, Outcome::NotANumber);
    }

    void formatReadsBack_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // A whole value keeps one decimal, so its text still shows a decimal number.
        QTest::newRow("whole") << 12.0 << "12.0";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("decimal") << 12.5 << "12.5";
        QTest::newRow("binary fraction") << 0.1 << "0.1";
        QTest::newRow("hundred thousand") << 100000.0 << "100000.0";
        QTest::newRow("huge") << 1e308 << "1e+308";
        QTest::newRow("tiny") << 1e-7 << "1e-07";
    }
    void formatReadsBack()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(formatDecimal(value), text);
        // Comparing the optionals asks for the very same double, where QCOMPARE of two plain
        // doubles allows a small difference.
        QCOMPARE(readDecimal(formatDecimal(value)).value, std::optional<double>(value));
    }

    // Pages and sheets write numbers the French way, and what they show
    // still reads back as the same value in a form.
    void shownTheFrenchWay_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole size") << 35.0 << "35,0";
        QTest::newRow("decimal size") << 12.5 << "12,5";
        QTest::newRow("binary fraction") << 0.1 << "0,1";
        // No space between thousands: readDecimal refuses a space inside a number.
        QTest::newRow("no grouping in a size") << 100000.0 << "100000,0";
    }
    void shownTheFrenchWay()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(shownDecimal(value), text);
        QCOMPARE(readDecimal(shownDecimal(value)).value, std::optional<double>(value));
    }

    void fixedPlacesTheFrenchWay_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("pH") << 6.5 << 1 << "6,5";
        // The product is 1.250125, just past the half, so it gives 1,3 however an exact tie such
        // as 1.25 is rounded.
        QTest::newRow("rounded") << 1.25 * 1.0001 << 1 << "1,3";
        // Here thousands are set apart with U+202F, unlike in shownDecimal; this form is only
        // compared as text and not read back.
        QTest::newRow("grouped") << 1234.5 << 1 << QString("1") + QChar(0x202F) + "234,5";
    }
    void fixedPlacesTheFrenchWay()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(shownFixed(value, decimals), text);
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestNumberText)
#include "test_number_text.moc"
