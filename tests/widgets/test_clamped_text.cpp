#include "widgets/clamped_text.h"

#include <QtTest>

namespace ormelune {

// A clamped text lays out only what it shows: a comment stored long before
// its field had a bound never freezes the page that shows it.
class TestClampedText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyWhatIsShownIsLaidOut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<qint64>("most");                          // characters laid out for one width
        const QString emoji = QStringLiteral("🍂").repeated(18784); // 70 KB stored
        QTest::newRow("70 KB of emoji on two lines") << emoji << 2 << qint64(3 * 401);
        QTest::newRow("32,767 letters on three lines") << QString(32767, QLatin1Char('n')) << 3 << qint64(4 * 401);
        QTest::newRow("70 KB of emoji unfolded") << emoji << 0 << qint64(2 * ClampedText::kMostShown);
    }
    void onlyWhatIsShownIsLaidOut()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        QFETCH(qint64, most);
        const qint64 before = ClampedText::laidOutForTesting();
        ClampedText shown(text, maxLines);
        shown.resize(400, 100);
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        shown.grab(); // painted
        // Made, measured at its width and painted: a few layouts, each of no
        // more than the lines shown hold.
        QVERIFY2(ClampedText::laidOutForTesting() - before <= 4 * most,
                 qPrintable(QString::number(ClampedText::laidOutForTesting() - before)));
        if (maxLines > 0)
            QCOMPARE(shown.height(), maxLines * shown.fontMetrics().lineSpacing());
        QCOMPARE(shown.text(), text);
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestClampedText)
#include "test_clamped_text.moc"
