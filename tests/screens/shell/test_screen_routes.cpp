/*
 * Drives a Navigator by route name and argument map, and checks both outcomes: a refused route
 * leaves the page stack as it was and logs one developer line, an accepted one ends with the
 * keyboard inside the new page's body. Slots ending in _data fill the table that the slot of the
 * same name runs through, once a row. Each run builds its own Navigator on a starting page, and
 * those that open real pages create the database fixture first, so that it is destroyed last. A
 * last slot clicks through two pages to take pictures.
 */
#include "repositories/bonsai_repository.h"
#include "screens/audit/db_audit_screen.h"
#include "screens/collection/bonsai_detail_screen.h"
#include "screens/shell/screen_routes.h"
#include "support/db_fixture.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "utils/background_pools.h"
#include "widgets/navigator.h"
#include "widgets/routes.h"
#include "widgets/screen_page.h"

#include <QApplication>
#include <QThreadPool>
#include <QtTest>

namespace ormelune {

// The shell's routes: what every screen family reaches the others by.
class TestScreenRoutes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A page that cannot do without its record opens nothing when the
    // record is missing or of another kind, rather than an empty page; the
    // developer log says which route built nothing and why.
    void aRouteWithoutItsRecordOpensNothing_data()
    {
        // The test slot fetches these columns by name and type, so a change here has to be
        // repeated in its QFETCH lines.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QVariantMap>("arguments");
        QTest::addColumn<QString>("logged");
        QTest::newRow("unknown name") << "/nowhere" << QVariantMap() << "Route inconnue « /nowhere »";
        // The key is right but the value is text, so the expected line lists it with the type
        // received; the next row passes nothing and expects "aucun" there.
        QTest::newRow("tree given by uuid") << Routes::bonsai << QVariantMap{{Routes::argBonsai, QString("t1")}}
                                            << "Route « /bonsai » : argument manquant ou d’un autre type (reçus : "
                                               "bonsai : QString)";
        QTest::newRow("species missing") << Routes::espece << QVariantMap()
                                         << "Route « /espece » : argument manquant ou d’un autre type (reçus : aucun)";
        // The line is matched with contains(), so this row settles which route is logged but not
        // the reason given.
        QTest::newRow("care history without tree") << Routes::careHistory << QVariantMap() << "Route « /care-history »";
        QTest::newRow("substrate without its work")
            << Routes::substratDetail << QVariantMap{{Routes::argBonsaiUuid, QString("t1")}}
            << "Route « /substrat-detail » : argument manquant ou d’un autre type (reçus : bonsaiUuid : QString)";
        // The expected text stops before the list of what was received, so the form of that list
        // is not tested for two arguments.
        QTest::newRow("reader page given as text")
            << Routes::documentReader
            << QVariantMap{{Routes::argPath, QString("/tmp/x.pdf")}, {Routes::argPage, QString("3")}}
            << "Route « /document-reader » : argument manquant ou d’un autre type";
    }
    void aRouteWithoutItsRecordOpensNothing()
    {
        QFETCH(QString, route);
        QFETCH(QVariantMap, arguments);
        QFETCH(QString, logged);
        LogCapture log;
        Navigator nav;
        // With this page below, a refusal leaves the count at 1, where a page wrongly opened would
        // make it 2.
        nav.push(new ScreenPage(QStringLiteral("Départ")));
        QVERIFY(!nav.tryPushNamed(route, arguments));
        QCOMPARE(nav.count(), 1);
        QCOMPARE(nav.currentPage()->title(), QStringLiteral("Départ"));
        const QStringList lines = log.lines(Log::Channel::Developer);
        // Any further developer line fails the row, and an empty list stops here before first() is
        // called on it.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(logged), qPrintable(lines.first()));
    }

    // Pages whose content comes after they are shown (read on a worker,
    // or an audit run at once) hold the keyboard in their body once it is
    // there, never on nothing, so that the first Tab is not the arrow's.
    void pagesOpenWithTheKeyboardInTheirBody_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QVariantMap>("arguments");
        QTest::newRow("group entry") << Routes::groupEntry << QVariantMap();
        QTest::newRow("audit") << Routes::audit << QVariantMap();
        QTest::newRow("deletion log") << Routes::deletionLog << QVariantMap();
        QTest::newRow("pdf editor") << Routes::pdfEditor << QVariantMap{{Routes::argBonsaiUuid, QString("t1")}};
    }
    void pagesOpenWithTheKeyboardInTheirBody()
    {
        QFETCH(QString, route);
        QFETCH(QVariantMap, arguments);
        // Declared before the Navigator, hence destroyed after it and the pages it holds.
        DbFixture f;
        // "t1" is the uuid the pdf editor row passes; the work inserted below names both this tree
        // and the task type.
        f.db->insert("bonsai", Row{{"uuid", "t1"}, {"nom", "Érable du jardin"}});
        f.db->insert("tache_type", Row{{"uuid", "tt-taille"}, {"libelle", "Taille"}});
        f.db->insert("travail",
                     Row{{"uuid", "w1"},
                         {"bonsai_uuid", "t1"},
                         {"tache_type_uuid", "tt-taille"},
                         {"done", 1},
                         {"planned_date", qint64(1)},
                         {"done_date", qint64(1)}});
        Navigator nav;
        nav.resize(1280, 800);
        nav.push(new ScreenPage(QStringLiteral("Départ")));
        nav.show();
        // Active, not merely exposed: without an active window QApplication::focusWidget() is
        // null.
        QVERIFY(QTest::qWaitForWindowActive(&nav));
        QVERIFY(nav.pushNamed(route, arguments));
        ScreenPage *page = nav.currentPage();
        // Retried while events run, since the content arrives later; a null focus widget counts as
        // not inside the body.
        QTRY_VERIFY2(
            page->body()->isAncestorOf(QApplication::focusWidget()),
            qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString("nothing")));
        // One step back, then one forward, must land in the body again. The focus widget is asked
        // for anew because the first key can move it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(page->body()->isAncestorOf(QApplication::focusWidget()));
        // What the page still runs ends before the database closes.
        if (auto *audit = qobject_cast<DbAuditScreen *>(page))
            QTRY_VERIFY_WITH_TIMEOUT(!audit->isRunning(), 60000);
        BackgroundPools::waitForDone();
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves two pages a
    // tree's page reaches by route.
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        DbFixture f;
        f.db->insert("espece",
                     Row{{"uuid", "sp-1"},
                         {"nom", "Acer palmatum"},
                         {"nom_scientifique", "Acer palmatum Thunb."},
                         {"description", "Érable du Japon, feuillage palmé."}});
        f.db->insert(
            "bonsai",
            Row{{"uuid", "t1"}, {"nom", "Érable du jardin"}, {"espece", "Acer palmatum"}, {"espece_uuid", "sp-1"}});
        Navigator nav;
        nav.resize(1280, 800);
        // Dereferenced without a check, which relies on the tree inserted just above. This page is
        // pushed directly; the two routes are then reached through its buttons.
        nav.push(new BonsaiDetailScreen(*BonsaiRepository::instance().fetchBonsaiByUuid("t1")));
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        // A QVERIFY that fails in here leaves only the lambda, so the page name compared after
        // each click is what ends the slot.
        auto click = [&](const char *name) {
            QWidget *w = nav.currentPage()->findChild<QWidget *>(QLatin1String(name));
            QVERIFY(w);
            QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        };
        QTRY_VERIFY(nav.currentPage()->findChild<QWidget *>(QStringLiteral("voirFicheButton")));
        click("voirFicheButton");
        // Compared once, without retrying: the click must have opened the page by the time it
        // returns.
        QCOMPARE(nav.currentPage()->objectName(), QStringLiteral("especeDetailScreen"));
        saveScreenshotAtWidths(&nav, QStringLiteral("route_espece"));
        // Back to the tree's page, because click() searches the current page only and the next
        // button is on the tree's.
        nav.pop();
        click("suiviSoinsButton");
        QCOMPARE(nav.currentPage()->objectName(), QStringLiteral("suiviSoinsScreen"));
        saveScreenshotAtWidths(&nav, QStringLiteral("route_care_history"));
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestScreenRoutes)
#include "test_screen_routes.moc"
