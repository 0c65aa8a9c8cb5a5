/*
 * Kills folder moves part-way and checks that the recovery run at the next start completes them.
 * The test binary plays two roles: main either runs the Qt tests or, when given the child flag,
 * performs one move and stops at a chosen checkpoint. Parent and child share one data root on
 * disk: the parent seeds it, closes its database, waits for the child, reopens the database and
 * runs the recovery. Snapshots of the pictures taken before the kill are then compared with what
 * rows and files hold afterwards. Two further tests drive the rename journal directly, without a
 * child.
 */
#include "services/photos/photo_fixture.h"
#include "services/photos/photo_rename_recovery.h"
#include "storage/app_paths.h"
#include "storage/rename_journal.h"
#include "support/crash_child.h"

#include <QtTest>

namespace ormelune {

// Renames and re-alignments of the photo tree killed at every step boundary
// (a child process stopped with SIGKILL): the next start must find every row
// naming an existing file that holds its own picture, and nothing lost.

namespace {

// The scenarios, each set up on a fresh data root and then run by a child.
void seedTree(PhotoFixture &f)
{
    // The tree is recorded as "Chêne vert" while its files and rows still sit under
    // bonsai_t1_Chene. That is the state in which a rename starts: the owner's row already has the
    // new name and the folder has yet to follow.
    const QString dir = "photos/bonsai_t1_Chene";
    f.addTree("t1", "Chêne vert", dir + "/photo_1.jpg");
    f.addTaskType("tt", "Taille");
    f.addWork("w1", "t1", "tt", dir + "/travaux/travail_w1_Chene_Taille/photo_3.jpg");
    f.put(dir + "/photo_1.jpg", "cover");
    f.put(dir + "/faces/photo_2.jpg", "face");
    f.put(dir + "/travaux/travail_w1_Chene_Taille/photo_3.jpg", "work 3");
    f.put(dir + "/travaux/travail_w1_Chene_Taille/photo_4.jpg", "work 4");
    f.addPhoto("c", dir + "/photo_1.jpg", "cover", Row{{"bonsai_uuid", "t1"}});
    f.addPhoto("g", dir + "/faces/photo_2.jpg", "gauche", Row{{"bonsai_uuid", "t1"}});
    f.addPhoto("w3", dir + "/travaux/travail_w1_Chene_Taille/photo_3.jpg", "travail",
               Row{{"travail_uuid", "w1"}, {"bonsai_uuid", "t1"}});
    f.addPhoto("w4", dir + "/travaux/travail_w1_Chene_Taille/photo_4.jpg", "travail",
               Row{{"travail_uuid", "w1"}, {"bonsai_uuid", "t1"}});
}

// Fills the database and the photo tree for one scenario; act() must know the same scenario names.
// An unknown name seeds nothing.
void seed(PhotoFixture &f, const QString &scenario)
{
    if (scenario == "tree") {
        seedTree(f);
    } else if (scenario == "tree-merge") {
        seedTree(f);
        // The folder that "Chêne vert" maps to exists beforehand, so the move has to merge file by
        // file instead of renaming the whole folder.
        const QString to = "photos/bonsai_t1_Chene_vert";
        f.put(to + "/photo_1.jpg", "other cover"); // a clash: goes under a free name
        f.put(to + "/faces/photo_2.jpg", "face");  // the same bytes: dropped
        // Gives the picture already in the target a row of its own, so the test notices if the
        // incoming photo_1.jpg overwrites it: row "o" must still read "other cover".
        f.addPhoto("o", to + "/photo_1.jpg", "cover", Row{{"bonsai_uuid", "t1"}});
    } else if (scenario == "pot") {
        f.addPot("p1", "Ovale");
        f.put("photos/pot_p1_Rond/photo_1.jpg", "pot cover");
        f.put("photos/pot_p1_Rond/photo_2.jpg", "pot 2");
        f.addPhoto("pc", "photos/pot_p1_Rond/photo_1.jpg", "cover", Row{{"pot_uuid", "p1"}});
        f.addPhoto("p2", "photos/pot_p1_Rond/photo_2.jpg", "pot", Row{{"pot_uuid", "p1"}});
        // No WHERE clause is needed, as the scenario holds a single pot.
        f.db->execute("UPDATE pot SET cover_photo_path = ?", {"photos/pot_p1_Rond/photo_1.jpg"});
    } else if (scenario == "works") {
        // After an import: work pictures in the folders savePhoto names, a
        // face at the top of the tree folder, a pot folder under an old name.
        seed(f, "pot");
        seedTree(f);
        // Puts the tree's name back in step with bonsai_t1_Chene, so the tree folder stays where
        // it is. What remains to move is the pot folder, the top-level face and the two work
        // pictures.
        f.db->execute("UPDATE bonsai SET nom = 'Chêne'");
        f.put("photos/bonsai_t1_Chene/photo_5.jpg", "face 5");
        f.addPhoto("d", "photos/bonsai_t1_Chene/photo_5.jpg", "droite", Row{{"bonsai_uuid", "t1"}});
    }
}

// Performs the operation that gets interrupted. "tree" and "tree-merge" share one call because
// they differ in what seed() put on disk. The new name comes first, the old one second.
void act(const QString &scenario)
{
    if (scenario == "tree" || scenario == "tree-merge")
        PhotoService::renamePhotoFolder("Chêne vert", "Chêne", "bonsai", "t1");
    else if (scenario == "pot")
        PhotoService::renamePhotoFolder("Ovale", "Rond", "pot", "p1");
    else if (scenario == "works")
        PhotoService::relinkPhotoFoldersAfterImport();
}

// The child: the same data root as its parent, killed at the n-th step boundary.
int runCrashChild(const QString &scenario, int killAt)
{
    // The parent's root has to be adopted before the database is opened, otherwise the child would
    // open a database other than the seeded one.
    CrashChild::adoptParentRoot();
    DatabaseCore::instance().database();
    // Replaces the waits between move attempts with nothing, which keeps the many child runs
    // short.
    PhotoService::setPauseForTesting([](int) {});
    const auto boundary = CrashChild::killAtStep(killAt);
    // The hook ignores the checkpoint's name and just counts the call, so killAt = 3 stops at the
    // third checkpoint reached, whichever it is.
    RenameJournal::setCheckpointHookForTesting([boundary](const QString &) { boundary(); });
    act(scenario);
    // Reached when the operation has fewer checkpoints than killAt. The normal exit tells the
    // parent that all boundaries have been tried.
    return 0;
}

} // namespace

class TestPhotoRenameRecovery : public QObject
{
    Q_OBJECT

private:
    // Every stored path names an existing file.
    static QStringList brokenPaths(PhotoFixture &f)
    {
        // Collects the offending paths instead of a yes or no, so that a failure can print them. A
        // null cover means that the owner has none and is skipped.
        QStringList broken;
        // Each query selects one column, which is why entries().first() is the path.
        for (const char *sql : {"SELECT path FROM photo", "SELECT cover_photo_path FROM bonsai",
                                "SELECT cover_photo_path FROM pot", "SELECT cover_photo_path FROM travail"})
            for (const Row &r : f.db->query(sql))
                if (!r.entries().first().second.isNull() && !f.existsAt(r.entries().first().second.toString()))
                    broken << r.entries().first().second.toString();
        return broken;
    }
    static QHash<QString, QByteArray> rowBytes(PhotoFixture &f)
    {
        // Keyed by uuid, since a move changes a row's path but must not change the picture behind
        // it. Equal maps before and after prove that no row was switched to another file.
        QHash<QString, QByteArray> out;
        for (const Row &r : f.db->query("SELECT uuid, path FROM photo"))
            out.insert(r.value("uuid").toString(), f.bytesAt(r.value("path").toString()));
        return out;
    }
    static QSet<QByteArray> pictures(PhotoFixture &f)
    {
        // A set ignores how many copies exist, so a merge may drop an identical file. "tree-merge"
        // starts with six files but five distinct contents, "face" being there twice, and must end
        // with the same five.
        QSet<QByteArray> out;
        for (const QString &rel : f.filesUnderPhotos())
            out.insert(f.bytesAt(rel));
        return out;
    }

private Q_SLOTS:
    void killedAtEveryStepIsMendedAtNextStart_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("oldFolder"); // must be gone once the rename is finished
        QTest::newRow("tree renamed") << "tree"
                                      << "photos/bonsai_t1_Chene";
        QTest::newRow("tree merged into an existing folder") << "tree-merge"
                                                             << "photos/bonsai_t1_Chene";
        QTest::newRow("pot renamed") << "pot"
                                     << "photos/pot_p1_Rond";
        QTest::newRow("works and faces re-aligned after an import") << "works"
                                                                    << "photos/pot_p1_Rond";
    }
    // Raises killAt by one per round until the child finishes on its own, so the number of
    // checkpoints need not be known here.
    void killedAtEveryStepIsMendedAtNextStart()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, oldFolder);
        bool finishedAlone = false;
        int kills = 0;
        // The limit of 40 ends the loop if the child never finishes by itself; the check on
        // finishedAlone after the loop then fails.
        for (int killAt = 1; !finishedAlone && killAt <= 40; ++killAt) {
            // A new root for each kill, so that one interrupted state never builds on the previous
            // one.
            PhotoFixture f;
            seed(f, scenario);
            const QHash<QString, QByteArray> before = rowBytes(f);
            const QSet<QByteArray> allBefore = pictures(f);
            // Both the fixture's handle and the shared instance are released before the child
            // opens the same database.
            f.db.reset();
            DatabaseCore::instance().close();

            const std::optional<int> exit =
                CrashChild::run(f.env, {"--crash-child", scenario, QString::number(killAt)});
            // A child that was killed has no exit code, so a value means that it ran to the end.
            // That code must then be 0.
            finishedAlone = exit.has_value();
            QVERIFY2(!exit || *exit == 0, qPrintable(QString::number(exit.value_or(0))));
            if (!finishedAlone)
                ++kills;

            // The next start.
            f.db = DatabaseCore::instance().database();
            PhotoRenameRecovery::recoverInterruptedRenames();

            const QString at = QString("%1, arrêt n°%2").arg(scenario).arg(killAt);
            QVERIFY2(brokenPaths(f).isEmpty(), qPrintable(at + " : " + brokenPaths(f).join(", ")));
            // Holds for the first kill as well as the last: whatever the child had moved, each row
            // still leads to its own bytes.
            QCOMPARE(rowBytes(f), before);
            QCOMPARE(pictures(f), allBefore);
            QVERIFY2(!QFileInfo::exists(RenameJournal::filePath()), qPrintable(at));
            // Recovery goes forward, not back: even after the earliest kill the old folder must be
            // gone.
            QVERIFY2(!f.existsAt(oldFolder), qPrintable(at));
            if (!finishedAlone)
                QVERIFY2(f.env.log().has(Log::Channel::Console, "🔧 [Photos] Déplacement interrompu repris"),
                         qPrintable(at));
        }
        QVERIFY(finishedAlone);
        // Guards against a hook that is never called. The child would then finish at killAt = 1
        // and the loop would pass without having interrupted anything.
        QVERIFY(kills >= 3);
    }

    // A journal that cannot be written (a full disk): nothing moves, the
    // rows still name the pictures.
    void unwritableJournalMovesNothing()
    {
        PhotoFixture f;
        seedTree(f);
        const QStringList files = f.filesUnderPhotos();
        // One failing journal write is enough to call off the rename. The count goes back to 0
        // afterwards so that the injected fault does not outlive this step.
        RenameJournal::injectWriteFailureForTesting(1);
        PhotoService::renamePhotoFolder("Chêne vert", "Chêne", "bonsai", "t1");
        RenameJournal::injectWriteFailureForTesting(0);
        QCOMPARE(f.filesUnderPhotos(), files);
        QVERIFY(brokenPaths(f).isEmpty());
        QVERIFY(f.env.log().has(Log::Channel::Console, "❌ renamePhotoFolder: ❌ Le journal des déplacements de photos"));
        QVERIFY(!QFileInfo::exists(RenameJournal::filePath()));
    }

    // A rename cut before its move, whose owner has been renamed again
    // since: the old folder joins the owner's current name; a journal that
    // cannot be read is set aside, never deleted.
    void recoveryFinishesToTheOwnersCurrentName()
    {
        PhotoFixture f;
        seedTree(f);
        // The journal below says "Chene" to "Chene_vert", but the database now says "Rouvre".
        // Recovery must take the target from the database.
        f.db->execute("UPDATE bonsai SET nom = 'Rouvre'");
        {
            // The intent is opened and its move declared, but no file is touched. The block then
            // ends the object's life, and the check that follows shows that the journal outlasts
            // it, as it would a crash.
            RenameJournal::Intent cut("bonsai", "t1", "photos/bonsai_t1_Chene", "photos/bonsai_t1_Chene_vert");
            RenameJournal::cover(f.photos + "/bonsai_t1_Chene", f.photos + "/bonsai_t1_Chene_vert");
        }
        QVERIFY(QFileInfo::exists(RenameJournal::filePath()));
        PhotoRenameRecovery::recoverInterruptedRenames();
        QVERIFY(brokenPaths(f).isEmpty());
        QVERIFY(!f.existsAt("photos/bonsai_t1_Chene"));
        QCOMPARE(f.pathOf("g"), QString("photos/bonsai_t1_Rouvre/faces/photo_2.jpg"));
        // Only the tree's part of the path changes. The work folder keeps its earlier name,
        // travail_w1_Chene_Taille, because recovery finishes the owner's move and does not
        // re-align works.
        QCOMPARE(f.value("SELECT cover_photo_path FROM travail").toString(),
                 QString("photos/bonsai_t1_Rouvre/travaux/travail_w1_Chene_Taille/photo_3.jpg"));
        QVERIFY(!QFileInfo::exists(RenameJournal::filePath()));

        // Truncated text that does not parse as JSON, placed where the next start looks for the
        // journal.
        TestEnv::writeFile(RenameJournal::filePath(), "{ pas du json");
        PhotoRenameRecovery::recoverInterruptedRenames();
        QVERIFY(QFileInfo::exists(RenameJournal::filePath() + ".illisible"));
        QVERIFY(f.env.log().has(Log::Channel::Console, "⚠️ [Photos] Journal des déplacements illisible"));
    }
};

} // namespace ormelune

int main(int argc, char *argv[])
{
    using namespace ormelune;
    QCoreApplication app(argc, argv);
    // Tested before QtTest sees the arguments, since the child flag is not one of its options.
    // Four arguments are needed: program, flag, scenario and kill step.
    if (argc >= 4 && qstrcmp(argv[1], "--crash-child") == 0)
        return runCrashChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]).toInt());
    TestPhotoRenameRecovery test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_photo_rename_recovery.moc"
