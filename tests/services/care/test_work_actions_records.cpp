/*
 * Follows works through saving and deletion, down to the rows of other tables, the tombstones in
 * deletion_log and the files on disk. Each test starts from a database with one tree, t1, adds the
 * works, photos, mix lines and reminders it needs, calls WorkActions and then reads back both
 * tables and folders. The tests fall into three groups: what an edit keeps or clears, what a
 * single removal takes along or must leave, and which planned works of a programme are removed.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/travail_repository.h"
#include "repositories/travail_writes.h"
#include "services/care/work_actions.h"
#include "storage/database_core.h"
#include "support/db_fixture.h"

#include <QFileInfo>
#include <QtTest>
#include <ctime>

namespace ormelune {

namespace {

struct Fixture : DbFixture
{
    explicit Fixture(const QDateTime &now = QDateTime(QDate(2026, 3, 15), QTime(10, 0))) : DbFixture(now)
    {
        db->insert("bonsai", Row{{"uuid", "t1"}, {"nom", "A"}});
    }
    // value(0) gives an empty Row when no work has this uuid, where first() would need one to
    // exist.
    Row row(const QString &uuid) { return db->queryTable("travail", {}, "uuid = ?", {uuid}).value(0); }
    qint64 count(const QString &sql) { return db->scalar(sql).toLongLong(); }
};

// A local moment in milliseconds, which is why the zone is fixed in initTestCase().
qint64 ms(QDate d, QTime t)
{
    return QDateTime(d, t).toMSecsSinceEpoch();
}

} // namespace

// A work saved and deleted through its use cases: the rows of its family and
// of the others it takes along, its tombstones and its pictures' files.
class TestWorkActionsRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Paris");
        tzset();
    }

    void updateRules()
    {
        Fixture f;
        // The two types differ in substrat_mode: "auto" lets a work keep its mix lines, while "0"
        // is a type without a mix.
        f.db->insert("tache_type", Row{{"uuid", "keep"}, {"libelle", "Rempotage"}, {"substrat_mode", "auto"}});
        f.db->insert("tache_type", Row{{"uuid", "none"}, {"libelle", "Taille"}, {"substrat_mode", "0"}});
        // Given no uuid, so the later edits take theirs from t.uuid() to reach the same row.
        Travail t("t1", "keep", "comment", 1, ms(QDate(2026, 3, 1), QTime(9, 0)),
                  {.coverPhotoPath = "photos/c.jpg", .remindersJson = "[3]", .groupUuid = "g"});
        TravailWrites::insertTravail(t);
        f.db->insert("travaux_substrat", Row{{"uuid", "m1"}, {"travail_uuid", t.uuid()}});
        f.db->insert("photo",
                     Row{{"uuid", "p1"}, {"path", "photos/a.jpg"}, {"travail_uuid", t.uuid()}, {"type", "cover"}});

        // Undone, no reminder days, no comment, no cover: the done date and
        // the reminders go, comment and cover stay.
        Travail edit("t1", "keep", std::nullopt, 0, ms(QDate(2026, 4, 2), QTime(18, 0)), {.uuid = t.uuid()});
        // Moves the present on by five seconds, so the updated_at check below cannot pass with the
        // stamp of the insertion.
        Clock::advanceMs(5000);
        QCOMPARE(WorkActions::save(edit), 1);
        Row row = f.row(t.uuid());
        QVERIFY(!row.value("done_date").isValid());
        // The missing values are not treated alike: absent reminder days clear the column, whereas
        // an absent comment, cover or group leaves the stored one.
        QVERIFY(!row.value("reminders_json").isValid());
        QCOMPARE(row.value("commentaire").toString(), QString("comment"));
        QCOMPARE(row.value("cover_photo_path").toString(), QString("photos/c.jpg"));
        QCOMPARE(row.value("group_uuid").toString(), QString("g"));
        QCOMPARE(row.value("updated_at").toLongLong(), Clock::nowMs());
        QCOMPARE(f.count("SELECT COUNT(*) FROM travaux_substrat"), 1); // "auto" keeps the mix
        Row photo = f.db->queryTable("photo", {}, "uuid = 'p1'").first();
        // The work is open again, so the photo takes the planned day, but at 9:00 and not at the
        // planned 18:00.
        QCOMPARE(photo.value("created_at").toLongLong(), ms(QDate(2026, 4, 2), QTime(9, 0)));
        QCOMPARE(photo.value("tache_type_uuid").toString(), QString("keep"));

        // Planned for 2 April but done on 3 April at 15:00, so that the photo's new date shows
        // which of the two was used.
        Travail done("t1", "none", std::nullopt, 1, ms(QDate(2026, 4, 2), QTime(0, 0)),
                     {.uuid = t.uuid(), .doneDate = ms(QDate(2026, 4, 3), QTime(15, 0))});
        // Drop is the caller's consent to lose the mix lines; the first save did not pass it.
        WorkActions::save(done, std::nullopt, TravailRepository::MixOnSave::Drop);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travaux_substrat"), 0); // moved to a type without, agreed
        photo = f.db->queryTable("photo", {}, "uuid = 'p1'").first();
        // For a done work the exact done moment is used, hour included.
        QCOMPARE(photo.value("created_at").toLongLong(), ms(QDate(2026, 4, 3), QTime(15, 0)));
        // The dropped line leaves its tombstone, so a transfer cannot bring it back.
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE uuid = 'm1' AND type = 'travaux_substrat'"), 1);
        // The total is checked too: neither save may leave any other tombstone.
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 1);

        // This work was never inserted, so the update touches 0 rows and does not create one.
        Travail unknown("t1", "x", std::nullopt, 0, 0);
        QCOMPARE(TravailWrites::updateTravail(unknown), 0);
    }

    void deleteCascadeRemindersAndConfinedFiles()
    {
        Fixture f;
        Travail t("t1", std::nullopt, std::nullopt, 0, 0, {.uuid = "w1"});
        TravailWrites::insertTravail(t);
        const QString dir = "photos/bonsai_t1_A/travaux/travail_w1_A_Taille";
        TestEnv::writeFile(f.root + "/" + dir + "/p1.jpg", "x");
        // A second folder for the same tree and work, under other names and without a photo row.
        // It must be found through the uuids t1 and w1 in its path.
        TestEnv::writeFile(f.root + "/photos/bonsai_t1_B/travaux/travail_w1_Taille/p2.jpg", "x");
        TestEnv::writeFile(f.env.home() + "/outside.jpg", "precious");
        f.db->insert("photo", Row{{"uuid", "p1"}, {"path", dir + "/p1.jpg"}, {"travail_uuid", "w1"}});
        // The row belongs to the work, but its file lies outside the photo folders: the row has to
        // go and the file has to stay.
        f.db->insert("photo", Row{{"uuid", "p2"}, {"path", f.env.home() + "/outside.jpg"}, {"travail_uuid", "w1"}});
        f.db->insert("travaux_substrat", Row{{"uuid", "m1"}, {"travail_uuid", "w1"}});
        f.db->insert("notifications", Row{{"uuid", "w1_1"}, {"travail_uuid", "w1"}, {"isCustom", 0}});
        // A custom reminder survives although it names the work; only the one with isCustom 0 goes
        // with it.
        f.db->insert("notifications", Row{{"uuid", "custom"}, {"travail_uuid", "w1"}, {"isCustom", 1}});

        QCOMPARE(WorkActions::remove("w1"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travaux_substrat"), 0);
        // Sorted by type inside, so the joined text has a fixed order. Photos and reminders leave
        // no tombstone.
        QCOMPARE(f.db->scalar("SELECT group_concat(type || ':' || uuid) FROM "
                              "(SELECT * FROM deletion_log ORDER BY type)")
                     .toString(),
                 QString("travail:w1,travaux_substrat:m1"));
        QCOMPARE(f.db->scalar("SELECT group_concat(uuid) FROM notifications").toString(), QString("custom"));
        // The whole folder is gone, not just the picture inside it.
        QVERIFY(!QFileInfo::exists(f.root + "/" + dir));
        QVERIFY(!QFileInfo::exists(f.root + "/photos/bonsai_t1_B/travaux/travail_w1_Taille"));
        QVERIFY(QFileInfo::exists(f.env.home() + "/outside.jpg"));

        // Gone already: nothing more is removed nor tombstoned.
        f.env.log().clear();
        QCOMPARE(WorkActions::remove("w1"), 0);
        // The log was emptied just before, so this text could only come from the second removal.
        QVERIFY(!f.env.log().hasAnywhere("Notifications DB"));
        QCOMPARE(f.db->scalar("SELECT group_concat(uuid) FROM notifications").toString(), QString("custom"));
        // Still the two tombstones of the first removal.
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 2);
    }

    // A work's deletion and its tree's substrate text are one change: when
    // the tree cannot be brought up to date, the work, its reminders and its
    // pictures all stay.
    void deletionUndoneWhenTheTreeCannotFollow()
    {
        Fixture f;
        Travail t("t1", std::nullopt, std::nullopt, 1, 0, {.uuid = "w1"});
        TravailWrites::insertTravail(t);
        const QString picture = "photos/bonsai_t1_A/travaux/travail_w1_A_Taille/p1.jpg";
        TestEnv::writeFile(f.root + "/" + picture, "x");
        f.db->insert("photo", Row{{"uuid", "p1"}, {"path", picture}, {"travail_uuid", "w1"}});
        f.db->insert("notifications", Row{{"uuid", "w1_1"}, {"travail_uuid", "w1"}, {"isCustom", 0}});
        // No mix line backs this text, so bringing the tree up to date means clearing it, and that
        // is the write the trigger will refuse.
        f.db->execute("UPDATE bonsai SET substrat = 'Akadama 100%' WHERE uuid = 't1'"); // to be emptied
        // Fires only for updates that set the substrat column, and makes them fail with an error.
        // It has to be created after the line above, which would otherwise be refused as well.
        f.db->execute("CREATE TRIGGER refuse BEFORE UPDATE OF substrat ON bonsai "
                      "BEGIN SELECT RAISE(ABORT, 'refusé'); END");

        // The error must reach the caller and not be swallowed, and the checks below show that
        // nothing of the removal remains.
        QVERIFY_THROWS_EXCEPTION(std::exception, WorkActions::remove("w1"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
        // The file is still there, so pictures are deleted only once the row changes have held.
        QVERIFY(QFileInfo::exists(f.root + "/" + picture));

        // With the trigger gone the same call succeeds, so the refused tree update was the only
        // obstacle.
        f.db->execute("DROP TRIGGER refuse");
        QCOMPARE(WorkActions::remove("w1"), 1);
        // The text becomes NULL, not an empty string.
        QVERIFY(f.db->scalar("SELECT substrat FROM bonsai WHERE uuid = 't1'").isNull());
        QVERIFY(!QFileInfo::exists(f.root + "/" + picture));
    }

    // A stored path whose folder is not the work's own: each file is removed
    // alone, one that leads outside the photo tree is refused, and one that a
    // cover or another row still names stays.
    void deleteOutsidePhotoTreeIsRefused()
    {
        Fixture f;
        Travail t("t1", std::nullopt, std::nullopt, 0, 0, {.uuid = "w1"});
        TravailWrites::insertTravail(t);
        // Lies in the root beside "photos", where the ".." in the path of p1 leads.
        TestEnv::writeFile(f.root + "/ormelune_notes.txt", "precious");
        TestEnv::writeFile(f.root + "/photos/bonsai_t1_A/p.jpg", "x");
        TestEnv::writeFile(f.root + "/photos/bonsai_t1_A/cover.jpg", "cover");
        TestEnv::writeFile(f.root + "/photos/bonsai_t1_A/shared.jpg", "shared");
        // Starts with "photos/" and still leaves that folder, so a check of the first letters
        // alone would accept it.
        f.db->insert("photo", Row{{"uuid", "p1"}, {"path", "photos/../ormelune_notes.txt"}, {"travail_uuid", "w1"}});
        // Backslashes must be read as separators: this is the p.jpg written above, and it has to
        // be deleted.
        f.db->insert("photo", Row{{"uuid", "p2"}, {"path", "photos\\bonsai_t1_A\\p.jpg"}, {"travail_uuid", "w1"}});
        f.db->insert("photo", Row{{"uuid", "p3"}, {"path", "photos/bonsai_t1_A/cover.jpg"}, {"travail_uuid", "w1"}});
        f.db->insert("photo", Row{{"uuid", "p4"}, {"path", "photos/bonsai_t1_A/shared.jpg"}, {"travail_uuid", "w1"}});
        // The same file as p4, but owned by w2. Removing w1 must not take the picture from the
        // other row.
        f.db->insert("photo", Row{{"uuid", "p5"}, {"path", "photos/bonsai_t1_A/shared.jpg"}, {"travail_uuid", "w2"}});
        // Makes p3's picture the tree's cover.
        f.db->update("bonsai", Row{{"cover_photo_path", "photos/bonsai_t1_A/cover.jpg"}}, "uuid = 't1'");
        WorkActions::remove("w1");
        QVERIFY(QFileInfo::exists(f.root + "/ormelune_notes.txt"));
        // The only one of the four files that may go: it lies inside the photo folders and nothing
        // else names it.
        QVERIFY(!QFileInfo::exists(f.root + "/photos/bonsai_t1_A/p.jpg"));
        QVERIFY(QFileInfo::exists(f.root + "/photos/bonsai_t1_A/cover.jpg"));
        QVERIFY(QFileInfo::exists(f.root + "/photos/bonsai_t1_A/shared.jpg"));
        QVERIFY(f.env.log().has(Log::Channel::Console, "🚨"));
    }

    // A picture in a folder of the work that a tree's, pot's or species'
    // cover names stays when the work goes, however the row writes its
    // path; the rest of the work's folders goes.
    void deleteKeepsPicturesOtherRowsName_data()
    {
        // "table" and "column" say where the picture is named, "form" how its path is written, and
        // "olderFolder" in which of the work's two folders it lies.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("olderFolder");
        QTest::newRow("tree cover") << "bonsai"
                                    << "cover_photo_path"
                                    << "relative" << false;
        QTest::newRow("pot cover written with \\") << "pot"
                                                   << "cover_photo_path"
                                                   << "backslash" << false;
        QTest::newRow("species picture written absolute") << "espece"
                                                          << "photo_path"
                                                          << "absolute" << false;
        QTest::newRow("tree cover in a folder of an older name of the work") << "bonsai"
                                                                             << "cover_photo_path"
                                                                             << "relative" << true;
    }

    void deleteKeepsPicturesOtherRowsName()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, form);
        QFETCH(bool, olderFolder);
        Fixture f;
        Travail t("t1", std::nullopt, std::nullopt, 0, 0, {.uuid = "w1"});
        TravailWrites::insertTravail(t);
        // Both rows exist in every case; the data row decides which owner gets the path.
        f.db->insert("pot", Row{{"uuid", "p1"}, {"nom", "Rond"}});
        f.db->insert("espece", Row{{"uuid", "e1"}, {"nom", "Érable"}});
        // Both folders carry w1 in their name, so both count as the work's own, even though the
        // photo rows point only to the first.
        const QString own = "photos/bonsai_t1_A/travaux/travail_w1_A_Taille";
        const QString older = "photos/bonsai_t1_A/travaux/travail_w1_Ancien";
        // With olderFolder the named picture is one that no photo row mentions, so the cover alone
        // has to protect it.
        const QString named = (olderFolder ? older : own) + "/photo_1.jpg";
        TestEnv::writeFile(f.root + "/" + own + "/photo_1.jpg", "kept");
        TestEnv::writeFile(f.root + "/" + own + "/photo_2.jpg", "gone");
        TestEnv::writeFile(f.root + "/" + older + "/photo_1.jpg", "kept");
        TestEnv::writeFile(f.root + "/" + older + "/faces/photo_3.jpg", "gone");
        f.db->insert("photo", Row{{"uuid", "ph1"}, {"path", own + "/photo_1.jpg"}, {"travail_uuid", "w1"}});
        f.db->insert("photo", Row{{"uuid", "ph2"}, {"path", own + "/photo_2.jpg"}, {"travail_uuid", "w1"}});
        // Three spellings of one file: relative, with backslashes, or with the root in front. A
        // plain text comparison would match only the first.
        QString stored = named;
        if (form == "backslash")
            stored.replace('/', '\\');
        else if (form == "absolute")
            stored = f.root + "/" + named;
        const QString owner = table == "bonsai" ? "t1" : table == "pot" ? "p1" : "e1";
        f.db->update(table, Row{{column, stored}}, "uuid = ?", {owner});

        QCOMPARE(WorkActions::remove("w1"), 1);

        QVERIFY(QFileInfo::exists(f.root + "/" + named));
        // The owner keeps its path exactly as written; the removal does not rewrite it in another
        // form.
        QCOMPARE(f.db->scalar(QString("SELECT %1 FROM %2 WHERE uuid = ?").arg(column, table), {owner}).toString(),
                 stored);
        QVERIFY(!QFileInfo::exists(f.root + "/" + own + "/photo_2.jpg"));
        // The subfolder goes even when its parent has to stay for the named picture.
        QVERIFY(!QFileInfo::exists(f.root + "/" + older + "/faces"));
        // Only the folder holding the named picture is left. With olderFolder true, the current
        // folder is gone and the older one remains, and the other way round when it is false.
        QCOMPARE(QFileInfo::exists(f.root + "/" + own), !olderFolder);
        QCOMPARE(QFileInfo::exists(f.root + "/" + older), olderFolder);
    }

    void deleteFuturePlannedWorks()
    {
        Fixture f(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        // Times are on 15 March 2026 plus the given days, so the fixture's 10:00 falls between the
        // two works of today.
        auto add = [&](const QString &uuid, QTime time, qint64 done, const QString &step, int days = 0) {
            f.db->insert("travail",
                         Row{{"uuid", uuid},
                             {"bonsai_uuid", "t1"},
                             {"done", done},
                             {"planned_date", ms(QDate(2026, 3, 15).addDays(days), time)},
                             {"template_step_uuid", step}});
        };
        add("earlier today", QTime(9, 0), 0, "s1");
        add("later today", QTime(11, 0), 0, "s1");
        // 300 days on is 9 January 2027: without a year given, the removal has no upper limit.
        add("next year", QTime(9, 0), 0, "s2", 300);
        add("done future", QTime(9, 0), 1, "s1", 3);
        add("other step", QTime(9, 0), 0, "s3", 3);
        f.db->insert("travaux_substrat", Row{{"uuid", "m1"}, {"travail_uuid", "later today"}});
        // An empty list of steps means no work at all, not every work, so all five stay.
        WorkActions::removeFuturePlannedForTemplate("t1", {});
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 5);
        // The last id contains a quote and SQL text. It must be handled as a plain value that
        // matches no step; as part of the statement it would select every row.
        WorkActions::removeFuturePlannedForTemplate("t1", {"s1", "s2", "') OR 1=1 --"});
        // Left are the work already past at 10:00, the done one and the one whose step was not
        // asked for.
        QCOMPARE(f.db->scalar("SELECT group_concat(uuid) FROM (SELECT uuid FROM travail ORDER BY uuid)").toString(),
                 QString("done future,earlier today,other step"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travaux_substrat"), 0);
        // Two works and the mix line of "later today".
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 3);
    }

    // Only the works whose day group (or, without one, planned date) is in
    // the year go; their pictures and own reminders go with them.
    void deleteFuturePlannedWorksOfOneYear()
    {
        // Late in the year, so that planned works fall on both sides of the new year.
        Fixture f(QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
        auto add = [&](const QString &uuid, QDate day, const QVariant &group) {
            f.db->insert("travail",
                         Row{{"uuid", uuid},
                             {"bonsai_uuid", "t1"},
                             {"done", 0},
                             {"planned_date", ms(day, QTime(9, 0))},
                             {"group_uuid", group},
                             {"template_step_uuid", "s1"}});
        };
        add("dec", QDate(2026, 12, 15), "0a1b2c3d-20261215");
        // Planned for 2 January 2027, but its group ends in 20261230. The group's day decides, so
        // the work belongs to 2026 and goes.
        add("moved into january", QDate(2027, 1, 2), "0a1b2c3d-20261230");
        add("next year", QDate(2027, 1, 10), "0a1b2c3d-20270110");
        // Without a group the planned date has to give the year: 20 December 2026 goes, and 20
        // January 2027 below stays.
        add("no group, this year", QDate(2026, 12, 20), QVariant());
        add("no group, next year", QDate(2027, 1, 20), QVariant());
        f.db->insert("photo", Row{{"uuid", "p"}, {"path", "photos/x.jpg"}, {"travail_uuid", "dec"}});
        f.db->insert("notifications", Row{{"id", 1}, {"uuid", "dec_1"}, {"travail_uuid", "dec"}});
        WorkActions::removeFuturePlannedForTemplate("t1", {"s1"}, 2026);
        // These are two uuids, not three: the second contains a comma itself.
        QCOMPARE(f.db->scalar("SELECT group_concat(uuid) FROM (SELECT uuid FROM travail ORDER BY uuid)").toString(),
                 QString("next year,no group, next year"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo") + f.count("SELECT COUNT(*) FROM notifications"), 0);
    }
};

} // namespace ormelune

// QTEST_GUILESS_MAIN runs the tests without a GUI application. The .moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ormelune::TestWorkActionsRecords)
#include "test_work_actions_records.moc"
