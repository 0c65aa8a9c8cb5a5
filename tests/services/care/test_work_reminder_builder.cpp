/*
 * Checks how a planned work turns into rows of the notifications table: one row per reminder day,
 * its uuid made of the work's uuid, an underscore and the day count. Some tests call
 * WorkReminderBuilder directly: build hands back rows, record and replace write them. The others
 * go through WorkActions, where a work and its reminders have to change together or not at all.
 * Each DbFixture starts at a given time, and the expected hours need the zone set in initTestCase.
 */
#include "models/travail.h"
#include "platform/clock.h"
#include "repositories/travail_repository.h"
#include "services/care/work_actions.h"
#include "services/care/work_reminder_builder.h"
#include "storage/settings_service.h"
#include "support/db_fixture.h"
#include "support/reminder_rows.h"

#include <QtTest>
#include <ctime>
#include <sqlite3.h>

namespace ormelune {

namespace {

using Wording = WorkReminderBuilder::Wording;

// Gives a local time, so its value in milliseconds depends on the zone set in initTestCase.
QDateTime at(int y, int m, int d, int h = 9, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

const QString kWork = QStringLiteral("5a5a5a5a-0000-4000-8000-000000000001");
const WorkReminderBuilder::Names kNames{QStringLiteral("Érable"), QStringLiteral("Rempotage")};

// Each work built here has the uuid kWork, so within one database a later call stands for the same
// work edited, not for a second one. Its tree "b1" and type "t1" match the rows that the
// WorkActions tests insert.
Travail work(const QDateTime &planned, const QVariant &remindersJson, qint64 done = 0,
             const QString &comment = QStringLiteral("  substrat neuf "))
{
    return Travail(
        "b1", QString("t1"), comment, done, planned.toMSecsSinceEpoch(),
        {.uuid = kWork,
         .remindersJson = remindersJson.isValid() ? std::optional<QString>(remindersJson.toString()) : std::nullopt});
}

// "uuid|yyyy-MM-dd HH:mm" per row, by uuid.
QStringList dueRows(SqliteDatabase &db)
{
    // The order is that of texts, not of day counts: "_10" would come before "_2", and "perso"
    // comes after uuids that start with a digit. Expected lists have to follow it.
    QStringList out;
    for (const Row &row : db.query("SELECT uuid, dateTime FROM notifications ORDER BY uuid"))
        out.append(row["uuid"].toString() + "|"
                   + QDateTime::fromMSecsSinceEpoch(row["dateTime"].toLongLong()).toString("yyyy-MM-dd HH:mm"));
    return out;
}

// "uuid|title|body" per row, by uuid.
QStringList textRows(SqliteDatabase &db)
{
    QStringList out;
    for (const Row &row : db.query("SELECT uuid, title, body FROM notifications ORDER BY uuid"))
        out.append(row["uuid"].toString() + "|" + row["title"].toString() + "|" + row["body"].toString());
    return out;
}

} // namespace

class TestWorkReminderBuilder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before the other slots. The cases around 29 March 2026 hold only in a zone that changes
    // its clocks that night, and tzset makes the C library take up the new TZ.
    void initTestCase()
    {
        qputenv("TZ", "Europe/Paris");
        tzset();
    }

    // The words of a reminder, by where its days were given, with and
    // without a comment.
    void wordings_data()
    {
        QTest::addColumn<int>("wording");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::newRow("planned, comment") << int(Wording::Planned) << "  substrat neuf "
                                          << "N’oublie pas Rempotage – Érable 🌱"
                                          << "J-7 · substrat neuf";
        QTest::newRow("planned, blank") << int(Wording::Planned) << "   "
                                        << "N’oublie pas Rempotage – Érable 🌱"
                                        << "J-7 · Prévu le 01/04/2026";
        QTest::newRow("edited, comment") << int(Wording::Edited) << "  substrat neuf "
                                         << "Rempotage — Érable 🌱"
                                         << "J-7 · Prévu le 01/04/2026\nsubstrat neuf";
        QTest::newRow("edited, blank") << int(Wording::Edited) << ""
                                       << "Rempotage — Érable 🌱"
                                       << "J-7 · Prévu le 01/04/2026";
    }
    // Seven days before 1 April is 25 March, still ahead of the clock, so one row comes back.
    // Blanks around a comment are trimmed, and a comment of nothing but blanks counts as none.
    void wordings()
    {
        QFETCH(int, wording);
        QFETCH(QString, comment);
        QFETCH(QString, title);
        QFETCH(QString, body);
        DbFixture f(at(2026, 3, 20, 10));
        const auto rows = WorkReminderBuilder::build(work(at(2026, 4, 1), "[7]", 0, comment), kNames, Wording(wording),
                                                     Clock::nowMs());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].title, title);
        QCOMPARE(rows[0].body, body);
    }

    // A work planned on 2026-03-30 at 09:00, seen from 2026-03-20 10:00 (the
    // clocks go forward on 29 March): each reminder N calendar days before,
    // at 09:00 still; the work's old reminders go, a custom one naming it
    // stays.
    void days_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<QStringList>("expected");
        const QString w = kWork + "_";
        // Days are taken off the calendar: 30 March less 7 is 23 March at 09:00. Taking off 7
        // times 24 hours would give 08:00, since the day of the change has 23 hours.
        QTest::newRow("[7,1,7]: once each, across the change")
            << "[7,1,7]" << qint64(0) << QStringList{w + "1|2026-03-29 09:00", w + "7|2026-03-23 09:00"};
        QTest::newRow("0 and below: none on or after the work") << "[0,-3]" << qint64(0) << QStringList{};
        // Ten days before is 20 March at 09:00, one hour behind the fixture's clock of 10:00; 11
        // and 30 days lie further back.
        QTest::newRow("already due: skipped") << "[10, 11, 30]" << qint64(0) << QStringList{};
        QTest::newRow("done work") << "[1]" << qint64(1) << QStringList{};
        QTest::newRow("empty array") << "[]" << qint64(0) << QStringList{};
        QTest::newRow("blank") << "  " << qint64(0) << QStringList{};
        QTest::newRow("not JSON") << "abc" << qint64(0) << QStringList{};
        QTest::newRow("an object") << R"({"days":[1]})" << qint64(0) << QStringList{};
        // Of these entries 2.9 alone gives a row, cut down to 2 days. The text "7" is not read as
        // a number, null, true and the nested array are passed over, and the huge values do not
        // spoil the rest of the list.
        QTest::newRow("texts, fractions, huge numbers")
            << R"(["7", 2.9, null, true, 1e300, -1e300, 99999999999999999999, [1]])" << qint64(0)
            << QStringList{w + "2|2026-03-28 09:00"};
    }
    void days()
    {
        QFETCH(QString, json);
        QFETCH(qint64, done);
        QFETCH(QStringList, expected);
        DbFixture f(at(2026, 3, 20, 10));
        // Both rows name the work in their last argument, yet replace may remove just the first.
        // No case asks for day 3, so a leftover "_3" row would show in the comparison.
        insertReminderRow(*f.db, 1, kWork + "_3", at(2026, 3, 27), kWork, 0, {}, "b1", kWork);
        insertReminderRow(*f.db, 2, "perso", at(2026, 3, 27), "perso", 1, {}, {}, kWork);

        WorkReminderBuilder::replace(work(at(2026, 3, 30), json, done), kNames, Wording::Edited);
        QCOMPARE(dueRows(*f.db), expected + QStringList{"perso|2026-03-27 09:00"});
    }

    // Reminder time 02:30, which the clock skips on 29 March 2026: a work
    // stored on that day lands on the end of the skipped hour, and its
    // reminders fall at 02:30 on the other days, at the end of the skipped
    // hour on the day of the change, never dropped.
    void remindersAcrossTheSkippedHour()
    {
        DbFixture f(at(2026, 3, 20, 10));
        SettingsService::setNotifTime(QTime(2, 30));
        f.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Érable"}});
        // The day is taken from here, the hour from the settings. 02:30 does not exist on that day
        // and becomes 03:00 summer time, which is 01:00 UTC, the value compared below. add writes
        // the moved time back into the object passed to it.
        Travail onTheChange = work(at(2026, 3, 29, 12), "[7]");
        QVERIFY(WorkActions::add(onTheChange, kNames));
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(onTheChange.plannedDate).toUTC(),
                 QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC));
        QCOMPARE(dueRows(*f.db), QStringList{kWork + "_7|2026-03-22 02:30"});

        // The same uuid again, so save replaces the reminders of the work just added and its "_7"
        // row goes. One day before falls on the change and gives 03:00; two days before is a plain
        // 02:30.
        Travail dayAfter = work(at(2026, 3, 30), "[1, 2]");
        WorkActions::save(dayAfter, kNames);
        QCOMPARE(dueRows(*f.db), (QStringList{kWork + "_1|2026-03-29 03:00", kWork + "_2|2026-03-28 02:30"}));
    }

    void rowsCarryTheWork()
    {
        DbFixture f(at(2026, 3, 20, 10));
        WorkReminderBuilder::record(work(at(2026, 4, 1), "[10, 1]"), kNames, Wording::Planned);
        // By due time the first row is the 10-day one, 22 March, and the last the 1-day one, 31
        // March.
        const auto rows = f.db->query("SELECT * FROM notifications ORDER BY dateTime");
        QCOMPARE(rows.size(), 2);
        const Row &r = rows.first();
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
        QCOMPARE(rows.last()["uuid"].toString(), kWork + "_1");
        QCOMPARE(rows.last()["id"].toLongLong(), qint64(NotificationService::idFromUuid(kWork + "_1")));
    }

    // Ten thousand day counts: only those still ahead are written, at once.
    void tenThousandDays()
    {
        // The clock stands at 09:00 here, so the reminder 10 days before falls due at this very
        // moment and still counts as ahead. Days 1 to 10 give the ten rows; from 11 on they are
        // past.
        DbFixture f(at(2026, 3, 20, 9));
        QStringList days;
        for (int i = 1; i <= 10000; ++i)
            days.append(QString::number(i));
        WorkReminderBuilder::replace(work(at(2026, 3, 30), "[" + days.join(",") + "]"), kNames, Wording::Edited);
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM notifications").toLongLong(), qint64(10));
    }

    // The reminder days set again: the stored days and the reminders are
    // the new ones, worded as planned with the names read from the
    // collection ("Bonsaï", "Travail" when they are gone); none left, none
    // stored. A work gone meanwhile is not written.
    void setReminders_data()
    {
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QVariant>("type");
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("rows");
        const QString w = kWork + "_";
        // The list is cleaned before it is stored: 7, 3, 3, 0, -2 loses the repeat and whatever is
        // not above zero, and is sorted to [3,7].
        QTest::newRow("new days") << "b1" << QVariant("t1") << QList<int>{7, 3, 3, 0, -2} << QVariant("[3,7]")
                                  << QStringList{w + "3|N’oublie pas Taille – Érable 🌱|J-3 · Pincer",
                                                 w + "7|N’oublie pas Taille – Érable 🌱|J-7 · Pincer"};
        QTest::newRow("tree and type gone") << "gone" << QVariant() << QList<int>{2} << QVariant("[2]")
                                            << QStringList{w + "2|N’oublie pas Travail – Bonsaï 🌱|J-2 · Pincer"};
        // With no day left the column becomes NULL, not "[]".
        QTest::newRow("none left") << "b1" << QVariant("t1") << QList<int>{0} << QVariant() << QStringList{};
    }
    void setReminders()
    {
        QFETCH(QString, tree);
        QFETCH(QVariant, type);
        QFETCH(QList<int>, days);
        QFETCH(QVariant, stored);
        QFETCH(QStringList, rows);
        DbFixture f(at(2026, 3, 20, 10));
        f.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Érable"}});
        f.db->insert("tache_type", Row{{"uuid", "t1"}, {"libelle", "Taille"}});
        // The row says "Pincer" where the object passed in says "substrat neuf", and its type is
        // "Taille" where kNames says "Rempotage". The expected texts show that the stored values
        // win.
        f.db->insert("travail",
                     Row{{"uuid", kWork},
                         {"bonsai_uuid", tree},
                         {"tache_type_uuid", type},
                         {"done", 0},
                         {"planned_date", at(2026, 4, 1).toMSecsSinceEpoch()},
                         {"commentaire", "Pincer"},
                         {"reminders_json", "[5]"}});
        insertReminderRow(*f.db, 1, kWork + "_5", at(2026, 3, 27), kWork, 0, {}, tree, kWork);
        Travail shown = work(at(2026, 4, 1), "[5]");
        QCOMPARE(WorkActions::setReminders(shown, days), 1);
        QCOMPARE(f.db->scalar("SELECT reminders_json FROM travail"), stored);
        QCOMPARE(textRows(*f.db), rows);
        QCOMPARE(shown.commentaire(), std::optional<QString>("Pincer")); // the work as stored

        f.db->execute("DELETE FROM travail");
        QCOMPARE(WorkActions::setReminders(shown, {1}), 0);
        QCOMPARE(textRows(*f.db), rows);
    }

    // A reminder that cannot be recorded undoes the whole change: a new
    // work is not stored, set days and an edit leave the work and its
    // reminders as they were.
    void aFailingReminderUndoesTheWork_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("add") << "add";
        QTest::newRow("setReminders") << "setReminders";
        QTest::newRow("save") << "save";
    }
    void aFailingReminderUndoesTheWork()
    {
        QFETCH(QString, action);
        DbFixture f(at(2026, 3, 20, 10));
        f.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Érable"}});
        Travail travail = work(at(2026, 4, 1), "[5]");
        // For setReminders and save the work is first stored with its 5-day reminder, before the
        // fault is set. Day 1 then makes the new list differ from the stored one, so a change left
        // half done would show.
        if (action != "add") {
            QVERIFY(WorkActions::add(travail, kNames));
            travail.remindersJson = "[1,5]";
        }
        const QStringList before = textRows(*f.db);
        const QVariant daysBefore = f.db->scalar("SELECT reminders_json FROM travail");
        // The fault is tied to the text of the reminder insert, so a write of the work itself does
        // not set it off and has to be undone if it came first.
        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "INSERT OR IGNORE INTO notifications");
        if (action == "add")
            QVERIFY_THROWS_EXCEPTION(std::exception, WorkActions::add(travail, kNames));
        else if (action == "setReminders")
            QVERIFY_THROWS_EXCEPTION(std::exception, WorkActions::setReminders(travail, {1, 5}));
        else
            QVERIFY_THROWS_EXCEPTION(std::exception, WorkActions::save(travail, kNames));
        SqliteDatabase::clearFaultsForTesting();
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM travail").toLongLong(), qint64(action == "add" ? 0 : 1));
        QCOMPARE(f.db->scalar("SELECT reminders_json FROM travail"), daysBefore);
        QCOMPARE(textRows(*f.db), before);
    }

    // A new work of a tree deleted meanwhile is not stored.
    void addToATreeGone()
    {
        DbFixture f(at(2026, 3, 20, 10));
        Travail travail = work(at(2026, 4, 1), "[5]");
        // This fixture holds no tree. add answers false instead of throwing, so callers have to
        // look at the result.
        QVERIFY(!WorkActions::add(travail, kNames));
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM travail").toLongLong(), qint64(0));
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM notifications").toLongLong(), qint64(0));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestWorkReminderBuilder)
#include "test_work_reminder_builder.moc"
