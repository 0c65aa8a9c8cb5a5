/*
 * Checks how a care programme's steps become dated works, day reminders and link windows in a
 * database, and how later refreshes, edits, deletions and unlinkings change them. Tests fix the
 * moment through CareFixture or Clock, put trees, steps and links in place, call
 * CultureTemplateService, then compare the rows left behind. A link ties a tree to a programme for
 * a year, and its generated_until records how far works have been planned. Works of one programme
 * and day share a group built from the start of the programme's uuid and the date, which ties a
 * moved work to its first day. An application throws when a write fails, while a refresh logs the
 * failing link and goes on.
 */
#include "platform/clock.h"
#include "repositories/culture_template_writes.h"
#include "repositories/travail_repository.h"
#include "repositories/travail_writes.h"
#include "services/care/care_fixture.h"
#include "services/care/work_actions.h"
#include "support/progress_log.h"

#include <QFileInfo>
#include <QtTest>
#include <ctime>

namespace ormelune {

namespace {

// The moment is in the local zone, which initTestCase sets. The default 10:00 falls after the
// 09:00 at which programme works are planned here, so a work due today is already past its hour.
QDateTime at(int y, int m, int d, int h = 10, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Expected line of works() for tree t1 under a programme whose uuid starts with 0a1b2c3d: 15 April
// 2026 gives "t1|2026-04-15 09:00|0a1b2c3d-20260415|s1". Planned day and group day are the same
// here, so a moved work or another tree's has to be written out in full.
QString day(const QDate &d, const QString &step = "s1")
{
    return "t1|" + d.toString("yyyy-MM-dd") + " 09:00|0a1b2c3d-" + d.toString("yyyyMMdd") + "|" + step;
}

// Three programmes over four trees, every link due. Two programmes share the
// first 8 characters of their uuid, hence their day groups; t1 follows all
// three; t2 follows the first twice (for 2026 and for no year, which is 2026
// too); t1 has moved its work of one step out of the window, and t3 has the
// work of a step since replaced on a day of the second programme.
const QString kSecond = "0a1b2c3d-2222-4222-8222-222222222222";
// Its first 8 characters differ from those of the two others, so its works of 1 April go to group
// fedcba98-20260401 and not to 0a1b2c3d-20260401.
const QString kThird = "fedcba98-3333-4333-8333-333333333333";

// Only lays down rows: nothing is planned until the caller runs a refresh. The days are chosen for
// a clock at 15 March 2026, whose window ends on 13 June.
void addSharedCollection(CareFixture &f)
{
    for (const QString t : {"t1", "t2", "t3", "t4"})
        f.addTree(t, "Arbre " + t);
    // Giving a weekday switches the step to the weekday anchor with rank -1, the last of the
    // month: month 4 and weekday 7 mean Sunday 26 April 2026. Without one, the step is fixed on
    // jour.
    auto step = [](const QString &programme, const QString &uuid, int mois, std::optional<qint64> jour,
                   const QString &type, std::optional<qint64> weekday = std::nullopt) {
        return CultureTemplateStep(programme, mois,
                                   {.uuid = uuid,
                                    .tacheTypeUuid = type,
                                    .tacheTypeSlug = type,
                                    .jour = jour,
                                    .anchorMode = weekday ? QStringLiteral("weekday") : QStringLiteral("fixed"),
                                    .weekday = weekday,
                                    .weekdayNth = weekday ? std::optional<qint64>(-1) : std::nullopt});
    };
    // The first argument is how many days before the work its reminder falls. It differs for each
    // of the three programmes, so a delay taken from the wrong one would show in the reminders.
    f.programme(1, true, CareFixture::kProgramme);
    CultureTemplateWrites::replaceStepsForTemplate(
        CareFixture::kProgramme,
        {step(CareFixture::kProgramme, "p1-a", 4, 1, "tt-a"), step(CareFixture::kProgramme, "p1-b", 4, 15, "tt-b")});
    f.programme(2, true, kSecond);
    // p2-a has the day and task type of p1-a, and both programmes give the same group. t1 follows
    // both and must still get two works on 1 April, since p1-a's work belongs to a step still in
    // place.
    CultureTemplateWrites::replaceStepsForTemplate(
        kSecond, {step(kSecond, "p2-a", 4, 1, "tt-a"), step(kSecond, "p2-b", 5, 2, "tt-c")});
    f.programme(0, true, kThird);
    CultureTemplateWrites::replaceStepsForTemplate(
        kThird, {step(kThird, "p3-a", 4, std::nullopt, "tt-a", 7), step(kThird, "p3-b", 4, 1, "tt-b")});
    // Decremented before each insert, so created_at runs from 99 for l1 down to 92 for l8. No two
    // links tie, which keeps the order in which they are met the same from run to run.
    qint64 created = 100;
    auto link = [&](const QString &uuid, const QString &tree, const QString &programme, const QVariant &annee) {
        // Written straight to the table with no generated_until, so the next refresh takes the
        // link as never planned and due.
        f.db->insert("bonsai_culture_template",
                     Row{{"uuid", uuid},
                         {"bonsai_uuid", tree},
                         {"template_uuid", programme},
                         {"annee", annee},
                         {"created_at", --created}});
    };
    link("l1", "t1", CareFixture::kProgramme, 2026);
    link("l2", "t1", kSecond, 2026);
    link("l3", "t1", kThird, 2026);
    link("l4", "t2", CareFixture::kProgramme, 2026);
    // A null year counts as the current one, so this link asks for the same dates as l4. t2 must
    // end with two works, not four.
    link("l5", "t2", CareFixture::kProgramme, QVariant());
    link("l6", "t3", kSecond, 2026);
    link("l7", "t3", kThird, 2026);
    // The April dates of 2027 lie far beyond the window, so t4 gets no work.
    link("l8", "t4", kThird, 2027);
    // Planned on 1 March, before the window opens on the 15th, but its group still names 15 April.
    // A search limited to works planned inside the window would miss it and write p1-b a second
    // time.
    f.db->insert("travail",
                 Row{{"uuid", "moved"},
                     {"bonsai_uuid", "t1"},
                     {"tache_type_uuid", "tt-b"},
                     {"done", 1},
                     {"planned_date", QDateTime(QDate(2026, 3, 1), QTime(9, 0)).toMSecsSinceEpoch()},
                     {"group_uuid", "0a1b2c3d-20260415"},
                     {"template_step_uuid", "p1-b"}});
    // Its step "gone" no longer exists, but group, day and task type are those of p2-a, so it must
    // stand for p2-a's work on t3.
    f.db->insert("travail",
                 Row{{"uuid", "replaced"},
                     {"bonsai_uuid", "t3"},
                     {"tache_type_uuid", "tt-a"},
                     {"done", 0},
                     {"planned_date", QDateTime(QDate(2026, 4, 1), QTime(9, 0)).toMSecsSinceEpoch()},
                     {"group_uuid", "0a1b2c3d-20260401"},
                     {"template_step_uuid", "gone"}});
}

// What a refresh leaves: works, reminders (with their programme) and the
// links' windows.
QStringList careState(CareFixture &f)
{
    // The text holds no work uuid, so two separate runs can be compared. ifnull is needed because
    // in SQL joining a NULL to text gives NULL, which would lose the link's uuid as well. The
    // ORDER BY clauses keep row order from causing a difference.
    return f.works() + f.reminders() + f.column("SELECT uuid || '|' || groupUuid FROM notifications ORDER BY uuid")
        + f.column("SELECT uuid || '|' || ifnull(generated_until, 'never') FROM bonsai_culture_template ORDER BY uuid");
}

} // namespace

// Each test builds its own CareFixture, so none relies on rows left by another. A slot ending in
// _data supplies the rows for the slot of the same name, which Qt Test runs once per row.
class TestCultureTemplateService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Expected hours are local, and several rows rely on the clock changes of 29 March and 25
        // October 2026, so the zone can't be left to the machine. tzset makes the C library read
        // the new value, and this has to happen before a test converts a date.
        qputenv("TZ", "Europe/Paris");
        tzset();
    }

    // Every date rule, checked on the work written for one tree: its planned
    // moment (the reminder time of that day) and its day group.
    void stepDates_data()
    {
        // Each now is picked so that the date sought lies within the next 90 days. Otherwise a
        // missing work could come from the window and not from the date rule under test.
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("year");
        QTest::addColumn<CultureTemplateStep>("step");
        QTest::addColumn<QDate>("expected"); // invalid: no work

        QTest::newRow("fixed day") << at(2026, 3, 15) << 2026 << fixedStep("s1", 4, 15) << QDate(2026, 4, 15);
        QTest::newRow("no day: the 10th")
            << at(2026, 3, 15) << 2026 << fixedStep("s1", 4, std::nullopt) << QDate(2026, 4, 10);
        // A day past the month's end is counted on from the 1st: 1 April plus 30 days is 1 May. It
        // isn't cut back to 30 April.
        QTest::newRow("31 April carries to 1 May")
            << at(2026, 3, 15) << 2026 << fixedStep("s1", 4, 31) << QDate(2026, 5, 1);
        // February 2025 has 28 days, so day 30 runs two days over and lands on 2 March.
        QTest::newRow("30 February 2025 is 2 March")
            << at(2025, 2, 1) << 2025 << fixedStep("s1", 2, 30) << QDate(2025, 3, 2);
        QTest::newRow("29 February, leap year")
            << at(2028, 2, 1) << 2028 << fixedStep("s1", 2, 29) << QDate(2028, 2, 29);
        QTest::newRow("29 February, common year")
            << at(2027, 2, 1) << 2027 << fixedStep("s1", 2, 29) << QDate(2027, 3, 1);
        QTest::newRow("no month: never") << at(2026, 3, 15) << 2026 << fixedStep("s1", std::nullopt, 20) << QDate();
        // The arguments after the uuid are month, weekday (1 for Monday to 7 for Sunday) and rank.
        // 1 September 2026 is a Tuesday, so the first Monday is the 7th.
        QTest::newRow("first Monday") << at(2026, 8, 20) << 2026 << weekdayStep("s1", 9, 1, 1) << QDate(2026, 9, 7);
        QTest::newRow("4th Monday of October 2025")
            << at(2025, 9, 1) << 2025 << weekdayStep("s1", 10, 1, 4) << QDate(2025, 10, 27);
        // This day has only 23 hours. Adding nine hours to its midnight would give 10:00, while
        // the work must still read 09:00.
        QTest::newRow("last Sunday of March: spring change")
            << at(2026, 3, 1) << 2026 << weekdayStep("s1", 3, 7, -1) << QDate(2026, 3, 29);
        QTest::newRow("last Sunday of October: autumn change")
            << at(2026, 10, 1) << 2026 << weekdayStep("s1", 10, 7, -1) << QDate(2026, 10, 25);
        QTest::newRow("last Sunday of March 2027")
            << at(2027, 3, 1) << 2027 << weekdayStep("s1", 3, 7, -1) << QDate(2027, 3, 28);
        // The Fridays of May 2026 are 1, 8, 15, 22 and 29, so a fifth one exists. February 2026 in
        // the next row has only 6, 13, 20 and 27, and rank 5 falls back to the 27th.
        QTest::newRow("5th Friday that exists")
            << at(2026, 4, 20) << 2026 << weekdayStep("s1", 5, 5, 5) << QDate(2026, 5, 29);
        QTest::newRow("missing 5th Friday: the 4th")
            << at(2026, 1, 20) << 2026 << weekdayStep("s1", 2, 5, 5) << QDate(2026, 2, 27);
        // The last argument is the fixed day. Without a rank the weekday is ignored and the 12th
        // is used, although 12 April 2026 is a Sunday and the step names a Wednesday.
        QTest::newRow("weekday without rank: fixed day")
            << at(2026, 3, 15) << 2026 << weekdayStep("s1", 4, 3, std::nullopt, 12) << QDate(2026, 4, 12);
        // From here on, a value out of range gives no work at all; it is neither clamped nor
        // wrapped. Month 13 doesn't carry into the next January, unlike a day past the month's
        // end.
        QTest::newRow("weekday 0") << at(2026, 3, 15) << 2026 << weekdayStep("s1", 4, 0, 1) << QDate();
        QTest::newRow("weekday 8") << at(2026, 3, 15) << 2026 << weekdayStep("s1", 4, 8, -1) << QDate();
        QTest::newRow("rank 0") << at(2026, 3, 15) << 2026 << weekdayStep("s1", 4, 2, 0) << QDate();
        QTest::newRow("rank 6") << at(2026, 3, 15) << 2026 << weekdayStep("s1", 4, 2, 6) << QDate();
        QTest::newRow("rank -2") << at(2026, 3, 15) << 2026 << weekdayStep("s1", 4, 2, -2) << QDate();
        QTest::newRow("month 13") << at(2026, 3, 15) << 2026 << fixedStep("s1", 13, 1) << QDate();
    }
    void stepDates()
    {
        QFETCH(QDateTime, now);
        QFETCH(int, year);
        QFETCH(CultureTemplateStep, step);
        QFETCH(QDate, expected);
        CareFixture f(now);
        f.addTree("t1", "Érable");
        const CultureTemplate tpl = f.programme();
        f.apply(tpl, year, {"t1"}, {step});
        // An invalid expected date stands for an empty list, so a work written on some fallback
        // day would fail the row.
        QCOMPARE(f.works(), expected.isValid() ? QStringList{day(expected)} : QStringList{});
        // The link records its window whatever was written.
        QCOMPARE(f.db->scalar("SELECT generated_until FROM bonsai_culture_template").toLongLong(),
                 now.toMSecsSinceEpoch() + 7'776'000'000LL);
    }

    // Today (at any hour, on 23- and 25-hour days too) up to 90 days ahead.
    void window_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDate>("stepDay");
        QTest::addColumn<bool>("written");
        QTest::newRow("yesterday") << at(2026, 3, 15) << QDate(2026, 3, 14) << false;
        QTest::newRow("today, late evening") << at(2026, 3, 15, 23, 59) << QDate(2026, 3, 15) << true;
        QTest::newRow("today, just after midnight") << at(2026, 3, 15, 0, 1) << QDate(2026, 3, 15) << true;
        // 16 days are left in March, then 30 in April, 31 in May and 13 in June: 90 days from 15
        // March is 13 June, the last day included.
        QTest::newRow("90 days ahead") << at(2026, 3, 15) << QDate(2026, 6, 13) << true;
        QTest::newRow("91 days ahead") << at(2026, 3, 15) << QDate(2026, 6, 14) << false;
        // On this day 23:30 comes 24.5 hours after midnight, so a window that measured today as 24
        // elapsed hours would take the step's day for yesterday.
        QTest::newRow("today on the 25-hour day, 23:30") << at(2026, 10, 25, 23, 30) << QDate(2026, 10, 25) << true;
        // The reverse case: 00:30 on the 30th is only 23.5 hours after the 29th began, so counting
        // hours would still take the 29th for today.
        QTest::newRow("the 23-hour day, seen just after midnight")
            << at(2026, 3, 30, 0, 30) << QDate(2026, 3, 29) << false;
        QTest::newRow("90 days ahead across the autumn change") << at(2026, 9, 1, 12) << QDate(2026, 11, 30) << true;
        // The step is applied for 2026 and so names 5 January 2026, long past. The 5 January
        // sixteen days ahead belongs to a link for 2027.
        QTest::newRow("across the year end") << at(2026, 12, 20) << QDate(2027, 1, 5) << false;
    }
    void window()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDate, stepDay);
        QFETCH(bool, written);
        CareFixture f(now);
        f.addTree("t1", "Érable");
        // The link's year is the current one: a date of the next year
        // belongs to that year's link.
        f.apply(f.programme(), now.date().year(), {"t1"}, {fixedStep("s1", stepDay.month(), stepDay.day())});
        QCOMPARE(f.works(), written && stepDay.year() == now.date().year() ? QStringList{day(stepDay)} : QStringList{});
    }

    // Applying twice, to the same trees and then with a forced start-up
    // refresh, adds no work, no link and no reminder.
    void secondApplicationAndRefreshAddNothing()
    {
        CareFixture f(at(2026, 3, 15));
        f.addTree("t1", "Érable");
        f.addTree("t2", "Pin");
        const CultureTemplate tpl = f.programme();
        const QList<CultureTemplateStep> steps{fixedStep("s1", 3, 20, "engrais"), weekdayStep("s2", 3, 7, -1),
                                               fixedStep("s3", 5, 1, "taille")};
        f.apply(tpl, 2026, {"t1", "t2"}, steps);
        const QStringList works = f.works();
        const QStringList reminders = f.reminders();
        // Three steps on two trees give six works, but the trees share one reminder per day group,
        // hence three reminders.
        QCOMPARE(works.size(), 6);
        QCOMPARE(reminders.size(), 3);

        f.apply(tpl, 2026, {"t1", "t2"}, steps);
        QCOMPARE(f.works(), works);
        QCOMPARE(f.reminders(), reminders);
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai_culture_template"), 2);

        // Clearing the window makes both links due. Without it the refresh would skip them as
        // still covered, and the checks below would pass without testing anything.
        f.db->execute("UPDATE bonsai_culture_template SET generated_until = NULL");
        CultureTemplateService::refreshActiveLinks();
        QCOMPARE(f.works(), works);
        QCOMPARE(f.reminders(), reminders);
        // Shows that the refresh did take both links, so the unchanged works come from recognising
        // them and not from a skipped run.
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai_culture_template WHERE generated_until IS NULL"), 0);
    }

    // Applying a programme to N trees is told tree after tree, N steps, the
    // last once the reminders are written too.
    void applicationCountsTheTrees()
    {
        CareFixture f(at(2026, 3, 15));
        const QStringList trees = {"t1", "t2", "t3", "t4"};
        QList<Bonsai> chosen;
        for (const QString &uuid : trees) {
            f.addTree(uuid, uuid);
            chosen.append(f.tree(uuid));
        }
        const CultureTemplate tpl = f.programme();
        CultureTemplateWrites::replaceStepsForTemplate(tpl.uuid(), {fixedStep("s1", 4, 1)});
        ProgressLog told;
        // Starts at -1 so that a last step that was never reported also fails the final check.
        int remindersAtLastStep = -1;
        // The count is taken inside the callback, at the moment the last tree is reported.
        // Counting after the call would not show whether the reminders were written before that
        // report or after it.
        const JobProgress progress = told.progress([&] {
            if (!told.stages().isEmpty() && told.stages().last().values.last() == int(trees.size()))
                remindersAtLastStep = int(f.count("SELECT COUNT(*) FROM notifications"));
        });
        CultureTemplateService::applyTemplateToBonsais(
            2026, chosen, CultureTemplateRepository::instance().fetchStepsForTemplate(tpl.uuid()), tpl, progress);
        QCOMPARE(told.stages().size(), 1);
        QCOMPARE(told.stages().first().maximum, 4);
        // The stage opens at 0 and then moves once per tree, which makes five values for four
        // trees.
        QCOMPARE(told.stages().first().values, (QList<int>{0, 1, 2, 3, 4}));
        QCOMPARE(told.ends(), QStringList{"Bonsaïs : 4 / 4"});
        QVERIFY(remindersAtLastStep > 0);
    }

    // An application that fails part-way leaves nothing behind: no link,
    // no work, no reminder.
    void failedApplicationWritesNothing()
    {
        CareFixture f(at(2026, 3, 15));
        f.addTree("t1", "Érable");
        f.addTree("t2", "Pin");
        const CultureTemplate tpl = f.programme();
        CultureTemplateWrites::replaceStepsForTemplate(tpl.uuid(), {fixedStep("s1", 4, 1)});
        // The fault is aimed at the statement that inserts reminders, so the application fails on
        // those and the links and works have to be undone with them.
        SqliteDatabase::injectFaultForTesting(13 /* SQLITE_FULL */, 1, "INSERT OR IGNORE INTO notifications");
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 CultureTemplateService::applyTemplateToBonsais(
                                     2026, {f.tree("t1"), f.tree("t2")},
                                     CultureTemplateRepository::instance().fetchStepsForTemplate(tpl.uuid()), tpl));
        // None of the counts can be negative, so a sum of zero means that each of the three tables
        // is empty.
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai_culture_template") + f.count("SELECT COUNT(*) FROM travail")
                     + f.count("SELECT COUNT(*) FROM notifications"),
                 qint64(0));
    }

    // A work moved to another day, or done, still stands for its first day.
    void movedWorkIsNotGeneratedAgain()
    {
        CareFixture f(at(2026, 3, 15));
        f.addTree("t1", "Érable");
        f.apply(f.programme(), 2026, {"t1"}, {fixedStep("s1", 4, 15)});
        auto &works = TravailRepository::instance();
        Travail moved = works.fetchTravauxForBonsai("t1").first();
        // Only the planned date changes; the group keeps naming 15 April, and that is how the
        // refresh knows the step's day is already served. The hour set here is 10:00, while the
        // row is expected to read 09:00 afterwards.
        moved.plannedDate = at(2026, 4, 18).toMSecsSinceEpoch();
        TravailWrites::updateTravail(moved);

        f.db->execute("UPDATE bonsai_culture_template SET generated_until = NULL");
        CultureTemplateService::refreshActiveLinks();
        QCOMPARE(f.works(), QStringList{"t1|2026-04-18 09:00|0a1b2c3d-20260415|s1"});
    }

    // A step that comes back under a new identity finds the tree's work of
    // that day from its former self: no second work of the programme and
    // task type on one day, whether that work was done or is still planned.
    void regeneratedStepNeverDoublesADay_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QDate>("planned");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<QString>("stepOfWork");
        QTest::addColumn<int>("written"); // works written for the new step

        // Hides the helper day() inside this method; here it is the date for which the step "new"
        // must or must not write a work.
        const QDate day(2026, 4, 15);
        const QString group = "0a1b2c3d-20260415";
        QTest::newRow("done, step replaced") << group << "tt-a" << day << qint64(1) << "gone" << 0;
        QTest::newRow("planned, step replaced") << group << "tt-a" << day << qint64(0) << "gone" << 0;
        // The group names the 10th but the work is now planned on the 15th. The planned day alone
        // is enough to stand for the new step's work.
        QTest::newRow("moved in from another day") << "0a1b2c3d-20260410"
                                                   << "tt-a" << day << qint64(1) << "gone" << 0;
        QTest::newRow("another task type") << group << "tt-b" << day << qint64(1) << "gone" << 1;
        // The group's prefix is what tells the programme apart, so the same tree, day and task
        // type under ffffffff don't count.
        QTest::newRow("another programme") << "ffffffff-20260415"
                                           << "tt-a" << day << qint64(1) << "gone" << 1;
        QTest::newRow("another day") << "0a1b2c3d-20260416"
                                     << "tt-a" << day.addDays(1) << qint64(1) << "gone" << 1;
        // This work was made for 20 May and moved to 15 April. Its step "other" is still in the
        // programme, so the work remains that step's and "new" gets one of its own.
        QTest::newRow("work of a step still in place") << "0a1b2c3d-20260520"
                                                       << "tt-a" << day << qint64(0) << "other" << 1;
    }
    void regeneratedStepNeverDoublesADay()
    {
        QFETCH(QString, group);
        QFETCH(QString, type);
        QFETCH(QDate, planned);
        QFETCH(qint64, done);
        QFETCH(QString, stepOfWork);
        QFETCH(int, written);
        CareFixture f(at(2026, 4, 15, 8));
        f.addTree("t1", "Érable");
        f.db->insert("travail",
                     Row{{"uuid", "w-before"},
                         {"bonsai_uuid", "t1"},
                         {"tache_type_uuid", type},
                         {"done", done},
                         {"planned_date", at(2026, planned.month(), planned.day()).toMSecsSinceEpoch()},
                         {"group_uuid", group},
                         {"template_step_uuid", stepOfWork}});
        // Both steps have the task type tt-a, so the rows differ only by the earlier work. The
        // work's "gone" matches neither step, while "other" is a step of the programme being
        // applied.
        auto typed = [](const QString &uuid, int mois, int jour) {
            return CultureTemplateStep(CareFixture::kProgramme, mois,
                                       {.uuid = uuid, .tacheTypeUuid = QString("tt-a"), .jour = jour});
        };
        f.apply(f.programme(), 2026, {"t1"}, {typed("new", 4, 15), typed("other", 5, 20)});
        // Counts only works of the step "new": the one of 20 May may be written as well and has no
        // bearing on the result.
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail WHERE template_step_uuid = 'new'"), qint64(written));
    }

    // Moving a link's generation date is this computer's bookkeeping: the
    // link keeps its time, so an unlink made meanwhile on the other computer
    // still wins the next exchange. A past year's link has nothing left to
    // plan and is left as it is.
    void theRefreshKeepsTheLinksTime_data()
    {
        QTest::addColumn<QVariant>("annee");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("this year") << QVariant(2026) << true;
        QTest::newRow("no year (this one)") << QVariant() << true;
        QTest::newRow("a past year") << QVariant(2025) << false;
    }
    void theRefreshKeepsTheLinksTime()
    {
        QFETCH(QVariant, annee);
        QFETCH(bool, refreshed);
        CareFixture f(at(2026, 3, 15));
        f.addTree("t1", "Érable");
        f.programme();
        CultureTemplateWrites::replaceStepsForTemplate(CareFixture::kProgramme, {fixedStep("s1", 4, 1)});
        // Both times are small fixed numbers, so an updated_at rewritten by the refresh could not
        // be mistaken for the 7 set here.
        f.db->insert("bonsai_culture_template",
                     Row{{"uuid", "l1"},
                         {"bonsai_uuid", "t1"},
                         {"template_uuid", CareFixture::kProgramme},
                         {"annee", annee},
                         {"created_at", qint64(5)},
                         {"updated_at", qint64(7)}});

        CultureTemplateService::refreshActiveLinks();
        QCOMPARE(f.count("SELECT updated_at FROM bonsai_culture_template WHERE uuid = 'l1'"), qint64(7));
        // The bool becomes 1 or 0, as does IS NOT NULL in SQLite. The same value serves for the
        // works below, because one step on one tree gives one work.
        QCOMPARE(f.count("SELECT generated_until IS NOT NULL FROM bonsai_culture_template WHERE uuid = 'l1'"),
                 qint64(refreshed));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), qint64(refreshed));
    }

    // One refresh of several programmes sharing trees and day groups leaves
    // what refreshing them one programme at a time (in the order the
    // refresh meets them) leaves: nothing read or written for one link or
    // programme is taken for another's.
    void refreshOfSeveralProgrammesMatchesOneAtATime()
    {
        QStringList together;
        {
            // The inner block ends this fixture before the second is built, since both runs go
            // through the same static service and shared repositories.
            CareFixture f(at(2026, 3, 15));
            addSharedCollection(f);
            CultureTemplateService::refreshActiveLinks();
            together = careState(f);
            // Never two works of one step on one day for one tree, and the
            // moved and replaced works still stand for their days.
            QCOMPARE(f.count("SELECT COUNT(*) FROM (SELECT 1 FROM travail GROUP BY bonsai_uuid, template_step_uuid, "
                             "group_uuid HAVING COUNT(*) > 1)"),
                     0);
            QCOMPARE(f.column("SELECT uuid FROM travail WHERE bonsai_uuid = 't1' AND template_step_uuid = 'p1-b'"),
                     QStringList{"moved"});
            QCOMPARE(f.count("SELECT COUNT(*) FROM travail WHERE bonsai_uuid = 't3' AND template_step_uuid = 'p2-a'"),
                     0);
            QCOMPARE(f.count("SELECT COUNT(*) FROM travail WHERE bonsai_uuid = 't2'"), 2);
            QCOMPARE(f.count("SELECT COUNT(*) FROM travail WHERE bonsai_uuid = 't4'"), 0);
            // t1 has six: p1-a, p2-a, p2-b, p3-a, p3-b and the moved one. t2 has two. t3 has four:
            // p2-b, p3-a, p3-b and the replaced one. t4 has none, which makes 12.
            QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 12);
            // The groupUuid column holds the programme's uuid. Works of the first two programmes
            // fall in group 0a1b2c3d-20260401, yet it has a single reminder, kept under the first
            // programme.
            QCOMPARE(f.column("SELECT uuid || ' ' || groupUuid FROM notifications ORDER BY uuid"),
                     (QStringList{"0a1b2c3d-20260401 " + CareFixture::kProgramme,
                                  "0a1b2c3d-20260415 " + CareFixture::kProgramme, "0a1b2c3d-20260502 " + kSecond,
                                  "fedcba98-20260401 " + kThird, "fedcba98-20260426 " + kThird}));
        }
        QStringList oneByOne;
        {
            CareFixture f(at(2026, 3, 15));
            addSharedCollection(f);
            for (const QString &programme : {CareFixture::kProgramme, kSecond, kThird}) {
                // Makes only this programme's links due. In the first round the others are still
                // NULL and get 9000000000000 ms, a moment in the year 2255, which keeps them from
                // being refreshed. Later rounds set the next programme back to NULL and leave the
                // windows already recorded alone, so each link ends with a real one.
                f.db->execute("UPDATE bonsai_culture_template SET generated_until = CASE WHEN template_uuid = ? "
                              "THEN NULL ELSE 9000000000000 END WHERE generated_until IS NULL OR template_uuid = ?",
                              {programme, programme});
                CultureTemplateService::refreshActiveLinks();
            }
            oneByOne = careState(f);
        }
        QCOMPARE(together, oneByOne);
    }

    // A link whose refresh fails leaves nothing behind, and the works it
    // had written before failing are not taken as there by the links that
    // come after it.
    void failedLinkLeavesItsDaysToTheNextLink()
    {
        CareFixture f(at(2026, 3, 15));
        f.addTree("t1", "Érable");
        f.programme();
        CultureTemplateWrites::replaceStepsForTemplate(CareFixture::kProgramme,
                                                       {fixedStep("s1", 4, 1), fixedStep("s2", 4, 20)});
        // This link and the next ask for the same two dates, the next one through its missing
        // year. The test relies on this one, with the higher created_at, being met first, since
        // the fault strikes the first window update.
        f.db->insert("bonsai_culture_template",
                     Row{{"uuid", "first"},
                         {"bonsai_uuid", "t1"},
                         {"template_uuid", CareFixture::kProgramme},
                         {"annee", 2026},
                         {"created_at", 2}});
        f.db->insert("bonsai_culture_template",
                     Row{{"uuid", "second"},
                         {"bonsai_uuid", "t1"},
                         {"template_uuid", CareFixture::kProgramme},
                         {"created_at", 1}});
        // The first link's window cannot be recorded, after its works were.
        SqliteDatabase::injectFaultForTesting(13 /* SQLITE_FULL */, 1, "UPDATE bonsai_culture_template");
        // Must not throw: a failing link is logged and the next one is still tried.
        CultureTemplateService::refreshActiveLinks();
        // Exactly two works remain. Had the first link's undone works still been taken as present,
        // the second would have written none.
        QCOMPARE(f.works(), (QStringList{day(QDate(2026, 4, 1)), day(QDate(2026, 4, 20), "s2")}));
        QCOMPARE(f.column("SELECT uuid FROM bonsai_culture_template WHERE generated_until IS NULL"),
                 QStringList{"first"});
        QVERIFY(f.env.log().hasAnywhere("⚠️ [CultureTemplateService] Lien first non rafraîchi"));
    }

    // The work a step wrote for a day stands for that day wherever it was
    // moved since, in or out of the window; only a work planned on the day
    // or made for it counts.
    void stepWorkIsFoundWherever_data()
    {
        QTest::addColumn<QVariant>("planned");
        QTest::addColumn<QVariant>("group");
        QTest::addColumn<int>("written"); // works written for the step's day

        // The group made for 15 April. In the three moved rows it is all that ties the work to the
        // step's day, as their planned dates are elsewhere.
        const QVariant day = "0a1b2c3d-20260415";
        QTest::newRow("on the day, without group")
            << QVariant(at(2026, 4, 15, 18).toMSecsSinceEpoch()) << QVariant() << 0;
        QTest::newRow("moved within the window") << QVariant(at(2026, 5, 2).toMSecsSinceEpoch()) << day << 0;
        QTest::newRow("moved into the past") << QVariant(at(2025, 12, 1).toMSecsSinceEpoch()) << day << 0;
        QTest::newRow("moved past the window") << QVariant(at(2026, 9, 1).toMSecsSinceEpoch()) << day << 0;
        // The same moment stored as a real number still counts as planned on that day, so the
        // comparison must not depend on the integer type.
        QTest::newRow("planned date as a real number")
            << QVariant(double(at(2026, 4, 15, 12).toMSecsSinceEpoch())) << QVariant() << 0;
        // Text is not read as a moment, and with no group nothing else ties the work to the day,
        // so a new one is written.
        QTest::newRow("planned date as text") << QVariant("2026-04-15") << QVariant() << 1;
        QTest::newRow("another day, another group")
            << QVariant(at(2026, 4, 16).toMSecsSinceEpoch()) << QVariant("0a1b2c3d-20260416") << 1;
        // Midnight opening the 16th is the first moment outside the 15th: the day's upper bound is
        // excluded.
        QTest::newRow("the day after, without group")
            << QVariant(at(2026, 4, 16, 0).toMSecsSinceEpoch()) << QVariant() << 1;
    }
    void stepWorkIsFoundWherever()
    {
        QFETCH(QVariant, planned);
        QFETCH(QVariant, group);
        QFETCH(int, written);
        CareFixture f(at(2026, 3, 15));
        f.addTree("t1", "Érable");
        f.addTree("t2", "Pin");
        // Carries no task type, so only the step's uuid together with the day or the group can
        // match it.
        f.db->insert("travail",
                     Row{{"uuid", "before"},
                         {"bonsai_uuid", "t1"},
                         {"done", 1},
                         {"planned_date", planned},
                         {"group_uuid", group},
                         {"template_step_uuid", "s1"}});
        f.apply(f.programme(), 2026, {"t1", "t2"}, {fixedStep("s1", 4, 15)});
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail WHERE bonsai_uuid = 't1' AND uuid != 'before'"),
                 qint64(written));
        // Another tree's work never stands for this one's.
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail WHERE bonsai_uuid = 't2'"), 1);
    }

    // The window rolls: 60 days later the link is due and the next dates
    // come in; a link still covered for more than 30 days is left alone.
    void refreshMovesTheWindowWhenDue()
    {
        CareFixture f(at(2026, 1, 10));
        f.addTree("t1", "Érable");
        // From 10 January the window ends on 10 April: 1 March is inside it and 1 June is not yet.
        f.apply(f.programme(0), 2026, {"t1"}, {fixedStep("s1", 3, 1), fixedStep("s2", 6, 1)});
        QCOMPARE(f.works(), QStringList{day(QDate(2026, 3, 1))});

        Clock::setNow(at(2026, 3, 1)); // 30 days or more remain: not due
        // 40 days of the window remain, so the link is skipped.
        CultureTemplateService::refreshActiveLinks();
        QCOMPARE(f.works().size(), 1);

        Clock::setNow(at(2026, 3, 12)); // within 30 days of the end
        CultureTemplateService::refreshActiveLinks();
        // 29 days remained, so the link was refreshed. The new window runs from 12 March to 10
        // June and takes in 1 June, while the work of 1 March, now past, stays as it was.
        QCOMPARE(f.works(), (QStringList{day(QDate(2026, 3, 1)), day(QDate(2026, 6, 1), "s2")}));
        // The reminder of 1 March is gone because its day is over; only the coming day keeps one.
        QCOMPARE(f.column("SELECT uuid FROM notifications"), QStringList{"0a1b2c3d-20260601"});
    }

    // A programme work the grower deleted is not planned again when the
    // window moves on, and its day's reminder no longer counts its tree;
    // unlinking the tree and applying the programme again plans it anew.
    void aDeletedProgrammeWorkIsNotPlannedAgain()
    {
        CareFixture f(at(2026, 12, 20));
        f.addTree("t1", "Érable");
        f.addTree("t2", "Pin");
        const CultureTemplate tpl = f.programme(0);
        const QList<CultureTemplateStep> steps{fixedStep("s1", 3, 1)};
        // Applied in December for the next year: the window reaches 20 March 2027 and so already
        // holds 1 March.
        f.apply(tpl, 2027, {"t1", "t2"}, steps);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 2);
        QCOMPARE(WorkActions::remove(f.db->scalar("SELECT uuid FROM travail WHERE bonsai_uuid = 't1'").toString()), 1);
        const qint64 until = f.db->scalar("SELECT MIN(generated_until) FROM bonsai_culture_template").toLongLong();

        Clock::setNow(at(2027, 2, 20)); // within 30 days of the window's end
        CultureTemplateService::refreshActiveLinks();
        // The smallest of the two windows has moved, so both links were refreshed. Without this
        // check, the deleted work could stay away merely because no refresh took place.
        QVERIFY(f.db->scalar("SELECT MIN(generated_until) FROM bonsai_culture_template").toLongLong() > until);
        QCOMPARE(f.column("SELECT bonsai_uuid FROM travail"), QStringList{"t2"});
        QCOMPARE(f.reminders(), QStringList{"0a1b2c3d-20270301|2027-03-01 09:00|Pin — ?"});

        Clock::setNow(at(2027, 2, 21));
        for (const BonsaiCultureTemplate &link : CultureTemplateRepository::instance().fetchLinksForBonsai("t1"))
            CultureTemplateService::unlinkBonsai(link);
        // Applying again after the unlinking is a fresh request, so the earlier deletion no longer
        // holds the date back. t2's work must not be doubled by it.
        f.apply(tpl, 2027, {"t1"}, steps);
        QCOMPARE(f.column("SELECT bonsai_uuid FROM travail ORDER BY bonsai_uuid"), (QStringList{"t1", "t2"}));
    }

    // Saving an edited programme: the unchanged step keeps its work with what
    // the grower added; the changed step's work moves; the removed step's
    // future work goes whole while its done work stays.
    void editKeepsUnchangedStepsWorks()
    {
        CareFixture f(at(2026, 3, 15));
        f.addTree("t1", "Érable");
        const CultureTemplate tpl = f.programme();
        f.apply(tpl, 2026, {"t1"}, {fixedStep("keep", 4, 1), fixedStep("change", 4, 5), fixedStep("drop", 4, 9)});
        const QString kept = f.db->scalar("SELECT uuid FROM travail WHERE template_step_uuid = 'keep'").toString();
        const QString dropped = f.db->scalar("SELECT uuid FROM travail WHERE template_step_uuid = 'drop'").toString();
        // These additions mark the row itself: if the unchanged step's work were deleted and
        // written again, they would be lost even though its date and step looked the same.
        f.db->execute("UPDATE travail SET commentaire = 'déjà fait à moitié', reminders_json = '[2]' WHERE uuid = ?",
                      {kept});
        f.db->insert("photo", Row{{"uuid", "p-keep"}, {"path", "photos/a.jpg"}, {"travail_uuid", kept}});
        f.db->insert("photo", Row{{"uuid", "p-drop"}, {"path", "photos/b.jpg"}, {"travail_uuid", dropped}});
        f.db->insert("travaux_substrat", Row{{"uuid", "m-drop"}, {"travail_uuid", dropped}});
        // A reminder of the work's own, tied by travail_uuid, unlike a programme's day reminder.
        // It has to go with the dropped work.
        f.db->insert("notifications",
                     Row{{"id", 7},
                         {"uuid", dropped + "_1"},
                         {"travail_uuid", dropped},
                         {"groupUuid", dropped},
                         {"dateTime", at(2026, 4, 8).toMSecsSinceEpoch()}});
        // Done, and without a group, hence the empty field between the bars in the expected line.
        // It shares its step with the work that must be removed, so the step alone can't decide
        // what is deleted.
        f.db->insert("travail",
                     Row{{"uuid", "done-drop"},
                         {"bonsai_uuid", "t1"},
                         {"done", 1},
                         {"planned_date", at(2026, 3, 1).toMSecsSinceEpoch()},
                         {"template_step_uuid", "drop"}});

        // The call returns the steps as they were before. They have to be handed to
        // onTemplateEdited, because the table now holds only the new ones and the change could not
        // be worked out from it.
        const auto old = CultureTemplateWrites::replaceStepsForTemplate(
            tpl.uuid(), {fixedStep("keep", 4, 1), fixedStep("change", 4, 6)});
        CultureTemplateService::onTemplateEdited(tpl.uuid(), old);

        QCOMPARE(f.works(),
                 (QStringList{"t1|2026-03-01 10:00||drop", day(QDate(2026, 4, 1), "keep"),
                              day(QDate(2026, 4, 6), "change")}));
        QCOMPARE(f.db->scalar("SELECT commentaire FROM travail WHERE template_step_uuid = 'keep'").toString(),
                 QString("déjà fait à moitié"));
        QCOMPARE(f.db->scalar("SELECT uuid FROM travail WHERE template_step_uuid = 'keep'").toString(), kept);
        QCOMPARE(f.column("SELECT uuid FROM photo"), QStringList{"p-keep"});
        QCOMPARE(f.count("SELECT COUNT(*) FROM travaux_substrat"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications WHERE travail_uuid IS NOT NULL"), 0);
        // The changed step's work isn't moved in place: the row of 5 April is deleted and logged,
        // and another is written for 6 April.
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE type = 'travail'"), 2); // dropped + changed
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE type = 'travaux_substrat'"), 1);
        QCOMPARE(f.column("SELECT uuid FROM notifications ORDER BY dateTime"),
                 (QStringList{"0a1b2c3d-20260401", "0a1b2c3d-20260406"}));
    }

    // Reminders switched off on save remove the programme's rows; on again,
    // they come back for every active link.
    void editSwitchesRemindersOffAndOn()
    {
        CareFixture f(at(2026, 3, 15));
        f.addTree("t1", "Érable");
        CultureTemplate tpl = f.programme();
        auto &repo = CultureTemplateRepository::instance();
        f.apply(tpl, 2026, {"t1"}, {fixedStep("s1", 4, 1)});
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications"), 1);

        CultureTemplateWrites::updateTemplate(tpl.copyWith({.notifEnabled = false}));
        // The steps are saved back just as they were read, so the reminder switch is the only
        // thing that changes between the two states.
        CultureTemplateService::onTemplateEdited(
            tpl.uuid(),
            CultureTemplateWrites::replaceStepsForTemplate(tpl.uuid(), repo.fetchStepsForTemplate(tpl.uuid())));
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications"), 0);

        CultureTemplateWrites::updateTemplate(tpl.copyWith({.notifEnabled = true}));
        CultureTemplateService::onTemplateEdited(
            tpl.uuid(),
            CultureTemplateWrites::replaceStepsForTemplate(tpl.uuid(), repo.fetchStepsForTemplate(tpl.uuid())));
        // The default delay is one day, so the work of 1 April is announced on 31 March while the
        // group keeps the day of the work.
        QCOMPARE(f.reminders(), QStringList{"0a1b2c3d-20260401|2026-03-31 09:00|Érable — ?"});
    }

    // Unlinking one year's link removes that year's future works of the
    // tree, whole, and rebuilds the programme's reminders from what remains.
    void unlinkRemovesOnlyThatYearsWorks()
    {
        CareFixture f(at(2026, 12, 1));
        f.addTree("t1", "Érable");
        f.addTree("t2", "Pin");
        const CultureTemplate tpl = f.programme(0);
        const QList<CultureTemplateStep> steps{fixedStep("dec", 12, 15), fixedStep("jan", 1, 10)};
        f.apply(tpl, 2026, {"t1", "t2"}, steps);
        // The window runs to 1 March 2027. The 2026 links yield only 15 December, as 10 January
        // 2026 is past; the 2027 link yields only 10 January, as its December is too far off.
        f.apply(tpl, 2027, {"t1"}, steps);
        QCOMPARE(f.works(),
                 (QStringList{"t1|2026-12-15 09:00|0a1b2c3d-20261215|dec", "t2|2026-12-15 09:00|0a1b2c3d-20261215|dec",
                              "t1|2027-01-10 09:00|0a1b2c3d-20270110|jan"}));
        const QString gone = f.db->scalar("SELECT uuid FROM travail WHERE bonsai_uuid = 't1' AND "
                                          "template_step_uuid = 'dec'")
                                 .toString();
        const QString folder = "photos/bonsai_t1_Erable/travaux/travail_" + gone + "_Taille";
        // A real file on disk, since removing the work must delete its folder as well as the photo
        // row.
        TestEnv::writeFile(f.root + "/" + folder + "/p.jpg", "x");
        f.db->insert("photo", Row{{"uuid", "p1"}, {"path", folder + "/p.jpg"}, {"travail_uuid", gone}});

        const auto links = CultureTemplateRepository::instance().fetchLinksForBonsai("t1");
        // t1 has a link for each year, so the one for 2026 must be picked by its year. It is used
        // below without a check against end(), which relies on the first application having
        // created it.
        const auto link2026 = std::find_if(links.begin(), links.end(), [](const auto &l) { return l.annee() == 2026; });
        CultureTemplateService::unlinkBonsai(*link2026);

        QCOMPARE(
            f.works(),
            (QStringList{"t2|2026-12-15 09:00|0a1b2c3d-20261215|dec", "t1|2027-01-10 09:00|0a1b2c3d-20270110|jan"}));
        // The link's row is kept and marked inactive rather than deleted.
        QCOMPARE(f.db->scalar("SELECT is_active FROM bonsai_culture_template WHERE uuid = ?", {link2026->uuid()}),
                 QVariant(qint64(0)));
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 0);
        QVERIFY(!QFileInfo::exists(f.root + "/" + folder));
        // The photo went along with its work without an entry of its own; only the work is logged.
        QCOMPARE(f.column("SELECT type || ':' || uuid FROM deletion_log"), QStringList{"travail:" + gone});
        // The December reminder now names only Pin, so it was rebuilt from the remaining work, and
        // January still names Érable through the 2027 link.
        QCOMPARE(f.reminders(),
                 (QStringList{"0a1b2c3d-20261215|2026-12-15 09:00|Pin — ?",
                              "0a1b2c3d-20270110|2027-01-10 09:00|Érable — ?"}));
    }

    // Damaged imported rows: steps that name no date, a short programme uuid,
    // a programme that cannot be read and a link that cannot be read. The
    // refresh finishes, logs each failure, and the sound links are served.
    void damagedDataDoesNotStopTheRefresh()
    {
        CareFixture f(at(2026, 3, 15));
        for (const QString t : {"t1", "t2", "t3"})
            f.addTree(t, t.toUpper());
        // The uuid has fewer than 8 characters, so the whole of it becomes the prefix, as in
        // abc-20260402.
        f.db->insert("culture_template", Row{{"uuid", "abc"}, {"nom", "Court"}, {"notif_delai_jours", 0}});
        // The text in notif_delai_jours is what makes this programme unreadable. SQLite can keep
        // text in a column declared as a number, so such a row can exist.
        f.db->insert("culture_template", Row{{"uuid", "bad"}, {"nom", "Abîmé"}, {"notif_delai_jours", "x"}});
        auto step = [&](const QString &uuid, const QString &tpl, const Row &more) {
            Row row{{"uuid", uuid}, {"template_uuid", tpl}, {"mois", 4}};
            for (const auto &[k, v] : more)
                row.insert(k, v);
            f.db->insert("culture_template_step", row);
        };
        step("s-ok", "abc", {{"jour", 2}});
        // Weekday 9, like rank 40 in the next step, names no date. Both must be passed over
        // without costing the programme its sound step s-ok.
        step("s-weekday", "abc", {{"anchor_mode", "weekday"}, {"weekday", 9}, {"weekday_nth", 1}});
        step("s-rank", "abc", {{"anchor_mode", "weekday"}, {"weekday", 3}, {"weekday_nth", 40}});
        step("s-bad", "bad", {{"jour", 3}});
        auto link = [&](const QString &uuid, const QString &tree, const QString &tpl, const QVariant &annee) {
            f.db->insert("bonsai_culture_template",
                         Row{{"uuid", uuid}, {"bonsai_uuid", tree}, {"template_uuid", tpl}, {"annee", annee}});
        };
        link("l-bad", "t1", "bad", 2026);
        // The year is text, so the link itself can't be read. It is reported with its own message,
        // separate from l-bad, whose link is sound but whose programme is not.
        link("l-text", "t2", "abc", "deux mille");
        link("l-ok", "t3", "abc", 2026);

        CultureTemplateService::refreshActiveLinks();
        QCOMPARE(f.works(), QStringList{"t3|2026-04-02 09:00|abc-20260402|s-ok"});
        QCOMPARE(f.reminders(), QStringList{"abc-20260402|2026-04-02 09:00|T3 — ?"});
        QVERIFY(f.env.log().hasAnywhere("⚠️ [CultureTemplateService] Lien l-bad non rafraîchi"));
        QVERIFY(f.env.log().hasAnywhere("⚠️ [CultureTemplateService] Lien illisible ignoré : l-text"));
        // Only l-ok has its window recorded. The two failing links keep a NULL and so are not
        // marked as planned.
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai_culture_template WHERE generated_until IS NOT NULL"), 1);
    }
};

} // namespace ormelune

// Runs the tests with a core application and no display. The .moc file has to be included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ormelune::TestCultureTemplateService)
#include "test_culture_template_service.moc"
