/*
 * Moves a collection to another folder and checks that its two automatic backups come through as
 * they were. The test writes two backups with a tree added between them, runs CollectionMove, then
 * closes and reopens the database to play the next start. The open database and the collection
 * lock are shared by the whole process, so the steps depend on their order.
 */
#include "platform/sqlite_database.h"
#include "services/transfer/collection_move.h"
#include "storage/android_migration_service.h"
#include "storage/app_paths.h"
#include "storage/collection_lock.h"
#include "storage/database_core.h"
#include "support/test_env.h"

#include <QtTest>

namespace ormelune {

namespace {

QString treesIn(const QString &path)
{
    // The file is opened directly, apart from DatabaseCore, so a backup can be read while the
    // collection is open.
    return SqliteDatabase(path)
        .scalar("SELECT group_concat(nom) FROM (SELECT nom FROM bonsai ORDER BY nom)")
        .toString();
}

void addTree(const QString &name)
{
    DatabaseCore::instance().database()->execute("INSERT INTO bonsai (uuid, nom) VALUES (?, ?)",
                                                 {DatabaseCore::genUuid(), name});
}

} // namespace

class TestCollectionMove : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test, failed ones included, so no open database or lock reaches
    // the next one.
    void cleanup()
    {
        DatabaseCore::instance().close();
        CollectionLock::release();
    }

    // The collection moved unchanged keeps both states of its automatic
    // copies: the first start in the new folder copies nothing, and the
    // older previous.db stays.
    void aMoveKeepsTheTwoBackupStates()
    {
        TestEnv env;
        const QString root = env.initRoot();
        CollectionLock::acquire(root);
        addTree("A");
        AndroidMigrationService::writeAutoBackup();
        addTree("B");
        AndroidMigrationService::writeAutoBackup();
        AndroidMigrationService::noteStartupWrites();
        const QString target = env.home() + "/Disque externe/Ma collection";

        CollectionMove(CollectionMove::Kind::toFolder, root, target).run();
        QVERIFY(CollectionMover::samePath(AppPaths::getRoot(), target));
        QVERIFY(!QFileInfo::exists(root));

        // The next start there.
        DatabaseCore::instance().close();
        AndroidMigrationService::noteDatabaseBeforeOpen();
        DatabaseCore::instance().database();
        // A new copy here would replace a backup state; Unchanged leaves previous.db with A and
        // latest.db with A,B.
        QCOMPARE(AndroidMigrationService::writeAutoBackup().kind, AndroidMigrationService::Outcome::Kind::Unchanged);
        QCOMPARE(treesIn(target + "/backup_auto/previous.db"), QString("A"));
        QCOMPARE(treesIn(target + "/backup_auto/latest.db"), QString("A,B"));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestCollectionMove)
#include "test_collection_move.moc"
