/*
 * Checks that setting a cover keeps the owner row and the photo rows in agreement. One test takes
 * a pot through a blocked change, the same change let through, then a path without a photo row,
 * and ends with a travail cover. Each stage starts from the rows the previous one left, so their
 * order matters.
 */
#include "platform/sqlite_database.h"
#include "services/photos/photo_covers.h"
#include "support/db_fixture.h"

#include <QtTest>

namespace ormelune {

class TestPhotoCovers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The pot's cover and its photos' types change together; a picture no
    // row records keeps the pot's former cover uuid.
    void potCoverAndPhotoTypesChangeTogether()
    {
        DbFixture f;
        f.db->insert("pot",
                     Row{{"uuid", "p1"},
                         {"nom", "Rond"},
                         {"cover_photo_path", "photos/old.jpg"},
                         {"cover_photo_uuid", "old"},
                         {"updated_at", 1}});
        f.db->insert("photo", Row{{"uuid", "old"}, {"path", "photos/old.jpg"}, {"pot_uuid", "p1"}, {"type", "cover"}});
        f.db->insert("photo", Row{{"uuid", "new"}, {"path", "photos/new.jpg"}, {"pot_uuid", "p1"}, {"type", "pot"}});

        // Makes the promotion of the new cover photo fail, so whatever the call wrote before it
        // has to be undone.
        SqliteDatabase::injectFaultForTesting(13 /* SQLITE_FULL */, 1, "UPDATE photo SET type = 'cover'");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, PhotoCovers::setPotCover("p1", "photos/new.jpg"));
        SqliteDatabase::clearFaultsForTesting();
        QCOMPARE(f.db->scalar("SELECT cover_photo_uuid FROM pot").toString(), QString("old"));
        // Sorted by uuid, "new" comes before "old": "pot,cover" means the old photo is still the
        // cover, "cover,pot" further down that the two have swapped.
        QCOMPARE(f.db->scalar("SELECT group_concat(type, ',') FROM (SELECT type FROM photo ORDER BY uuid)").toString(),
                 QString("pot,cover"));

        PhotoCovers::setPotCover("p1", "photos/new.jpg");
        QCOMPARE(f.db->scalar("SELECT cover_photo_path || ' ' || cover_photo_uuid FROM pot").toString(),
                 QString("photos/new.jpg new"));
        QCOMPARE(f.db->scalar("SELECT group_concat(type, ',') FROM (SELECT type FROM photo ORDER BY uuid)").toString(),
                 QString("cover,pot"));

        // Only the path moves on here; photo "new" still loses its cover type, which leaves no
        // cover photo at all.
        PhotoCovers::setPotCover("p1", "photos/unrecorded.jpg");
        QCOMPARE(f.db->scalar("SELECT cover_photo_path || ' ' || cover_photo_uuid FROM pot").toString(),
                 QString("photos/unrecorded.jpg new"));
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM photo WHERE type = 'cover'").toLongLong(), 0);

        // Photo "old" names no travail, yet its uuid replaces "x": the lookup goes by path.
        f.db->insert("travail", Row{{"uuid", "w1"}, {"bonsai_uuid", "t1"}, {"cover_photo_uuid", "x"}});
        PhotoCovers::setTravailCover("w1", "photos/old.jpg");
        QCOMPARE(f.db->scalar("SELECT cover_photo_path || ' ' || cover_photo_uuid FROM travail").toString(),
                 QString("photos/old.jpg old"));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestPhotoCovers)
#include "test_photo_covers.moc"
