/*
 * Checks the French texts made from days, moments and month numbers. The zone is set once to Paris
 * before the other tests run, because the forms that take milliseconds depend on local time. A
 * table of moments goes through the date forms twice, first as a QDateTime and then as
 * milliseconds since the epoch. The remaining tests read a written day back and check month names
 * under a default locale that is not French.
 */
#include "utils/french_dates.h"

#include <QtTest>
#include <ctime>

namespace ormelune {

class TestFrenchDates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Paris is an hour or two ahead of UTC: a moment late in the UTC
        // evening falls on the next local day.
        qputenv("TZ", "Europe/Paris");
        // Makes the C library read TZ again; without it, a zone it has already loaded could stay
        // in use and the local times expected below would not hold.
        tzset();
    }

    // A count of milliseconds is written in local time, a QDateTime in its
    // own time; days and months take two digits, hours 24.
    void writesEachForm_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("dayMonth");
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("momentAt");
        QTest::addColumn<QString>("dayOfMs");
        QTest::addColumn<QString>("momentOfMs");
        QTest::addColumn<QString>("momentAtOfMs");
        // For a moment given in local time, the last three columns repeat the earlier ones: going
        // through milliseconds and back to local time changes nothing.
        QTest::newRow("local morning") << QDateTime(QDate(2026, 3, 4), QTime(9, 5)) << "04/03/2026"
                                       << "04/03"
                                       << "04/03/2026 09:05"
                                       << "04/03/2026 à 09:05"
                                       << "04/03/2026"
                                       << "04/03/2026 09:05"
                                       << "04/03/2026 à 09:05";
        QTest::newRow("local evening") << QDateTime(QDate(2026, 12, 31), QTime(23, 59)) << "31/12/2026"
                                       << "31/12"
                                       << "31/12/2026 23:59"
                                       << "31/12/2026 à 23:59"
                                       << "31/12/2026"
                                       << "31/12/2026 23:59"
                                       << "31/12/2026 à 23:59";
        // Midnight is written 00:00 and stays on the day that begins, here 5 June and not 4 June
        // at 24:00.
        QTest::newRow("local midnight") << QDateTime(QDate(2024, 6, 5), QTime(0, 0)) << "05/06/2024"
                                        << "05/06"
                                        << "05/06/2024 00:00"
                                        << "05/06/2024 à 00:00"
                                        << "05/06/2024"
                                        << "05/06/2024 00:00"
                                        << "05/06/2024 à 00:00";
        // Written in UTC as given; read as an instant, on the next local day.
        QTest::newRow("UTC late evening, summer")
            << QDateTime(QDate(2026, 7, 14), QTime(22, 30), Qt::UTC) << "14/07/2026"
            << "14/07"
            << "14/07/2026 22:30"
            << "14/07/2026 à 22:30"
            << "15/07/2026"
            << "15/07/2026 00:30"
            << "15/07/2026 à 00:30";
    }
    // Puts one moment through both families of functions; only the UTC row tells them apart, since
    // elsewhere the moment's own time is the local time.
    void writesEachForm()
    {
        QFETCH(QDateTime, at);
        QFETCH(QString, day);
        QFETCH(QString, dayMonth);
        QFETCH(QString, moment);
        QFETCH(QString, momentAt);
        QFETCH(QString, dayOfMs);
        QFETCH(QString, momentOfMs);
        QFETCH(QString, momentAtOfMs);
        QCOMPARE(FrenchDates::day(at), day);
        QCOMPARE(FrenchDates::day(at.date()), day);
        QCOMPARE(FrenchDates::dayMonth(at.date()), dayMonth);
        QCOMPARE(FrenchDates::moment(at), moment);
        QCOMPARE(FrenchDates::momentAt(at), momentAt);
        // The count keeps the instant and loses the zone it was given in. 22:30 UTC on 14 July
        // comes back as 00:30 on 15 July, Paris being two hours ahead in summer.
        const qint64 ms = at.toMSecsSinceEpoch();
        QCOMPARE(FrenchDates::dayOfMs(ms), dayOfMs);
        QCOMPARE(FrenchDates::momentOfMs(ms), momentOfMs);
        QCOMPARE(FrenchDates::momentAtOfMs(ms), momentAtOfMs);
    }

    // The day's pattern reads back what it writes; an invalid day writes nothing.
    void dayFormatReadsBack()
    {
        // Day and month are both below 13 and differ, so a pattern that swapped them would still
        // read 09/02/2026, but as 2 September, and the comparison would fail.
        const QDate day(2026, 2, 9);
        QCOMPARE(QDate::fromString(FrenchDates::day(day), FrenchDates::dayFormat()), day);
        QCOMPARE(FrenchDates::day(QDate()), QString());
    }

    // Month names are capitalised, whatever the default locale says; a
    // month outside 1…12 has none.
    void namesMonthsAndDays_data()
    {
        QTest::addColumn<qint64>("month");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shortName");
        QTest::newRow("first") << qint64(1) << "Janvier"
                               << "Jan";
        QTest::newRow("accented") << qint64(2) << "Février"
                                  << "Fév";
        // The short name is the first three letters, accent kept, even where the full name has
        // only four.
        QTest::newRow("august") << qint64(8) << "Août"
                                << "Aoû";
        QTest::newRow("last") << qint64(12) << "Décembre"
                              << "Déc";
        // 0 and 13 are the nearest values outside the range, one on each side; both expect an
        // empty text for the full and the short name.
        QTest::newRow("none") << qint64(0) << QString() << QString();
        QTest::newRow("past the year") << qint64(13) << QString() << QString();
    }
    void namesMonthsAndDays()
    {
        QFETCH(qint64, month);
        QFETCH(QString, name);
        QFETCH(QString, shortName);
        // An English default makes the test tell: a name taken from the default locale would come
        // out as "January" instead of "Janvier".
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(FrenchDates::monthName(month), name);
        QCOMPARE(FrenchDates::monthShortName(month), shortName);
        // Inside a full date the weekday and the month stay in small letters, unlike the month
        // names standing alone above.
        QCOMPARE(FrenchDates::longDay(QDate(2026, 3, 14)), QStringLiteral("samedi 14 mars 2026"));
        // Leaves the C locale as default, so that English does not carry over into what runs next.
        QLocale::setDefault(QLocale::c());
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestFrenchDates)
#include "test_french_dates.moc"
