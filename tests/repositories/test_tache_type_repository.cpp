#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/tache_type_repository.h"
#include "storage/database_core.h"
#include "support/db_fixture.h"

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
    Row typeRow(const QString &uuid)
    {
        const auto rows = db->query("SELECT * FROM tache_type WHERE uuid = ?", {uuid});
        return rows.isEmpty() ? Row() : rows.first();
    }
    // Works and photos that still name the task type, and its tombstones.
    QList<qint64> traces(const QString &uuid)
    {
        return {db->scalar("SELECT COUNT(*) FROM tache_type WHERE uuid = ?", {uuid}).toLongLong(),
                db->scalar("SELECT COUNT(*) FROM travail WHERE tache_type_uuid = ?", {uuid}).toLongLong(),
                db->scalar("SELECT COUNT(*) FROM photo WHERE tache_type_uuid = ?", {uuid}).toLongLong(),
                db->scalar("SELECT COUNT(*) FROM deletion_log WHERE uuid = ? AND type = 'tache_type'", {uuid})
                    .toLongLong()};
    }
    void typeInUse(const QString &uuid)
    {
        TacheTypeRepository::instance().insertTacheType(TacheType("Rempotage", {.uuid = uuid}));
        db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'Orme')");
        db->execute("INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, updated_at) VALUES ('w1', 'b1', ?, 1)",
                    {uuid});
        db->execute("INSERT INTO photo (uuid, path, tache_type_uuid, updated_at) VALUES ('p1', 'photos/a.jpg', ?, 1)",
                    {uuid});
    }
};

} // namespace

class TestTacheTypeRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void insertFetchAndLabel()
    {
        Fixture f;
        auto &repo = TacheTypeRepository::instance();
        repo.insertTacheType(TacheType("taille", {.uuid = QString("t1")}));
        repo.insertTacheType(TacheType(" Rempotage ",
                                       {.uuid = QString("t2"),
                                        .categorie = " rempotage ",
                                        .slug = QString("rempotage"),
                                        .substratMode = QString("auto")}));
        repo.insertTacheType(TacheType("Écorçage", {.uuid = QString("t3")}));
        QStringList order;
        for (const TacheType &t : repo.fetchAllTacheTypes())
            order << t.libelle();
        QCOMPARE(order, (QStringList{"Écorçage", "Rempotage", "taille"})); // French order

        const Row stored = f.typeRow("t2");
        QCOMPARE(stored["categorie"].toString(), QString("rempotage"));
        QCOMPARE(stored["substrat_mode"].toString(), QString("auto"));
        QCOMPARE(stored["updated_at"].toLongLong(), Clock::nowMs());
        QCOMPARE(stored["created_at"].toLongLong(), Clock::nowMs());
        QVERIFY(f.typeRow("t1")["slug"].isNull());

        QCOMPARE(repo.getTacheTypeLibelle("t2"), QString("Rempotage"));
        QCOMPARE(repo.getTacheTypeLibelle("nobody"), QString("Travail"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, repo.insertTacheType(TacheType("Doublon", {.uuid = QString("t1")})));
    }

    void updateFollowsTheModeAndKeepsTheSlug()
    {
        Fixture f;
        auto &repo = TacheTypeRepository::instance();
        repo.insertTacheType(TacheType(
            "Rempotage", {.uuid = QString("t1"), .slug = QString("rempotage"), .substratMode = QString("auto")}));
        Clock::advanceMs(5000);
        QCOMPARE(repo.updateTacheType(TacheType("Rempotage total", {.uuid = QString("t1"), .couleur = "#112233"})), 1);
        const Row stored = f.typeRow("t1");
        QCOMPARE(stored["libelle"].toString(), QString("Rempotage total"));
        QCOMPARE(stored["couleur"].toString(), QString("#112233"));
        QCOMPARE(stored["slug"].toString(), QString("rempotage"));
        QVERIFY(stored["substrat_mode"].isNull());
        QCOMPARE(stored["updated_at"].toLongLong(), Clock::nowMs());
        QVERIFY(f.env.log().has(Log::Channel::Developer, "🧩 TacheType mis à jour → uuid=t1, lignes=1"));
        QCOMPARE(repo.updateTacheType(TacheType("X", {.uuid = QString("nobody")})), 0);
    }

    void deleteDetachesWorksAndPhotos()
    {
        Fixture f;
        f.typeInUse("t1");
        Clock::advanceMs(1000);
        QCOMPARE(TacheTypeRepository::instance().deleteTacheType("t1"), 1);
        QCOMPARE(f.traces("t1"), (QList<qint64>{0, 0, 0, 1}));
        QCOMPARE(f.db->scalar("SELECT updated_at FROM travail WHERE uuid = 'w1'").toLongLong(), Clock::nowMs());
        QCOMPARE(f.db->scalar("SELECT updated_at FROM photo WHERE uuid = 'p1'").toLongLong(), Clock::nowMs());
        QCOMPARE(TacheTypeRepository::instance().deleteTacheType("t1"), 0);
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
        SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_WRITE, 1, failingStatement);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, TacheTypeRepository::instance().deleteTacheType("t1"));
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
        f.db->execute(
            "CREATE TRIGGER lost BEFORE INSERT ON deletion_log BEGIN SELECT RAISE(ROLLBACK, 'disque plein'); END");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, TacheTypeRepository::instance().deleteTacheType("t1"));
        QCOMPARE(f.traces("t1"), (QList<qint64>{1, 1, 1, 0}));
        QVERIFY(!f.db->inTransaction());
    }

    void badRowsFailTheRead()
    {
        Fixture f;
        f.db->execute("INSERT INTO tache_type (uuid, libelle) VALUES ('t1', X'41')");
        QVERIFY_THROWS_EXCEPTION(AppError, TacheTypeRepository::instance().fetchAllTacheTypes());
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestTacheTypeRepository)
#include "test_tache_type_repository.moc"
