/*
 * Checks that deleting a pot and saving the pot form either go through whole or change nothing, in
 * the tables and in the photo folders alike. Each test sets up its own Fixture, writes rows and
 * picture files into it directly, then makes one chosen SQL statement fail and compares what is
 * left with what was there before. Two of the tests go on to repeat the same call without the
 * fault and check the finished result: rows, tombstones in deletion_log, folders. Faults are armed
 * and cleared through static calls, so a test clears its own before it goes on.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/pot_repository.h"
#include "services/catalogue/pot_service.h"
#include "storage/rename_journal.h"
#include "support/db_fixture.h"
#include "support/image_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

namespace ormelune {

namespace {

// Rows go in past the service, with no files beside them: a test that needs a picture on disk
// writes it under root at the same relative path.
struct Fixture : DbFixture
{
    void pot(const QString &uuid, const QString &nom)
    {
        db->insert("pot", Row{{"uuid", uuid}, {"nom", nom}, {"created_at", 1}});
    }
    void photo(const QString &uuid, const QString &pot, const QVariant &type, qint64 createdAt, const QVariant &path)
    {
        db->insert("photo",
                   Row{{"uuid", uuid}, {"pot_uuid", pot}, {"type", type}, {"created_at", createdAt}, {"path", path}});
    }
    qint64 count(const QString &sql) { return db->scalar(sql).toLongLong(); }
};

} // namespace

class TestPotService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Whichever step of the deletion fails, the pot stays whole: its row,
    // its photo rows, the trees planted in it, no tombstone, its pictures.
    void aFailureMidwayLeavesThePotWhole_data()
    {
        // Each text picks one statement of the deletion. Were the SQL worded otherwise, the fault
        // would not fire, nothing would be thrown and the row would fail.
        QTest::addColumn<QString>("failingStatement");
        QTest::newRow("photo rows") << "DELETE FROM photo";
        QTest::newRow("trees") << "UPDATE bonsai";
        QTest::newRow("the pot itself") << "DELETE FROM pot";
    }
    void aFailureMidwayLeavesThePotWhole()
    {
        QFETCH(QString, failingStatement);
        Fixture f;
        f.pot("p1", "Rond");
        // updated_at is 1 so that a stamp taken from the clock would show.
        f.db->insert("bonsai", Row{{"uuid", "t1"}, {"nom", "x"}, {"pot_uuid", "p1"}, {"updated_at", 1}});
        f.photo("ph", "p1", "pot", 1, "photos/pot_p1_Rond/a.jpg");
        TestEnv::writeFile(f.root + "/photos/pot_p1_Rond/a.jpg", "x");

        SqliteDatabase::injectFaultForTesting(13 /* SQLITE_FULL */, 1, failingStatement);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, PotService::deletePot("p1"));
        SqliteDatabase::clearFaultsForTesting();

        QCOMPARE(f.count("SELECT COUNT(*) FROM pot"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 1);
        // Both conditions in one count: a tree unlinked or merely re-stamped would give 0.
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai WHERE pot_uuid = 'p1' AND updated_at = 1"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
        QVERIFY(QFileInfo::exists(f.root + "/photos/pot_p1_Rond/a.jpg"));
        // The counts above cannot tell a rollback from a transaction left open, so that is asked
        // separately.
        QVERIFY(!f.db->inTransaction());
    }

    // Whichever write of the pot form's save fails (renamed, a new cover),
    // nothing of it is stored: the name and the cover stay, the old picture
    // stays and the copy of the new one goes.
    void formSaveFailingMidwayStoresNothing_data()
    {
        QTest::addColumn<QString>("failingStatement");
        QTest::newRow("the pot's row") << "UPDATE pot SET nom";
        QTest::newRow("the old cover's row") << "DELETE FROM photo";
        QTest::newRow("the new cover's row") << "INSERT INTO photo";
        QTest::newRow("the pot's cover") << "UPDATE pot SET cover_photo_path";
    }
    void formSaveFailingMidwayStoresNothing()
    {
        QFETCH(QString, failingStatement);
        Fixture f;
        const QString cover = "photos/pot_p1_Rond/c.jpg";
        f.pot("p1", "Rond");
        f.db->execute("UPDATE pot SET cover_photo_path = ?, cover_photo_uuid = 'c'", {cover});
        f.photo("c", "p1", "cover", 1, cover);
        ImageFixtures::write(f.root + "/" + cover, ImageFixtures::jpeg(ImageFixtures::marked(40, 30)));
        const QString picture = ImageFixtures::write(f.env.home() + "/pictures/nouvelle.jpg",
                                                     ImageFixtures::jpeg(ImageFixtures::marked(60, 40)));
        // opened is the pot as read before the edit, edited the same uuid under a new name. One
        // form serves both saves, which works because the failed one leaves opened true to the
        // table.
        const PotFormSave form{.opened = PotRepository::instance().fetchPotByUuid("p1"),
                               .edited = Pot("Ovale", {.uuid = "p1"}),
                               .picture = picture};
        // Whole rows are kept, so a change to any column shows, not just to the name and cover.
        const QList<Row> before = f.db->query("SELECT * FROM pot");

        SqliteDatabase::injectFaultForTesting(13 /* SQLITE_FULL */, 1, failingStatement);
        QVERIFY_THROWS_EXCEPTION(std::exception, PotService::saveForm(form));
        // Cleared before the second save below, which runs the same statement and must succeed.
        SqliteDatabase::clearFaultsForTesting();

        QCOMPARE(f.db->query("SELECT * FROM pot"), before);
        // A leftover row for the new cover would give two uuids joined by a comma, a lost old one
        // an empty text.
        QCOMPARE(f.db->scalar("SELECT group_concat(uuid) FROM photo").toString(), QString("c"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
        QCOMPARE(QDir(f.root + "/photos").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"pot_p1_Rond"});
        QCOMPARE(QDir(f.root + "/photos/pot_p1_Rond").entryList(QDir::Files), QStringList{"c.jpg"});
        QVERIFY(!QFileInfo::exists(RenameJournal::filePath()));

        // Saved again, all of it is stored.
        const std::optional<Pot> saved = PotService::saveForm(form);
        QVERIFY(saved);
        QCOMPARE(saved->nom(), QString("Ovale"));
        QVERIFY(saved->coverPhotoPath().value_or(QString()).startsWith("photos/pot_p1_Ovale/photo_"));
        // One file only: the new picture is in, and c.jpg has not followed into the renamed
        // folder.
        QCOMPARE(QDir(f.root + "/photos/pot_p1_Ovale").entryList(QDir::Files).size(), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE uuid = 'c'"), 1);
    }

    void deleteClearsTreesThenFolders()
    {
        Fixture f;
        f.pot("p1", "Rond");
        f.db->insert("bonsai", Row{{"uuid", "t1"}, {"nom", "x"}, {"pot_uuid", "p1"}, {"updated_at", 1}});
        f.db->insert("bonsai", Row{{"uuid", "t2"}, {"nom", "y"}, {"pot_uuid", "p1"}, {"updated_at", 1}});
        f.photo("ph", "p1", "pot", 1, "photos/pot_p1_Rond/a.jpg");
        TestEnv::writeFile(f.root + "/photos/pot_p1_Rond/a.jpg", "x");
        // Same uuid, other name, and no photo row pointing at it: this folder can only be found by
        // the pot's uuid.
        TestEnv::writeFile(f.root + "/photos/pot_p1_Ancien/b.jpg", "x");

        SqliteDatabase::injectFaultForTesting(10 /* SQLITE_IOERR */, 1, "DELETE FROM pot");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, PotService::deletePot("p1"));
        SqliteDatabase::clearFaultsForTesting();
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai WHERE pot_uuid = 'p1'"), 2);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
        QVERIFY(QFileInfo::exists(f.root + "/photos/pot_p1_Rond/a.jpg"));

        PotService::deletePot("p1");
        QCOMPARE(f.count("SELECT COUNT(*) FROM pot"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 0);
        // Exact equality works because the test clock stands still unless a test advances it.
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai WHERE pot_uuid IS NULL AND updated_at = "
                         + QString::number(Clock::nowMs())),
                 2);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE uuid = 'p1' AND type = 'pot'"), 1);
        // Its picture goes with its tombstone too.
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE uuid = 'ph' AND type = 'photo'"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 2);
        QVERIFY(!QFileInfo::exists(f.root + "/photos/pot_p1_Rond"));
        QVERIFY(!QFileInfo::exists(f.root + "/photos/pot_p1_Ancien"));

        // Now unknown: no tombstone, but a folder left behind (a clean-up
        // that failed after the commit) goes when the delete is tried again.
        TestEnv::writeFile(f.root + "/photos/pot_p1_Rond/a.jpg", "x");
        // p2 has no row either, yet its folder must survive: the retry clears by uuid, not every
        // folder without a pot.
        TestEnv::writeFile(f.root + "/photos/pot_p2_Ovale/b.jpg", "keep");
        PotService::deletePot("p1");
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 2);
        QVERIFY(!QFileInfo::exists(f.root + "/photos/pot_p1_Rond"));
        QVERIFY(QFileInfo::exists(f.root + "/photos/pot_p2_Ovale/b.jpg"));

        // A pot this installation never had leaves no tombstone to travel.
        PotService::deletePot("p-never");
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE uuid = 'p-never'"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 2);
    }
};

} // namespace ormelune

// No GUI is needed, so a core application runs the slots; the .moc include has to follow because
// the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(ormelune::TestPotService)
#include "test_pot_service.moc"
