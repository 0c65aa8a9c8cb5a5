#include "repositories/bonsai_repository.h"
#include "screens/collection/bonsai_detail_screen.h"
#include "screens/shell/screen_routes.h"
#include "support/db_fixture.h"
#include "support/screenshots.h"
#include "widgets/navigator.h"
#include "widgets/routes.h"
#include "widgets/screen_page.h"

#include <QtTest>

namespace ormelune {

// The shell's routes: what every screen family reaches the others by.
class TestScreenRoutes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A page that cannot do without its record opens nothing when the
    // record is missing or of another kind, rather than an empty page.
    void aRouteWithoutItsRecordOpensNothing_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QVariantMap>("arguments");
        QTest::newRow("unknown name") << "/nowhere" << QVariantMap();
        QTest::newRow("tree given by uuid") << Routes::bonsai << QVariantMap{{Routes::argBonsai, QString("t1")}};
        QTest::newRow("species missing") << Routes::espece << QVariantMap();
        QTest::newRow("care history without tree") << Routes::careHistory << QVariantMap();
        QTest::newRow("substrate without its work")
            << Routes::substratDetail << QVariantMap{{Routes::argBonsaiUuid, QString("t1")}};
        QTest::newRow("reader without a page")
            << Routes::documentReader << QVariantMap{{Routes::argPath, QString("/tmp/x.pdf")}};
    }
    void aRouteWithoutItsRecordOpensNothing()
    {
        QFETCH(QString, route);
        QFETCH(QVariantMap, arguments);
        Navigator nav;
        nav.push(new ScreenPage(QStringLiteral("Départ")));
        QVERIFY(!nav.pushNamed(route, arguments));
        QCOMPARE(nav.count(), 1);
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves two pages a
    // tree's page reaches by route.
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        DbFixture f;
        f.db->insert("espece", Row{{"uuid", "sp-1"}, {"nom", "Acer palmatum"}, {"nom_scientifique", "Acer palmatum Thunb."}, {"description", "Érable du Japon, feuillage palmé."}});
        f.db->insert("bonsai", Row{{"uuid", "t1"}, {"nom", "Érable du jardin"}, {"espece", "Acer palmatum"},
                                   {"espece_uuid", "sp-1"}});
        Navigator nav;
        nav.resize(1280, 800);
        nav.push(new BonsaiDetailScreen(*BonsaiRepository::instance().fetchBonsaiByUuid("t1")));
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        auto click = [&](const char *name) {
            QWidget *w = nav.currentPage()->findChild<QWidget *>(QLatin1String(name));
            QVERIFY(w);
            QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        };
        QTRY_VERIFY(nav.currentPage()->findChild<QWidget *>(QStringLiteral("voirFicheButton")));
        click("voirFicheButton");
        QCOMPARE(nav.currentPage()->objectName(), QStringLiteral("especeDetailScreen"));
        saveScreenshotAtWidths(&nav, QStringLiteral("route_espece"));
        nav.pop();
        click("suiviSoinsButton");
        QCOMPARE(nav.currentPage()->objectName(), QStringLiteral("suiviSoinsScreen"));
        saveScreenshotAtWidths(&nav, QStringLiteral("route_care_history"));
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestScreenRoutes)
#include "test_screen_routes.moc"
