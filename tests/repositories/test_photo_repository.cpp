#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/photo_repository.h"
#include "storage/database_core.h"
#include "support/db_fixture.h"

#include <QtTest>

namespace ormelune {

using Fixture = PhotoRowsFixture;

class TestPhotoRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Reading a work's photos never deletes: the row of a missing file stays
    // for the audit, with no tombstone, and the next read says the same.
    void missingFilesAreReportedNotDeleted()
    {
        Fixture f;
        TestEnv::writeFile(f.root + "/photos/w/a.jpg", "x");
        TestEnv::writeFile(f.root + "/photos/w/c.jpg", "x");
        TestEnv::writeFile(f.env.home() + "/abs.jpg", "x");
        f.photo("a", "photos/w/a.jpg", 1);
        f.photo("b", "photos/w/missing.jpg", 2);
        f.photo("c", "photos\\w\\c.jpg", 3); // stored with Windows separators
        f.photo("d", f.env.home() + "/abs.jpg", 4);
        f.photo("e", "", 5);
        f.db->insert("photo",
                     Row{{"uuid", "f"}, {"path", "photos/w/a.jpg"}, {"travail_uuid", "w1"}, {"created_at", "x"}});
        auto &repo = PhotoRepository::instance();
        for (int pass = 0; pass < 2; ++pass) {
            const auto photos = repo.fetchPhotosForTravail("w1");
            QStringList uuids;
            for (const PhotoRecord &photo : photos)
                uuids.append(photo.uuid);
            QCOMPARE(uuids, (QStringList{"a", "c", "d", "f"})); // text sorts after integers
            QCOMPARE(photos.first().path, QString("photos/w/a.jpg"));
            QCOMPARE(photos.first().travailUuid, QString("w1"));
            QCOMPARE(photos.first().createdAt, qint64(1));
            QCOMPARE(photos.last().createdAt, qint64(0));
        }
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 6);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
    }

    // The photos of many works in one read: each work's oldest first, as
    // the one-work read orders them, the files not looked at; a work without
    // photo, or unknown, is absent; a uuid holding quotes is only a value.
    void manyWorksReadTogether()
    {
        Fixture f;
        TestEnv::writeFile(f.root + "/photos/w/a.jpg", "x");
        f.photo("a", "photos/w/a.jpg", 1);
        f.photo("b", "photos/w/missing.jpg", 2);
        f.photo("e", "", 5);
        f.db->insert("photo",
                     Row{{"uuid", "f"}, {"path", "photos/w/f.jpg"}, {"travail_uuid", "w1"}, {"created_at", "x"}});
        f.photo("g", "photos/w2/g.jpg", 9, "w2");
        f.photo("h", "photos/w2/h.jpg", 3, "w2");
        f.photo("q", "photos/q.jpg", 1, "w\"3\"');--");
        f.photo("o", "photos/other.jpg", 1, "w4");
        const QHash<QString, QList<PhotoRecord>> read =
            PhotoRepository::instance().fetchPhotosForTravaux({"w1", "w2", "w\"3\"');--", "none"});
        QCOMPARE(read.keys().size(), 3);
        const auto uuids = [&read](const QString &work) {
            QStringList out;
            for (const PhotoRecord &photo : read.value(work))
                out.append(photo.uuid);
            return out;
        };
        QCOMPARE(uuids("w1"), (QStringList{"a", "b", "f"}));
        QCOMPARE(uuids("w2"), (QStringList{"h", "g"}));
        QCOMPARE(uuids("w\"3\"');--"), QStringList{"q"});
        QCOMPARE(read.value("w1").last().createdAt, qint64(0));
        QVERIFY(PhotoRepository::instance().fetchPhotosForTravaux({}).isEmpty());
        // Keeping the files on disk is asked apart.
        QCOMPARE(PhotoRepository::photosOnDisk(read.value("w1")).size(), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 8);
    }

    void lists()
    {
        Fixture f;
        auto &repo = PhotoRepository::instance();
        f.db->insert("travail", Row{{"uuid", "w1"}, {"bonsai_uuid", "t1"}, {"tache_type_uuid", "tt"}});
        f.photo("a", "photos/a.jpg", 1);
        f.photo(QVariant(), "photos/nouuid.jpg", 2);
        f.photo("c", "", 3);
        f.photo("d", "photos/d.jpg", 4, "");
        QCOMPARE(repo.fetchUuidPathsForTravail("w1"), (QList<PhotoUuidPath>{{"photos/a.jpg", "a"}, {"", "c"}}));
        QCOMPARE(repo.fetchTravailUuidsWithPhotos("t1"), (QSet<QString>{"w1"}));
        QCOMPARE(repo.fetchBonsaiPhotosWithFaces("t1").first().path, QString("photos/d.jpg"));
    }

    // What a tree's sheet reads: a work's stored paths oldest first (a row
    // without uuid too), a photo's path by uuid, and the tree's own newest
    // picture of a type, never one of its works'.
    void sheetReads()
    {
        Fixture f;
        auto &repo = PhotoRepository::instance();
        f.photo("a", "photos/a.jpg", 1);
        f.photo(QVariant(), "photos/nouuid.jpg", 2);
        f.photo("c", "photos/c.jpg", 0);
        QCOMPARE(repo.fetchPathsForTravail("w1"), (QStringList{"photos/c.jpg", "photos/a.jpg", "photos/nouuid.jpg"}));
        QCOMPARE(repo.fetchPhotoPath("a"), QString("photos/a.jpg"));
        QCOMPARE(repo.fetchPhotoPath("absent"), QString());

        const auto own = [&](const QString &uuid, const QString &type, qint64 createdAt, const QVariant &work = {}) {
            f.db->insert("photo",
                         Row{{"uuid", uuid},
                             {"path", "photos/" + uuid + ".jpg"},
                             {"bonsai_uuid", "t1"},
                             {"travail_uuid", work},
                             {"type", type},
                             {"created_at", createdAt}});
        };
        own("old", "cover", 5);
        own("new", "cover", 6);
        own("work", "cover", 9, "w1");
        own("face", "nebari", 9);
        QCOMPARE(repo.fetchNewestBonsaiPhotoPath("t1", "cover"), QString("photos/new.jpg"));
        QCOMPARE(repo.fetchNewestBonsaiPhotoPath("t1", "nebari"), QString("photos/face.jpg"));
        QCOMPARE(repo.fetchNewestBonsaiPhotoPath("t1", "gauche"), QString());
        QCOMPARE(repo.fetchNewestBonsaiPhotoPath("t2", "cover"), QString());
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestPhotoRepository)
#include "test_photo_repository.moc"
