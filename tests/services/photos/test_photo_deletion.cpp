/*
 * Checks that deleting a photo, by uuid or by path, removes its rows, clears the covers that
 * pointed to it, logs one tombstone and removes the file only when no row names it any more. The
 * first test walks through these cases on one database, each call starting from what the previous
 * one left. The second makes the tombstone fail and expects rows, cover and file to be as before.
 */
#include "platform/sqlite_database.h"
#include "services/photos/photo_deletion.h"
#include "support/db_fixture.h"

#include <QtTest>

namespace ormelune {

namespace {

struct Fixture : PhotoRowsFixture
{
    // The folder is made first, since opening a QFile does not create it. The content is a dummy:
    // these tests look only at whether the file exists.
    void file(const QString &path)
    {
        QFile out(root + "/" + path);
        QVERIFY(QDir().mkpath(QFileInfo(out).absolutePath()));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("jpeg");
    }
    bool exists(const QString &path) const { return QFileInfo::exists(root + "/" + path); }
};

} // namespace

class TestPhotoDeletion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows and covers first, then the file once nothing names it.
    void deletesRepairCoversThenTheFile()
    {
        Fixture f;
        f.photo("a", "photos/a.jpg", 1);
        f.photo("b1", "photos/shared.jpg", 2);
        f.photo("b2", "photos/shared.jpg", 3);
        f.file("photos/a.jpg");
        f.file("photos/shared.jpg");
        // The owners point to their photos in different ways: bonsai and espece by path and uuid,
        // pot by path alone, travail by the uuid of a photo that does not exist.
        f.db->insert(
            "bonsai",
            Row{{"uuid", "t1"}, {"nom", "x"}, {"cover_photo_path", "photos/a.jpg"}, {"cover_photo_uuid", "a"}});
        f.db->insert("espece",
                     Row{{"uuid", "e1"}, {"nom", "x"}, {"photo_path", "photos/a.jpg"}, {"cover_photo_uuid", "a"}});
        f.db->insert("pot", Row{{"uuid", "p1"}, {"nom", "x"}, {"cover_photo_path", "photos/shared.jpg"}});
        f.db->insert("travail", Row{{"uuid", "w9"}, {"bonsai_uuid", "t1"}, {"cover_photo_uuid", "ghost"}});

        PhotoDeletion::deleteByUuid("a");
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE uuid = 'a'"), 0);
        // COALESCE is null only when both columns are, so one check covers the path and the uuid.
        QVERIFY(!f.db->scalar("SELECT COALESCE(cover_photo_path, cover_photo_uuid) FROM bonsai").isValid());
        QVERIFY(!f.db->scalar("SELECT COALESCE(photo_path, cover_photo_uuid) FROM espece").isValid());
        QVERIFY(!f.exists("photos/a.jpg"));

        // Another row still names the file: it stays.
        PhotoDeletion::deleteByUuid("b1", "photos/shared.jpg");
        // Of a, b1 and b2 only b2 is left, and it is what keeps shared.jpg on disk.
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 1);
        QVERIFY(f.exists("photos/shared.jpg"));
        PhotoDeletion::deleteByPath("photos/shared.jpg");
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 0);
        QVERIFY(!f.db->scalar("SELECT cover_photo_path FROM pot").isValid());
        QVERIFY(!f.exists("photos/shared.jpg"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 3); // one per call

        // No row goes, so no tombstone is added to the three, but the dangling cover is still
        // cleared.
        PhotoDeletion::deleteByUuid("ghost");
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 3);
        QVERIFY(!f.db->scalar("SELECT cover_photo_uuid FROM travail").isValid());
    }

    // SQLite rolls the whole delete back when its tombstone is written (a
    // full disk, here a trigger): the rest must not commit on its own, and
    // the file stays.
    void deleteNeverCommitsWithoutItsTombstone_data()
    {
        QTest::addColumn<bool>("byPath");
        QTest::newRow("by uuid") << false;
        QTest::newRow("by path") << true;
    }
    void deleteNeverCommitsWithoutItsTombstone()
    {
        QFETCH(bool, byPath);
        Fixture f;
        f.photo("a", "photos/a.jpg", 1);
        f.file("photos/a.jpg");
        f.db->insert(
            "bonsai",
            Row{{"uuid", "t1"}, {"nom", "x"}, {"cover_photo_path", "photos/a.jpg"}, {"cover_photo_uuid", "a"}});
        // RAISE(ROLLBACK) ends the whole transaction, not just the failed insert; a statement run
        // after it would commit by itself.
        f.db->execute("CREATE TRIGGER full_disk BEFORE INSERT ON deletion_log "
                      "BEGIN SELECT RAISE(ROLLBACK, 'database or disk is full'); END");
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, byPath ? PhotoDeletion::deleteByPath("photos/a.jpg") : PhotoDeletion::deleteByUuid("a"));
        // The row and the cover are both checked, as either could have been changed outside the
        // ended transaction.
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 1);
        QCOMPARE(f.db->scalar("SELECT cover_photo_uuid FROM bonsai").toString(), QString("a"));
        QVERIFY(!f.db->inTransaction());
        QVERIFY(f.exists("photos/a.jpg"));
    }
};

} // namespace ormelune

// No picture is decoded here, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(ormelune::TestPhotoDeletion)
#include "test_photo_deletion.moc"
