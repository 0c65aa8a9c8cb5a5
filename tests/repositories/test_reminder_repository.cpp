/*
 * Checks how reminders are read from and removed from the notifications table. Each test builds
 * its own DbFixture, puts rows in directly or through insertReminderRow, then calls
 * ReminderRepository to read or the static ReminderWrites functions to delete. Stored shapes are
 * compared as one flat string per reminder, while deletions are judged by the uuids that remain
 * and by log messages. The steps inside the two deletion tests build on each other, so their order
 * matters.
 */
#include "models/travail.h"
#include "platform/sqlite_database.h"
#include "repositories/reminder_repository.h"
#include "repositories/reminder_writes.h"
#include "support/db_fixture.h"
#include "support/reminder_rows.h"

#include <QtTest>

namespace ormelune {

namespace {

// Gives local time with 09:00 as the default hour, so at(2026, 5, 1) is nine o'clock on 1 May in
// the machine's time zone.
QDateTime at(int y, int m, int d, int h = 9, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// What the screens and the router see of a stored row.
QString shown(const Reminder &r)
{
    // The quotes keep an empty uuid apart from an absent one: an empty string prints as '' and
    // nullopt as none.
    const auto text = [](const std::optional<QString> &v) { return v ? "'" + *v + "'" : QString("none"); };
    return QStringList{QString::number(r.id),
                       r.uuid,
                       r.groupUuid,
                       text(r.bonsaiUuid),
                       text(r.travailUuid),
                       r.title,
                       r.body,
                       QString::number(r.dateTime),
                       r.payload,
                       r.isCustom ? "custom" : "derived",
                       r.repeatEveryMs ? QString::number(*r.repeatEveryMs) : QString("once")}
        .join('|');
}

} // namespace

class TestReminderRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows as they may stand in the table, written by this program or
    // imported, read into reminders: NULL texts are empty, a NULL tree or
    // work is none (an empty one stays empty), only 1 is custom, and a
    // period that is no number is no period.
    void storedShapesReadAsReminders_data()
    {
        QTest::addColumn<Row>("row");
        QTest::addColumn<QString>("expected");
        const Row full{{"id", 7},
                       {"uuid", "w1_7"},
                       {"groupUuid", "w1"},
                       {"bonsai_uuid", "b1"},
                       {"travail_uuid", "w1"},
                       {"title", "Taille — Pin 🌱"},
                       {"body", "J-7"},
                       {"dateTime", qint64(1775000000000)},
                       {"payload", "w1"},
                       {"isCustom", 0},
                       {"repeatEveryMs", QVariant()}};
        QTest::newRow("a work's reminder")
            << full << "7|w1_7|w1|'b1'|'w1'|Taille — Pin 🌱|J-7|1775000000000|w1|derived|once";
        // Each variant starts as a copy and changes just the columns under test, so a difference
        // in the expected string can be traced to them.
        Row custom = full;
        custom.insert("bonsai_uuid", QVariant());
        custom.insert("travail_uuid", QVariant());
        custom.insert("isCustom", 1);
        custom.insert("repeatEveryMs", qint64(86400000));
        QTest::newRow("a repeating custom one")
            << custom << "7|w1_7|w1|none|none|Taille — Pin 🌱|J-7|1775000000000|w1|custom|86400000";
        // Columns left out of the insert, such as title and body, also come back as empty fields
        // between the bars.
        const Row bare{{"id", 8}, {"uuid", QVariant()}, {"dateTime", qint64(5)}, {"payload", "p"}};
        QTest::newRow("imported with NULLs") << bare << "8|||none|none|||5|p|derived|once";
        // Differs from bare in three columns: the tree prints as '' instead of none, 2 still gives
        // derived, and the word souvent gives once.
        Row odd = bare;
        odd.insert("bonsai_uuid", "");
        odd.insert("isCustom", 2);
        odd.insert("repeatEveryMs", "souvent");
        QTest::newRow("imported oddities") << odd << "8|||''|none|||5|p|derived|once";
    }
    void storedShapesReadAsReminders()
    {
        QFETCH(Row, row);
        QFETCH(QString, expected);
        DbFixture f;
        // Inserting straight into the table allows shapes such as a period stored as text, which
        // the numeric field of a Reminder could not hold.
        f.db->insert("notifications", row);
        auto &reminders = ReminderRepository::instance();
        const QList<Reminder> all = reminders.fetchAllReminders();
        QCOMPARE(all.size(), 1);
        QCOMPARE(shown(all.first()), expected);
        // Both ways of reading must map a row alike, so the lookup by payload is held to the same
        // string as the full list.
        const std::optional<Reminder> byPayload = reminders.fetchReminderByPayload(row.value("payload").toString());
        QVERIFY(byPayload);
        QCOMPARE(shown(*byPayload), expected);
        QVERIFY(!reminders.fetchReminderByPayload("autre"));
    }

    // The rows come by due moment, whatever order they were written in.
    void everyReminderByDueMoment()
    {
        DbFixture f;
        // Written as May, early April, mid-April, so neither insertion order nor id order gives
        // the expected early, middle, late.
        insertReminderRow(*f.db, 1, "late", at(2026, 5, 1), "late", 1);
        insertReminderRow(*f.db, 2, "early", at(2026, 4, 1), "early", 0);
        insertReminderRow(*f.db, 3, "middle", at(2026, 4, 15), "middle", 1);
        QStringList uuids;
        for (const Reminder &r : ReminderRepository::instance().fetchAllReminders())
            uuids.append(r.uuid);
        QCOMPARE(uuids, (QStringList{"early", "middle", "late"}));
    }

    void cancelByGroupAndByPayload()
    {
        DbFixture f;
        const QDateTime later = at(2026, 4, 1);
        insertReminderRow(*f.db, 1, "u1", later, "template:p:1", 0);
        insertReminderRow(*f.db, 2, "u2", later, "u2", 1);
        insertReminderRow(*f.db, 3, "u3", later, "u3", 1);
        // Only u1 and u2 join group g; u3 stays outside to show that deleting the group is limited
        // to its members.
        f.db->update("notifications", Row{{"groupUuid", "g"}}, "uuid IN ('u1', 'u2')");

        // Takes u1 and leaves its group mate u2, so sharing a group does not widen a removal by
        // payload.
        ReminderWrites::cancelNotificationByPayload("template:p:1");
        QCOMPARE(f.db->scalar("SELECT group_concat(uuid) FROM notifications").toString(), QString("u2,u3"));
        // u2 is the one member left after the call above, so this leaves just u3.
        ReminderWrites::cancelNotificationsForGroup("g");
        QCOMPARE(f.db->scalar("SELECT group_concat(uuid) FROM notifications").toString(), QString("u3"));
        QVERIFY(f.env.log().hasAnywhere("🔕 Notifications groupe g supprimées DB"));
    }

    // Narrows five rows down step by step, each call using a different key: work uuid, Travail
    // object, tree uuid, then row id.
    void removalFamily()
    {
        DbFixture f;
        const QDateTime later = at(2026, 4, 1);
        insertReminderRow(*f.db, 1, "w1_7", later, "w1", 0, {}, "b1", "w1");
        // Shares b1 and w1 with the row above but has another payload and the flag 1. It survives
        // the removal by work and goes only with its tree.
        insertReminderRow(*f.db, 2, "w1_custom", later, "x", 1, {}, "b1", "w1");
        insertReminderRow(*f.db, 3, "w2_7", later, "w2", 0, {}, "b2", "w2");
        insertReminderRow(*f.db, 4, "w3_7", later, "w3", 0, {}, "b3", "w3");
        insertReminderRow(*f.db, 5, "alone", later, "alone", 1);
        auto uuids = [&] {
            return f.db->scalar("SELECT group_concat(uuid) FROM notifications ORDER BY id").toString();
        };

        ReminderWrites::removeNotificationsForTravailUuid("w1");
        QCOMPARE(uuids(), QString("w1_custom,w2_7,w3_7,alone"));
        QVERIFY(f.env.log().hasAnywhere("🗑 Notifications DB du travail w1 supprimées"));
        // The object's own uuid selects the rows: w2_7 goes, while w3_7 of another work stays.
        ReminderWrites::removeNotificationsForTravail(Travail("b2", {}, {}, 0, 0, {.uuid = QString("w2")}));
        QCOMPARE(uuids(), QString("w1_custom,w3_7,alone"));
        ReminderWrites::removeNotificationsForBonsaiUuid("b1");
        QCOMPARE(uuids(), QString("w3_7,alone"));
        QVERIFY(f.env.log().hasAnywhere("🗑 Notifications DB du bonsaï b1 supprimées"));
        // 5 is the id given to the row named alone, the only key this call takes.
        ReminderWrites::removeNotificationFromDb(5);
        QCOMPARE(uuids(), QString("w3_7"));
        QVERIFY(f.env.log().hasAnywhere("🗑 Notification DB 5 supprimée"));
    }
};

} // namespace ormelune

// A core application is enough to run the slots, so no display is needed.
QTEST_GUILESS_MAIN(ormelune::TestReminderRepository)
#include "test_reminder_repository.moc"
