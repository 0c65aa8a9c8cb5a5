/*
 * Checks BonsaiService::deleteBonsai and saveForm on rows and picture files together. Many tests
 * make one chosen SQL statement fail, then compare rows, tombstones in deletion_log and files with
 * what stood before. A deletion removes the tree's rows in one transaction and clears reminders
 * and folders after it, so a second call can finish that clean-up. A save compares the tree as
 * opened with the tree as edited and writes the difference. Fixture supplies the trees, works and
 * pictures that the tests share.
 */
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "services/catalogue/bonsai_service.h"
#include "storage/database_core.h"
#include "storage/rename_journal.h"
#include "support/db_fixture.h"
#include "support/image_fixtures.h"
#include "utils/errors.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QtTest>

namespace ormelune {

namespace {

struct Fixture : DbFixture
{
    void tree(const QString &uuid, const QString &nom)
    {
        db->insert("bonsai", Row{{"uuid", uuid}, {"nom", nom}, {"created_at", 1}, {"updated_at", 1}});
    }
    // The tree does not have to exist: the retry test stores a work of the unknown tree "ghost"
    // this way.
    void work(const QString &uuid, const QString &bonsai, qint64 planned)
    {
        db->insert("travail", Row{{"uuid", uuid}, {"bonsai_uuid", bonsai}, {"planned_date", planned}});
    }
    qint64 count(const QString &sql, const QVariantList &args = {}) { return db->scalar(sql, args).toLongLong(); }
    // "Chêne" with its cover, recorded as its "cover" photo.
    void treeWithCover()
    {
        ImageFixtures::write(root + "/" + kOldCover, ImageFixtures::jpeg(ImageFixtures::marked(40, 30)));
        // updated_at starts at 1, so a row written again can be told from one left alone. The
        // cover's path and uuid have to agree with the photo row below, since the tree names its
        // cover by both.
        db->insert("bonsai",
                   Row{{"uuid", "t1"},
                       {"nom", "Chêne"},
                       {"cover_photo_path", kOldCover},
                       {"cover_photo_uuid", "ph1"},
                       {"created_at", 1},
                       {"updated_at", 1}});
        db->insert("photo", Row{{"uuid", "ph1"}, {"path", kOldCover}, {"type", "cover"}, {"bonsai_uuid", "t1"}});
    }
    // Lies under the home folder and not under root/photos, so files() lists the service's copy of
    // it and not this picture.
    QString newPicture()
    {
        return ImageFixtures::write(env.home() + "/pictures/nouvelle.jpg",
                                    ImageFixtures::jpeg(ImageFixtures::marked(60, 40)));
    }
    // The tree form as the grower leaves it: renamed, a species typed that
    // has no sheet yet, a new cover.
    BonsaiFormSave renamedWithSpeciesAndCover()
    {
        // Reads the tree as stored at this moment, so treeWithCover has to run first. The edited
        // tree carries no cover fields: the new cover comes in through picture alone.
        const std::optional<Bonsai> opened = BonsaiRepository::instance().fetchBonsaiByUuid("t1");
        return {.opened = opened,
                .edited = Bonsai("Chêne vert", {.uuid = "t1", .espece = "Quercus ilex"}),
                .picture = newPicture()};
    }
    // Lists what really lies on disk, leftovers and stray copies included, with paths relative to
    // root as in the rows. Sorted because QDirIterator promises no order.
    QStringList files() const
    {
        QStringList out;
        QDirIterator it(root + "/photos", QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(root).relativeFilePath(it.next());
        out.sort();
        return out;
    }
    // The folder carries the tree's uuid and its name without the accent: "Chêne" gives "Chene".
    static inline const QString kOldCover = "photos/bonsai_t1_Chene/photo_1.jpg";
};

} // namespace

class TestBonsaiService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Whichever deletion of rows fails, the tree stays whole: its rows,
    // no tombstone, its reminders and its pictures.
    void aFailureMidwayLeavesTheTreeWhole_data()
    {
        // Each text picks the statement that fails. If the service no longer sent one of them,
        // nothing would be thrown and that case would fail, so a change to its SQL has to be
        // followed here.
        QTest::addColumn<QString>("failingStatement");
        QTest::newRow("care-programme links") << "DELETE FROM bonsai_culture_template";
        QTest::newRow("photo rows") << "DELETE FROM photo WHERE";
        QTest::newRow("mix lines") << "DELETE FROM travaux_substrat WHERE";
        QTest::newRow("works") << "DELETE FROM travail WHERE";
        QTest::newRow("the tree itself") << "DELETE FROM bonsai WHERE";
    }
    void aFailureMidwayLeavesTheTreeWhole()
    {
        QFETCH(QString, failingStatement);
        Fixture f;
        // The tree gets a row in each table named by a failing statement, so whatever ran before
        // the failure had something to remove and has to be put back.
        f.tree("t1", "A");
        f.work("w1", "t1", 10);
        f.db->insert("travaux_substrat", Row{{"uuid", "m1"}, {"travail_uuid", "w1"}});
        f.db->insert("photo", Row{{"uuid", "ph1"}, {"path", "photos/x.jpg"}, {"bonsai_uuid", "t1"}});
        f.db->insert("bonsai_culture_template", Row{{"uuid", "l1"}, {"bonsai_uuid", "t1"}, {"template_uuid", "c"}});
        f.db->insert("notifications", Row{{"uuid", "n1"}, {"bonsai_uuid", "t1"}});
        TestEnv::writeFile(f.root + "/photos/bonsai_t1_A/c.jpg", "x");

        SqliteDatabase::injectFaultForTesting(13 /* SQLITE_FULL */, 1, failingStatement);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, BonsaiService::deleteBonsai("t1"));
        SqliteDatabase::clearFaultsForTesting();

        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travaux_substrat"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai_culture_template"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications"), 1);
        // A transaction cannot bring files back, so the folder must not be touched until the
        // deletion of the rows has held.
        QVERIFY(QFileInfo::exists(f.root + "/photos/bonsai_t1_A/c.jpg"));
    }

    // The form's save is one: renamed, its species created and linked, its
    // new cover recorded and the old one gone, pictures in the new folder.
    void formSaveStoresTheWholeForm()
    {
        Fixture f;
        f.treeWithCover();
        const std::optional<Bonsai> saved = BonsaiService::saveForm(f.renamedWithSpeciesAndCover());
        QVERIFY(saved);
        QCOMPARE(saved->nom(), QString("Chêne vert"));
        // The form gives the species as a plain name. The save creates its sheet, and the tree
        // then points to it by uuid.
        const QVariant espece = f.db->scalar("SELECT uuid FROM espece WHERE nom = 'Quercus ilex'");
        QVERIFY(espece.isValid());
        QCOMPARE(f.db->scalar("SELECT espece_uuid FROM bonsai"), espece);
        const QString cover = f.db->scalar("SELECT cover_photo_path FROM bonsai").toString();
        // The folder follows the new name, the blank turned into an underscore: "Chêne vert" gives
        // "Chene_vert". Just the start of the file name is checked, since the service picks the
        // rest.
        QVERIFY2(cover.startsWith("photos/bonsai_t1_Chene_vert/photo_"), qPrintable(cover));
        QCOMPARE(saved->coverPhotoPath().value_or(QString()), cover);
        // The tree names its cover by path and by uuid; both have to lead to the same photo row.
        QCOMPARE(f.db->scalar("SELECT uuid FROM photo WHERE path = ?", {cover}),
                 f.db->scalar("SELECT cover_photo_uuid FROM bonsai"));
        // A single file under photos means that the old cover is gone and that no second copy of
        // the new one was left on the way.
        QCOMPARE(f.files(), QStringList{cover});
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE uuid = 'ph1'"), 1);
        QVERIFY(!QFileInfo::exists(RenameJournal::filePath()));
    }

    // Whichever write of the form's save fails, nothing of it is stored:
    // not the name, not the species, not the cover; the old picture stays
    // and the copy of the new one goes.
    void formSaveFailingMidwayStoresNothing_data()
    {
        QTest::addColumn<QString>("failingStatement");
        QTest::newRow("the tree's row") << "UPDATE bonsai SET nom";
        QTest::newRow("the species") << "INSERT OR IGNORE INTO espece";
        QTest::newRow("the old cover's row") << "DELETE FROM photo";
        QTest::newRow("the new cover's row") << "INSERT INTO photo";
        QTest::newRow("the tree's cover") << "UPDATE bonsai SET cover_photo_path";
    }
    void formSaveFailingMidwayStoresNothing()
    {
        QFETCH(QString, failingStatement);
        Fixture f;
        f.treeWithCover();
        // Built before the fault is set, because it reads the tree and writes the new picture to
        // disk.
        const BonsaiFormSave form = f.renamedWithSpeciesAndCover();
        // Whole rows are kept, so updated_at and the columns that the form does not touch are
        // compared too.
        const QList<Row> before = f.db->query("SELECT * FROM bonsai");
        SqliteDatabase::injectFaultForTesting(13 /* SQLITE_FULL */, 1, failingStatement);
        QVERIFY_THROWS_EXCEPTION(std::exception, BonsaiService::saveForm(form));
        SqliteDatabase::clearFaultsForTesting();
        QCOMPARE(f.db->query("SELECT * FROM bonsai"), before);
        QCOMPARE(f.count("SELECT COUNT(*) FROM espece"), 0);
        QCOMPARE(f.db->scalar("SELECT group_concat(uuid) FROM photo").toString(), QString("ph1"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
        // The old path also tells that the tree's folder bears its old name, whichever statement
        // failed.
        QCOMPARE(f.files(), QStringList{Fixture::kOldCover});
        QVERIFY(!QFileInfo::exists(RenameJournal::filePath()));
    }

    // The form writes what the grower changed in it and nothing else: a
    // cover deleted after the form opened stays deleted, and a save that
    // changes nothing leaves the row and its time alone.
    void formSaveWritesOnlyWhatChanged_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::newRow("notes changed") << "Rempoté en mars";
        QTest::newRow("nothing changed") << QString();
    }
    void formSaveWritesOnlyWhatChanged()
    {
        QFETCH(QString, notes);
        Fixture f;
        // With nothing changed the row keeps the 1 it was created with. With new notes it takes 15
        // March 2026, 10:00 local time; no time is passed to saveForm, so this has to be the hour
        // at which a fixture built without arguments stands.
        const qint64 updatedAt = notes.isEmpty() ? 1 : QDateTime(QDate(2026, 3, 15), QTime(10, 0)).toMSecsSinceEpoch();
        f.treeWithCover();
        // This is the state that saveForm measures the edit against, so it has to be read before
        // the statements below change the row.
        const std::optional<Bonsai> opened = BonsaiRepository::instance().fetchBonsaiByUuid("t1");
        // Deleted from the gallery while the form is open.
        f.db->execute("DELETE FROM photo");
        // The age stands for a change made elsewhere: neither opened nor edited knows of it, so
        // writing the whole form back would wipe it out.
        f.db->execute("UPDATE bonsai SET cover_photo_path = NULL, cover_photo_uuid = NULL, age = 12");
        // Repeats the cover the form was opened with, though the row has lost it by now. Being
        // equal to opened, it counts as unchanged and the dead path is not written back.
        const Bonsai edited("Chêne",
                            {.uuid = "t1",
                             .notes = notes.isEmpty() ? std::nullopt : std::optional<QString>(notes),
                             .coverPhotoPath = opened->coverPhotoPath(),
                             .coverPhotoUuid = opened->coverPhotoUuid()});
        BonsaiService::saveForm({.opened = opened, .edited = edited});
        QCOMPARE(f.db->scalar("SELECT cover_photo_path FROM bonsai"), QVariant());
        QCOMPARE(f.db->scalar("SELECT cover_photo_uuid FROM bonsai"), QVariant());
        QCOMPARE(f.db->scalar("SELECT age FROM bonsai"), QVariant(qint64(12)));
        QCOMPARE(f.db->scalar("SELECT notes FROM bonsai").toString(), notes);
        QCOMPARE(f.db->scalar("SELECT updated_at FROM bonsai").toLongLong(), updatedAt);
    }

    // Two trees with rows of the same kinds: t1 goes, t2 has to keep its own. One fixture takes
    // the failed attempt and then the real one, so the second call also shows that the first left
    // the data fit for a full deletion.
    void deleteCascadesThenRemovesRemindersAndFolders()
    {
        Fixture f;
        f.db->insert("pot", Row{{"uuid", "p1"}, {"nom", "Pot"}});
        f.tree("t1", "A");
        f.tree("t2", "B");
        // A tree points to its pot but does not own it: the pot's row has to outlive the tree.
        f.db->update("bonsai", Row{{"pot_uuid", "p1"}}, "uuid = 't1'");
        f.work("w1", "t1", 10);
        f.work("w2", "t2", 10);
        f.db->insert("travaux_substrat", Row{{"uuid", "m1"}, {"travail_uuid", "w1"}});
        f.db->insert("travaux_substrat", Row{{"uuid", "m2"}, {"travail_uuid", "w2"}});
        f.db->insert("photo", Row{{"uuid", "ph1"}, {"path", "photos/x.jpg"}, {"bonsai_uuid", "t1"}});
        f.db->insert("bonsai_culture_template", Row{{"uuid", "l1"}, {"bonsai_uuid", "t1"}, {"template_uuid", "c"}});
        f.db->insert("notifications", Row{{"uuid", "n1"}, {"bonsai_uuid", "t1"}});
        f.db->insert("notifications", Row{{"uuid", "n2"}, {"bonsai_uuid", "t2"}});
        TestEnv::writeFile(f.root + "/photos/bonsai_t1_A/travaux/travail_w1_A_x/p.jpg", "x");
        // A second folder of t1, under a name the tree does not bear now. It has to go as well, so
        // a folder is matched by the uuid in its name and not by the current tree name.
        TestEnv::writeFile(f.root + "/photos/bonsai_t1_Ancien/c.jpg", "x");
        TestEnv::writeFile(f.root + "/photos/bonsai_t2_B/c.jpg", "keep");

        // A failure inside the transaction undoes every step and leaves the
        // pictures alone.
        SqliteDatabase::injectFaultForTesting(13 /* SQLITE_FULL */, 1, "DELETE FROM travail");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, BonsaiService::deleteBonsai("t1"));
        SqliteDatabase::clearFaultsForTesting();
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications"), 2);
        QVERIFY(QFileInfo::exists(f.root + "/photos/bonsai_t1_A/travaux/travail_w1_A_x/p.jpg"));

        // The result is 1 when the tree had a row and 0 when it had none, as the retry test shows.
        QCOMPARE(BonsaiService::deleteBonsai("t1"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE uuid = 't1' AND type = 'bonsai'"), 1);
        // What goes with the tree leaves its tombstone too: no archive
        // brings it back alone.
        QCOMPARE(f.db->scalar("SELECT group_concat(e, ' ') FROM (SELECT type || ':' || uuid AS e FROM deletion_log "
                              "ORDER BY e)")
                     .toString(),
                 QString("bonsai:t1 bonsai_culture_template:l1 photo:ph1 travail:w1 travaux_substrat:m1"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai_culture_template"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 0);
        // group_concat names the rows that are left, so keeping one row, but the wrong one, cannot
        // pass as a plain count would let it.
        QCOMPARE(f.db->scalar("SELECT group_concat(uuid) FROM travail").toString(), QString("w2"));
        QCOMPARE(f.db->scalar("SELECT group_concat(uuid) FROM travaux_substrat").toString(), QString("m2"));
        QCOMPARE(f.db->scalar("SELECT group_concat(uuid) FROM notifications").toString(), QString("n2"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM pot"), 1);
        QVERIFY(!QFileInfo::exists(f.root + "/photos/bonsai_t1_A"));
        QVERIFY(!QFileInfo::exists(f.root + "/photos/bonsai_t1_Ancien"));
        QVERIFY(QFileInfo::exists(f.root + "/photos/bonsai_t2_B/c.jpg"));
        QVERIFY(f.env.log().has(Log::Channel::Console, "🗑 Notifications DB du bonsaï t1 supprimées"));
    }

    // A picture of the tree's folder that a species' or pot's cover still
    // names stays when the tree goes; the rest of the folder goes.
    void deleteKeepsPicturesOtherRowsName_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("species picture") << "espece"
                                         << "photo_path";
        QTest::newRow("pot cover") << "pot"
                                   << "cover_photo_path";
    }
    void deleteKeepsPicturesOtherRowsName()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        Fixture f;
        f.tree("t1", "A");
        // The path is the one tie between this row and t1. Removing the folder whole would leave
        // the species or pot with a picture that no longer exists.
        f.db->insert(table, Row{{"uuid", "o1"}, {"nom", "Autre"}, {column, "photos/bonsai_t1_A/faces/photo_2.jpg"}});
        TestEnv::writeFile(f.root + "/photos/bonsai_t1_A/faces/photo_2.jpg", "named elsewhere");
        TestEnv::writeFile(f.root + "/photos/bonsai_t1_A/cover.jpg", "the tree's own");
        TestEnv::writeFile(f.root + "/photos/bonsai_t1_A/travaux/travail_w1_A_x/p.jpg", "the tree's own");

        QCOMPARE(BonsaiService::deleteBonsai("t1"), 1);

        QVERIFY(QFileInfo::exists(f.root + "/photos/bonsai_t1_A/faces/photo_2.jpg"));
        QVERIFY(!QFileInfo::exists(f.root + "/photos/bonsai_t1_A/cover.jpg"));
        // The clean-up goes down into subfolders and takes away a folder in which nothing has to
        // be kept.
        QVERIFY(!QFileInfo::exists(f.root + "/photos/bonsai_t1_A/travaux"));
        QVERIFY(f.env.log().has(Log::Channel::Console, "📁 Dossier conservé, 1 photo encore utilisée ailleurs : "));
    }

    // A tree this installation does not have gets no tombstone and no
    // cascade, but its leftover reminders and folders go: a delete whose
    // clean-up failed after the commit is finished by trying again.
    void retriedDeleteFinishesItsCleanUp()
    {
        Fixture f;
        f.tree("t1", "A");
        f.work("orphan", "ghost", 10);
        f.db->insert("notifications", Row{{"uuid", "n1"}, {"bonsai_uuid", "t1"}});
        f.db->insert("notifications", Row{{"uuid", "n2"}, {"bonsai_uuid", "t2"}});
        TestEnv::writeFile(f.root + "/photos/bonsai_t1_A/c.jpg", "x");
        TestEnv::writeFile(f.root + "/photos/bonsai_t2_B/c.jpg", "keep");

        // Reminders are deleted after the rows are committed: the call throws, yet the tree is
        // gone and both reminders are still there. An exception from deleteBonsai therefore does
        // not prove that nothing was deleted.
        SqliteDatabase::injectFaultForTesting(13 /* SQLITE_FULL */, 1, "DELETE FROM notifications");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, BonsaiService::deleteBonsai("t1"));
        SqliteDatabase::clearFaultsForTesting();
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications"), 2);

        // The result is 0 as no tree row is left, and still n1 and the folder go: the uuid alone
        // is enough to find them.
        QCOMPARE(BonsaiService::deleteBonsai("t1"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 1); // the first delete's only
        QCOMPARE(f.db->scalar("SELECT group_concat(uuid) FROM notifications").toString(), QString("n2"));
        QVERIFY(!QFileInfo::exists(f.root + "/photos/bonsai_t1_A"));
        QVERIFY(QFileInfo::exists(f.root + "/photos/bonsai_t2_B/c.jpg"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 1); // rows of an unknown tree stay
        // The work "orphan" names this tree, but without a row in bonsai the deletion does not
        // reach the works, and the count of tombstones stays at one.
        QCOMPARE(BonsaiService::deleteBonsai("ghost"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 1);
    }
};

} // namespace ormelune

// Runs on QCoreApplication, so no display is needed. The .moc file is included below because the
// Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(ormelune::TestBonsaiService)
#include "test_bonsai_service.moc"
