/*
 * Checks how a notification payload is turned into a screen to open, and how a tap acts on that
 * result. The first test is table-driven: each row gives a payload with the expected screen,
 * argument, delay and log line, and runs against the same seeded works and reminders. The second
 * goes through the tap handler with test callbacks in place of the real navigator, so it also
 * covers the delay and the failure paths.
 */
#include "services/care/notification_router.h"
#include "support/db_fixture.h"
#include "support/reminder_rows.h"

#include <QtTest>
#include <ctime>

namespace ormelune {

namespace {

QDateTime at(int y, int m, int d, int h = 9, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

} // namespace

class TestNotificationRouter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The day group of a programme payload is the local day of its moment.
        qputenv("TZ", "Europe/Paris");
        tzset();
    }

    void routeForPayload_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<NotificationRoute::Screen>("screen");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("log");
        using S = NotificationRoute::Screen;
        // Local midnight on 29 March 2026 is 23:00 UTC on the 28th, so grouping by the UTC day
        // would give 20260328 instead of the expected 20260329.
        const qint64 day = at(2026, 3, 29, 0).toMSecsSinceEpoch();
        // The group id keeps only the first 8 characters of the template uuid, then adds the local
        // day as yyyyMMdd.
        QTest::newRow("programme day") << "template:3f2a9c1e-5b7d-4c2a-9e1f-0a1b2c3d4e5f:" + QString::number(day)
                                       << S::GroupEntry << "3f2a9c1e-20260329" << 400
                                       << "📋 Notification template → GroupEntryScreen groupUuid=3f2a9c1e-20260329";
        // A uuid shorter than 8 characters is used whole: "abc" gives "abc-20260329".
        QTest::newRow("programme with a short uuid")
            << "template:abc:" + QString::number(day) << S::GroupEntry << "abc-20260329" << 400
            << "📋 Notification template → GroupEntryScreen groupUuid=abc-20260329";
        // The argument is the tree's uuid, b1, and not the work's uuid carried by the payload.
        QTest::newRow("work reminder")
            << "w1" << S::TravauxPlanifies << "b1" << 700
            << "📅 Notification travail → ouverture TravauxPlanifiesScreen pour bonsaiUuid=b1";
        // No reminder is seeded for w2, so the tree is found through the work itself; only the log
        // line tells this case from the previous one.
        QTest::newRow("work without reminder row")
            << "w2" << S::TravauxPlanifies << "b2" << 700
            << "📅 Fallback travail → ouverture TravauxPlanifiesScreen pour bonsaiUuid=b2";
        // A reminder row exists for "gone" but no such work does, and the row alone isn't enough
        // to open a screen.
        QTest::newRow("reminder of a deleted work, payload a work")
            << "gone" << S::None << "" << 0 << "⚠️ Aucun travail ni rappel trouvé pour payload=gone";
        QTest::newRow("custom reminder") << "c1" << S::Notifications << "c1" << 300
                                         << "🪴 Rappel personnalisé détecté pour payload=c1";
        // Its reminder is stored with an empty uuid, so the argument must come from the payload,
        // "c2".
        QTest::newRow("custom reminder without uuid")
            << "c2" << S::Notifications << "c2" << 300 << "🪴 Rappel personnalisé détecté pour payload=c2";
        QTest::newRow("imported, unknown payload")
            << "odd:thing" << S::None << "" << 0 << "⚠️ Aucun travail ni rappel trouvé pour payload=odd:thing";
        // The last part isn't a number, so the payload isn't read as a programme day; it is looked
        // up whole, and nothing matches.
        QTest::newRow("template of another shape, falls through")
            << "template:p:notanumber" << S::None << "" << 0
            << "⚠️ Aucun travail ni rappel trouvé pour payload=template:p:notanumber";
    }
    void routeForPayload()
    {
        QFETCH(QString, payload);
        QFETCH(NotificationRoute::Screen, screen);
        QFETCH(QString, argument);
        QFETCH(int, delay);
        QFETCH(QString, log);
        // A new fixture for each data row keeps the cases independent of each other.
        DbFixture f;
        f.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Érable"}});
        f.db->insert("bonsai", Row{{"uuid", "b2"}, {"nom", "Pin"}});
        f.db->insert("travail", Row{{"uuid", "w1"}, {"bonsai_uuid", "b1"}, {"planned_date", qint64(0)}});
        f.db->insert("travail", Row{{"uuid", "w2"}, {"bonsai_uuid", "b2"}, {"planned_date", qint64(0)}});
        const QDateTime later = at(2026, 4, 1);
        insertReminderRow(*f.db, 1, "w1_7", later, "w1", 0, {}, "b1", "w1");
        insertReminderRow(*f.db, 2, "gone_7", later, "gone", 0, {}, "b1", "gone");
        insertReminderRow(*f.db, 3, "c1", later, "c1", 1);
        insertReminderRow(*f.db, 4, "", later, "c2", 1);
        // Holds a null where the other rows have 0 or 1, and must not be taken for a custom
        // reminder.
        insertReminderRow(*f.db, 5, "odd", later, "odd:thing", QVariant());

        const NotificationRoute route = NotificationRouter::routeForPayload(payload);
        QCOMPARE(route.screen, screen);
        QCOMPARE(route.argument, argument);
        QCOMPARE(route.delayMs, delay);
        QCOMPARE(route.log, log);
    }

    // The route opens after its delay, only while a navigator exists; a
    // programme payload without a uuid is an error that opens nothing.
    void tapOpensAfterTheDelay()
    {
        DbFixture f;
        insertReminderRow(*f.db, 3, "c1", at(2026, 4, 1), "c1", 1);
        QList<NotificationRoute> opened;
        bool ready = true;
        // Both callbacks capture locals by reference, so they must be replaced before this
        // function returns.
        NotificationRouter::setNavigatorReadyCheck([&] { return ready; });
        NotificationRouter::setRouteOpener([&](const NotificationRoute &r) { opened.append(r); });

        NotificationRouter::handleNotificationTap("c1");
        // Nothing may open inside the call itself; the route for "c1" waits 300 ms, and
        // QTRY_COMPARE runs the event loop until it arrives.
        QVERIFY(opened.isEmpty());
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened.first().argument, QString("c1"));

        ready = false;
        NotificationRouter::handleNotificationTap("c1");
        // Waiting for the log line shows that the delayed step has run, so the unchanged count
        // below means the opening was refused and not merely pending.
        QTRY_VERIFY(f.env.log().hasAnywhere("⚠️ Navigator non prêt (notifications)"));
        QCOMPARE(opened.size(), 1);

        // The uuid between the two colons is empty while the moment is valid. The error is
        // expected in the log as soon as the call returns, without waiting, and no exception
        // reaches the caller.
        NotificationRouter::handleNotificationTap("template::1774738800000");
        QVERIFY(f.env.log().hasAnywhere("❌ Erreur handleNotificationTap: "));
        // Empty functions drop the lambdas, which would otherwise refer to dead locals.
        NotificationRouter::setRouteOpener({});
        NotificationRouter::setNavigatorReadyCheck({});
    }
};

} // namespace ormelune

// No GUI is needed, but the core application this macro creates supplies the event loop for the
// delayed openings.
QTEST_GUILESS_MAIN(ormelune::TestNotificationRouter)
#include "test_notification_router.moc"
