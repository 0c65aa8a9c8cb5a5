/*
 * Checks how a reminder's uuid becomes a numeric id, how reminders are stored in the notifications
 * table and which rows survive a reload. The tests that touch the table open their own DbFixture,
 * schedule or insert rows, then read the table back with SQL. Due dates are either offsets from
 * Clock or local times, so the time zone is fixed before the first test runs.
 */
#include "platform/clock.h"
#include "platform/system_notifications.h"
#include "services/care/notification_service.h"
#include "support/db_fixture.h"
#include "support/reminder_rows.h"

#include <QtTest>
#include <ctime>

namespace ormelune {

namespace {

// Due inMs after the Clock's present, one hour by default; a negative value gives a reminder that
// is already due.
ScheduledNotification reminder(const QString &uuid, const QString &title, qint64 inMs = 3'600'000)
{
    return {.title = title,
            .body = "corps",
            .dateTime = QDateTime::fromMSecsSinceEpoch(Clock::nowMs() + inMs),
            .uuid = uuid,
            .groupUuid = "g"};
}

QDateTime at(int y, int m, int d, int h = 9, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

} // namespace

class TestNotificationService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // tzset() makes the C library take up the new TZ value, so local dates do not depend on
        // the machine's own zone.
        qputenv("TZ", "Europe/Paris");
        tzset();
    }

    void idFromUuid_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<int>("id");
        QTest::newRow("standard uuid") << "3f2a9c1e-5b7d-4c2a-9e1f-0a1b2c3d4e5f" << 1059757086;
        // The first eight hex digits give 0x9f2a9c1e; clearing the top bit keeps the int from
        // going negative: 0x1f2a9c1e is 522886174.
        QTest::newRow("top bit dropped") << "9f2a9c1e-5b7d-4c2a-9e1f-0a1b2c3d4e5f" << 522886174;
        // Both groups count here, joined by XOR: 0x3f2a9c1e ^ 0x20250315 = 0x1f0f9f0b, which is
        // 521117451.
        QTest::newRow("programme day") << "3f2a9c1e-20250315" << 521117451;
        // The suffix adds a 33rd hex digit. The four full groups of eight XOR to 0xd6759470; the
        // lone 7, padded to 0x70000000, turns that into 0xa6759470, and dropping the top bit
        // leaves 0x26759470, or 645239920.
        QTest::newRow("work reminder, 7 days") << "3f2a9c1e-5b7d-4c2a-9e1f-0a1b2c3d4e5f_7" << 645239920;
        QTest::newRow("work reminder, 14 days") << "3f2a9c1e-5b7d-4c2a-9e1f-0a1b2c3d4e5f_14" << 1115001968;
        // Groups of eight run across the dash: abc20260, then 402 padded to 40200000. Their XOR is
        // 0xebe20260, or 0x6be20260 without the top bit.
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
        QVERIFY(id >= 0);
        QCOMPARE(NotificationService::idFromUuid("rappel spécial !"), id);
        QVERIFY(NotificationService::idFromUuid("") >= 0);
    }

    // Same uuid: one row, the first texts kept. Same id from another uuid:
    // both rows, the second on the next free id. Already due: nothing.
    void scheduleKeepsDistinctRemindersOnly()
    {
        DbFixture f;
        const QString a = "3f2a9c1e-20250315";                    // id 521117451
        const QString b = "1f0f9f0b-aaaa-4aaa-8aaa-aaaaaaaaaaaa"; // the same id
        QCOMPARE(NotificationService::scheduleNotification(reminder(a, "premier")), 521117451);
        QCOMPARE(NotificationService::scheduleNotification(reminder(a, "second")), 521117451);
        QCOMPARE(NotificationService::scheduleNotification(reminder(b, "autre")), 521117452);

        // One millisecond late is enough. A due reminder answers -1, or its own id when it has one
        // (42 below), and adds no row either way.
        QCOMPARE(NotificationService::scheduleNotification(reminder("passé", "trop tard", -1)), -1);
        auto withId = reminder("passé", "trop tard", -1);
        withId.id = 42;
        QCOMPARE(NotificationService::scheduleNotification(withId), 42);

        QList<QStringList> rows;
        for (const Row &r : f.db->query("SELECT id, uuid, title, payload FROM notifications ORDER BY id"))
            rows.append({r["id"].toString(), r["uuid"].toString(), r["title"].toString(), r["payload"].toString()});
        QCOMPARE(rows, (QList<QStringList>{{"521117451", a, "premier", a}, {"521117452", b, "autre", b}}));
    }

    void loadPurgesPastRowsButRepeatingCustomOnes()
    {
        // With the present at 20 March 10:00, rows 1, 2 and 6 are past and go; row 3 is past too
        // but its repeat value saves it. The reload answers in date order, not in id order.
        DbFixture f(at(2026, 3, 20, 10));
        insertReminderRow(*f.db, 1, "work-past", at(2026, 3, 19), "w", 0, {}, "b1", "w");
        insertReminderRow(*f.db, 2, "custom-once-past", at(2026, 1, 1), "c1", 1);
        insertReminderRow(*f.db, 3, "custom-repeat-past", at(2025, 1, 1), "c2", 1, qint64(86400000));
        insertReminderRow(*f.db, 4, "work-future", at(2026, 3, 21), "w", 0, {}, "b1", "w");
        insertReminderRow(*f.db, 5, "custom-future", at(2026, 3, 20, 11), "c3", 1);
        insertReminderRow(*f.db, 6, "imported-past", at(2026, 3, 1), "something:odd", QVariant());

        QStringList uuids;
        for (const Reminder &r : NotificationService::loadSavedNotifications())
            uuids.append(r.uuid);
        // A row imported without `isCustom` counts as not custom.
        QCOMPARE(uuids, (QStringList{"custom-repeat-past", "custom-future", "work-future"}));
        // The inner SELECT sorts first, so the uuids are joined in id order.
        QCOMPARE(f.db->scalar("SELECT group_concat(uuid) FROM (SELECT uuid FROM notifications ORDER BY id)").toString(),
                 QString("custom-repeat-past,work-future,custom-future"));
        QVERIFY(SystemNotifications::pendingNotifications().isEmpty());
    }

    void platformLinesNameNoOtherSystem()
    {
        DbFixture f;
        SystemNotifications::init();
        NotificationService::scheduleNotification(reminder("u", "t"));
        QVERIFY(
            f.env.log().hasAnywhere("🔕 Pas de notification système sur ce bureau : les rappels restent dans la base."));
        QVERIFY(f.env.log().hasAnywhere(
            "🔕 Pas de notification système sur ce bureau — rappel enregistré en base uniquement."));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestNotificationService)
#include "test_notification_service.moc"
