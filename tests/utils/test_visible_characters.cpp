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
        QTest::addColumn<int>("pictureWeight");
        const QString family = QStringLiteral("👨\u200D👩\u200D👧");
        QTest::newRow("empty") << QString() << 5 << 0 << 0 << 1;
        QTest::newRow("letters within") << "abc" << 5 << 3 << 3 << 1;
        QTest::newRow("letters at the bound") << "abcde" << 5 << 5 << 5 << 1;
        QTest::newRow("letters past") << "abcdef" << 5 << 6 << 5 << 1;
        QTest::newRow("emoji within") << QStringLiteral("🌳").repeated(5) << 5 << 5 << 10 << 1;
        QTest::newRow("emoji past") << QStringLiteral("🌳").repeated(6) << 5 << 6 << 10 << 1;
        QTest::newRow("flags") << QStringLiteral("🇫🇷🇯🇵") << 2 << 2 << 8 << 1;
        QTest::newRow("families") << family.repeated(3) << 2 << 3 << 2 * family.size() << 1;
        QTest::newRow("combining accent") << QStringLiteral("e\u0301").repeated(4) << 3 << 4 << 6 << 1;
        QTest::newRow("a megabyte, past") << QStringLiteral("🌲").repeated(300000) << 10 << 11 << 20 << 1;
        // More marks on one letter than a character may take: counted as
        // past the bound rather than walked to their end.
        QTest::newRow("piled marks") << "a" + QString(500, QChar(0x0301)) << 2 << 3 << 0 << 1;
        // Weighed for the time they take to lay out: a picture for twenty.
        QTest::newRow("emoji weighed") << QStringLiteral("🌳").repeated(5) << 45 << 46 << 4 << 20;
        QTest::newRow("emoji weighed, all in") << QStringLiteral("🌳").repeated(2) << 45 << 40 << 4 << 20;
        QTest::newRow("letters weighed") << "abc" << 5 << 3 << 3 << 20;
        QTest::newRow("accent weighed as a letter") << QStringLiteral("e\u0301").repeated(2) << 3 << 2 << 4 << 20;
        QTest::newRow("joined family weighed once") << family + "ab" << 21 << 22 << family.size() + 1 << 20;
        // Characters of several code units each, more than a first look at
        // the text's start holds: read on until they end or the bound does.
        const QString marked = "e" + QString(4, QChar(0x0301));
        QTest::newRow("marked letters within") << marked.repeated(10) << 20 << 10 << 50 << 1;
        QTest::newRow("marked letters past") << marked.repeated(30) << 20 << 21 << 100 << 1;
        QTest::newRow("families within") << family.repeated(10) << 20 << 10 << 10 * family.size() << 1;
        QTest::newRow("families past") << family.repeated(30) << 20 << 21 << 20 * family.size() << 1;
    }
    void countedAsSeen()
    {
        QFETCH(QString, text);
        QFETCH(int, bound);
        QFETCH(int, count);
        QFETCH(int, leftSize);
        QFETCH(int, pictureWeight);
        QCOMPARE(VisibleCharacters::count(text, bound, pictureWeight), qsizetype(count));
        const QString left = VisibleCharacters::left(text, bound, pictureWeight);
        QCOMPARE(left.size(), qsizetype(leftSize));
        QVERIFY(text.startsWith(left));
        QCOMPARE(VisibleCharacters::fittingEnd(text, bound, pictureWeight), count > bound ? left.size() : text.size());
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestVisibleCharacters)
#include "test_visible_characters.moc"
