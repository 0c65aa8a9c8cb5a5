/*
 * Exercises the re-alignment that follows an archive import, when folder names on disk may no
 * longer match the names in the database. Each test seeds rows and files that disagree, calls the
 * one entry point and then checks paths, bytes, timestamps and the recorded waits. The cases go
 * from whole owner folders, through a folder that stays locked, to single face and work pictures.
 * Reading bytes through the row's path is what shows that a row and its picture moved together.
 */
#include "platform/clock.h"
#include "services/photos/photo_fixture.h"

#include <QtTest>
#include <cerrno>

namespace ormelune {

// Re-alignment of the photo tree after an archive import.
class TestPhotoServiceRelink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A tree renamed in the other installation, with two local folders under
    // earlier names: both end in the expected folder, every row finds its file.
    void staleFoldersJoinTheExpectedOne()
    {
        // The tree is called "Nouveau", so both Ancien and Autre are out of date. Two different
        // files are named photo_5.jpg, which forces a clash when the folders join.
        PhotoFixture f;
        f.addTree("t1", "Nouveau", "photos/bonsai_t1_Ancien/photo_1.jpg");
        f.put("photos/bonsai_t1_Ancien/photo_1.jpg", "local cover");
        f.put("photos/bonsai_t1_Ancien/faces/photo_2.jpg", "local face");
        f.put("photos/bonsai_t1_Autre/photo_5.jpg", "older");
        f.put("photos/bonsai_t1_Nouveau/photo_5.jpg", "imported");
        f.addPhoto("c", "photos/bonsai_t1_Ancien/photo_1.jpg", "cover", Row{{"bonsai_uuid", "t1"}});
        f.addPhoto("n", "photos/bonsai_t1_Ancien/faces/photo_2.jpg", "nebari", Row{{"bonsai_uuid", "t1"}});
        f.addPhoto("o", "photos/bonsai_t1_Autre/photo_5.jpg", "cover", Row{{"bonsai_uuid", "t1"}});
        f.addPhoto("i", "photos/bonsai_t1_Nouveau/photo_5.jpg", "cover", Row{{"bonsai_uuid", "t1"}});

        PhotoService::relinkPhotoFoldersAfterImport();

        const QString dir = "photos/bonsai_t1_Nouveau";
        QVERIFY(!f.existsAt("photos/bonsai_t1_Ancien"));
        QVERIFY(!f.existsAt("photos/bonsai_t1_Autre"));
        QCOMPARE(f.pathOf("c"), dir + "/photo_1.jpg");
        QCOMPARE(f.pathOf("n"), dir + "/faces/photo_2.jpg");
        QCOMPARE(f.pathOf("i"), dir + "/photo_5.jpg");
        // The file already in the target keeps its name and the newcomer takes the next free one:
        // "older" becomes photo_5_1.jpg, and its row follows.
        QCOMPARE(f.pathOf("o"), dir + "/photo_5_1.jpg");
        QCOMPARE(f.bytesAt(f.pathOf("c")), QByteArray("local cover"));
        QCOMPARE(f.bytesAt(f.pathOf("n")), QByteArray("local face"));
        QCOMPARE(f.bytesAt(f.pathOf("o")), QByteArray("older"));
        QCOMPARE(f.bytesAt(f.pathOf("i")), QByteArray("imported"));
        QCOMPARE(f.value("SELECT cover_photo_path FROM bonsai").toString(), dir + "/photo_1.jpg");
        // Joining folders changes paths but must not stamp the rows as edited, so updated_at still
        // reads 111 in each.
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE updated_at <> 111"), 0);
        QCOMPARE(f.pauses.mid(0, 1), QList<int>{300});
        QVERIFY(f.env.log().has(Log::Channel::Console, "✅ Dossiers photos réalignés."));
    }

    // A locked folder is tried five times with growing pauses; when it never
    // frees up, it stays whole and its rows still name its files.
    void lockedStaleFolder_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<QList<int>>("pauses");
        QTest::addColumn<bool>("moved");
        // The waits read as 300 once, then 200 x n for try n and 400 x n after failed try n. With
        // two failures that gives 300, then 200 and 400, then 400 and 800, then 600 for the try
        // that succeeds. With five failures the list ends at 1000, as no wait follows the last
        // try.
        QTest::newRow("frees up at the third try") << 2 << QList<int>{300, 200, 400, 400, 800, 600} << true;
        QTest::newRow("never frees up") << 5 << QList<int>{300, 200, 400, 400, 800, 600, 1200, 800, 1600, 1000}
                                        << false;
    }
    void lockedStaleFolder()
    {
        QFETCH(int, failures);
        QFETCH(QList<int>, pauses);
        QFETCH(bool, moved);
        PhotoFixture f;
        f.addPot("p1", "Ovale");
        f.put("photos/pot_p1_Rond/photo_1.jpg", "x");
        f.addPhoto("a", "photos/pot_p1_Rond/photo_1.jpg", "cover", Row{{"pot_uuid", "p1"}});
        // Makes the given number of renames fail with EBUSY, the error of a folder in use, without
        // needing a real lock.
        PhotoFolderMover::injectRenameFailuresForTesting(EBUSY, failures);

        PhotoService::relinkPhotoFoldersAfterImport();

        QCOMPARE(f.pauses, pauses);
        QVERIFY(f.env.log().has(Log::Channel::Console, "⚠️ Tentative 1/5 (" + f.photos + "/pot_p1_Rond) — "));
        // Moved or not, the row must name the place where the file really is.
        QCOMPARE(f.pathOf("a"),
                 moved ? QString("photos/pot_p1_Ovale/photo_1.jpg") : QString("photos/pot_p1_Rond/photo_1.jpg"));
        QCOMPARE(f.bytesAt(f.pathOf("a")), QByteArray("x"));
        // A single failed try logs a warning; the final error line appears once, and only when all
        // five tries have failed.
        QCOMPARE(f.env.log().lines(Log::Channel::Console).filter("⚠️ Erreur renommage auto").size(), moved ? 0 : 1);
        // The standard folders are created under the current name even when the old folder could
        // not be moved, so both may exist side by side.
        QVERIFY(f.existsAt("photos/pot_p1_Ovale/galerie"));
    }

    // Face pictures go to faces/ (updated_at kept), work pictures to their
    // label-named folder (updated_at stamped, the work cover follows); every
    // owner gets its standard folders.
    void facesAndWorkPictures()
    {
        PhotoFixture f;
        f.addTree("t1", "Chêne");
        f.addPot("p1", "Rond");
        f.addTaskType("tt", "Taille d'été");
        f.addTaskType("blank", "");
        const QString tree = "photos/bonsai_t1_Chene";
        // The earlier naming, which includes the tree's name. The expected folder is built from
        // the task label alone, with "Taille d'été" becoming "Taille_d'ete".
        const QString oldWork = tree + "/travaux/travail_w1_Chene_Taille/photo_3.jpg";
        f.addWork("w1", "t1", "tt", oldWork);
        // Three works without a usable owner or label: w2 has no task type and gets "travail", w3
        // has a blank label and gets "SansNom", and w4 names a tree that does not exist and gets
        // no folder.
        f.addWork("w2", "t1", QVariant());
        f.addWork("w3", "t1", "blank");
        f.addWork("w4", "ghost", QVariant());
        f.put(tree + "/photo_2.jpg", "face");
        // Takes the name that the top-level face would have in faces/, so that picture has to
        // become photo_2_1.jpg.
        f.put(tree + "/faces/photo_2.jpg", "another face");
        f.put(oldWork, "work");
        // A picture outside the photos folder, and below it a row whose file is missing. Both rows
        // must come through unchanged.
        const QString outside = TestEnv::writeFile(f.env.home() + "/Pictures/mine.jpg", "mine");
        f.addPhoto("g", tree + "/photo_2.jpg", "gauche", Row{{"bonsai_uuid", "t1"}});
        f.addPhoto("w", oldWork, "travail", Row{{"travail_uuid", "w1"}, {"bonsai_uuid", "t1"}});
        f.addPhoto("x", outside, "droite", Row{{"bonsai_uuid", "t1"}});
        f.addPhoto("m", tree + "/faces/missing.jpg", "arriere", Row{{"bonsai_uuid", "t1"}});
        // An owner with an empty uuid must be passed over, as its folder name would identify
        // nobody.
        f.db->insert("bonsai", Row{{"uuid", ""}, {"nom", "Sans id"}});

        PhotoService::relinkPhotoFoldersAfterImport();

        QCOMPARE(f.pathOf("g"), tree + "/faces/photo_2_1.jpg");
        QCOMPARE(f.bytesAt(f.pathOf("g")), QByteArray("face"));
        QCOMPARE(f.value("SELECT updated_at FROM photo WHERE uuid = 'g'").toLongLong(), 111);
        const QString newWork = tree + "/travaux/travail_w1_Taille_d'ete/photo_3.jpg";
        QCOMPARE(f.pathOf("w"), newWork);
        QCOMPARE(f.bytesAt(newWork), QByteArray("work"));
        // Unlike the face, a work picture is stamped when it moves. The exact comparison relies on
        // the clock giving the same value here as during the move.
        QCOMPARE(f.value("SELECT updated_at FROM photo WHERE uuid = 'w'").toLongLong(), Clock::nowMs());
        QCOMPARE(f.value("SELECT cover_photo_path FROM travail WHERE uuid = 'w1'").toString(), newWork);
        // The emptied work folder is left in place; the picture is moved by itself, not by
        // renaming its folder.
        QVERIFY(f.existsAt(tree + "/travaux/travail_w1_Chene_Taille"));
        QVERIFY(f.existsAt(tree + "/travaux/travail_w2_travail"));
        QVERIFY(f.existsAt(tree + "/travaux/travail_w3_SansNom"));
        QCOMPARE(f.pathOf("x"), outside);
        QVERIFY(QFileInfo::exists(outside));
        QCOMPARE(f.pathOf("m"), tree + "/faces/missing.jpg");
        for (const QString &owner : {QString("bonsai_t1_Chene"), QString("pot_p1_Rond")})
            for (const char *sub : {"faces", "travaux", "galerie"})
                QVERIFY2(f.existsAt("photos/" + owner + "/" + sub), qPrintable(owner + "/" + sub));
        QVERIFY(!f.existsAt("photos/bonsai__Sans_id"));
        QVERIFY(!f.existsAt("photos/bonsai_ghost_SansNom"));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestPhotoServiceRelink)
#include "test_photo_service_relink.moc"
