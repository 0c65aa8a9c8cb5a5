/*
 * Clicks the two list entries of the settings page in turn and checks, by object name, which page
 * the navigator then shows.
 */
#include "screens/reglages_screen.h"
#include "services/database_core.h"
#include "support/test_env.h"
#include "widgets/navigator.h"

#include <QPushButton>
#include <QtTest>

class TestReglagesScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entriesOpenTheReferenceLists()
    {
        TestEnv env;
        env.initRoot();
        {
            Navigator nav;
            auto *hub = new ReglagesScreen;
            nav.push(hub);
            const QList<QPair<QString, QString>> entries = {{"substratsEntry", "substratsScreen"},
                                                            {"tacheTypesEntry", "tacheTypesScreen"}};
            for (const auto &[entry, screen] : entries) {
                QTest::mouseClick(hub->findChild<QPushButton *>(entry), Qt::LeftButton);
                QCOMPARE(nav.currentPage()->objectName(), screen);
                // Brings the settings page back on top, so the next entry is clicked from the same
                // starting point.
                nav.pop();
            }
        }
        // The inner block has already destroyed the navigator when the database closes.
        DatabaseCore::instance().close();
    }
};

QTEST_MAIN(TestReglagesScreen)
#include "test_reglages_screen.moc"
