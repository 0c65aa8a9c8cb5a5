/*
 * Checks that a count and its noun agree. Each row of onePluralRule_data gives a number and three
 * expected texts, one for each way of asking: a noun that takes an s, a noun with a plural of its
 * own, and an ending alone to put after another word.
 */
#include "utils/count_text.h"

#include <QtTest>

namespace ormelune {

class TestCountText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // French: 0 and 1 in the singular, the plural from 2 on.
    void onePluralRule_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("trees");
        QTest::addColumn<QString>("works");
        QTest::addColumn<QString>("done");
        QTest::newRow("0") << qint64(0) << "0 bonsaï"
                           << "0 travail"
                           << "réalisée";
        QTest::newRow("1") << qint64(1) << "1 bonsaï"
                           << "1 travail"
                           << "réalisée";
        QTest::newRow("2") << qint64(2) << "2 bonsaïs"
                           << "2 travaux"
                           << "réalisées";
        QTest::newRow("1000, thousands apart") << qint64(1000) << "1\u202F000 bonsaïs"
                                               << "1\u202F000 travaux"
                                               << "réalisées";
        QTest::newRow("2003") << qint64(2003) << "2\u202F003 bonsaïs"
                              << "2\u202F003 travaux"
                              << "réalisées";
        QTest::newRow("a million") << qint64(1234567) << "1\u202F234\u202F567 bonsaïs"
                                   << "1\u202F234\u202F567 travaux"
                                   << "réalisées";
    }
    void onePluralRule()
    {
        QFETCH(qint64, n);
        QFETCH(QString, trees);
        QFETCH(QString, works);
        QFETCH(QString, done);
        QCOMPARE(countText(n, QStringLiteral("bonsaï")), trees);
        // The plural is passed whole because "travail" does not take an s; the call above passes
        // none and gets "bonsaïs" for 2.
        QCOMPARE(countText(n, QStringLiteral("travail"), QStringLiteral("travaux")), works);
        // The ending comes without the number: empty for 0 and 1, an s from 2 on.
        QCOMPARE(QStringLiteral("réalisée") + pluralEnding(n), done);
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestCountText)
#include "test_count_text.moc"
