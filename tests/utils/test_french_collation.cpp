#include "utils/french_collation.h"

#include <QtTest>
#include <algorithm>

namespace ormelune {

// Names put in the order a French reader looks for them.
class TestFrenchCollation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void order_data()
    {
        QTest::addColumn<QStringList>("shuffled");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("accent inside a word")
            << QStringList{"Cyprès chauve", "Cèdre de l'Atlas"} << QStringList{"Cèdre de l'Atlas", "Cyprès chauve"};
        QTest::newRow("accented initial among its letter")
            << QStringList{"Zelkova", "Érable", "Euonymus", "Épicéa", "Fusain", "Eleagnus"}
            << QStringList{"Eleagnus", "Épicéa", "Érable", "Euonymus", "Fusain", "Zelkova"};
        QTest::newRow("capitals and small letters together") << QStringList{"buis", "Azalée", "aubépine", "Bouleau"}
                                                             << QStringList{"aubépine", "Azalée", "Bouleau", "buis"};
        QTest::newRow("œ as oe") << QStringList{"Coing", "Cornouiller", "Cœur de bœuf"}
                                 << QStringList{"Cœur de bœuf", "Coing", "Cornouiller"};
        QTest::newRow("æ as ae") << QStringList{"Camélia", "Cæsalpinia", "Cade"}
                                 << QStringList{"Cade", "Cæsalpinia", "Camélia"};
        // An article is part of the name as written: "Le Pin" sorts under L.
        QTest::newRow("leading article") << QStringList{"Lilas", "Le Pin", "Laurier", "L'Orme", "Pin"}
                                         << QStringList{"L'Orme", "Laurier", "Le Pin", "Lilas", "Pin"};
        // Alike but for an accent or a capital: still one fixed order.
        QTest::newRow("namesakes") << QStringList{"érable", "Érable", "Erable"}
                                   << QStringList{"Erable", "Érable", "érable"};
    }
    void order()
    {
        QFETCH(QStringList, shuffled);
        QFETCH(QStringList, sorted);
        std::stable_sort(shuffled.begin(), shuffled.end(), FrenchCollation::less);
        QCOMPARE(shuffled, sorted);
        // The same order whichever way round two names are compared.
        for (int i = 0; i + 1 < sorted.size(); ++i) {
            QVERIFY(FrenchCollation::compare(sorted[i], sorted[i + 1]) < 0);
            QVERIFY(FrenchCollation::compare(sorted[i + 1], sorted[i]) > 0);
        }
        QCOMPARE(FrenchCollation::compare(sorted.first(), sorted.first()), 0);
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestFrenchCollation)
#include "test_french_collation.moc"
