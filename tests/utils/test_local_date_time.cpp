/*
 * Checks the instant localDateTime gives for a day and a clock time, in zones whose clock changes.
 * Each row names a zone, which momentOfADay sets for the whole process before asking, and the
 * expected instant is written in UTC so that two equal clock times stay distinct. An hour the
 * clock skips gives the first moment after the gap, and an hour it shows twice gives the first of
 * the two.
 */
#include "utils/local_date_time.h"

#include <QtTest>
#include <ctime>

namespace ormelune {

// The moment the clock shows an hour on a day, in zones whose clock skips
// or repeats that hour.
class TestLocalDateTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows leave TZ on the zone of the last one run, so Paris is set again at the end.
    void cleanupTestCase()
    {
        qputenv("TZ", "Europe/Paris");
        tzset();
    }

    void momentOfADay_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("utc"); // the instant expected, in UTC

        const QByteArray paris = "Europe/Paris";
        QTest::newRow("ordinary summer day") << paris << QDate(2025, 6, 14) << QTime(9, 5) << "2025-06-14T07:05:00";
        QTest::newRow("ordinary winter day") << paris << QDate(2025, 1, 14) << QTime(9, 5) << "2025-01-14T08:05:00";
        QTest::newRow("spring, before the gap") << paris << QDate(2025, 3, 30) << QTime(1, 59) << "2025-03-30T00:59:00";
        // The clock goes from 02:00 to 03:00 at 01:00 UTC. The skipped times 02:00, 02:30 and
        // 02:59 therefore all give 01:00 UTC, the same instant as 03:00.
        QTest::newRow("spring, start of the gap")
            << paris << QDate(2025, 3, 30) << QTime(2, 0) << "2025-03-30T01:00:00";
        QTest::newRow("spring, inside the gap") << paris << QDate(2025, 3, 30) << QTime(2, 30) << "2025-03-30T01:00:00";
        QTest::newRow("spring, end of the gap") << paris << QDate(2025, 3, 30) << QTime(2, 59) << "2025-03-30T01:00:00";
        QTest::newRow("spring, after the gap") << paris << QDate(2025, 3, 30) << QTime(3, 0) << "2025-03-30T01:00:00";
        QTest::newRow("spring, the day after") << paris << QDate(2025, 3, 31) << QTime(2, 30) << "2025-03-31T00:30:00";
        // 02:30 is shown at 00:30 UTC, still in summer time, and again at 01:30 UTC; the earlier
        // one is expected.
        QTest::newRow("autumn, twice: the first")
            << paris << QDate(2025, 10, 26) << QTime(2, 30) << "2025-10-26T00:30:00";
        QTest::newRow("autumn, start of the repeat")
            << paris << QDate(2025, 10, 26) << QTime(2, 0) << "2025-10-26T00:00:00";
        // 03:00 is shown once, in winter time, so it lies two hours after the first 02:00 and not
        // one.
        QTest::newRow("autumn, after the repeat")
            << paris << QDate(2025, 10, 26) << QTime(3, 0) << "2025-10-26T02:00:00";
        QTest::newRow("midnight of a change day")
            << paris << QDate(2025, 3, 30) << QTime(0, 0) << "2025-03-29T23:00:00";

        const QByteArray newYork = "America/New_York";
        QTest::newRow("New York, inside the gap")
            << newYork << QDate(2025, 3, 9) << QTime(2, 15) << "2025-03-09T07:00:00";
        QTest::newRow("New York, twice: the first")
            << newYork << QDate(2025, 11, 2) << QTime(1, 30) << "2025-11-02T05:30:00";

        // Half an hour skipped (02:00 → 02:30), on the other side of the world.
        const QByteArray lordHowe = "Australia/Lord_Howe";
        // The offset goes from 10:30 to 11:00 ahead of UTC. 02:15 is skipped and becomes 02:30,
        // which is 15:30 UTC on the day before.
        QTest::newRow("half-hour gap") << lordHowe << QDate(2025, 10, 5) << QTime(2, 15) << "2025-10-04T15:30:00";
        // The clock goes back from 02:00 to 01:30, so 01:45 comes twice, at 14:45 and at 15:15
        // UTC.
        QTest::newRow("half-hour repeat, the first")
            << lordHowe << QDate(2025, 4, 6) << QTime(1, 45) << "2025-04-05T14:45:00";

        // A midnight that does not exist: the clock goes from 23:59 to 01:00.
        QTest::newRow("skipped midnight")
            << QByteArray("America/Santiago") << QDate(2025, 9, 7) << QTime(0, 0) << "2025-09-07T04:00:00";
    }
    void momentOfADay()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        QFETCH(QTime, time);
        QFETCH(QString, utc);
        // tzset must follow the change of TZ and come before localDateTime, or the row could be
        // computed in the zone of the one before.
        qputenv("TZ", zone);
        tzset();
        const QDateTime moment = localDateTime(day, time);
        QVERIFY(moment.isValid());
        QCOMPARE(moment.toUTC().toString(Qt::ISODate), utc + "Z");
        // The day is never left, whatever the change.
        QCOMPARE(moment.date(), day);
    }

    void invalidInputsGiveNoMoment()
    {
        QVERIFY(!localDateTime(QDate(), QTime(9, 0)).isValid());
        // The day is valid and only the time is missing: a QDateTime built from the two would take
        // midnight, so the invalid time has to be refused by itself.
        QVERIFY(!localDateTime(QDate(2025, 3, 30), QTime()).isValid());
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestLocalDateTime)
#include "test_local_date_time.moc"
