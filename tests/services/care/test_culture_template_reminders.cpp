/*
 * Checks which reminder rows a care programme leaves in the database, when they are due and what
 * they say, as its works are planned, done, moved or removed. Each test builds its own fixture at
 * a fixed moment, applies steps to trees, acts through the services and compares the stored rows
 * as text. The grouped reminders stand for a programme day and not for one work, so most changes
 * are judged by how the day's label shrinks or its row disappears. The time zone is set once
 * beforehand, because the expected texts are local times and several cases sit on clock changes.
 */
#include "repositories/reminder_repository.h"
#include "repositories/reminder_writes.h"
#include "repositories/travail_repository.h"
#include "services/care/care_fixture.h"
#include "services/care/notification_service.h"
#include "services/care/work_actions.h"
#include "services/catalogue/bonsai_service.h"
#include "services/catalogue/group_entry_service.h"
#include "storage/settings_service.h"

#include <QtTest>
#include <ctime>

namespace ormelune {

namespace {

// Local time, 10:00 unless told otherwise. That is already past the 09:00 at which reminders ring
// by default, so a case that needs today's 09:00 still ahead passes hour 8.
QDateTime at(int y, int m, int d, int h = 10, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Tree number i takes name i, so the first tree is "Érable". Labels show the name for a single
// tree and a count for several.
const QStringList kTrees{"Érable", "Pin", "Orme", "Genévrier"};

} // namespace

// Declares no fields, so the tests hand nothing to each other through the object; the _data slots
// feed the test of the same name.
class TestCultureTemplateReminders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // tzset makes the C library read the new TZ value; without it, local conversions could
        // keep the zone of the host and shift the expected times.
        qputenv("TZ", "Europe/Paris");
        tzset();
    }

    // One row per programme day from tomorrow to the horizon, due the lead's
    // calendar days before it at 09:00, with the day's steps as its label.
    void groupedRows_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<qint64>("lead");
        QTest::addColumn<int>("trees");
        QTest::addColumn<QList<CultureTemplateStep>>("steps");
        QTest::addColumn<QStringList>("expected");

        // Due on 16 March minus one day, at 09:00 on the 15th. The clock stands at 08:00, so that
        // moment is still ahead.
        QTest::newRow("tomorrow, lead 1, before 09:00")
            << at(2026, 3, 15, 8) << qint64(1) << 1 << QList{fixedStep("s1", 3, 16)}
            << QStringList{"0a1b2c3d-20260316|2026-03-15 09:00|Érable — ?"};
        // The same due moment is now an hour in the past, and no late row is written for it.
        QTest::newRow("tomorrow, lead 1, after 09:00: silent")
            << at(2026, 3, 15, 10) << qint64(1) << 1 << QList{fixedStep("s1", 3, 16)} << QStringList{};
        QTest::newRow("tomorrow, lead 0") << at(2026, 3, 15, 10) << qint64(0) << 1 << QList{fixedStep("s1", 3, 16)}
                                          << QStringList{"0a1b2c3d-20260316|2026-03-16 09:00|Érable — ?"};
        // With lead 0 the due moment, 09:00 today, is still an hour ahead. The empty result
        // therefore comes from the programme day being today, not from a missed hour.
        QTest::newRow("today: a work but no reminder")
            << at(2026, 3, 15, 8) << qint64(0) << 1 << QList{fixedStep("s1", 3, 15)} << QStringList{};
        // 29 March 2026 lasts 23 hours in Paris. Taking 24 hours off midnight of the 30th would
        // land at 23:00 on the 28th; counting calendar days gives the 29th.
        QTest::newRow("day after the spring change, lead 1")
            << at(2026, 3, 20) << qint64(1) << 1 << QList{fixedStep("s1", 3, 30, "taille")}
            << QStringList{"0a1b2c3d-20260330|2026-03-29 09:00|Érable — taille"};
        // The day before has 25 hours here. The step has a comment and no slug, so the comment
        // alone makes the label.
        QTest::newRow("day after the autumn change, lead 1")
            << at(2026, 10, 20) << qint64(1) << 1 << QList{fixedStep("s1", 10, 26, "", "cuivre")}
            << QStringList{"0a1b2c3d-20261026|2026-10-25 09:00|Érable — cuivre"};
        // The last Tuesday of March 2026 is the 31st; three calendar days earlier is the 28th, on
        // the other side of the change. Two trees turn the name into a count.
        QTest::newRow("lead 3 across the spring change")
            << at(2026, 3, 20) << qint64(3) << 2 << QList{weekdayStep("s1", 3, 2, -1)}
            << QStringList{"0a1b2c3d-20260331|2026-03-28 09:00|2 bonsaïs — ?"};
        // 15 March plus 90 days is 13 June (16 days left in March, 30 in April, 31 in May, 13 in
        // June), which is still included. 14 June is day 91 and gets no row.
        QTest::newRow("90 days ahead, not 91")
            << at(2026, 3, 15) << qint64(0) << 1 << QList{fixedStep("s1", 6, 13), fixedStep("s2", 6, 14)}
            << QStringList{"0a1b2c3d-20260613|2026-06-13 09:00|Érable — ?"};
        // Steps a, c and d share 1 April and are joined in list order, although b lies between
        // them. They show the label forms: slug with comment, slug alone, and "?" for neither.
        QTest::newRow("one row per day, steps in order")
            << at(2026, 3, 15) << qint64(1) << 4
            << QList{fixedStep("a", 4, 1, "taille", "entretien"), fixedStep("b", 4, 2, "autre"),
                     fixedStep("c", 4, 1, "engrais"), fixedStep("d", 4, 1)}
            << QStringList{"0a1b2c3d-20260401|2026-03-31 09:00|4 bonsaïs — taille: entretien · engrais · ?",
                           "0a1b2c3d-20260402|2026-04-01 09:00|4 bonsaïs — autre"};
        // The second "arrosage" is dropped before the limit of three applies; cutting first would
        // leave only arrosage and engrais. "x" is the fourth distinct part and is left out without
        // any mark.
        QTest::newRow("three distinct parts at most")
            << at(2026, 3, 15) << qint64(1) << 2
            << QList{fixedStep("a", 4, 1, "", "arrosage"), fixedStep("b", 4, 1, "engrais"),
                     fixedStep("c", 4, 1, "", "arrosage"), fixedStep("d", 4, 1, "taille"), fixedStep("e", 4, 1, "x")}
            << QStringList{"0a1b2c3d-20260401|2026-03-31 09:00|2 bonsaïs — arrosage · engrais · taille"};
    }
    void groupedRows()
    {
        QFETCH(QDateTime, now);
        QFETCH(qint64, lead);
        QFETCH(int, trees);
        QFETCH(QList<CultureTemplateStep>, steps);
        QFETCH(QStringList, expected);
        CareFixture f(now);
        QStringList uuids;
        // Makes uuids t1, t2 and so on. The trees column may not exceed the four names in kTrees,
        // as at() requires a valid index.
        for (int i = 0; i < trees; ++i) {
            uuids.append(QStringLiteral("t%1").arg(i + 1));
            f.addTree(uuids.last(), kTrees.at(i));
        }
        f.apply(f.programme(lead), now.date().year(), uuids, steps);
        QCOMPARE(f.reminders(), expected);
    }

    // The columns of a grouped row, and what the row does not carry.
    void rowFormat()
    {
        CareFixture f(at(2026, 3, 15));
        f.addTree("t1", "Érable");
        f.apply(f.programme(), 2026, {"t1"}, {fixedStep("s1", 4, 1)});
        const Row row = f.db->query("SELECT * FROM notifications").value(0);
        // The numeric id comes from the row's own uuid, so the same programme day gives the same
        // id whenever its row is written again.
        QCOMPARE(row["id"].toLongLong(), qint64(NotificationService::idFromUuid("0a1b2c3d-20260401")));
        QCOMPARE(row["groupUuid"].toString(), CareFixture::kProgramme);
        QCOMPARE(row["title"].toString(), QString("Printemps"));
        // The payload carries midnight of the programme day, 1 April, and not the due moment, 31
        // March at 09:00. rescheduleAndCancel builds the same string to cancel a single day.
        QCOMPARE(row["payload"].toString(),
                 "template:" + CareFixture::kProgramme + ":"
                     + QString::number(QDate(2026, 4, 1).startOfDay().toMSecsSinceEpoch()));
        QCOMPARE(row["isCustom"].toLongLong(), qint64(0));
        // A grouped row stands for a whole day, so it names no single tree or work, and it does
        // not repeat.
        QVERIFY(!row["repeatEveryMs"].isValid() && !row["bonsai_uuid"].isValid() && !row["travail_uuid"].isValid());
    }

    // Applying the programme to more trees, for the same or another year,
    // rewrites the bodies so that they count every tree that follows it.
    void moreTreesRewriteTheBodies()
    {
        // From 1 December the 90 days reach 1 March 2027, so both the December day and the
        // following January day can have a row.
        CareFixture f(at(2026, 12, 1));
        for (int i = 0; i < 3; ++i)
            f.addTree(QStringLiteral("t%1").arg(i + 1), kTrees.at(i));
        const CultureTemplate tpl = f.programme(0);
        const QList<CultureTemplateStep> steps{fixedStep("dec", 12, 15, "engrais"), fixedStep("jan", 1, 10, "taille")};
        // For 2026 the January step falls on 10 January 2026, long past, so only December gets a
        // reminder.
        f.apply(tpl, 2026, {"t1"}, steps);
        QCOMPARE(f.reminders(), QStringList{"0a1b2c3d-20261215|2026-12-15 09:00|Érable — engrais"});
        f.apply(tpl, 2026, {"t2", "t3"}, steps);
        // Brings 10 January 2027 into the window for t1 alone, while 15 December 2027 lies beyond
        // it. Hence the January label names Érable and the December one counts three trees.
        f.apply(tpl, 2027, {"t1"}, steps);
        QCOMPARE(f.reminders(),
                 (QStringList{"0a1b2c3d-20261215|2026-12-15 09:00|3 bonsaïs — engrais",
                              "0a1b2c3d-20270110|2027-01-10 09:00|Érable — taille"}));
    }

    // A programme with its reminders off gets none, on application or at
    // start-up; its works are written all the same.
    void switchedOffProgrammeGetsNoRows()
    {
        CareFixture f(at(2026, 3, 15));
        f.addTree("t1", "Érable");
        f.apply(f.programme(1, false), 2026, {"t1"}, {fixedStep("s1", 4, 1)});
        f.db->execute("UPDATE bonsai_culture_template SET generated_until = NULL");
        // Both ways of rebuilding are run after the application, since each could bring rows back
        // by itself. The work count of 1 also shows that refreshing the links plans nothing twice.
        CultureTemplateService::refreshActiveLinks();
        CultureTemplateService::rescheduleTemplateNotifications();
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 1);
    }

    // A reminder time that the clock skips or shows twice on the due day:
    // the reminder rings at the first instant after the gap, or at the first
    // of the two, and the works of that day follow the same rule.
    void reminderTimeAcrossClockChanges_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QTime>("reminderTime");
        QTest::addColumn<qint64>("lead");
        QTest::addColumn<CultureTemplateStep>("step");
        QTest::addColumn<QString>("dueUtc");
        QTest::addColumn<QString>("workUtc");

        // On 30 March 2025 the clock jumps from 02:00 to 03:00 at 01:00 UTC, so a reminder for
        // 02:30 rings at 03:00 local time. The work is planned at the reminder time of its own
        // day: 02:30 on the 31st is 00:30 UTC in summer time.
        QTest::newRow("due inside the skipped hour")
            << at(2025, 3, 20) << QTime(2, 30) << qint64(1) << fixedStep("s1", 3, 31) << "2025-03-30T01:00:00Z"
            << "2025-03-31T00:30:00Z";
        // With lead 0 the reminder and the work share a day and a time, so both move to the same
        // instant.
        QTest::newRow("work and reminder on the change day")
            << at(2025, 3, 20) << QTime(2, 30) << qint64(0) << fixedStep("s1", 3, 30) << "2025-03-30T01:00:00Z"
            << "2025-03-30T01:00:00Z";
        // 02:00 is itself the first time the clock skips, and the day comes from a weekday rule
        // instead of a date.
        QTest::newRow("last Sunday of March, skipped hour")
            << at(2025, 3, 20) << QTime(2, 0) << qint64(0) << weekdayStep("s1", 3, 7, -1) << "2025-03-30T01:00:00Z"
            << "2025-03-30T01:00:00Z";
        // On 26 October 2025 the time 02:30 occurs at 00:30 UTC and again at 01:30 UTC; the first
        // is kept. The work on the 27th is at 02:30 winter time, which is 01:30 UTC.
        QTest::newRow("due in the hour shown twice: the first")
            << at(2025, 10, 20) << QTime(2, 30) << qint64(1) << fixedStep("s1", 10, 27) << "2025-10-26T00:30:00Z"
            << "2025-10-27T01:30:00Z";
        QTest::newRow("work in the hour shown twice: the first")
            << at(2025, 10, 20) << QTime(2, 30) << qint64(0) << fixedStep("s1", 10, 26) << "2025-10-26T00:30:00Z"
            << "2025-10-26T00:30:00Z";
    }
    void reminderTimeAcrossClockChanges()
    {
        QFETCH(QDateTime, now);
        QFETCH(QTime, reminderTime);
        QFETCH(qint64, lead);
        QFETCH(CultureTemplateStep, step);
        QFETCH(QString, dueUtc);
        QFETCH(QString, workUtc);
        CareFixture f(now);
        // Has to come before the programme is applied, because applying it writes both the due
        // moment and the planned moment from this time.
        SettingsService::setNotifTime(reminderTime);
        f.addTree("t1", "Érable");
        f.apply(f.programme(lead), now.date().year(), {"t1"}, {step});
        // Compared in UTC because local text reads 02:30 for both instants of the hour shown twice
        // and could not tell them apart.
        auto utc = [](const QVariant &ms) {
            return QDateTime::fromMSecsSinceEpoch(ms.toLongLong()).toUTC().toString(Qt::ISODate);
        };
        // Exactly one row must exist, or the scalar reads below would not say which reminder they
        // looked at.
        QCOMPARE(f.column("SELECT dateTime FROM notifications").size(), 1);
        QCOMPARE(utc(f.db->scalar("SELECT dateTime FROM notifications")), dueUtc);
        QCOMPARE(utc(f.db->scalar("SELECT planned_date FROM travail")), workUtc);
    }

    // A programme's reminders follow the works still to do: a day done for
    // every tree has none, whatever rebuilds them afterwards, and a day's
    // text counts only the trees whose work there is still to do. Each
    // change rebuilds them itself.
    void remindersFollowTheWorksStillToDo_data()
    {
        // A small script: changes separated by ", ", carried out from left to right. The numbers
        // are days of April 2026, so "move Pin 1 5" takes Pin's work of 1 April to 5 April.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("expected");
        // Both prefixes hold a due moment one day before the programme day, from the default lead
        // of 1. Only the label after them varies between cases.
        const QString april1 = "0a1b2c3d-20260401|2026-03-31 09:00|";
        const QString april20 = "0a1b2c3d-20260420|2026-04-19 09:00|";
        QTest::newRow("day validated") << "validate" << QStringList{april20 + "2 bonsaïs — engrais"};
        QTest::newRow("day validated for one tree")
            << "validate Érable" << QStringList{april1 + "Pin — taille", april20 + "2 bonsaïs — engrais"};
        QTest::newRow("day validated, programme saved again")
            << "validate, re-save" << QStringList{april20 + "2 bonsaïs — engrais"};
        // Switching the reminders on again rebuilds the rows from the works still to do, so the
        // finished 1 April does not return.
        QTest::newRow("day validated, reminders off then on")
            << "validate, off, on" << QStringList{april20 + "2 bonsaïs — engrais"};
        QTest::newRow("day validated, then the start-up window")
            << "validate, start-up" << QStringList{april20 + "2 bonsaïs — engrais"};
        QTest::newRow("day done elsewhere for both, then the start-up window")
            << "done Érable 1, done Pin 1, start-up" << QStringList{april20 + "2 bonsaïs — engrais"};
        QTest::newRow("day's work saved done from its edit form, both trees")
            << "edit done Érable 1, edit done Pin 1" << QStringList{april20 + "2 bonsaïs — engrais"};
        QTest::newRow("day's work saved done from its edit form, one tree")
            << "edit done Érable 1" << QStringList{april1 + "Pin — taille", april20 + "2 bonsaïs — engrais"};
        QTest::newRow("a later work done elsewhere")
            << "done Érable 20" << QStringList{april1 + "2 bonsaïs — taille", april20 + "Pin — engrais"};
        QTest::newRow("a later work deleted elsewhere")
            << "delete Érable 20" << QStringList{april1 + "2 bonsaïs — taille", april20 + "Pin — engrais"};
        // A work given another date leaves its day, and is not planned there
        // a second time; brought back, it counts there again.
        QTest::newRow("a day's work moved to another day")
            << "move Pin 1 5" << QStringList{april1 + "Érable — taille", april20 + "2 bonsaïs — engrais"};
        // The refill must not give Pin a new work on 1 April to replace the one that left. Nor is
        // a programme reminder expected for 5 April, which is not a day of any step.
        QTest::newRow("a day's work moved, then the start-up window")
            << "move Pin 1 5, start-up" << QStringList{april1 + "Érable — taille", april20 + "2 bonsaïs — engrais"};
        QTest::newRow("both works of a day moved")
            << "move Pin 1 5, move Érable 1 3" << QStringList{april20 + "2 bonsaïs — engrais"};
        // The hour changes to 15:00 but the date does not, so the work still counts for its day
        // and the reminder keeps its time.
        QTest::newRow("a work moved within its day")
            << "move Pin 1 1" << QStringList{april1 + "2 bonsaïs — taille", april20 + "2 bonsaïs — engrais"};
        // The second move still finds the work under day 1, because its stored group stays that of
        // its first day.
        QTest::newRow("a work moved and brought back")
            << "move Pin 1 5, move Pin 1 1"
            << QStringList{april1 + "2 bonsaïs — taille", april20 + "2 bonsaïs — engrais"};
        QTest::newRow("tree unlinked") << "unlink Érable"
                                       << QStringList{april1 + "Pin — taille", april20 + "Pin — engrais"};
        QTest::newRow("tree deleted") << "delete tree Érable"
                                      << QStringList{april1 + "Pin — taille", april20 + "Pin — engrais"};
    }
    void remindersFollowTheWorksStillToDo()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, expected);
        CareFixture f(at(2026, 3, 15));
        f.addTree("t1", "Érable");
        f.addTree("t2", "Pin");
        const QHash<QString, QString> trees{{"Érable", "t1"}, {"Pin", "t2"}};
        CultureTemplate tpl = f.programme();
        f.apply(tpl, 2026, {"t1", "t2"}, {fixedStep("s1", 4, 1, "taille"), fixedStep("s2", 4, 20, "engrais")});
        // Checked before any change, so that a later difference can only come from the script.
        QCOMPARE(f.reminders(),
                 (QStringList{"0a1b2c3d-20260401|2026-03-31 09:00|2 bonsaïs — taille",
                              "0a1b2c3d-20260420|2026-04-19 09:00|2 bonsaïs — engrais"}));
        // Finds a work by tree and stored programme day, not by planned date, so a moved work is
        // still found under its first day. The day is padded to two digits: 1 gives
        // 0a1b2c3d-20260401.
        auto work = [&](const QString &tree, int day) {
            return f.db
                ->scalar("SELECT uuid FROM travail WHERE bonsai_uuid = ? AND group_uuid = ?",
                         {trees.value(tree), QString("0a1b2c3d-202604%1").arg(day, 2, 10, QLatin1Char('0'))})
                .toString();
        };
        // Keeps the uuid and creation moment so that this is an edit of the same programme, and
        // hands back the stored steps unchanged. Only the reminder switch can differ. The save
        // runs first, as its result is an argument of onTemplateEdited.
        auto save = [&](bool notif) {
            const CultureTemplate edited(tpl.nom(), tpl.description(), tpl.couleur(), notif, tpl.notifDelaiJours(),
                                         {.uuid = tpl.uuid(), .createdAt = tpl.createdAt()});
            const QList<CultureTemplateStep> steps =
                CultureTemplateRepository::instance().fetchStepsForTemplate(tpl.uuid());
            CultureTemplateService::onTemplateEdited(
                tpl.uuid(), CultureTemplateService::saveTemplateWithSteps(edited, false, steps));
        };
        for (const QString &step : change.split(", ")) {
            const QStringList words = step.split(' ');
            if (words[0] == "validate") {
                // Without a name both trees' works are ticked; with one, only that tree's, which
                // leaves the day pending for the other.
                const QStringList ticked =
                    words.size() > 1 ? QStringList{work(words[1], 1)} : QStringList{work("Érable", 1), work("Pin", 1)};
                QCOMPARE(GroupEntryService::validateProgrammeDay("0a1b2c3d-20260401", tpl.uuid(), QDate(2026, 4, 1),
                                                                 ticked, at(2026, 3, 15).toMSecsSinceEpoch()),
                         int(ticked.size()));
            } else if (step == "re-save" || step == "on" || step == "off") {
                // "re-save" and "on" both save with reminders on; only "off" turns them off.
                save(step != "off");
            } else if (step == "start-up") {
                f.db->execute("UPDATE bonsai_culture_template SET generated_until = NULL");
                CultureTemplateService::refreshActiveLinks();
            } else if (words[0] == "done") {
                // The fetched work is dereferenced at once, so a script may only name a work that
                // still exists at that point.
                Travail travail = *TravailRepository::instance().fetchTravailByUuid(work(words[1], words[2].toInt()));
                QCOMPARE(WorkActions::markDone(travail, QDate(2026, 3, 15)), 1);
            } else if (words[0] == "edit") {
                // As the edit form builds it: the fields the grower sees, no programme day.
                const Travail stored =
                    *TravailRepository::instance().fetchTravailByUuid(work(words[2], words[3].toInt()));
                // The form's object carries no group or step. The reminders can only come out
                // right if the save goes by the uuid and keeps the programme day already stored.
                Travail edited(stored.bonsaiUuid(), stored.tacheTypeUuid(), stored.commentaire(), 1, stored.plannedDate,
                               {.uuid = stored.uuid(), .doneDate = at(2026, 3, 15).toMSecsSinceEpoch()});
                QCOMPARE(WorkActions::save(edited, WorkActions::ReminderText{words[2], "Taille"}), 1);
            } else if (words[0] == "move") {
                // The edit form's date changed, the work still to do.
                const Travail stored =
                    *TravailRepository::instance().fetchTravailByUuid(work(words[1], words[2].toInt()));
                // Done is 0, so the work stays pending; only its date changes, to 15:00 on the
                // given day of April.
                Travail edited(stored.bonsaiUuid(), stored.tacheTypeUuid(), stored.commentaire(), 0,
                               at(2026, 4, words[3].toInt(), 15).toMSecsSinceEpoch(), {.uuid = stored.uuid()});
                QCOMPARE(WorkActions::save(edited, WorkActions::ReminderText{words[1], "Taille"}), 1);
            } else if (words[0] == "delete" && words[1] == "tree") {
                // Tested before the plain "delete": "delete tree Érable" also starts with that
                // word and would otherwise be taken for a work of a tree called "tree".
                QCOMPARE(BonsaiService::deleteBonsai(trees.value(words[2])), 1);
            } else if (words[0] == "delete") {
                QCOMPARE(WorkActions::remove(work(words[1], words[2].toInt())), 1);
            } else if (words[0] == "unlink") {
                for (const BonsaiCultureTemplate &link :
                     CultureTemplateRepository::instance().fetchLinksForBonsai(trees.value(words[1])))
                    CultureTemplateService::unlinkBonsai(link);
            } else {
                // Stops the test on a misspelt change, which would otherwise do nothing and could
                // pass unnoticed.
                QFAIL(qPrintable("unknown change: " + step));
            }
        }
        QCOMPARE(f.reminders(), expected);
        // Two trees with two steps make four works. Moving one must neither lose it nor let the
        // refill plan a replacement.
        if (change.startsWith("move"))
            QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 4);
    }

    // A work moved to another day is no longer one of its first day's works
    // for group entry, but stands with its programme on the day it is
    // planned now, where it can be validated.
    void aMovedWorkStandsOnItsNewDayInGroupEntry()
    {
        CareFixture f(at(2026, 3, 15));
        f.addTree("t1", "Érable");
        f.addTree("t2", "Pin");
        f.apply(f.programme(), 2026, {"t1", "t2"}, {fixedStep("s1", 4, 1, "taille"), fixedStep("s2", 4, 20)});
        // One line per pending day: group, date, works/trees, programme name. "3/2" means three
        // works spread over two trees.
        auto days = [] {
            QStringList out;
            for (const PendingTemplateDay &d : TravailRepository::instance().fetchPendingTemplateDays())
                out.append(QStringLiteral("%1 %2 %3/%4 %5")
                               .arg(d.groupUuid, QDateTime::fromMSecsSinceEpoch(d.plannedDate).toString("dd/MM"))
                               .arg(d.works)
                               .arg(d.trees)
                               .arg(d.templateNom.value_or("?")));
            return out;
        };
        // Gives one name per work and not per tree, so a tree with two works that day appears
        // twice.
        auto treesOf = [](const QString &group) {
            QStringList out;
            for (const PendingTemplateTravail &w :
                 TravailRepository::instance().fetchPendingTemplateTravauxOfDay(group))
                out.append(w.bonsaiNom);
            return out;
        };
        QCOMPARE(days(),
                 (QStringList{"0a1b2c3d-20260401 01/04 2/2 Printemps", "0a1b2c3d-20260420 20/04 2/2 Printemps"}));
        const Travail pin = *TravailRepository::instance().fetchTravailByUuid(
            f.db->scalar("SELECT uuid FROM travail WHERE bonsai_uuid = 't2' AND template_step_uuid = 's1'").toString());
        Travail moved(pin.bonsaiUuid(), pin.tacheTypeUuid(), pin.commentaire(), 0, at(2026, 3, 28).toMSecsSinceEpoch(),
                      {.uuid = pin.uuid()});
        QCOMPARE(WorkActions::save(moved, std::nullopt), 1);
        // The day listed follows the planned date: 28 March gets an identifier of its own although
        // no step falls there, and 1 April drops to one work.
        QCOMPARE(days(),
                 (QStringList{"0a1b2c3d-20260328 28/03 1/1 Printemps", "0a1b2c3d-20260401 01/04 1/1 Printemps",
                              "0a1b2c3d-20260420 20/04 2/2 Printemps"}));
        QCOMPARE(treesOf("0a1b2c3d-20260401"), QStringList{"Érable"});
        QCOMPARE(treesOf("0a1b2c3d-20260328"), QStringList{"Pin"});

        // Moved onto another day of the programme, it joins that day's works.
        moved.plannedDate = at(2026, 4, 20, 18).toMSecsSinceEpoch();
        // The moved work is at 18:00, the day's other works at the 09:00 reminder time. They are
        // grouped by calendar day, so the hour does not keep them apart.
        QCOMPARE(WorkActions::save(moved, std::nullopt), 1);
        QCOMPARE(days(),
                 (QStringList{"0a1b2c3d-20260401 01/04 1/1 Printemps", "0a1b2c3d-20260420 20/04 3/2 Printemps"}));
        QCOMPARE(treesOf("0a1b2c3d-20260420"), (QStringList{"Érable", "Pin", "Pin"}));
        QStringList april20;
        for (const PendingTemplateTravail &w :
             TravailRepository::instance().fetchPendingTemplateTravauxOfDay("0a1b2c3d-20260420"))
            april20.append(w.travailUuid);
        // Validating 20 April covers all three works, including the one first planned for 1 April.
        // Érable's work of 1 April is not ticked and must stay pending.
        QCOMPARE(GroupEntryService::validateProgrammeDay("0a1b2c3d-20260420", CareFixture::kProgramme,
                                                         QDate(2026, 4, 20), april20,
                                                         at(2026, 4, 20).toMSecsSinceEpoch()),
                 3);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail WHERE done = 1"), 3);
        QCOMPARE(days(), QStringList{"0a1b2c3d-20260401 01/04 1/1 Printemps"});
    }

    // A day's reminder names the steps still to do that day, whichever way
    // their works were done, and none once all are.
    void aDayNamesTheStepsLeft_data()
    {
        // One tree has two steps on the same day, so here the label loses a step where the cases
        // above lose a tree.
        QTest::addColumn<QStringList>("doneSteps");
        QTest::addColumn<QStringList>("expected");
        const QString april1 = "0a1b2c3d-20260401|2026-03-31 09:00|Olivier — ";
        QTest::newRow("nothing done") << QStringList{}
                                      << QStringList{april1 + "fertilisation: liquide · taille_entretien"};
        QTest::newRow("the feeding done") << QStringList{"s1"} << QStringList{april1 + "taille_entretien"};
        QTest::newRow("the pruning done") << QStringList{"s2"} << QStringList{april1 + "fertilisation: liquide"};
        QTest::newRow("both done") << QStringList{"s1", "s2"} << QStringList{};
    }
    void aDayNamesTheStepsLeft()
    {
        QFETCH(QStringList, doneSteps);
        QFETCH(QStringList, expected);
        CareFixture f(at(2026, 3, 15));
        f.addTree("t1", "Olivier");
        f.apply(f.programme(), 2026, {"t1"},
                {fixedStep("s1", 4, 1, "fertilisation", "liquide"), fixedStep("s2", 4, 1, "taille_entretien")});
        // With a single tree each step has exactly one work, so the step uuid is enough to find
        // it.
        for (const QString &step : doneSteps) {
            Travail travail = *TravailRepository::instance().fetchTravailByUuid(
                f.db->scalar("SELECT uuid FROM travail WHERE template_step_uuid = ?", {step}).toString());
            QCOMPARE(WorkActions::markDone(travail, QDate(2026, 3, 15)), 1);
        }
        // Nothing rebuilds the reminders explicitly: markDone alone has to shorten the label, or
        // remove the row after the last step.
        QCOMPARE(f.reminders(), expected);
    }

    // A work marked done rings no more, whichever way it was marked: on its
    // own or with its programme day, its reminder days and its own reminders
    // go.
    void aDoneWorkRingsNoMore_data()
    {
        QTest::addColumn<bool>("withItsDay");
        QTest::newRow("marked done on its own") << false;
        QTest::newRow("validated with its programme day") << true;
    }
    void aDoneWorkRingsNoMore()
    {
        QFETCH(bool, withItsDay);
        CareFixture f(at(2026, 3, 15));
        f.addTree("t1", "Érable");
        const CultureTemplate tpl = f.programme();
        f.apply(tpl, 2026, {"t1"}, {fixedStep("s1", 4, 1, "taille")});
        const QString uuid = f.db->scalar("SELECT uuid FROM travail WHERE bonsai_uuid = 't1'").toString();
        Travail travail = *TravailRepository::instance().fetchTravailByUuid(uuid);
        QCOMPARE(WorkActions::setReminders(travail, {1, 3}), 1);
        // Counts the work's own reminders only. The programme's grouped row leaves travail_uuid
        // empty, as rowFormat checks, so it is not included.
        const QString own = "SELECT COUNT(*) FROM notifications WHERE travail_uuid = '" + uuid + "'";
        QCOMPARE(f.count(own), qint64(2));

        if (withItsDay)
            QCOMPARE(GroupEntryService::validateProgrammeDay(*travail.groupUuid(), tpl.uuid(), QDate(2026, 4, 1),
                                                             {uuid}, at(2026, 3, 15).toMSecsSinceEpoch()),
                     1);
        else
            QCOMPARE(WorkActions::markDone(travail, QDate(2026, 3, 15)), 1);

        QCOMPARE(f.count(own), qint64(0));
        QVERIFY(f.db->scalar("SELECT reminders_json FROM travail WHERE uuid = ?", {uuid}).isNull());
        // The day's only work is done, so the programme's grouped row must be gone together with
        // the work's own two.
        QCOMPARE(f.reminders(), QStringList{});
    }

    // Rescheduling adds missing days only; cancelling removes every day of
    // the programme and nothing of another.
    void rescheduleAndCancel()
    {
        CareFixture f(at(2026, 3, 15));
        f.addTree("t1", "Érable");
        f.apply(f.programme(), 2026, {"t1"}, {fixedStep("s1", 4, 1), fixedStep("s2", 4, 20)});
        // A row of another programme, which must survive both the rescheduling and the cancelling.
        f.db->insert("notifications",
                     Row{{"id", 1},
                         {"uuid", "other"},
                         {"groupUuid", "other-programme"},
                         {"dateTime", at(2026, 5, 1, 9).toMSecsSinceEpoch()},
                         {"body", "autre"}});
        // The altered text serves as a marker: it would be lost if rescheduling rewrote the
        // existing row instead of only adding missing ones.
        f.db->execute("UPDATE notifications SET body = 'gardé' WHERE uuid = '0a1b2c3d-20260401'");
        // Removes the 20 April row alone by its payload. Of three rows, two remain, and
        // rescheduling has one gap to fill.
        ReminderWrites::cancelNotificationByPayload(
            "template:" + CareFixture::kProgramme + ":"
            + QString::number(QDate(2026, 4, 20).startOfDay().toMSecsSinceEpoch()));
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications"), 2);

        CultureTemplateService::rescheduleTemplateNotifications();
        QCOMPARE(f.reminders(),
                 (QStringList{"0a1b2c3d-20260401|2026-03-31 09:00|gardé",
                              "0a1b2c3d-20260420|2026-04-19 09:00|Érable — ?", "other|2026-05-01 09:00|autre"}));

        CultureTemplateService::cancelTemplateNotifications(CareFixture::kProgramme);
        // Cancelling goes by programme and not by day, so both of its rows disappear at once.
        QCOMPARE(f.column("SELECT uuid FROM notifications"), QStringList{"other"});
        QVERIFY(f.env.log().hasAnywhere("🔕 [CultureTemplateService] Notifications annulées pour template "
                                        + CareFixture::kProgramme));
    }
};

} // namespace ormelune

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include follows
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ormelune::TestCultureTemplateReminders)
#include "test_culture_template_reminders.moc"
