#include "platform/sqlite_database.h"
#include "services/audit/db_audit_service.h"
#include "services/care/work_actions.h"
#include "services/catalogue/bonsai_service.h"
#include "services/catalogue/espece_attachments.h"
#include "services/catalogue/pot_service.h"
#include "storage/app_paths.h"
#include "storage/collection_lock.h"
#include "storage/database_core.h"
#include "storage/unfinished_removals.h"
#include "storage/work_folder.h"
#include "support/crash_child.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QtTest>

namespace ormelune {

// A write killed (SIGKILL, in a child) at each of its steps, then the next
// start: nothing is left on the disk that no row names, and nothing a row
// names is gone.

namespace {

const QString kSpecies = "photos/especes/e1/";
const QString kTree = "photos/bonsai_b1_Pin/";

std::shared_ptr<SqliteDatabase> db()
{
    return DatabaseCore::instance().database();
}

// Every file under the root but the database, its lock and the log of the
// collection's own bookkeeping: what a grower would find there.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = QDir(root).relativeFilePath(it.next());
        if (!rel.startsWith("ormelune.db") && rel != CollectionLock::fileName()
            && rel != UnfinishedRemovals::sweepMarkName())
            files << rel;
    }
    files.sort();
    return files;
}

// A kept tree b1 with its cover, and the owners a deletion takes: tree b9,
// pot p9 and work t9 of b1, each with two pictures in its folder. A row of
// b1 names a third picture of each folder, which stays.
const QStringList kOwnerFolders{"photos/bonsai_b9_Erable", "photos/pot_p9_Bleu",
                                kTree + "travaux/travail_t9_Pin_Taille"};

void seedOwners()
{
    const QString root = AppPaths::getRoot();
    db()->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'Pin'), ('b9', 'Erable')");
    db()->execute("INSERT INTO pot (uuid, nom) VALUES ('p9', 'Bleu')");
    db()->execute("INSERT INTO travail (uuid, bonsai_uuid) VALUES ('t9', 'b1')");
    TestEnv::writeFile(root + "/" + kTree + "cover.jpg", "kept tree");
    db()->execute("INSERT INTO photo (uuid, path, type, bonsai_uuid) VALUES ('k1', ?, 'cover', 'b1')",
                  {kTree + "cover.jpg"});
    int n = 0;
    for (const QString &folder : kOwnerFolders) {
        const QString owner = folder.contains("pot_") ? "pot_uuid"
            : folder.contains("travail_")             ? "travail_uuid"
                                                      : "bonsai_uuid";
        const QString uuid = owner == "pot_uuid" ? "p9" : owner == "travail_uuid" ? "t9" : "b9";
        for (int i = 1; i <= 3; ++i) {
            const QString path = folder + QStringLiteral("/photo_%1.jpg").arg(i);
            TestEnv::writeFile(root + "/" + path, "jpeg");
            if (i == 3)
                db()->execute("INSERT INTO photo (uuid, path, type, bonsai_uuid) VALUES (?, ?, 'travail', 'b1')",
                              {QStringLiteral("n%1").arg(++n), path});
            else
                db()->execute(
                    QStringLiteral("INSERT INTO photo (uuid, path, type, %1) VALUES (?, ?, 'photo', ?)").arg(owner),
                    {QStringLiteral("o%1").arg(++n), path, uuid});
        }
    }
    // An earlier start already looked through every folder once.
    UnfinishedRemovals::finishAtStart();
}

// What each case holds before its write: rows and the files they name.
void seed(const QByteArray &write)
{
    const QString root = AppPaths::getRoot();
    if (write == "attach") {
        db()->execute("INSERT INTO espece (uuid, nom) VALUES ('e1', 'Pin')");
    } else if (write == "keep five") {
        db()->execute("INSERT INTO espece (uuid, nom) VALUES ('e1', 'Pin')");
        for (int i = 1; i <= 8; ++i) {
            const QString path = kSpecies + QStringLiteral("p%1.jpg").arg(i);
            TestEnv::writeFile(root + "/" + path, "jpeg");
            db()->execute("INSERT INTO photo (uuid, path, type, espece_uuid, created_at, updated_at) VALUES "
                          "(?, ?, 'espece', 'e1', ?, ?)",
                          {QStringLiteral("p%1").arg(i), path, i, i});
        }
    } else if (write == "duplicate covers") {
        db()->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'Pin')");
        for (int i = 1; i <= 4; ++i) {
            const QString path = kTree + QStringLiteral("cover_%1.jpg").arg(i);
            TestEnv::writeFile(root + "/" + path, "jpeg");
            db()->execute("INSERT INTO photo (uuid, path, type, bonsai_uuid, created_at, updated_at) VALUES "
                          "(?, ?, 'cover', 'b1', ?, ?)",
                          {QStringLiteral("c%1").arg(i), path, i, i});
        }
    } else if (write == "orphan folder") {
        for (int i = 1; i <= 3; ++i)
            TestEnv::writeFile(root + QStringLiteral("/photos/bonsai_zz_Ancien/p%1.jpg").arg(i), "jpeg");
    } else if (write.startsWith("delete ")) {
        seedOwners();
    }
}

void write(const QByteArray &what, const QString &source)
{
    if (what == "attach")
        EspeceAttachments::attach("e1", source);
    else if (what == "keep five")
        DbAuditService::fixEspeceExcess("e1");
    else if (what == "duplicate covers")
        DbAuditService::fixDuplicateCovers();
    else if (what == "orphan folder")
        DbAuditService::deleteOrphanFolder(AppPaths::getRoot() + "/photos/bonsai_zz_Ancien");
    else if (what == "delete tree")
        BonsaiService::deleteBonsai("b9");
    else if (what == "delete pot")
        PotService::deletePot("p9");
    else if (what == "delete work")
        WorkActions::remove("t9");
}

// The child: `what` written, killed at the step named `step` or, for a
// fix, before the `step`-th file it removes.
int runCrashChild(const QByteArray &what, const QByteArray &step, const QString &source)
{
    CrashChild::adoptParentRoot();
    DatabaseCore::instance().database();
    const auto kill = CrashChild::killAtStep(what == "attach" ? 1 : step.toInt());
    EspeceAttachments::setStepHookForTesting([kill, step](const char *reached) {
        if (step == reached)
            kill();
    });
    DbAuditService::setBeforeFileRemovalForTesting(kill);
    UnfinishedRemovals::setBeforeOwnerRemovalForTesting(kill);
    try {
        write(what, source);
    } catch (const std::exception &) {
        return 2;
    }
    return 0;
}

// What the next start does about killed writes, in its order: the work
// folder emptied with the import's leftovers, then the removals finished.
void nextStart()
{
    WorkFolder::removeLeftovers();
    UnfinishedRemovals::finishAtStart();
}

} // namespace

class TestUnfinishedRemovals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        UnfinishedRemovals::setFolderListedForTesting({});
        DatabaseCore::instance().close();
    }

    // However many deletions the log records, a start opens no owner's
    // folder unless a note names it: only the first start of a collection
    // looks through them all, once, for the deletions made before notes.
    void onlyTheFirstStartLooksThroughTheFolders()
    {
        TestEnv env;
        const QString root = env.initRoot();
        db()->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'Pin')");
        const QString older = root + "/" + kTree + "travaux/travail_t8_Pin_Taille";
        TestEnv::writeFile(older + "/p.jpg", "jpeg");
        db()->execute("INSERT INTO deletion_log (uuid, type, deleted_at) VALUES ('t8', 'travail', 1)");
        QStringList listed;
        UnfinishedRemovals::setFolderListedForTesting([&listed](const QString &folder) { listed << folder; });

        QCOMPARE(UnfinishedRemovals::finishAtStart(), 1);
        QVERIFY(listed.contains(root + "/" + kTree + "travaux"));
        QVERIFY(!QFileInfo::exists(older));

        // Left behind later without a note (a program of another version):
        // the audit's, not every start's.
        listed.clear();
        const QString later = root + "/" + kTree + "travaux/travail_t7_Pin_Taille";
        TestEnv::writeFile(later + "/p.jpg", "jpeg");
        db()->execute("INSERT INTO deletion_log (uuid, type, deleted_at) VALUES ('t7', 'travail', 2)");
        QCOMPARE(UnfinishedRemovals::finishAtStart(), 0);
        QCOMPARE(listed, QStringList());
        QVERIFY(QFileInfo::exists(later + "/p.jpg"));
    }

    // An attachment killed while it is copied, once in its place, or once
    // its row is written; a fix of the audit killed while its files go,
    // after its rows went: the next start leaves exactly what the rows name.
    void aKilledWriteLeavesWhatTheRowsName_data()
    {
        QTest::addColumn<QByteArray>("what");
        QTest::addColumn<QByteArray>("step");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("attachment copied") << QByteArray("attach") << QByteArray("copie privée") << QStringList();
        QTest::newRow("attachment in its place") << QByteArray("attach") << QByteArray("copie placée") << QStringList();
        QTest::newRow("attachment recorded")
            << QByteArray("attach") << QByteArray("ligne écrite") << QStringList{"espece_documents/e1/Notice.pdf"};
        QStringList five;
        for (int i = 4; i <= 8; ++i)
            five << kSpecies + QStringLiteral("p%1.jpg").arg(i);
        QTest::newRow("keep the five newest, second file") << QByteArray("keep five") << QByteArray("2") << five;
        QTest::newRow("keep the five newest, last file") << QByteArray("keep five") << QByteArray("3") << five;
        QTest::newRow("duplicate covers, second file")
            << QByteArray("duplicate covers") << QByteArray("2") << QStringList{kTree + "cover_4.jpg"};
        QTest::newRow("orphan folder") << QByteArray("orphan folder") << QByteArray("1") << QStringList();
        // A deletion killed once its rows are committed, before its folders
        // go: its note, not a walk of every folder, leads the next start to
        // them.
        QStringList kept{kTree + "cover.jpg"};
        for (const QString &folder : kOwnerFolders)
            kept << folder + "/photo_3.jpg";
        QStringList keptTree = kept, keptPot = kept, keptWork = kept;
        keptTree << kOwnerFolders[1] + "/photo_1.jpg" << kOwnerFolders[1] + "/photo_2.jpg"
                 << kOwnerFolders[2] + "/photo_1.jpg" << kOwnerFolders[2] + "/photo_2.jpg";
        keptPot << kOwnerFolders[0] + "/photo_1.jpg" << kOwnerFolders[0] + "/photo_2.jpg"
                << kOwnerFolders[2] + "/photo_1.jpg" << kOwnerFolders[2] + "/photo_2.jpg";
        keptWork << kOwnerFolders[0] + "/photo_1.jpg" << kOwnerFolders[0] + "/photo_2.jpg"
                 << kOwnerFolders[1] + "/photo_1.jpg" << kOwnerFolders[1] + "/photo_2.jpg";
        QTest::newRow("tree deleted, killed before its folders")
            << QByteArray("delete tree") << QByteArray("1") << keptTree;
        QTest::newRow("pot deleted, killed before its folders")
            << QByteArray("delete pot") << QByteArray("1") << keptPot;
        QTest::newRow("work deleted, killed before its folders")
            << QByteArray("delete work") << QByteArray("1") << keptWork;
    }
    void aKilledWriteLeavesWhatTheRowsName()
    {
        QFETCH(QByteArray, what);
        QFETCH(QByteArray, step);
        QFETCH(QStringList, left);
        TestEnv env;
        const QString root = env.initRoot();
        seed(what);
        DatabaseCore::instance().close();
        const QString source = TestEnv::writeFile(env.home() + "/Notice.pdf", "%PDF-1.4 notice");

        QVERIFY(!CrashChild::run(env, {"--crash-child", QString::fromUtf8(what), QString::fromUtf8(step), source}));
        nextStart();

        QStringList expected = left;
        expected.sort();
        QCOMPARE(filesUnder(root), expected);
        QVERIFY(!QFileInfo::exists(UnfinishedRemovals::folderPath()));
        if (what == "attach")
            QCOMPARE(db()->scalar("SELECT COUNT(*) FROM espece_document").toInt(), left.size());
        // Told once: a second start finds nothing to do.
        QCOMPARE(UnfinishedRemovals::finishAtStart(), 0);
    }

    // A start that replaced the database (started empty, restored from a
    // copy) keeps the files the notes name: the rows that may name them are
    // in the database set aside.
    void notesOfADatabaseSetAsideKeepTheirFiles()
    {
        TestEnv env;
        const QString root = env.initRoot();
        const QString picture = TestEnv::writeFile(root + "/" + kTree + "cover.jpg", "jpeg");
        const QString attachment = TestEnv::writeFile(root + "/espece_documents/e1/Notice.pdf", "%PDF");
        UnfinishedRemovals::note(UnfinishedRemovals::Kind::Pictures, {kTree + "cover.jpg"});
        UnfinishedRemovals::note(UnfinishedRemovals::Kind::Attachments, {attachment});

        UnfinishedRemovals::dropNotes();

        QVERIFY(QFileInfo::exists(picture));
        QVERIFY(QFileInfo::exists(attachment));
        QVERIFY(!QFileInfo::exists(UnfinishedRemovals::folderPath()));
        QCOMPARE(UnfinishedRemovals::finishAtStart(), 0);
        QVERIFY(QFileInfo::exists(picture));
        QVERIFY(QFileInfo::exists(attachment));
    }

    // A tree, a pot or a work deleted, here or by a deletion applied from
    // elsewhere, whose pictures a killed program left: they go at the next
    // start, but for a picture another row still names. An owner whose
    // deletion is not recorded, or that came back, keeps its folder.
    void picturesOfDeletedOwnersGoAtTheNextStart_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<bool>("rowLeft");
        QTest::addColumn<bool>("gone");
        QTest::newRow("tree") << "photos/bonsai_b9_Erable"
                              << "bonsai" << false << true;
        QTest::newRow("pot") << "photos/pot_p9_Bleu"
                             << "pot" << false << true;
        QTest::newRow("work of a kept tree") << kTree + "travaux/travail_t9_Pin_Taille"
                                             << "travail" << false << true;
        QTest::newRow("tree whose deletion is not recorded")
            << "photos/bonsai_b9_Erable" << QString() << false << false;
        QTest::newRow("tree that came back") << "photos/bonsai_b9_Erable"
                                             << "bonsai" << true << false;
    }
    void picturesOfDeletedOwnersGoAtTheNextStart()
    {
        QFETCH(QString, folder);
        QFETCH(QString, deleted);
        QFETCH(bool, rowLeft);
        QFETCH(bool, gone);
        TestEnv env;
        const QString root = env.initRoot();
        db()->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'Pin')");
        TestEnv::writeFile(root + "/" + kTree + "cover.jpg", "kept tree");
        db()->execute("INSERT INTO photo (uuid, path, type, bonsai_uuid) VALUES ('k1', ?, 'cover', 'b1')",
                      {kTree + "cover.jpg"});
        for (int i = 1; i <= 3; ++i)
            TestEnv::writeFile(root + "/" + folder + QStringLiteral("/photo_%1.jpg").arg(i), "jpeg");
        // Another row (a work copied onto the kept tree) names one of them.
        db()->execute("INSERT INTO photo (uuid, path, type, bonsai_uuid) VALUES ('k2', ?, 'travail', 'b1')",
                      {folder + "/photo_3.jpg"});
        const QString uuid = deleted == "pot" ? "p9" : deleted == "travail" ? "t9" : "b9";
        if (!deleted.isEmpty())
            db()->execute("INSERT INTO deletion_log (uuid, type, deleted_at) VALUES (?, ?, 1)", {uuid, deleted});
        if (rowLeft)
            db()->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b9', 'Erable')");

        UnfinishedRemovals::finishAtStart();

        QStringList expected{kTree + "cover.jpg", folder + "/photo_3.jpg"};
        if (!gone)
            expected << folder + "/photo_1.jpg" << folder + "/photo_2.jpg";
        expected.sort();
        QCOMPARE(filesUnder(root), expected);
    }
};

} // namespace ormelune

int main(int argc, char *argv[])
{
    using namespace ormelune;
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], "--crash-child") == 0)
        return runCrashChild(argv[2], argv[3], QString::fromLocal8Bit(argv[4]));
    TestUnfinishedRemovals test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_unfinished_removals.moc"
