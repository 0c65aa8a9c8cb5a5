/*
 * Checks storing, updating and reading work types in a table first emptied of its seeded rows.
 * TacheTypeWrites trims and stamps what it stores, TacheTypeRepository sorts the list and looks up
 * labels, and typeRow shows the raw columns in between. An update treats left-out fields
 * differently: the slug survives, while the substrate mode is cleared.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/tache_type_repository.h"
#include "repositories/tache_type_writes.h"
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
    // Returns an empty Row for an unknown uuid, so check for that before reading a NULL column as
    // a stored one.
    Row typeRow(const QString &uuid)
    {
        const auto rows = db->query("SELECT * FROM tache_type WHERE uuid = ?", {uuid});
        return rows.isEmpty() ? Row() : rows.first();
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
        TacheTypeWrites::insertTacheType(TacheType("taille", {.uuid = QString("t1")}));
        // The spaces around the label and the category are there to be trimmed; both are checked
        // without them below.
        TacheTypeWrites::insertTacheType(TacheType(" Rempotage ",
                                                   {.uuid = QString("t2"),
                                                    .categorie = " rempotage ",
                                                    .slug = QString("rempotage"),
                                                    .substratMode = QString("auto")}));
        TacheTypeWrites::insertTacheType(TacheType("Écorçage", {.uuid = QString("t3")}));
        // Collected in the order fetched; sorting by bytes would put Écorçage last.
        QStringList order;
        for (const TacheType &t : repo.fetchAllTacheTypes())
            order << t.libelle();
        QCOMPARE(order, (QStringList{"Écorçage", "Rempotage", "taille"})); // French order

        const Row stored = f.typeRow("t2");
        QCOMPARE(stored["categorie"].toString(), QString("rempotage"));
        QCOMPARE(stored["substrat_mode"].toString(), QString("auto"));
        QCOMPARE(stored["updated_at"].toLongLong(), Clock::nowMs());
        QCOMPARE(stored["created_at"].toLongLong(), Clock::nowMs());
        // A slug that was not given is stored as NULL, not as an empty text.
        QVERIFY(f.typeRow("t1")["slug"].isNull());

        QCOMPARE(repo.getTacheTypeLibelle("t2"), QString("Rempotage"));
        // An unknown uuid gives the generic label Travail instead of an error.
        QCOMPARE(repo.getTacheTypeLibelle("nobody"), QString("Travail"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 TacheTypeWrites::insertTacheType(TacheType("Doublon", {.uuid = QString("t1")})));
    }

    void updateFollowsTheModeAndKeepsTheSlug()
    {
        Fixture f;
        TacheTypeWrites::insertTacheType(TacheType(
            "Rempotage", {.uuid = QString("t1"), .slug = QString("rempotage"), .substratMode = QString("auto")}));
        // Moves time on so that the updated_at check can tell the stamp of the update from that of
        // the insert.
        Clock::advanceMs(5000);
        // Neither slug nor mode is passed. The stored slug stays, but the mode auto becomes NULL,
        // so a caller who wants to keep the mode must pass it again.
        QCOMPARE(TacheTypeWrites::updateTacheType(
                     TacheType("Rempotage total", {.uuid = QString("t1"), .couleur = "#112233"})),
                 1);
        const Row stored = f.typeRow("t1");
        QCOMPARE(stored["libelle"].toString(), QString("Rempotage total"));
        QCOMPARE(stored["couleur"].toString(), QString("#112233"));
        QCOMPARE(stored["slug"].toString(), QString("rempotage"));
        QVERIFY(stored["substrat_mode"].isNull());
        QCOMPARE(stored["updated_at"].toLongLong(), Clock::nowMs());
        // An unknown uuid is reported as 0 rows changed, not as an exception.
        QCOMPARE(TacheTypeWrites::updateTacheType(TacheType("X", {.uuid = QString("nobody")})), 0);
    }

    void badRowsFailTheRead()
    {
        Fixture f;
        // X'41' is a BLOB holding the byte of the letter A, not text. The read must throw rather
        // than skip the row or turn it into a label.
        f.db->execute("INSERT INTO tache_type (uuid, libelle) VALUES ('t1', X'41')");
        QVERIFY_THROWS_EXCEPTION(AppError, TacheTypeRepository::instance().fetchAllTacheTypes());
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestTacheTypeRepository)
#include "test_tache_type_repository.moc"
