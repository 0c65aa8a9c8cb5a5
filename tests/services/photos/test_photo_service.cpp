/*
 * Checks which folders and files the photo clean-ups and the re-alignment may touch, by building
 * small photo trees on disk and looking at what survives. The central difficulty is that a folder
 * name joins kind, uuid and owner name with "_", so one owner's folder can look like another's.
 * Most cases therefore pair something that must go with a close neighbour that must stay. The last
 * cases cover a photos folder that cannot be used and links that lead out of the tree.
 */
#include "repositories/travail_repository.h"
#include "services/care/work_actions.h"
#include "services/photos/photo_service.h"
#include "storage/app_config_service.h"
#include "storage/app_paths.h"
#include "support/db_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace ormelune {

// The owner clean-ups remove every folder of the owner and nothing else.
class TestPhotoService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Builds two folders for u1, as successive names would leave them, next to three near misses:
    // a longer uuid, a plain file and a pot with the same uuid.
    void cleanAllForBonsaiTakesEveryEarlierNameOnly()
    {
        DbFixture f;
        const QString photos = f.root + "/photos/";
        TestEnv::writeFile(photos + "bonsai_u1_Chene/a.jpg", "x");
        TestEnv::writeFile(photos + "bonsai_u1_Chene_vert/faces/f.jpg", "x");
        TestEnv::writeFile(photos + "bonsai_u10_Autre/a.jpg", "keep"); // another uuid sharing a prefix
        TestEnv::writeFile(photos + "bonsai_u1.jpg", "keep");          // a file, not a folder
        TestEnv::writeFile(photos + "pot_u1_Pot/a.jpg", "keep");
        PhotoService::cleanAllForBonsai("u1");
        QVERIFY(!QFileInfo::exists(photos + "bonsai_u1_Chene"));
        QVERIFY(!QFileInfo::exists(photos + "bonsai_u1_Chene_vert"));
        QVERIFY(QFileInfo::exists(photos + "bonsai_u10_Autre/a.jpg"));
        QVERIFY(QFileInfo::exists(photos + "bonsai_u1.jpg"));
        QVERIFY(QFileInfo::exists(photos + "pot_u1_Pot/a.jpg"));
        QVERIFY(f.env.log().has(Log::Channel::Console, "🗑️ Supprimé : " + photos + "bonsai_u1_Chene"));

        // The same uuid under the other kind: the folder spared by the tree clean-up is the one
        // that the pot clean-up takes.
        PhotoService::cleanAllForPot("u1");
        QVERIFY(!QFileInfo::exists(photos + "pot_u1_Pot"));
        QVERIFY(f.env.log().has(Log::Channel::Console, "🗑️ Supprimé pot : "));
    }

    void cleanAllForTravailSearchesEveryDepth()
    {
        // The test records no work in the database, so the folders must be found by their names on
        // disk, under whichever tree folder they lie.
        DbFixture f;
        const QString photos = f.root + "/photos/";
        TestEnv::writeFile(photos + "bonsai_b_A/travaux/travail_w1_A_Taille/p.jpg", "x");
        TestEnv::writeFile(photos + "bonsai_b_B/travaux/travail_w1_Taille/p.jpg", "x"); // naming after an import
        // A sibling in the same travaux folder as a removed one, so deleting at the level of the
        // parent would be noticed.
        TestEnv::writeFile(photos + "bonsai_b_A/travaux/travail_w2_A_Taille/p.jpg", "keep");
        PhotoService::cleanAllForTravail("w1");
        QVERIFY(!QFileInfo::exists(photos + "bonsai_b_A/travaux/travail_w1_A_Taille"));
        QVERIFY(!QFileInfo::exists(photos + "bonsai_b_B/travaux/travail_w1_Taille"));
        QVERIFY(QFileInfo::exists(photos + "bonsai_b_A/travaux/travail_w2_A_Taille/p.jpg"));
        QVERIFY(f.env.log().has(Log::Channel::Console, "🗑️ Supprimé travail : "));
    }

    // A uuid may hold "_" (an archive may bring any): deleting an owner never
    // takes the folder of another owner whose uuid begins with its own, nor
    // one that another owner's uuid can be read in.
    void anotherOwnersFolderIsNeverTaken_data()
    {
        // Each row names the owner being deleted, one that stays, and a folder for each.
        // "bonsai_a_b_Pin" can be read as uuid "a" with name "b_Pin" or as uuid "a_b" with name
        // "Pin", and the owners in the database decide between the two.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("other");       // an owner that stays
        QTest::addColumn<QString>("otherFolder"); // its folder, kept
        QTest::addColumn<QString>("ownFolder");   // the deleted owner's, removed ("" when none)
        QTest::newRow("tree a, tree a_b stays") << "bonsai"
                                                << "a"
                                                << "a_b"
                                                << "bonsai_a_b_Pin"
                                                << "bonsai_a_Erable";
        // The reverse case: tree a_b is deleted while tree a remains. The folder could be tree a's
        // under the name "b Pin", so it is kept even though it also fits the deleted uuid.
        QTest::newRow("tree a_b, tree a stays") << "bonsai"
                                                << "a_b"
                                                << "a"
                                                << "bonsai_a_b_Pin"
                                                << "";
        QTest::newRow("pot a, pot a_b stays") << "pot"
                                              << "a"
                                              << "a_b"
                                              << "pot_a_b_Rond"
                                              << "pot_a_Ovale";
        QTest::newRow("work a, work a_b stays") << "travail"
                                                << "a"
                                                << "a_b"
                                                << "bonsai_t_X/travaux/travail_a_b_Taille"
                                                << "bonsai_t_X/travaux/travail_a_Taille";
        // Species folders carry the bare uuid without a name, so "a" and "a_b" differ as whole
        // folder names.
        QTest::newRow("species a, species a_b stays") << "espece"
                                                      << "a"
                                                      << "a_b"
                                                      << "especes/a_b"
                                                      << "especes/a";
    }
    void anotherOwnersFolderIsNeverTaken()
    {
        QFETCH(QString, kind);
        QFETCH(QString, deleted);
        QFETCH(QString, other);
        QFETCH(QString, otherFolder);
        QFETCH(QString, ownFolder);
        DbFixture f;
        const QString photos = f.root + "/photos/";
        // A task type for the work row to refer to; the other kinds do not use it.
        f.db->insert("tache_type", Row{{"uuid", "tt"}, {"libelle", "Taille"}});
        // Only the owner that stays gets a row, so the clean-up meets the deleted owner as one the
        // database no longer knows. A work needs its tree and task type where the other kinds take
        // a name.
        if (kind == "travail")
            f.db->insert("travail", Row{{"uuid", other}, {"bonsai_uuid", "t"}, {"tache_type_uuid", "tt"}});
        else
            f.db->insert(kind, Row{{"uuid", other}, {"nom", "Autre"}});
        TestEnv::writeFile(photos + otherFolder + "/photo_1.jpg", "the other owner's picture");
        if (!ownFolder.isEmpty())
            TestEnv::writeFile(photos + ownFolder + "/photo_2.jpg", "the deleted owner's picture");

        if (kind == "bonsai")
            PhotoService::cleanAllForBonsai(deleted);
        else if (kind == "pot")
            PhotoService::cleanAllForPot(deleted);
        else if (kind == "travail")
            PhotoService::cleanAllForTravail(deleted);
        else
            PhotoService::cleanAllForEspece(deleted);

        QVERIFY(QFileInfo::exists(photos + otherFolder + "/photo_1.jpg"));
        // With an empty ownFolder the path would be the photos folder itself, which must still
        // exist, so the check is skipped.
        if (!ownFolder.isEmpty())
            QVERIFY(!QFileInfo::exists(photos + ownFolder));
    }

    // A work whose picture row names another work's folder ("travail_w12_…"
    // for work w1) takes only its own folders with it.
    void deletedWorkTakesOnlyItsOwnFolder()
    {
        DbFixture f;
        // "travail_w12_Taille" begins with "travail_w1", so a plain prefix test for w1 would take
        // this folder along with w12's picture.
        const QString folder = "photos/bonsai_t_X/travaux/travail_w12_Taille";
        f.db->insert("bonsai", Row{{"uuid", "t"}, {"nom", "X"}});
        for (const char *work : {"w1", "w12"})
            f.db->insert("travail", Row{{"uuid", work}, {"bonsai_uuid", "t"}});
        TestEnv::writeFile(f.root + "/" + folder + "/photo_1.jpg", "w12's picture");
        TestEnv::writeFile(f.root + "/" + folder + "/photo_2.jpg", "filed with w12's");
        f.db->insert("photo", Row{{"uuid", "p1"}, {"path", folder + "/photo_1.jpg"}, {"travail_uuid", "w12"}});
        // The row belongs to w1 although the file lies in w12's folder. This file must go with w1,
        // while the folder and its other picture stay.
        f.db->insert("photo", Row{{"uuid", "p2"}, {"path", folder + "/photo_2.jpg"}, {"travail_uuid", "w1"}});
        // Goes through the whole removal of a work instead of the folder clean-up alone, because
        // the picture outside w1's own folders can be tied to w1 only through its row.
        WorkActions::remove("w1");
        QVERIFY(QFileInfo::exists(f.root + "/" + folder + "/photo_1.jpg"));
        QVERIFY(!QFileInfo::exists(f.root + "/" + folder + "/photo_2.jpg"));
    }

    // After an import, a folder is moved to its owner's current name only
    // when it is that owner's: tree a_b's folder never joins tree a's.
    void realignmentMovesOnlyTheOwnersFolders()
    {
        DbFixture f;
        const QString photos = f.root + "/photos/";
        f.db->insert("bonsai", Row{{"uuid", "a"}, {"nom", "Erable"}});
        f.db->insert("bonsai", Row{{"uuid", "a_b"}, {"nom", "Pin"}});
        TestEnv::writeFile(photos + "bonsai_a_b_Pin/photo_1.jpg", "a_b's picture");
        // Tree a is now called "Erable", so this folder is out of date and has to move to
        // bonsai_a_Erable.
        TestEnv::writeFile(photos + "bonsai_a_Vieux_nom/photo_2.jpg", "a's picture under an earlier name");
        PhotoService::setPauseForTesting([](int) {});
        PhotoService::relinkPhotoFoldersAfterImport();
        // The pause function is set on the class and not on an object, so it would otherwise stay
        // in place for the tests that run later in this process.
        PhotoService::setPauseForTesting({});
        QVERIFY(QFileInfo::exists(photos + "bonsai_a_b_Pin/photo_1.jpg"));
        QVERIFY(QFileInfo::exists(photos + "bonsai_a_Erable/photo_2.jpg"));
        QVERIFY(!QFileInfo::exists(photos + "bonsai_a_Vieux_nom"));
        // Where tree a_b's picture would have landed if "bonsai_a_b_Pin" had been taken for an old
        // folder of tree a.
        QVERIFY(!QFileInfo::exists(photos + "bonsai_a_Erable/photo_1.jpg"));
    }

    // A data root whose photos folder cannot be had is an error: nothing is
    // looked for in the default folder, which may hold another collection.
    void unreachablePhotosRootIsAnError()
    {
        DbFixture f;
        // Bait in the default root: its folder name fits u1, so a clean-up that fell back to the
        // default root would delete it.
        const QString other = f.env.defaultRoot() + "/photos/bonsai_u1_Chene/photo_1.jpg";
        TestEnv::writeFile(other, "another collection's picture");
        const QString root = f.env.home() + "/Ma collection";
        // A plain file under the name "photos" makes it impossible to create or use a directory
        // there, whatever the access rights.
        TestEnv::writeFile(root + "/photos", "a file where the photos folder should be");
        AppConfigService::save(AppConfig::defaultConfig().copyWith({.rootMode = RootMode::customFs, .rootPath = root}));
        // Reads the saved settings again. The root must remain the chosen one, even though its
        // photos folder cannot be used.
        AppPaths::init();
        QCOMPARE(AppPaths::getRoot(), root);
        // Asking for the directory throws, whereas the clean-up below catches the error, logs a
        // warning and returns to its caller.
        QVERIFY_THROWS_EXCEPTION(AppError, PhotoService::basePhotoDirectory());
        PhotoService::cleanAllForBonsai("u1");
        QVERIFY(QFileInfo::exists(other));
        QVERIFY(f.env.log().has(Log::Channel::Console, "⚠️ cleanAllForBonsai: "));
    }

    // A link in the photo tree that points outside it is neither followed nor
    // removed through; what it points at survives.
    void linksLeadingOutAreLeftAlone()
    {
        DbFixture f;
        const QString photos = f.root + "/photos/";
        TestEnv::writeFile(f.env.home() + "/precious/travail_w1_x/keep.jpg", "precious");
        // QFile::link does not create missing parent folders, so the photos folder has to exist
        // first.
        QDir().mkpath(photos);
        // Looks like a tree folder and leads to a directory that contains travail_w1_x. A search
        // through every depth would reach that folder if it followed links.
        QVERIFY(QFile::link(f.env.home() + "/precious", photos + "bonsai_b_A"));
        // Here the link itself bears the name of a folder of u1, so removing it recursively would
        // empty its target.
        QVERIFY(QFile::link(f.env.home() + "/precious/travail_w1_x", photos + "bonsai_u1_Link"));
        PhotoService::cleanAllForTravail("w1");
        PhotoService::cleanAllForBonsai("u1");
        // "precious" is 8 bytes long, and QFileInfo gives a size of 0 for a missing file, so one
        // comparison covers both existence and content length.
        QCOMPARE(QFileInfo(f.env.home() + "/precious/travail_w1_x/keep.jpg").size(), 8);
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestPhotoService)
#include "test_photo_service.moc"
