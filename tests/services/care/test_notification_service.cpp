#include "models/travail.h"
#include "platform/clock.h"
#include "platform/system_notifications.h"
#include "repositories/travail_repository.h"
#include "services/care/notification_service.h"
#include "services/care/work_actions.h"
#include "storage/settings_service.h"
#include "support/db_fixture.h"
#include "support/reminder_rows.h"

#include <QtTest>
#include <ctime>

namespace ormelune {

namespace {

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

const QString kWork = QStringLiteral("5a5a5a5a-0000-4000-8000-000000000001");

Travail work(const QDateTime &planned, const QString &remindersJson, qint64 done = 0)
{
    return Travail("b1", QString("t1"), QString("  substrat neuf "), done, planned.toMSecsSinceEpoch(),
                   {.uuid = kWork, .remindersJson = remindersJson});
}

// "uuid|yyyy-MM-dd HH:mm" per row, by uuid.
QStringList dueRows(SqliteDatabase &db)
{
    QStringList out;
    for (const Row &row : db.query("SELECT uuid, dateTime FROM notifications ORDER BY uuid"))
        out.append(row["uuid"].toString() + "|"
                   + QDateTime::fromMSecsSinceEpoch(row["dateTime"].toLongLong()).toString("yyyy-MM-dd HH:mm"));
    return out;
}

} // namespace

class TestNotificationService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Paris");
        tzset();
    }

    void idFromUuid_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<int>("id");
        QTest::newRow("standard uuid") << "3f2a9c1e-5b7d-4c2a-9e1f-0a1b2c3d4e5f" << 1059757086;
        QTest::newRow("top bit dropped") << "9f2a9c1e-5b7d-4c2a-9e1f-0a1b2c3d4e5f" << 522886174;
        QTest::newRow("programme day") << "3f2a9c1e-20250315" << 521117451;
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

        QCOMPARE(NotificationService::scheduleNotification(reminder("passé", "trop tard", -1)), -1);
        auto withId = reminder("passé", "trop tard", -1);
        withId.id = 42;
        QCOMPARE(NotificationService::scheduleNotification(withId), 42);

        QList<QStringList> rows;
        for (const Row &r : f.db->query("SELECT id, uuid, title, payload FROM notifications ORDER BY id"))
            rows.append({r["id"].toString(), r["uuid"].toString(), r["title"].toString(), r["payload"].toString()});
        QCOMPARE(rows, (QList<QStringList>{{"521117451", a, "premier", a}, {"521117452", b, "autre", b}}));
    }

    // A work planned on 2026-03-30 at 09:00, seen from 2026-03-20 10:00 (the
    // clocks go forward on 29 March): each reminder N calendar days before,
    // at 09:00 still.
    void rescheduleTravailReminders_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<QStringList>("expected");
        const QString w = kWork + "_";
        QTest::newRow("[7,1,7]: once each, across the change")
            << "[7,1,7]" << qint64(0) << QStringList{w + "1|2026-03-29 09:00", w + "7|2026-03-23 09:00"};
        QTest::newRow("0 and below: none on or after the work") << "[0,-3]" << qint64(0) << QStringList{};
        QTest::newRow("already due: skipped") << "[10, 11, 30]" << qint64(0) << QStringList{};
        QTest::newRow("done work") << "[1]" << qint64(1) << QStringList{};
        QTest::newRow("empty array") << "[]" << qint64(0) << QStringList{};
        QTest::newRow("blank") << "  " << qint64(0) << QStringList{};
        QTest::newRow("not JSON") << "abc" << qint64(0) << QStringList{};
        QTest::newRow("an object") << R"({"days":[1]})" << qint64(0) << QStringList{};
        QTest::newRow("texts, fractions, huge numbers")
            << R"(["7", 2.9, null, true, 1e300, -1e300, 99999999999999999999, [1]])" << qint64(0)
            << QStringList{w + "2|2026-03-28 09:00"};
    }
    void rescheduleTravailReminders()
    {
        QFETCH(QString, json);
        QFETCH(qint64, done);
        QFETCH(QStringList, expected);
        DbFixture f(at(2026, 3, 20, 10));
        // Old reminders of the work go; a custom one naming it stays.
        insertReminderRow(*f.db, 1, kWork + "_3", at(2026, 3, 27), kWork, 0, {}, "b1", kWork);
        insertReminderRow(*f.db, 2, "perso", at(2026, 3, 27), "perso", 1, {}, {}, kWork);

        NotificationService::rescheduleTravailReminders("Érable", QString(" note "), work(at(2026, 3, 30), json, done),
                                                        "Rempotage");
        QCOMPARE(dueRows(*f.db), expected + QStringList{"perso|2026-03-27 09:00"});
    }

    // Reminder time 02:30, which the clock skips on 29 March 2026: a work
    // stored through the repository lands on the end of the skipped hour on
    // that day, and its reminders fall at 02:30 on the other days, at the
    // end of the skipped hour on the day of the change, never dropped.
    void workRemindersAcrossTheSkippedHour()
    {
        DbFixture f(at(2026, 3, 20, 10));
        SettingsService::setNotifTime(QTime(2, 30));
        f.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Érable"}});
        Travail onTheChange = work(at(2026, 3, 29, 12), "[7]");
        TravailRepository::instance().insertTravail(onTheChange);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(onTheChange.plannedDate).toUTC(),
                 QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC));
        NotificationService::rescheduleTravailReminders("Érable", std::nullopt, onTheChange, "Taille");
        QCOMPARE(dueRows(*f.db), QStringList{kWork + "_7|2026-03-22 02:30"});

        Travail dayAfter = work(at(2026, 3, 30), "[1, 2]");
        WorkActions::save(dayAfter);
        NotificationService::rescheduleTravailReminders("Érable", std::nullopt, dayAfter, "Taille");
        QCOMPARE(dueRows(*f.db), (QStringList{kWork + "_1|2026-03-29 03:00", kWork + "_2|2026-03-28 02:30"}));
        QCOMPARE(NotificationService::travailReminderMoment(dayAfter.plannedDate, 1).toUTC(),
                 QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC));
    }

    void reminderRowsCarryTheWork()
    {
        DbFixture f(at(2026, 3, 20, 10));
        NotificationService::rescheduleTravailReminders("Érable", QString("  substrat neuf "),
                                                        work(at(2026, 4, 1), "[10, 1]"), "Rempotage");
        const auto rows = f.db->query("SELECT * FROM notifications ORDER BY dateTime");
        QCOMPARE(rows.size(), 2);
        const Row &r = rows.first();
        QCOMPARE(r["title"].toString(), QString("Rempotage — Érable 🌱"));
        QCOMPARE(r["body"].toString(), QString("J-10 · Prévu le 01/04/2026\nsubstrat neuf"));
        // "…1_1" and "…1_10" give the same id; the row written second (10
        // days, after 1) takes the next one instead of being dropped.
        QCOMPARE(NotificationService::idFromUuid(kWork + "_10"), NotificationService::idFromUuid(kWork + "_1"));
        QCOMPARE(r["id"].toLongLong(), qint64(NotificationService::idFromUuid(kWork + "_10")) + 1);
        QCOMPARE(r["groupUuid"].toString(), kWork);
        QCOMPARE(r["payload"].toString(), kWork);
        QCOMPARE(r["travail_uuid"].toString(), kWork);
        QCOMPARE(r["bonsai_uuid"].toString(), QString("b1"));
        QCOMPARE(r["isCustom"].toLongLong(), qint64(0));
        QVERIFY(r["repeatEveryMs"].isNull());
        // Created in ascending order of days: 1 before 10, which took the next id.
        QCOMPARE(rows.last()["uuid"].toString(), kWork + "_1");
        QCOMPARE(rows.last()["id"].toLongLong(), qint64(NotificationService::idFromUuid(kWork + "_1")));
        // Without a comment the body is one line.
        const auto [body, title] =
            NotificationService::buildTravailNotificationText("Pin", QString("   "), 0, at(2025, 4, 1), "Taille");
        QCOMPARE(body, QString("J-0 · Prévu le 01/04/2025"));
        QCOMPARE(title, QString("Taille — Pin 🌱"));
    }

    // Ten thousand day counts: only those still ahead are written, at once.
    void tenThousandDays()
    {
        DbFixture f(at(2026, 3, 20, 9));
        QStringList days;
        for (int i = 1; i <= 10000; ++i)
            days.append(QString::number(i));
        NotificationService::rescheduleTravailReminders("Érable", std::nullopt,
                                                        work(at(2026, 3, 30), "[" + days.join(",") + "]"), "Taille");
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM notifications").toLongLong(), qint64(10));
    }

    void loadPurgesPastRowsButRepeatingCustomOnes()
    {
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
