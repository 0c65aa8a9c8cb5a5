/*
 * Checks the photo record service at the level of database rows; no picture files are made.
 * Deletes must report how many rows went, clear the covers that pointed to them and log one
 * tombstone per call that removed something, or change nothing if the tombstone cannot be written.
 * Cover changes must move the owner's path and uuid together with the photo types. Each test fills
 * its own fixture, then calls the shared service instance and reads the tables back with plain
 * SQL.
 */
#include "platform/sqlite_database.h"
#include "services/photos/photo_record_service.h"
#include "support/db_fixture.h"

#include <QtTest>

namespace ormelune {

namespace {

struct Fixture : DbFixture
{
    // Adds a photo of type travail, tied to bonsai t1 and by default to travail w1. The uuid and
    // path are QVariants, so a null can be stored as well.
    void photo(const QVariant &uuid, const QVariant &path, qint64 createdAt, const QString &travail = "w1")
    {
        db->insert("photo",
                   Row{{"uuid", uuid},
                       {"path", path},
                       {"travail_uuid", travail},
                       {"bonsai_uuid", "t1"},
                       {"type", "travail"},
                       {"created_at", createdAt}});
    }
    // A null result reads as 0 here, so checks for a null column use scalar() and isValid()
    // instead.
    qint64 count(const QString &sql) { return db->scalar(sql).toLongLong(); }
};

} // namespace

class TestPhotoRecordService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deletesRepairCovers()
    {
        Fixture f;
        auto &repo = PhotoRecordService::instance();
        f.photo("a", "photos/a.jpg", 1);
        f.photo("b1", "photos/shared.jpg", 2);
        f.photo("b2", "photos/shared.jpg", 3);
        // Each owner refers to its photo differently: bonsai and espece by path and uuid, pot by
        // path alone, travail by a uuid no photo has. Together they show that both kinds of
        // reference are followed.
        f.db->insert(
            "bonsai",
            Row{{"uuid", "t1"}, {"nom", "x"}, {"cover_photo_path", "photos/a.jpg"}, {"cover_photo_uuid", "a"}});
        f.db->insert("espece",
                     Row{{"uuid", "e1"}, {"nom", "x"}, {"photo_path", "photos/a.jpg"}, {"cover_photo_uuid", "a"}});
        f.db->insert("pot", Row{{"uuid", "p1"}, {"nom", "x"}, {"cover_photo_path", "photos/shared.jpg"}});
        f.db->insert("travail", Row{{"uuid", "w9"}, {"bonsai_uuid", "t1"}, {"cover_photo_uuid", "ghost"}});

        QCOMPARE(repo.deletePhoto("a"), 1);
        // COALESCE gives null only if both columns are null, so a cover cleared by half would fail
        // here.
        QVERIFY(!f.db->scalar("SELECT COALESCE(cover_photo_path, cover_photo_uuid) FROM bonsai").isValid());
        QVERIFY(!f.db->scalar("SELECT COALESCE(photo_path, cover_photo_uuid) FROM espece").isValid());
        // Rows b1 and b2 share this path and go in one call: the result is 2, but the log grows by
        // one, from 1 to 2.
        QCOMPARE(repo.deletePhotoByPath("photos/shared.jpg"), 2);
        QVERIFY(!f.db->scalar("SELECT cover_photo_path FROM pot").isValid());
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 2); // one per call

        // With no such photo the result is 0 and the log stays at 2, yet the travail that named
        // "ghost" still loses its cover uuid.
        QCOMPARE(repo.deletePhoto("ghost"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 2);
        QVERIFY(!f.db->scalar("SELECT cover_photo_uuid FROM travail").isValid());
    }

    // SQLite rolls the whole delete back when its tombstone is written (a
    // full disk, here a trigger): the rest must not commit on its own.
    void deleteNeverCommitsWithoutItsTombstone_data()
    {
        // Both ways of deleting go through the same failure, since each must keep its rows and its
        // tombstone in one transaction.
        QTest::addColumn<bool>("byPath");
        QTest::newRow("by uuid") << false;
        QTest::newRow("by path") << true;
    }
    void deleteNeverCommitsWithoutItsTombstone()
    {
        QFETCH(bool, byPath);
        Fixture f;
        f.photo("a", "photos/a.jpg", 1);
        f.db->insert(
            "bonsai",
            Row{{"uuid", "t1"}, {"nom", "x"}, {"cover_photo_path", "photos/a.jpg"}, {"cover_photo_uuid", "a"}});
        // Unlike RAISE(ABORT), which undoes only the current statement, ROLLBACK closes the
        // transaction under the service. Anything the service ran afterwards would be committed on
        // its own.
        f.db->execute("CREATE TRIGGER full_disk BEFORE INSERT ON deletion_log "
                      "BEGIN SELECT RAISE(ROLLBACK, 'database or disk is full'); END");
        auto &repo = PhotoRecordService::instance();
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 byPath ? repo.deletePhotoByPath("photos/a.jpg") : repo.deletePhoto("a"));
        // The photo row and the bonsai's cover are both back, so neither was deleted or cleared
        // outside the transaction.
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 1);
        QCOMPARE(f.db->scalar("SELECT cover_photo_uuid FROM bonsai").toString(), QString("a"));
        // The service must also cope with a transaction SQLite has already ended, and leave none
        // open behind it.
        QVERIFY(!f.db->inTransaction());
    }

    // The pot's cover and its photos' types change together; a picture no
    // row records keeps the pot's former cover uuid.
    void potCoverAndPhotoTypesChangeTogether()
    {
        Fixture f;
        f.db->insert("pot",
                     Row{{"uuid", "p1"},
                         {"nom", "Rond"},
                         {"cover_photo_path", "photos/old.jpg"},
                         {"cover_photo_uuid", "old"},
                         {"updated_at", 1}});
        f.db->insert("photo", Row{{"uuid", "old"}, {"path", "photos/old.jpg"}, {"pot_uuid", "p1"}, {"type", "cover"}});
        f.db->insert("photo", Row{{"uuid", "new"}, {"path", "photos/new.jpg"}, {"pot_uuid", "p1"}, {"type", "pot"}});
        auto &records = PhotoRecordService::instance();

        // The fault hits the statement that promotes the new photo; the pot and the old photo must
        // then be found unchanged, whatever was written before it.
        SqliteDatabase::injectFaultForTesting(13 /* SQLITE_FULL */, 1, "UPDATE photo SET type = 'cover'");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, records.setPotCoverPhoto("p1", "photos/new.jpg"));
        // The fault is lifted before the same call is repeated, this time to succeed on the
        // unchanged rows.
        SqliteDatabase::clearFaultsForTesting();
        QCOMPARE(f.db->scalar("SELECT cover_photo_uuid FROM pot").toString(), QString("old"));
        // The types come in uuid order, "new" before "old": "pot,cover" is the state before the
        // change, "cover,pot" the one after it.
        QCOMPARE(f.db->scalar("SELECT group_concat(type, ',') FROM (SELECT type FROM photo ORDER BY uuid)").toString(),
                 QString("pot,cover"));

        records.setPotCoverPhoto("p1", "photos/new.jpg");
        QCOMPARE(f.db->scalar("SELECT cover_photo_path || ' ' || cover_photo_uuid FROM pot").toString(),
                 QString("photos/new.jpg new"));
        QCOMPARE(f.db->scalar("SELECT group_concat(type, ',') FROM (SELECT type FROM photo ORDER BY uuid)").toString(),
                 QString("cover,pot"));

        // No photo has this path, so the pot takes the path but keeps uuid "new". Photo "new" is
        // demoted all the same, and the count of cover photos falls to 0.
        records.setPotCoverPhoto("p1", "photos/unrecorded.jpg");
        QCOMPARE(f.db->scalar("SELECT cover_photo_path || ' ' || cover_photo_uuid FROM pot").toString(),
                 QString("photos/unrecorded.jpg new"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE type = 'cover'"), 0);

        // The photo found for this path belongs to the pot and names no travail; its uuid still
        // replaces "x", so the match is made on the path.
        f.db->insert("travail", Row{{"uuid", "w1"}, {"bonsai_uuid", "t1"}, {"cover_photo_uuid", "x"}});
        records.setTravailCoverPhoto("w1", "photos/old.jpg");
        QCOMPARE(f.db->scalar("SELECT cover_photo_path || ' ' || cover_photo_uuid FROM travail").toString(),
                 QString("photos/old.jpg old"));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestPhotoRecordService)
#include "test_photo_record_service.moc"
