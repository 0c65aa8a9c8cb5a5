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
        QTest::newRow("capital accent") << "Érable du Japon" << "erable du japon";
        QTest::newRow("combining marks") << QString::fromUtf8("E\u0301rable a\u0300 fleurs") << "erable a fleurs";
        QTest::newRow("cedilla and diaeresis") << "Façonnage Noël" << "faconnage noel";
        QTest::newRow("spaces") << QString::fromUtf8("  Pin\u00A0\u202Fnoir\t ") << "pin noir";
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
