#include "utils/visible_characters.h"

#include <QtTest>

namespace ormelune {

class TestVisibleCharacters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Counted as seen: an emoji of several code points, a flag, a letter
    // with a combining accent are one each; past the bound, "more".
    void countedAsSeen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bound");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("leftSize"); // code units of the first `bound` characters
        const QString family = QStringLiteral("👨\u200D👩\u200D👧");
        QTest::newRow("empty") << QString() << 5 << 0 << 0;
        QTest::newRow("letters within") << "abc" << 5 << 3 << 3;
        QTest::newRow("letters at the bound") << "abcde" << 5 << 5 << 5;
        QTest::newRow("letters past") << "abcdef" << 5 << 6 << 5;
        QTest::newRow("emoji within") << QStringLiteral("🌳").repeated(5) << 5 << 5 << 10;
        QTest::newRow("emoji past") << QStringLiteral("🌳").repeated(6) << 5 << 6 << 10;
        QTest::newRow("flags") << QStringLiteral("🇫🇷🇯🇵") << 2 << 2 << 8;
        QTest::newRow("families") << family.repeated(3) << 2 << 3 << 2 * family.size();
        QTest::newRow("combining accent") << QStringLiteral("e\u0301").repeated(4) << 3 << 4 << 6;
        QTest::newRow("a megabyte, past") << QStringLiteral("🌲").repeated(300000) << 10 << 11 << 20;
        // More marks on one letter than a character may take: counted as
        // past the bound rather than walked to their end.
        QTest::newRow("piled marks") << "a" + QString(500, QChar(0x0301)) << 2 << 3 << 0;
    }
    void countedAsSeen()
    {
        QFETCH(QString, text);
        QFETCH(int, bound);
        QFETCH(int, count);
        QFETCH(int, leftSize);
        QCOMPARE(VisibleCharacters::count(text, bound), qsizetype(count));
        const QString left = VisibleCharacters::left(text, bound);
        QCOMPARE(left.size(), qsizetype(leftSize));
        QVERIFY(text.startsWith(left));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestVisibleCharacters)
#include "test_visible_characters.moc"
