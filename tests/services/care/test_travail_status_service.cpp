/*
 * Checks when a work counts as late, which moment counts as its done date, and where a day starts.
 * Lateness goes by local calendar days, so the rows sit close to midnight, the turn of the year
 * and the two clock changes in Paris. TestEnv sets the present before the service is asked.
 */
#include "services/care/travail_status_service.h"
#include "support/test_env.h"

#include <QtTest>
#include <ctime>

namespace ormelune {

class TestTravailStatusService : public QObject
{
    Q_OBJECT

    static qint64 ms(int y, int mo, int d, int h, int mi)
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi)).toMSecsSinceEpoch();
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Paris");
        tzset();
    }

    void isLate_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<qint64>("planned");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<bool>("late");
        const QDateTime noon(QDate(2026, 3, 15), QTime(12, 0));
        // Twelve hours past its time, but still the same day: a work becomes late only on the next
        // one.
        QTest::newRow("today earlier") << noon << ms(2026, 3, 15, 0, 0) << qint64(0) << false;
        QTest::newRow("today later") << noon << ms(2026, 3, 15, 23, 59) << qint64(0) << false;
        QTest::newRow("yesterday late evening") << noon << ms(2026, 3, 14, 23, 59) << qint64(0) << true;
        QTest::newRow("yesterday but done") << noon << ms(2026, 3, 14, 9, 0) << qint64(1) << false;
        // Only the value 1 means done; a 2 leaves the work open and therefore late.
        QTest::newRow("done other than 1 counts as not done") << noon << ms(2026, 3, 14, 9, 0) << qint64(2) << true;
        const QDateTime newYear(QDate(2027, 1, 1), QTime(0, 30));
        // Only 90 minutes lie between the two moments, but the date and the year have changed.
        QTest::newRow("new year's eve seen on new year's day")
            << newYear << ms(2026, 12, 31, 23, 0) << qint64(0) << true;
        QTest::newRow("new year's day itself") << newYear << ms(2027, 1, 1, 9, 0) << qint64(0) << false;
        // 29 March 2026 has 23 hours in Paris; 25 October 2026 has 25.
        const QDateTime afterSpring(QDate(2026, 3, 30), QTime(0, 10));
        // Late after 40 minutes, because midnight has passed.
        QTest::newRow("spring-forward day, next morning")
            << afterSpring << ms(2026, 3, 29, 23, 30) << qint64(0) << true;
        const QDateTime autumnEvening(QDate(2026, 10, 25), QTime(23, 30));
        // This day lasts 25 hours, so 24 and a half have gone by since midnight. Counting 24 hours
        // as a day would wrongly call the work late.
        QTest::newRow("autumn day, its first hour") << autumnEvening << ms(2026, 10, 25, 0, 0) << qint64(0) << false;
    }
    void isLate()
    {
        QFETCH(QDateTime, now);
        QFETCH(qint64, planned);
        QFETCH(qint64, done);
        QFETCH(bool, late);
        TestEnv env(now);
        const Travail t("b", std::nullopt, std::nullopt, done, planned);
        QCOMPARE(TravailStatusService::isLate(t), late);
        QCOMPARE(TravailStatusService::isDone(t), done == 1);
    }

    void effectiveDoneDateTime()
    {
        const qint64 planned = ms(2026, 6, 14, 9, 0);
        const qint64 doneAt = ms(2026, 6, 20, 18, 0);
        Travail t("b", std::nullopt, std::nullopt, 0, planned, {.doneDate = doneAt});
        // A recorded done moment wins even while the flag says not done.
        QCOMPARE(TravailStatusService::effectiveDoneDateTime(t).toMSecsSinceEpoch(), doneAt);
        // A stored 0 is treated like no date at all, so the planned moment is used, as it is after
        // reset().
        t.doneDate = 0;
        QCOMPARE(TravailStatusService::effectiveDoneDateTime(t).toMSecsSinceEpoch(), planned);
        t.doneDate.reset();
        QCOMPARE(TravailStatusService::effectiveDoneDateTime(t), TravailStatusService::plannedDateTime(t));
    }

    void startOfDayOnAChangeDay()
    {
        const QDateTime evening(QDate(2026, 3, 29), QTime(22, 0));
        const QDateTime start = TravailStatusService::startOfDay(evening);
        QCOMPARE(start, QDateTime(QDate(2026, 3, 29), QTime(0, 0)));
        // The clock shows 22:00, yet only 21 hours have passed since midnight.
        QCOMPARE(start.secsTo(evening), qint64(21 * 3600)); // one hour is missing that day
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestTravailStatusService)
#include "test_travail_status_service.moc"
