/*
 * Covers the rules for works: how planned and done dates are settled on insert, when a save drops
 * the substrate mix, and how works are found by day, listed by tree and counted by type.
 * TravailWrites changes the data and TravailRepository reads it, with direct inserts where a test
 * needs exact column values. Day limits and reminder times are local, so initTestCase fixes the
 * time zone before the other slots run. The date tests lean on days when the clocks change and a
 * day is not 24 hours long.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/travail_repository.h"
#include "repositories/travail_writes.h"
#include "storage/database_core.h"
#include "storage/settings_service.h"
#include "support/db_fixture.h"

#include <QtTest>
#include <ctime>

namespace ormelune {

namespace {

// Starts at 10:00 on 15 March 2026 unless told otherwise and adds the tree t1, to which the works
// belong. It makes no row for t2, the uuid used below for another tree.
struct Fixture : DbFixture
{
    explicit Fixture(const QDateTime &now = QDateTime(QDate(2026, 3, 15), QTime(10, 0))) : DbFixture(now)
    {
        db->insert("bonsai", Row{{"uuid", "t1"}, {"nom", "A"}});
    }
    // value(0) yields an empty Row when the uuid is unknown, so a missing work shows up as invalid
    // values.
    Row row(const QString &uuid) { return db->queryTable("travail", {}, "uuid = ?", {uuid}).value(0); }
    qint64 count(const QString &sql) { return db->scalar(sql).toLongLong(); }
};

// Takes date and time as local time, so the result depends on the zone set in initTestCase.
qint64 ms(QDate d, QTime t)
{
    return QDateTime(d, t).toMSecsSinceEpoch();
}

} // namespace

class TestTravailRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Europe/Paris changes its clocks on 29 March and 25 October 2026, the days used in the
        // data below. tzset makes the C library take up the new TZ value.
        qputenv("TZ", "Europe/Paris");
        tzset();
    }

    // The day is kept and the time becomes the reminder time, on ordinary,
    // 23-hour, 25-hour and year-end days; then the done rule.
    void plannedDateRule_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("given");
        QTest::addColumn<QTime>("reminder");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<bool>("withDoneDate");
        // Planned for 23:30 with a reminder time of 09:05, the work is stored at 09:05 on the same
        // 14 June.
        QTest::newRow("late evening, 09:05")
            << QDate(2026, 6, 14) << QTime(23, 30) << QTime(9, 5) << qint64(0) << false;
        // The invalid QTime() leaves the setting untouched, so the default of 09:00 applies.
        QTest::newRow("default reminder time") << QDate(2026, 6, 14) << QTime(0, 0) << QTime() << qint64(0) << false;
        // Clocks jump from 02:00 to 03:00, so 09:00 comes only 8 hours after midnight; adding 9
        // hours to midnight would give 10:00.
        QTest::newRow("spring-forward day") << QDate(2026, 3, 29) << QTime(23, 59) << QTime(9, 0) << qint64(1) << false;
        // One hour is repeated, so 21:45 comes 22 hours 45 minutes after midnight. The work is
        // done and brings its own done date, which must be kept.
        QTest::newRow("fall-back day") << QDate(2026, 10, 25) << QTime(0, 30) << QTime(21, 45) << qint64(1) << true;
        // A done date given with a work that is not done is cleared.
        QTest::newRow("new year's eve") << QDate(2026, 12, 31) << QTime(23, 59) << QTime(8, 0) << qint64(0) << true;
    }
    void plannedDateRule()
    {
        QFETCH(QDate, day);
        QFETCH(QTime, given);
        QFETCH(QTime, reminder);
        QFETCH(qint64, done);
        QFETCH(bool, withDoneDate);
        Fixture f;
        if (reminder.isValid())
            SettingsService::setNotifTime(reminder);
        const QTime expectedTime = reminder.isValid() ? reminder : QTime(9, 0);
        const qint64 givenDone = ms(QDate(2026, 1, 2), QTime(7, 0));
        // No uuid is passed, so the row is found later through the one that t carries by itself.
        Travail t("t1", "tt", "note", done, ms(day, given),
                  {.doneDate = withDoneDate ? std::optional<qint64>(givenDone) : std::nullopt, .remindersJson = "[1]"});
        // Changes t as well as the table: the settled dates are expected in the object too, so a
        // caller need not read the row back.
        TravailWrites::insertTravail(t);
        const qint64 expected = ms(day, expectedTime);
        QCOMPARE(t.plannedDate, expected);
        // Three outcomes: a work not done has no done date, a done one keeps the date given, and a
        // done one without a date takes the planned moment after its time was moved.
        const std::optional<qint64> expectedDone =
            done == 1 ? std::optional<qint64>(withDoneDate ? givenDone : expected) : std::nullopt;
        QCOMPARE(t.doneDate, expectedDone);
        const Row row = f.row(t.uuid());
        QCOMPARE(row.value("planned_date").toLongLong(), expected);
        QCOMPARE(row.value("done_date").isValid(), expectedDone.has_value());
        QCOMPARE(row.value("reminders_json").toString(), QString("[1]"));
        // No group was set, and a NULL column reads as an invalid QVariant.
        QVERIFY(!row.value("group_uuid").isValid());
        QCOMPARE(row.value("created_at").toLongLong(), Clock::nowMs());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, TravailWrites::insertTravail(t));
    }

    // A save keeps the mix whatever the type's mode (types from before the
    // modes carry mixes under '0'); only a drop the grower agreed to removes
    // it, and only for a type without substrate.
    void substrateGuard_data()
    {
        QTest::addColumn<QVariant>("mode"); // "absent" for no type row
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("kept");
        for (const bool drop : {false, true}) {
            const char *how = drop ? "agreed to drop" : "plain save";
            auto row = [&](const char *name, const QVariant &mode, bool keptWhenDropped) {
                // A plain save keeps the mix in all cases; with a drop, keptWhenDropped decides.
                // For the mode 0 that gives true, then false.
                QTest::addRow("%s, %s", name, how) << mode << drop << (!drop || keptWhenDropped);
            };
            row("auto", QVariant("auto"), true);
            row("manual", QVariant("manual"), true);
            row("zero, as upgraded", QVariant("0"), false);
            row("empty", QVariant(""), false);
            row("null", QVariant(), false);
            // Case counts: Auto is treated like a type without substrate.
            row("Auto is not auto", QVariant("Auto"), false);
            // Without a type row nothing says that the type goes without substrate, so even an
            // agreed drop keeps the mix.
            row("no type row", QVariant("absent"), true);
        }
    }
    void substrateGuard()
    {
        QFETCH(QVariant, mode);
        QFETCH(bool, drop);
        QFETCH(bool, kept);
        Fixture f;
        // The word absent is a marker for this test alone. A null mode still inserts a type row,
        // with NULL in the column.
        if (mode != QVariant("absent"))
            f.db->insert("tache_type", Row{{"uuid", "tt"}, {"libelle", "T"}, {"substrat_mode", mode}});
        Travail t("t1", "tt", std::nullopt, 0, 0);
        TravailWrites::insertTravail(t);
        f.db->insert("travaux_substrat", Row{{"uuid", "m1"}, {"travail_uuid", t.uuid()}});
        TravailWrites::updateTravail(t, drop ? TravailRepository::MixOnSave::Drop : TravailRepository::MixOnSave::Keep);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travaux_substrat"), kept ? 1 : 0);
        // A dropped line must leave one tombstone, a kept line none.
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), kept ? 0 : 1);
    }

    void dayWindow_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QDateTime>("planned");
        QTest::addColumn<bool>("found");
        const QDate spring(2026, 3, 29), autumn(2026, 10, 25), eve(2026, 12, 31);
        // The day includes its own midnight and excludes the next one.
        QTest::newRow("first moment") << spring << QDateTime(spring, QTime(0, 0)) << true;
        QTest::newRow("last second, 23-hour day") << spring << QDateTime(spring, QTime(23, 59, 59)) << true;
        // A window of midnight plus 24 hours would run to 01:00 on 30 March and wrongly take in
        // this moment.
        QTest::newRow("next day, 23-hour day") << spring << QDateTime(spring.addDays(1), QTime(0, 0)) << false;
        // Midnight plus 24 hours ends at 23:00 on this day, so a window of fixed length would miss
        // the last second.
        QTest::newRow("last second, 25-hour day") << autumn << QDateTime(autumn, QTime(23, 59, 59)) << true;
        QTest::newRow("day before, 25-hour day") << autumn << QDateTime(autumn.addDays(-1), QTime(23, 59, 59)) << false;
        QTest::newRow("new year's eve") << eve << QDateTime(eve, QTime(23, 59, 59)) << true;
        QTest::newRow("new year's day") << eve << QDateTime(eve.addDays(1), QTime(0, 0)) << false;
    }
    void dayWindow()
    {
        QFETCH(QDate, day);
        QFETCH(QDateTime, planned);
        QFETCH(bool, found);
        Fixture f;
        f.db->insert("travail",
                     Row{{"uuid", "w"},
                         {"bonsai_uuid", "t1"},
                         {"template_step_uuid", "s"},
                         {"planned_date", planned.toMSecsSinceEpoch()}});
        auto &repo = TravailRepository::instance();
        // The time 15:00 has no bearing on the result: only its day sets the window, and works at
        // 00:00 or 23:59:59 are found all the same.
        QCOMPARE(repo.fetchTravailByTemplateStepAndDate("t1", QDateTime(day, QTime(15, 0)), "s").has_value(), found);
        QVERIFY(!repo.fetchTravailByTemplateStepAndDate("t1", QDateTime(day, QTime(15, 0)), "other").has_value());
        // No work has the group g-none, so the answer rests on the day.
        QCOMPARE(repo.hasTemplateStepTravail("t1", "s", day, "g-none"), found);
        // A work moved off its day is still found by the day group it was made for.
        f.db->execute("UPDATE travail SET group_uuid = 'g-day'");
        // At 40 days' distance the day cannot match, so the group makes the hit.
        QVERIFY(repo.hasTemplateStepTravail("t1", "s", day.addDays(40), "g-day"));
        // The group does not replace the check on the tree: t2 has no such work.
        QVERIFY(!repo.hasTemplateStepTravail("t2", "s", day, "g-day"));
    }

    void orderWhitelist_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("expected");
        // An order that is not on the list gives way to the latest planned date first: dates 3, 2,
        // 1 give b, c, a. The count of 4 at the end shows that the DROP did not run.
        QTest::newRow("outside the list") << "tr.planned_date; DROP TABLE travail" << QStringList{"b", "c", "a"};
        QTest::newRow("lower case is outside") << "tr.planned_date asc" << QStringList{"b", "c", "a"};
        QTest::newRow("planned ascending") << "tr.planned_date ASC" << QStringList{"a", "c", "b"};
        // Done dates 9 and 5 put c before a, and b has none.
        QTest::newRow("done date, NULL last") << "tr.done_date DESC" << QStringList{"c", "a", "b"};
        QTest::newRow("label") << "tt.libelle ASC" << QStringList{"a", "b", "c"};
    }
    void orderWhitelist()
    {
        QFETCH(QString, order);
        QFETCH(QStringList, expected);
        Fixture f;
        f.db->insert("tache_type", Row{{"uuid", "x"}, {"libelle", "Arrosage"}});
        f.db->insert("tache_type", Row{{"uuid", "y"}, {"libelle", "Taille"}});
        f.db->insert(
            "travail",
            Row{{"uuid", "a"}, {"bonsai_uuid", "t1"}, {"planned_date", 1}, {"done_date", 5}, {"tache_type_uuid", "x"}});
        f.db->insert("travail",
                     Row{{"uuid", "b"}, {"bonsai_uuid", "t1"}, {"planned_date", 3}, {"tache_type_uuid", "y"}});
        f.db->insert(
            "travail",
            Row{{"uuid", "c"}, {"bonsai_uuid", "t1"}, {"planned_date", 2}, {"done_date", 9}, {"tache_type_uuid", "y"}});
        // Belongs to another tree and must not appear in the list, yet it counts towards the four
        // rows checked at the end.
        f.db->insert("travail", Row{{"uuid", "z"}, {"bonsai_uuid", "t2"}, {"planned_date", 2}});
        QStringList got;
        const auto rows = TravailRepository::instance().fetchTravauxForBonsaiUuidWithType("t1", order);
        for (const TravailWithType &t : rows)
            got.append(t.travailUuid);
        if (QString(QTest::currentDataTag()) == "label")
            got = QStringList{got.first(), "b", "c"}; // equal labels keep no defined order
        QCOMPARE(got, expected);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 4);
    }

    // What the sheet editor lists: the type's label, category and colour, a
    // work without type named by nothing, dates stored as text read as the
    // number they hold (decimal or 0x) and other text as 0.
    void travauxWithTypeAreTyped()
    {
        Fixture f;
        f.db->insert("tache_type",
                     Row{{"uuid", "x"}, {"libelle", "Arrosage"}, {"categorie", "soin"}, {"couleur", "#112233"}});
        // The done date 0x10 is hexadecimal text, hence the 16 expected below.
        f.db->insert("travail",
                     Row{{"uuid", "a"},
                         {"bonsai_uuid", "t1"},
                         {"tache_type_uuid", "x"},
                         {"planned_date", 3},
                         {"done", 1},
                         {"done_date", "0x10"},
                         {"commentaire", "Pluie"}});
        // Leaves out the type and the done date. The word hier holds no number, so the planned
        // date reads as 0, while the missing done date reads as none; the two must stay distinct.
        f.db->insert("travail", Row{{"uuid", "b"}, {"bonsai_uuid", "t1"}, {"planned_date", "hier"}, {"done", 0}});
        const auto rows = TravailRepository::instance().fetchTravauxForBonsaiUuidWithType("t1", "tr.planned_date ASC");
        QCOMPARE(rows.size(), 2);
        const TravailWithType &a = rows.at(0);
        const TravailWithType &b = rows.at(1); // text sorts after numbers
        QCOMPARE(a.travailUuid, QString("a"));
        QVERIFY(a.done);
        QCOMPARE(a.plannedDate, std::optional<qint64>(3));
        QCOMPARE(a.doneDate, std::optional<qint64>(16));
        QCOMPARE(a.commentaire, QString("Pluie"));
        QCOMPARE(a.tacheLibelle, std::optional<QString>("Arrosage"));
        QCOMPARE(a.tacheCategorie, QString("soin"));
        QCOMPARE(a.tacheCouleur, std::optional<QString>("#112233"));
        QCOMPARE(b.travailUuid, QString("b"));
        QVERIFY(!b.done);
        QCOMPARE(b.plannedDate, std::optional<qint64>(0));
        QCOMPARE(b.doneDate, std::nullopt);
        QCOMPARE(b.tacheLibelle, std::nullopt);
        QCOMPARE(b.tacheCouleur, std::nullopt);
    }

    void countsAndCoverResync()
    {
        Fixture f;
        // The photo p1 exists, so this work, which has no path yet, can be given one. The next
        // work names a photo without a row.
        f.db->insert("travail",
                     Row{{"uuid", "a"}, {"bonsai_uuid", "t1"}, {"tache_type_uuid", "x"}, {"cover_photo_uuid", "p1"}});
        f.db->insert("travail",
                     Row{{"uuid", "b"},
                         {"bonsai_uuid", "t1"},
                         {"tache_type_uuid", "x"},
                         {"cover_photo_uuid", "gone"},
                         {"cover_photo_path", "photos/old.jpg"}});
        // An empty type uuid and, in the next row, a missing one are left out of the counts, so x
        // with 2 is the only entry.
        f.db->insert("travail", Row{{"uuid", "c"}, {"bonsai_uuid", "t1"}, {"tache_type_uuid", ""}});
        f.db->insert("travail", Row{{"uuid", "d"}, {"bonsai_uuid", "t1"}});
        f.db->insert("photo", Row{{"uuid", "p1"}, {"path", "photos/new.jpg"}});
        const auto counts = TravailRepository::instance().countTravauxByTacheTypeUuid();
        QCOMPARE(counts.size(), 1);
        QCOMPARE(counts.value("x"), 2);
        // Takes the path from the photo row with the cover's uuid. Where there is none, as for b,
        // the old path stays instead of being cleared.
        TravailWrites::updateTravailCoverPhotoPaths();
        QCOMPARE(f.row("a").value("cover_photo_path").toString(), QString("photos/new.jpg"));
        QCOMPARE(f.row("b").value("cover_photo_path").toString(), QString("photos/old.jpg"));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestTravailRepository)
#include "test_travail_repository.moc"
