/*
 * Checks pot search, the choice of free pots for a tree, cover photos and creation times. Rows are
 * mostly inserted directly by the Fixture, so that each case controls photo types, times and
 * missing values, while the last test goes through PotWrites. The cover checks depend on their
 * order: they first read a cover worked out on the fly, then let updatePotCoverPhotoPaths() store
 * one and read again.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/pot_repository.h"
#include "repositories/pot_writes.h"
#include "storage/database_core.h"
#include "support/db_fixture.h"

#include <QtTest>

namespace ormelune {

namespace {

struct Fixture : DbFixture
{
    void pot(const QString &uuid, const QString &nom, const QVariant &notes = {})
    {
        db->insert("pot", Row{{"uuid", uuid}, {"nom", nom}, {"notes", notes}, {"created_at", 1}});
    }
    void photo(const QString &uuid, const QString &pot, const QVariant &type, qint64 createdAt, const QVariant &path)
    {
        db->insert("photo",
                   Row{{"uuid", uuid}, {"pot_uuid", pot}, {"type", type}, {"created_at", createdAt}, {"path", path}});
    }
    qint64 count(const QString &sql) { return db->scalar(sql).toLongLong(); }
};

// Keeps all names in list order, so an unexpected pot fails the comparison as well as a missing
// one.
QStringList names(const QList<Pot> &list)
{
    QStringList out;
    for (const Pot &p : list)
        out.append(p.nom());
    return out;
}

} // namespace

class TestPotRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // The query has neither accents nor small letters, yet finds "émaillé" and "Émaillé bleu"
        // in the notes. The result follows the names, bleu before Rond, although Rond is inserted
        // first.
        QTest::newRow("notes only, name order kept") << "EMAILLE" << QStringList{"bleu", "Rond"};
        QTest::newRow("blank") << "" << QStringList{"bleu", "Rond", "Zen"};
        // The percent sign must be searched as a plain character; taken as a LIKE wildcard it
        // would return all three pots.
        QTest::newRow("wildcard") << "%" << QStringList{};
        // The apostrophe has to reach SQLite as part of a value, as it would end a quoted text in
        // the statement. Only "de l'atelier" contains "l'".
        QTest::newRow("quote") << "l'" << QStringList{"Zen"};
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        Fixture f;
        f.pot("p1", "Rond", "émaillé");
        f.pot("p2", "bleu", "Émaillé bleu");
        f.pot("p3", "Zen", "de l'atelier");
        QCOMPARE(names(PotRepository::instance().searchPots(query)), expected);
    }

    void availablePotsAndCovers()
    {
        Fixture f;
        auto &repo = PotRepository::instance();
        f.pot("p1", "A");
        f.pot("p2", "B");
        f.pot("p3", "C");
        // Pot A belongs to t1, B to t2, and C is free. A tree is offered its own pot besides the
        // free ones, so t1 gets A and C, while an empty tree uuid gets only C.
        f.db->insert("bonsai", Row{{"uuid", "t1"}, {"nom", "x"}, {"pot_uuid", "p1"}});
        f.db->insert("bonsai", Row{{"uuid", "t2"}, {"nom", "y"}, {"pot_uuid", "p2"}});
        QCOMPARE(names(repo.fetchAvailablePotsForBonsai("t1")), (QStringList{"A", "C"}));
        QCOMPARE(names(repo.fetchAvailablePotsForBonsai("")), (QStringList{"C"}));

        // For p1 the type counts before the date: the "pot_cover" of time 10 wins over the "pot"
        // photo of time 20. A "pot" photo serves as cover for p2, which has nothing else, and p3
        // has no photo at all.
        f.photo("c1", "p1", "pot_cover", 10, "photos/old_cover.jpg");
        f.photo("c2", "p1", "pot", 20, "photos/newer.jpg");
        f.photo("c3", "p1", "cover", 5, "photos/cover.jpg");
        f.photo("c4", "p2", "pot", 7, "photos/only.jpg");
        QCOMPARE(repo.fetchCoverPhotoPath("p1").value_or(""), QString("photos/old_cover.jpg"));
        QCOMPARE(repo.fetchCoverPhotoPath("p2").value_or(""), QString("photos/only.jpg"));
        QVERIFY(!repo.fetchCoverPhotoPath("p3"));
        // Completed in the record, not in the row.
        QCOMPARE(repo.fetchPotByUuid("p1")->coverPhotoPath().value_or(""), QString("photos/cover.jpg"));
        // Reading the pot must not write to it. The path it showed came from the "cover" photo,
        // whereas fetchCoverPhotoPath() chose the "pot_cover" one, so the two lookups are not
        // interchangeable.
        QVERIFY(!f.db->scalar("SELECT cover_photo_path FROM pot WHERE uuid = 'p1'").isValid());
        QVERIFY(!repo.fetchPotByUuid("nobody"));

        // p2 has a stored cover uuid, and its only photo is about to lose its own. The update can
        // then fill in the path but has no uuid to offer, and must leave "keep" in place.
        f.db->update("pot", Row{{"cover_photo_uuid", "keep"}}, "uuid = 'p2'");
        f.db->update("photo", Row{{"uuid", QVariant()}}, "uuid = 'c4'");
        PotWrites::updatePotCoverPhotoPaths();
        // The record now shows the stored path instead of photos/cover.jpg, because a path is
        // looked up on reading only when the column has none.
        auto p1 = *repo.fetchPotByUuid("p1");
        QCOMPARE(p1.coverPhotoPath().value_or(""), QString("photos/old_cover.jpg")); // older cover beats newer "pot"
        QCOMPARE(p1.coverPhotoUuid().value_or(""), QString("c1"));
        auto p2 = *repo.fetchPotByUuid("p2");
        QCOMPARE(p2.coverPhotoPath().value_or(""), QString("photos/only.jpg"));
        QCOMPARE(p2.coverPhotoUuid().value_or(""), QString("keep"));
    }

    void insertAndUpdateKeepTheCreationTime()
    {
        Fixture f;
        auto &repo = PotRepository::instance();
        // A creation time given by the caller is stored as it is, here 42; without one, as for p2,
        // the current time is used.
        PotWrites::insertPot(Pot("  Rond ", {.uuid = "p1", .createdAt = 42}));
        PotWrites::insertPot(Pot("Zen", {.uuid = "p2"}));
        QCOMPARE(f.db->scalar("SELECT created_at FROM pot WHERE uuid = 'p1'").toLongLong(), 42);
        QCOMPARE(f.db->scalar("SELECT created_at FROM pot WHERE uuid = 'p2'").toLongLong(), Clock::nowMs());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, PotWrites::insertPot(Pot("Autre", {.uuid = "p1"})));
        // This record has no creation time, so the stored 42 stays. The next update brings 7,
        // which replaces it.
        QCOMPARE(PotWrites::updatePot(Pot("Rond", {.uuid = "p1"})), 1);
        QCOMPARE(f.db->scalar("SELECT created_at FROM pot WHERE uuid = 'p1'").toLongLong(), 42);
        PotWrites::updatePot(Pot("Rond", {.uuid = "p1", .createdAt = 7}));
        QCOMPARE(f.db->scalar("SELECT created_at FROM pot WHERE uuid = 'p1'").toLongLong(), 7);
        // Spaces around the name and its case are ignored, so " rond" finds "Rond". Passing p1
        // leaves that pot out of the search, which lets a pot keep its own name while being
        // edited.
        QVERIFY(repo.potNameExists(" rond", std::nullopt));
        QVERIFY(!repo.potNameExists(" rond", QString("p1")));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestPotRepository)
#include "test_pot_repository.moc"
