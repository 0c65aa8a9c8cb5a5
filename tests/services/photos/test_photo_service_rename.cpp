/*
 * Covers what happens to files and rows when a tree or pot changes its name. The database holds
 * the new name first, then renamePhotoFolder moves the folder and rewrites the paths stored in the
 * photo, owner and work rows. Tests inject failures into the move or into the row update and check
 * that every row still leads to its own bytes. The later cases deal with folders that are the same
 * under two names, and with the removal of old-style folders at start-up.
 */
#include "services/photos/photo_fixture.h"

#include <QtTest>
#include <cerrno>
#include <sqlite3.h>

namespace ormelune {

// Folder renames of trees and pots, merges that keep every picture, and the
// start-up removal of folders of an earlier layout.
class TestPhotoServiceRename : public QObject
{
    Q_OBJECT

private:
    // A tree "Chêne" with a cover, a face and a work picture, all recorded.
    static void seedChene(PhotoFixture &f)
    {
        // The folder carries the old name "Chene" while the tree is already recorded as "Chêne
        // vert", as renamePhotoFolder expects to find them.
        const QString dir = "photos/bonsai_t1_Chene";
        f.put(dir + "/photo_1.jpg", "cover");
        f.put(dir + "/faces/photo_2.jpg", "face");
        f.put(dir + "/travaux/travail_w1_Chene_Taille/photo_3.jpg", "work");
        f.addTree("t1", "Chêne vert", dir + "/photo_1.jpg");
        f.addWork("w1", "t1", QVariant(), dir + "/travaux/travail_w1_Chene_Taille/photo_3.jpg");
        f.addPhoto("c", dir + "/photo_1.jpg", "cover", Row{{"bonsai_uuid", "t1"}});
        f.addPhoto("g", dir + "/faces/photo_2.jpg", "gauche", Row{{"bonsai_uuid", "t1"}});
        f.addPhoto("w", dir + "/travaux/travail_w1_Chene_Taille/photo_3.jpg", "travail", Row{{"travail_uuid", "w1"}});
        // Another owner whose folder name starts like this one's stays put.
        f.put("photos/bonsai_t1_Chene_vert_ancien/photo_9.jpg", "other");
        // Rewriting the bare prefix "photos/bonsai_t1_Chene" would turn this path into
        // "photos/bonsai_t1_Chene_vert_vert_ancien/photo_9.jpg", which names no file. The match
        // must end at a folder boundary.
        f.addPhoto("o", "photos/bonsai_t1_Chene_vert_ancien/photo_9.jpg", "cover", Row{});
    }

private Q_SLOTS:
    void renameMovesTheFolderAndItsPaths()
    {
        PhotoFixture f;
        seedChene(f);
        QStringList evicted;
        PhotoService::setImageEvictionHook([&](const QString &p) { evicted.append(p); });
        PhotoService::renamePhotoFolder("Chêne vert", "Chêne", "bonsai", "t1");

        const QString dir = "photos/bonsai_t1_Chene_vert";
        QVERIFY(!f.existsAt("photos/bonsai_t1_Chene"));
        QCOMPARE(f.pathOf("c"), dir + "/photo_1.jpg");
        QCOMPARE(f.pathOf("g"), dir + "/faces/photo_2.jpg");
        // The work folder keeps "Chene" in its own name; renaming the tree replaces the first
        // folder of the path and nothing deeper.
        QCOMPARE(f.pathOf("w"), dir + "/travaux/travail_w1_Chene_Taille/photo_3.jpg");
        QCOMPARE(f.pathOf("o"), QString("photos/bonsai_t1_Chene_vert_ancien/photo_9.jpg"));
        for (const QString uuid : {"c", "g", "w", "o"})
            QVERIFY2(f.existsAt(f.pathOf(uuid)), qPrintable(uuid));
        QCOMPARE(f.value("SELECT cover_photo_path FROM bonsai").toString(), dir + "/photo_1.jpg");
        QCOMPARE(f.value("SELECT cover_photo_path FROM travail").toString(),
                 dir + "/travaux/travail_w1_Chene_Taille/photo_3.jpg");
        // A rename is not an edit of the picture, the tree or the work, so all their timestamps
        // stay at 111.
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE updated_at <> 111"), 0);
        QCOMPARE(f.count("SELECT updated_at FROM bonsai"), 111);
        QCOMPARE(f.count("SELECT updated_at FROM travail"), 111);
        // Cached images are evicted for the old folder and then for the new one, both as absolute
        // paths. Anything cached under either name could otherwise be shown after the move.
        QCOMPARE(evicted, (QStringList{f.photos + "/bonsai_t1_Chene", f.root + "/" + dir}));
        QVERIFY(f.env.log().has(Log::Channel::Console,
                                "✅ Dossier renommé (bonsai) : bonsai_t1_Chene → bonsai_t1_Chene_vert"));
    }

    void renamesThatMoveNothing_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("logLine");
        // Spaces at the ends and accents do not reach the folder name, so both spellings give
        // bonsai_t1_Chene. That counts as a successful rename with nothing to move.
        QTest::newRow("same folder name") << "Chene "
                                          << "  Chêne"
                                          << "bonsai"
                                          << "✅ Dossier renommé (bonsai)";
        QTest::newRow("old folder missing") << "Hêtre"
                                            << "Frêne"
                                            << "bonsai"
                                            << "⚠️ Ancien dossier introuvable : ";
        // Folders are renamed for trees and pots; another kind is ignored without a log line,
        // which the empty text stands for.
        QTest::newRow("other kind") << "Hêtre"
                                    << "Chêne"
                                    << "travail"
                                    << "";
    }
    void renamesThatMoveNothing()
    {
        QFETCH(QString, newName);
        QFETCH(QString, oldName);
        QFETCH(QString, kind);
        QFETCH(QString, logLine);
        PhotoFixture f;
        seedChene(f);
        // Listed before the call so that the whole tree can be compared afterwards, not just the
        // tree's own folder.
        const QStringList files = f.filesUnderPhotos();
        PhotoService::renamePhotoFolder(newName, oldName, kind, "t1");
        QCOMPARE(f.filesUnderPhotos(), files);
        QCOMPARE(f.pathOf("c"), QString("photos/bonsai_t1_Chene/photo_1.jpg"));
        if (!logLine.isEmpty())
            QVERIFY(f.env.log().has(Log::Channel::Console, logLine));
    }

    // Merging into an existing folder: a different file under a taken name
    // moves under a free name and its row follows; an identical copy is
    // dropped; folders of the same name are merged.
    void mergeKeepsEveryPicture()
    {
        PhotoFixture f;
        // Both folders hold a photo_1.jpg with different bytes and a photo_3.jpg with the same
        // bytes, and both have a faces folder. That covers a clash, a duplicate and a nested
        // merge.
        const QString from = "photos/pot_p1_Rond", to = "photos/pot_p1_Ovale";
        f.addPot("p1", "Ovale");
        f.put(from + "/photo_1.jpg", "mine");
        f.put(from + "/photo_3.jpg", "same");
        f.put(from + "/faces/photo_2.jpg", "face");
        f.put(to + "/photo_1.jpg", "theirs");
        f.put(to + "/photo_3.jpg", "same");
        f.put(to + "/faces/photo_9.jpg", "face9");
        f.addPhoto("mine", from + "/photo_1.jpg", "pot", Row{{"pot_uuid", "p1"}});
        f.addPhoto("same", from + "/photo_3.jpg", "pot", Row{{"pot_uuid", "p1"}});
        f.addPhoto("face", from + "/faces/photo_2.jpg", "pot", Row{{"pot_uuid", "p1"}});
        f.addPhoto("theirs", to + "/photo_1.jpg", "cover", Row{{"pot_uuid", "p1"}});
        f.db->execute("UPDATE pot SET cover_photo_path = ?", {from + "/photo_1.jpg"});

        PhotoService::renamePhotoFolder("Ovale", "Rond", "pot", "p1");

        QVERIFY(!QFileInfo::exists(f.root + "/" + from));
        // Six files become five: one copy of photo_3.jpg is dropped, and "mine" moves to
        // photo_1_1.jpg because photo_1.jpg is taken.
        QCOMPARE(f.filesUnderPhotos(),
                 (QStringList{to + "/faces/photo_2.jpg", to + "/faces/photo_9.jpg", to + "/photo_1.jpg",
                              to + "/photo_1_1.jpg", to + "/photo_3.jpg"}));
        QCOMPARE(f.pathOf("mine"), to + "/photo_1_1.jpg");
        QCOMPARE(f.bytesAt(f.pathOf("mine")), QByteArray("mine"));
        QCOMPARE(f.bytesAt(f.pathOf("theirs")), QByteArray("theirs"));
        // The dropped copy's row must now lead to the copy that was kept, with the same bytes.
        QCOMPARE(f.bytesAt(f.pathOf("same")), QByteArray("same"));
        QCOMPARE(f.bytesAt(f.pathOf("face")), QByteArray("face"));
        // The pot's cover named the file that had to change its name, so the cover path must use
        // the new file name and not merely the new folder.
        QCOMPARE(f.value("SELECT cover_photo_path FROM pot").toString(), to + "/photo_1_1.jpg");
    }

    // A file that cannot be moved in the middle of a merge: what moved is
    // followed by its row, what stayed keeps its row, nothing is lost.
    void lockedFileMidMerge()
    {
        PhotoFixture f;
        const QString from = "photos/pot_p1_Rond", to = "photos/pot_p1_Ovale";
        f.addPot("p1", "Ovale");
        f.put(from + "/a.jpg", "a");
        f.put(from + "/b.jpg", "b");
        // Makes the target folder exist, which forces a merge with one rename per file, so that a
        // failure can fall between two files.
        f.put(to + "/z.jpg", "z");
        f.addPhoto("a", from + "/a.jpg", "pot", Row{});
        f.addPhoto("b", from + "/b.jpg", "pot", Row{});
        // Lets one rename through and fails the next: a.jpg moves, b.jpg does not.
        PhotoFolderMover::injectRenameFailuresForTesting(EBUSY, 1, 1);
        PhotoService::renamePhotoFolder("Ovale", "Rond", "pot", "p1");
        // The half-finished state is kept and recorded as it is. The rows point into two folders,
        // each at the place where its file lies.
        QCOMPARE(f.pathOf("a"), to + "/a.jpg");
        QCOMPARE(f.pathOf("b"), from + "/b.jpg");
        QCOMPARE(f.bytesAt(f.pathOf("a")), QByteArray("a"));
        QCOMPARE(f.bytesAt(f.pathOf("b")), QByteArray("b"));
        QVERIFY(f.env.log().has(Log::Channel::Console, "❌ renamePhotoFolder: "));
    }

    // The rows cannot follow the move (a full disk): every picture goes back
    // where its row says it is, duplicates dropped in a merge included.
    void failedRowRewritePutsThePicturesBack_data()
    {
        // The two ways of moving have to be undone differently: a whole folder can be renamed
        // back, while a merge must return single files and restore the duplicates it dropped.
        QTest::addColumn<bool>("merge");
        QTest::newRow("whole folder moved") << false;
        QTest::newRow("merged into an existing folder") << true;
    }
    void failedRowRewritePutsThePicturesBack()
    {
        QFETCH(bool, merge);
        PhotoFixture f;
        seedChene(f);
        if (merge) {
            f.put("photos/bonsai_t1_Chene_vert/photo_1.jpg", "theirs");
            f.put("photos/bonsai_t1_Chene_vert/faces/photo_2.jpg", "face"); // same bytes: dropped, then copied back
        }
        const QStringList files = f.filesUnderPhotos();
        // The pictures have already moved when the first "UPDATE photo" fails with SQLITE_FULL, so
        // rows and files disagree until the move is undone.
        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "UPDATE photo");
        PhotoService::renamePhotoFolder("Chêne vert", "Chêne", "bonsai", "t1");

        // An equal list shows that no picture stayed in the new folder and that no free name such
        // as photo_1_1.jpg was left behind.
        QCOMPARE(f.filesUnderPhotos(), files);
        QCOMPARE(f.pathOf("c"), QString("photos/bonsai_t1_Chene/photo_1.jpg"));
        QCOMPARE(f.bytesAt(f.pathOf("c")), QByteArray("cover"));
        QCOMPARE(f.bytesAt(f.pathOf("g")), QByteArray("face"));
        QCOMPARE(f.bytesAt(f.pathOf("w")), QByteArray("work"));
        // Read through the tree's own cover path, which must still name the old place, as the
        // photo rows do.
        QCOMPARE(f.bytesAt(f.value("SELECT cover_photo_path FROM bonsai").toString()), QByteArray("cover"));
        if (merge)
            QCOMPARE(f.bytesAt("photos/bonsai_t1_Chene_vert/photo_1.jpg"), QByteArray("theirs"));
        QVERIFY(f.env.log().has(Log::Channel::Console, "❌ renamePhotoFolder: "));
    }

    // Across file systems the folder is copied, checked, then removed.
    void moveAcrossFileSystems()
    {
        PhotoFixture f;
        seedChene(f);
        // EXDEV is what a rename reports when source and target lie on different file systems.
        // Injecting it once sends the move down the copying path without a second volume.
        PhotoFolderMover::injectRenameFailuresForTesting(EXDEV, 1);
        PhotoService::renamePhotoFolder("Chêne vert", "Chêne", "bonsai", "t1");
        QVERIFY(!f.existsAt("photos/bonsai_t1_Chene"));
        QCOMPARE(f.bytesAt(f.pathOf("c")), QByteArray("cover"));
        QCOMPARE(f.bytesAt(f.pathOf("g")), QByteArray("face"));
        QCOMPARE(f.bytesAt(f.pathOf("w")), QByteArray("work"));
        QVERIFY(f.pathOf("w").startsWith("photos/bonsai_t1_Chene_vert/"));
    }

    // The new name reaches the very same folder (as a change of letter case
    // does on a case-insensitive volume; here a second name of the folder):
    // it is not merged into itself, and nothing is lost.
    void newNameIsTheSameFolder()
    {
        PhotoFixture f;
        seedChene(f);
        // The link makes the target appear to exist already, which would normally mean a merge.
        // Merged into itself, each picture would look like an identical copy of its own file and
        // be dropped, and the only copy would be lost.
        QVERIFY(QFile::link(f.photos + "/bonsai_t1_Chene", f.photos + "/bonsai_t1_CHENE"));
        PhotoService::renamePhotoFolder("CHENE", "Chêne", "bonsai", "t1");
        // The rows may use either name of the folder, so the test asks that their paths lead to
        // files and not which name they contain.
        for (const QString uuid : {"c", "g", "w"})
            QVERIFY2(f.existsAt(f.pathOf(uuid)), qPrintable(f.pathOf(uuid)));
        QCOMPARE(f.bytesAt("photos/bonsai_t1_Chene/photo_1.jpg"), QByteArray("cover"));
    }

    // A change of letter case goes through a temporary name.
    void caseOnlyRenameOfOneFolder()
    {
        PhotoFixture f;
        f.put("photos/pot_p1_rond/photo_1.jpg", "x");
        // Calls the mover directly, because on a case-sensitive volume the two spellings are
        // separate folders and the service would not need this route.
        PhotoFolderMover(f.photos).renameSameFolder(f.photos + "/pot_p1_rond", f.photos + "/pot_p1_Rond");
        QCOMPARE(f.filesUnderPhotos(), QStringList{"photos/pot_p1_Rond/photo_1.jpg"});
    }

    void legacyFoldersGoAtStart()
    {
        PhotoFixture f;
        f.put("photos/bonsai_temp_1/a.jpg", "x");
        // The pot's cover names this picture, so it survives inside a folder that otherwise goes;
        // a.jpg beside it has no row and is removed.
        f.put("photos/bonsai_temp_1/faces/named.jpg", "keep");
        f.addPot("p1", "Rond");
        f.db->update("pot", Row{{"cover_photo_path", "photos/bonsai_temp_1/faces/named.jpg"}}, "uuid = 'p1'");
        f.put("photos/bonsai-12/b.jpg", "x");
        // Contains "bonsai-" in the middle of its name. The old layout is recognised by how a
        // folder name begins, so this one stays.
        f.put("photos/bonsai_t1_bonsai-nain/c.jpg", "keep");
        // Begins like an old-style folder but is a plain file, and only folders are removed.
        f.put("photos/bonsai-note.jpg", "keep");
        // A tree whose uuid begins with "temp" (an archive may bring one).
        f.addTree("temp7", "Pin");
        f.put("photos/bonsai_temp7_Pin/d.jpg", "keep");
        QDir().mkpath(f.env.home() + "/outside");
        // The link's name fits the old layout while its target lies outside the photo tree, so the
        // file placed there shows whether the removal went through the link.
        QVERIFY(QFile::link(f.env.home() + "/outside", f.photos + "/bonsai-link"));
        TestEnv::writeFile(f.env.home() + "/outside/precious.jpg", "keep");
        PhotoService::cleanLegacyFolders();
        // The full list of what remains: a.jpg and b.jpg are gone, and the four files marked to be
        // kept are still at their places.
        QCOMPARE(f.filesUnderPhotos(),
                 (QStringList{"photos/bonsai-note.jpg", "photos/bonsai_t1_bonsai-nain/c.jpg",
                              "photos/bonsai_temp7_Pin/d.jpg", "photos/bonsai_temp_1/faces/named.jpg"}));
        QVERIFY(QFileInfo::exists(f.env.home() + "/outside/precious.jpg"));
        QVERIFY(f.env.log().has(Log::Channel::Console, "🧹 Ancien dossier supprimé : " + f.photos + "/bonsai-12"));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestPhotoServiceRename)
#include "test_photo_service_rename.moc"
