#include "utils/file_stamps.h"

#include <QtTest>

namespace ormelune {

class TestFileStamps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each shape as the names on disk carry it: two digits everywhere, the
    // hours on 24, and the milliseconds only where the archives keep them.
    void writesEachShape_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("isoWithMs");
        QTest::addColumn<QString>("iso");
        QTest::addColumn<QString>("dashed");
        QTest::addColumn<QString>("compact");
        QTest::newRow("afternoon") << QDateTime(QDate(2025, 3, 14), QTime(15, 26, 53, 589)) << "2025-03-14T15-26-53.589"
                                   << "2025-03-14T15-26-53"
                                   << "2025-03-14_15-26-53"
                                   << "20250314-152653";
        QTest::newRow("just after midnight")
            << QDateTime(QDate(2026, 1, 2), QTime(0, 5, 7, 3)) << "2026-01-02T00-05-07.003"
            << "2026-01-02T00-05-07"
            << "2026-01-02_00-05-07"
            << "20260102-000507";
    }
    void writesEachShape()
    {
        QFETCH(QDateTime, at);
        QFETCH(QString, isoWithMs);
        QFETCH(QString, iso);
        QFETCH(QString, dashed);
        QFETCH(QString, compact);
        QCOMPARE(FileStamps::isoWithMs(at), isoWithMs);
        QCOMPARE(FileStamps::iso(at), iso);
        QCOMPARE(FileStamps::dashed(at), dashed);
        QCOMPARE(FileStamps::compact(at), compact);
        // A sheet's name is read back to the second.
        QCOMPARE(QDateTime::fromString(iso, FileStamps::isoFormat()), at.addMSecs(-at.time().msec()));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestFileStamps)
#include "test_file_stamps.moc"
