#include "utils/helpers.h"

#include <QtTest>

namespace ormelune {

class TestHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The one key of every search and suggestion: a grower types without
    // accents or capitals, and a name pasted from elsewhere may carry its
    // accents as combining marks or odd spaces.
    void searchKeyIgnoresCaseAccentsAndSpacing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("capital accent") << "Érable du Japon"
                                        << "erable du japon";
        QTest::newRow("combining marks") << QString::fromUtf8("E\u0301rable a\u0300 fleurs") << "erable a fleurs";
        QTest::newRow("cedilla and diaeresis") << "Façonnage Noël"
                                               << "faconnage noel";
        QTest::newRow("spaces") << QString::fromUtf8("  Pin\u00A0\u202Fnoir\t ") << "pin noir";
        QTest::newRow("capitals with accents") << "ÇÀ ÎÔ ÛË"
                                               << "ca io ue";
        QTest::newRow("accents that stay") << "Ñandú Ÿ Æ ß × µ"
                                           << "ñandú ÿ æ ß × µ";
        QTest::newRow("line breaks and tabs inside") << QString::fromUtf8("\u00A0Pin\n\r\tnoir\u0085") << "pin noir";
        QTest::newRow("accent as a mark after an accented letter")
            << QString::fromUtf8("Ç\u0301A") << QString::fromUtf8("ḉa");
        QTest::newRow("blank") << QString::fromUtf8(" \t\u00A0") << "";
    }
    void searchKeyIgnoresCaseAccentsAndSpacing()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(normalizeForCompare(text), key);
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestHelpers)
#include "test_helpers.moc"
