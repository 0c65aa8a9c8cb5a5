/*
 * Checks how TacheTypeService::deleteTacheType removes a task type that a work and a photo still
 * point to. Each test fills a Fixture with typeInUse, calls the service, then reads the tables
 * back through traces. A completed delete clears both references, stamps the two rows and logs one
 * tombstone. When a statement fails on the way, the call must throw DatabaseError and leave the
 * rows as they were, with no transaction open.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/tache_type_repository.h"
#include "repositories/tache_type_writes.h"
#include "services/catalogue/tache_type_service.h"
#include "storage/database_core.h"
#include "support/db_fixture.h"
#include "utils/errors.h"

#include <QtTest>
#include <sqlite3.h>

namespace ormelune {

namespace {

struct Fixture : DbFixture
{
    Fixture()
    {
        db->execute("DELETE FROM tache_type"); // the seeded catalogue is not under test
    }
    // Works and photos that still name the task type, and its tombstones.
    QList<qint64> traces(const QString &uuid)
    {
        // The counts come in the order type rows, works, photos, tombstones: {1, 1, 1, 0} is the
        // state typeInUse leaves, {0, 0, 0, 1} the state after a delete.
        return {db->scalar("SELECT COUNT(*) FROM tache_type WHERE uuid = ?", {uuid}).toLongLong(),
                db->scalar("SELECT COUNT(*) FROM travail WHERE tache_type_uuid = ?", {uuid}).toLongLong(),
                db->scalar("SELECT COUNT(*) FROM photo WHERE tache_type_uuid = ?", {uuid}).toLongLong(),
                db->scalar("SELECT COUNT(*) FROM deletion_log WHERE uuid = ? AND type = 'tache_type'", {uuid})
                    .toLongLong()};
    }
    // Both dependent rows start with updated_at = 1, so a fresh stamp or an undone one can be read
    // from the value.
    void typeInUse(const QString &uuid)
    {
        TacheTypeWrites::insertTacheType(TacheType("Rempotage", {.uuid = uuid}));
        db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'Orme')");
        db->execute("INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, updated_at) VALUES ('w1', 'b1', ?, 1)",
                    {uuid});
        db->execute("INSERT INTO photo (uuid, path, tache_type_uuid, updated_at) VALUES ('p1', 'photos/a.jpg', ?, 1)",
                    {uuid});
    }
};

} // namespace

class TestTacheTypeService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deleteDetachesWorksAndPhotos()
    {
        Fixture f;
        f.typeInUse("t1");
        Clock::advanceMs(1000);
        QCOMPARE(TacheTypeService::deleteTacheType("t1"), 1);
        QCOMPARE(f.traces("t1"), (QList<qint64>{0, 0, 0, 1}));
        // Detached rows must be stamped; the exact match needs a Clock that stands still between
        // the delete and this line.
        QCOMPARE(f.db->scalar("SELECT updated_at FROM travail WHERE uuid = 'w1'").toLongLong(), Clock::nowMs());
        QCOMPARE(f.db->scalar("SELECT updated_at FROM photo WHERE uuid = 'p1'").toLongLong(), Clock::nowMs());
        QCOMPARE(TacheTypeService::deleteTacheType("t1"), 0);
    }

    // A failing statement anywhere in the delete leaves every row as it was.
    void failedDeleteChangesNothing_data()
    {
        QTest::addColumn<QString>("failingStatement");
        QTest::newRow("works") << "UPDATE travail";
        QTest::newRow("photos") << "UPDATE photo";
        QTest::newRow("row") << "DELETE FROM tache_type";
    }
    void failedDeleteChangesNothing()
    {
        QFETCH(QString, failingStatement);
        Fixture f;
        f.typeInUse("t1");
        // Armed after the fixture is built, because its constructor runs DELETE FROM tache_type
        // itself and could trip the fault of the "row" case.
        SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_WRITE, 1, failingStatement);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, TacheTypeService::deleteTacheType("t1"));
        QCOMPARE(f.traces("t1"), (QList<qint64>{1, 1, 1, 0}));
        QCOMPARE(f.db->scalar("SELECT updated_at FROM travail WHERE uuid = 'w1'").toLongLong(), 1);
        QVERIFY(!f.db->inTransaction());
    }

    // When the tombstone's failure makes SQLite drop the whole transaction
    // (as a full disk can), the delete must stop instead of carrying on in
    // autocommit and committing half of itself.
    void tombstoneFailureThatEndsTheTransaction()
    {
        Fixture f;
        f.typeInUse("t1");
        // RAISE(ROLLBACK) ends the transaction inside SQLite, so none is open any more when the
        // service receives the error.
        f.db->execute(
            "CREATE TRIGGER lost BEFORE INSERT ON deletion_log BEGIN SELECT RAISE(ROLLBACK, 'disque plein'); END");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, TacheTypeService::deleteTacheType("t1"));
        QCOMPARE(f.traces("t1"), (QList<qint64>{1, 1, 1, 0}));
        QVERIFY(!f.db->inTransaction());
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestTacheTypeService)
#include "test_tache_type_service.moc"
