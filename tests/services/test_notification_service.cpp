/*
 * Checks how reminders get their integer ids from text uuids, and how they are stored and
 * cancelled in the notifications table. idFromUuid is tested alone first, since
 * scheduleNotification starts from its result and moves to another id when a different uuid holds
 * that one. The scheduling and cancelling tests open a DbFixture before calling the static service
 * methods, then read the table back with SQL.
 */
#include "platform/clock.h"
#include "services/notification_service.h"
#include "support/db_fixture.h"

#include <QtTest>

namespace {

// Due one hour from now by default; a negative inMs makes it already due. Payload and id are left
// unset for the tests that need their own.
ScheduledNotification reminder(const QString &uuid, const QString &title, qint64 inMs = 3'600'000)
{
    return {.title = title,
            .body = "corps",
            .dateTime = QDateTime::fromMSecsSinceEpoch(Clock::nowMs() + inMs),
            .uuid = uuid,
            .groupUuid = "g"};
}

} // namespace

class TestNotificationService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void idFromUuid_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<int>("id");
        QTest::newRow("standard uuid") << "3f2a9c1e-5b7d-4c2a-9e1f-0a1b2c3d4e5f" << 1059757086;
        // 0x9f2a9c1e without its top bit is 0x1f2a9c1e, which keeps the id positive in an int.
        QTest::newRow("top bit dropped") << "9f2a9c1e-5b7d-4c2a-9e1f-0a1b2c3d4e5f" << 522886174;
        // Both groups of eight hex digits count: 0x3f2a9c1e xor 0x20250315 is 0x1f0f9f0b, or
        // 521117451.
        QTest::newRow("programme day") << "3f2a9c1e-20250315" << 521117451;
        // The suffix is a group too, filled with zeros on the right: the four groups of the uuid
        // xor to 0xd6759470, then 0x70000000 gives 0xa6759470, and 0x26759470 without the top bit.
        QTest::newRow("work reminder, 7 days") << "3f2a9c1e-5b7d-4c2a-9e1f-0a1b2c3d4e5f_7" << 645239920;
        QTest::newRow("work reminder, 14 days") << "3f2a9c1e-5b7d-4c2a-9e1f-0a1b2c3d4e5f_14" << 1115001968;
        QTest::newRow("short programme uuid") << "abc-20260402" << 0x6be20260;
    }
    void idFromUuid()
    {
        QFETCH(QString, uuid);
        QFETCH(int, id);
        QCOMPARE(NotificationService::idFromUuid(uuid), id);
    }

    void idWithoutHexDigitsIsStableAndInRange()
    {
        const int id = NotificationService::idFromUuid("rappel spécial !");
        // scheduleNotification answers -1 for a reminder it does not store, so no id may be
        // negative.
        QVERIFY(id >= 0);
        QCOMPARE(NotificationService::idFromUuid("rappel spécial !"), id);
        QVERIFY(NotificationService::idFromUuid("") >= 0);
    }

    // Same uuid: one row, the first texts kept. Same id from another uuid:
    // both rows, the second on the next free id. Already due: nothing.
    void scheduleKeepsDistinctRemindersOnly()
    {
        DbFixture f;
        const QString a = "3f2a9c1e-20250315";                     // id 521117451
        const QString b = "1f0f9f0b-aaaa-4aaa-8aaa-aaaaaaaaaaaa";  // the same id
        QCOMPARE(NotificationService::scheduleNotification(reminder(a, "premier")), 521117451);
        // The id returned is that of the row already there; only the log tells that this call
        // stored nothing.
        QCOMPARE(NotificationService::scheduleNotification(reminder(a, "second")), 521117451);
        QCOMPARE(NotificationService::scheduleNotification(reminder(b, "autre")), 521117452);
        QVERIFY(f.env.log().hasAnywhere("⚠️ Notification ignorée (doublon) : uuid=" + a));

        QCOMPARE(NotificationService::scheduleNotification(reminder("passé", "trop tard", -1)), -1);
        auto withId = reminder("passé", "trop tard", -1);
        // A reminder that brings its own id gets it back even when already due, yet no row 42 is
        // written, as the list below shows.
        withId.id = 42;
        QCOMPARE(NotificationService::scheduleNotification(withId), 42);

        QList<QStringList> rows;
        for (const Row &r : f.db->query("SELECT id, uuid, title, payload FROM notifications ORDER BY id"))
            rows.append({r["id"].toString(), r["uuid"].toString(), r["title"].toString(), r["payload"].toString()});
        // With no payload given, the payload column holds the uuid.
        QCOMPARE(rows, (QList<QStringList>{{"521117451", a, "premier", a}, {"521117452", b, "autre", b}}));
    }

    void cancelByGroupAndByPayload()
    {
        DbFixture f;
        auto n = reminder("u1", "un");
        n.payload = "template:p:1";
        NotificationService::scheduleNotification(n);
        NotificationService::scheduleNotification(reminder("u2", "deux"));
        auto other = reminder("u3", "trois");
        other.groupUuid = "h";
        NotificationService::scheduleNotification(other);

        // u2 shares group g with u1 and must survive this call, which goes by payload alone.
        NotificationService::cancelNotificationByPayload("template:p:1");
        QCOMPARE(f.db->scalar("SELECT group_concat(uuid) FROM notifications").toString(), QString("u2,u3"));
        NotificationService::cancelNotificationsForGroup("g");
        QCOMPARE(f.db->scalar("SELECT group_concat(uuid) FROM notifications").toString(), QString("u3"));
        QVERIFY(f.env.log().hasAnywhere("🔕 Notifications groupe g supprimées DB (desktop/web)"));
    }
};

QTEST_GUILESS_MAIN(TestNotificationService)
#include "test_notification_service.moc"
