/*
 * Exercises substrates and the mix lines that tie them to works, from plain inserts to replacing a
 * whole mix. Writes go through SubstratWrites and TravailWrites, reads through SubstratRepository,
 * and raw SQL sets up or inspects what those calls do not show. A line copies its substrate's name
 * and description when it is stored, so it stays readable after a rename. Deleting lines also
 * writes to deletion_log, and injected faults check that both changes happen together or not at
 * all.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/substrat_repository.h"
#include "repositories/substrat_writes.h"
#include "repositories/travail_repository.h"
#include "repositories/travail_writes.h"
#include "services/catalogue/substrat_service.h"
#include "storage/database_core.h"
#include "support/db_fixture.h"

#include <QtTest>
#include <sqlite3.h>

namespace ormelune {

namespace {

// Adds a counting shortcut and a ready-made mix to the database held by DbFixture.
struct Fixture : DbFixture
{
    // Reads a single number. NULL becomes 0 through toLongLong, so a result of 0 does not tell an
    // empty cell from a stored zero.
    qint64 count(const QString &sql, const QVariantList &args = {}) { return db->scalar(sql, args).toLongLong(); }
    // A substrate used by two lines of one work.
    void substrateInUse()
    {
        // The substrate goes in before its lines because a line copies the name and description of
        // the row it finds on insert. l1 and l2 then share it at 60 and 40 per cent.
        SubstratWrites::insertSubstrat(Substrat("Akadama", QString("argile cuite"), {.uuid = QString("s1")}));
        TravailWrites::insertTravauxSubstrat(TravauxSubstrat("w1", "s1", 60, {}, {}, {.uuid = QString("l1")}));
        TravailWrites::insertTravauxSubstrat(TravauxSubstrat("w1", "s1", 40, {}, {}, {.uuid = QString("l2")}));
    }
};

// Keeps the order of the list, so comparing the result also checks the sorting.
QStringList names(const QList<Substrat> &list)
{
    QStringList out;
    for (const auto &s : list)
        out << s.nom();
    return out;
}

} // namespace

class TestSubstratRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void insertUpdateAndFetch()
    {
        Fixture f;
        auto &repo = SubstratRepository::instance();
        SubstratWrites::insertSubstrat(Substrat("pouzzolane", {}, {.uuid = QString("s1")}));
        SubstratWrites::insertSubstrat(Substrat("Akadama", QString("argile"), {.uuid = QString("s2")}));
        SubstratWrites::insertSubstrat(Substrat("Écorce", {}, {.uuid = QString("s3")}));
        // Accents and case must not upset the alphabet: plain byte order would put pouzzolane
        // before Écorce.
        QCOMPARE(names(repo.fetchAllSubstrats()), (QStringList{"Akadama", "Écorce", "pouzzolane"}));
        // Exact equality holds as long as the clock stands still between the write and the check;
        // the test moves it on itself with advanceMs.
        QCOMPARE(f.count("SELECT updated_at FROM substrat WHERE uuid = 's1'"), Clock::nowMs());
        QCOMPARE(f.count("SELECT created_at FROM substrat WHERE uuid = 's1'"), 0);

        // A NULL description leaves the stored one.
        Clock::advanceMs(10);
        // The return value is the number of rows changed. The clock has moved by 10 ms, so the
        // updated_at check below cannot pass with the stamp of the insert.
        QCOMPARE(SubstratWrites::updateSubstrat(Substrat("Akadama dur", {}, {.uuid = QString("s2")})), 1);
        QCOMPARE(f.db->scalar("SELECT description FROM substrat WHERE uuid = 's2'").toString(), QString("argile"));
        QCOMPARE(f.count("SELECT updated_at FROM substrat WHERE uuid = 's2'"), Clock::nowMs());

        // A substrate with a uuid already in use is refused, whereas a mix line with a used uuid
        // replaces the old line.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 SubstratWrites::insertSubstrat(Substrat("Autre", {}, {.uuid = QString("s1")})));
        // The unique name index of the repair pass.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, SubstratWrites::insertSubstrat(Substrat("Écorce", {})));
    }

    void nameExists_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("exclude"); // empty for none
        QTest::addColumn<bool>("exists");
        QTest::newRow("same") << "Pierre ponce"
                              << "" << true;
        // Outer spaces and case are ignored, so this matches the stored Pierre ponce.
        QTest::newRow("case and spaces") << "  PIERRE PONCE "
                                         << "" << true;
        QTest::newRow("accent differs") << "Pierre poncé"
                                        << "" << false;
        // Two spaces inside make a different name: only the ends are trimmed.
        QTest::newRow("inner spaces count") << "Pierre  ponce"
                                            << "" << false;
        // Excluding s1, the row that holds the name, lets a substrate keep its own name while it
        // is edited. Excluding s2, as in the next row, still leaves s1 to match.
        QTest::newRow("only match excluded") << "pierre ponce"
                                             << "s1" << false;
        QTest::newRow("other row excluded") << "pierre ponce"
                                            << "s2" << true;
    }
    void nameExists()
    {
        QFETCH(QString, name);
        QFETCH(QString, exclude);
        QFETCH(bool, exists);
        Fixture f;
        SubstratWrites::insertSubstrat(Substrat("Pierre ponce", {}, {.uuid = QString("s1")}));
        SubstratWrites::insertSubstrat(Substrat("Kiryu", {}, {.uuid = QString("s2")}));
        // The data column holds plain strings, so an empty exclude is turned into nullopt here.
        QCOMPARE(SubstratRepository::instance().substratNameExists(
                     name, exclude.isEmpty() ? std::nullopt : std::optional<QString>(exclude)),
                 exists);
    }

    void linesCopyTheSubstrateAndReadItsPresentName()
    {
        Fixture f;
        auto &repo = SubstratRepository::instance();
        f.substrateInUse();
        // With the uuid of a missing substrate, no name is stored.
        TravailWrites::insertTravauxSubstrat(TravauxSubstrat("w1", "ghost", 0, {}, {}, {.uuid = QString("l3")}));
        // l1 was built with no name or description of its own, so these values can only come from
        // the row s1.
        QCOMPARE(f.db->scalar("SELECT substrat_nom FROM travaux_substrat WHERE uuid = 'l1'").toString(),
                 QString("Akadama"));
        QCOMPARE(f.db->scalar("SELECT substrat_description FROM travaux_substrat WHERE uuid = 'l1'").toString(),
                 QString("argile cuite"));
        QVERIFY(f.db->scalar("SELECT substrat_nom FROM travaux_substrat WHERE uuid = 'l3'").isNull());

        // A line without its own copy reads the substrate's present name.
        f.db->execute("UPDATE travaux_substrat SET substrat_nom = NULL, substrat_description = NULL WHERE uuid = 'l2'");
        // Renaming s1 separates the two sources: l1 still holds its copy Akadama, while l2, whose
        // copy was just cleared, has to look up the new name.
        f.db->execute("UPDATE substrat SET nom = 'Akadama dur' WHERE uuid = 's1'");
        const auto mix = repo.fetchTravauxSubstratsForTravail("w1");
        // The third line has neither a copy nor a substrate, so the uuid ghost takes the place of
        // the name, and its share of 0 prints no percentage.
        QCOMPARE(SubstratService::formatMixAsText(mix), QString("Akadama 60% • Akadama dur 40% • ghost"));
        // The description of l2 falls back to the substrate in the same way as its name.
        QCOMPARE(mix[1].substratDescription(), std::optional<QString>("argile cuite"));

        // Same uuid: the line is replaced.
        TravailWrites::insertTravauxSubstrat(
            TravauxSubstrat("w1", "s1", 10, QString("Akadama"), {}, {.uuid = QString("l1")}));
        // Still l1, l2 and l3: the second insert of l1 took the place of the first and changed its
        // share from 60 to 10.
        QCOMPARE(f.count("SELECT COUNT(*) FROM travaux_substrat"), 3);
        QCOMPARE(f.count("SELECT pourcentage FROM travaux_substrat WHERE uuid = 'l1'"), 10);
    }

    void linkedWorks()
    {
        Fixture f;
        f.substrateInUse();
        // The lines already point at w1, but the query lists only works that exist, and the tree
        // and type rows supply the names checked below.
        f.db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'Orme')");
        f.db->execute("INSERT INTO tache_type (uuid, libelle) VALUES ('tt', 'Rempotage')");
        f.db->execute(
            "INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, planned_date) VALUES ('w1', 'b1', 'tt', 5)");
        TravailWrites::insertTravauxSubstrat(TravauxSubstrat("orphan", "s1", 1, {}, {}));
        const auto rows = SubstratRepository::instance().fetchTravauxLinkedToSubstrat("s1");
        QCOMPARE(rows.size(), 2); // one per line; the line of a missing work is left out
        QCOMPARE(rows[0].bonsaiNom, QString("Orme"));
        QCOMPARE(rows[0].plannedDate, std::optional<qint64>(5));
        QCOMPARE(rows[0].tacheTypeLibelle, QString("Rempotage"));
    }

    void deleteLinesOfAWork()
    {
        Fixture f;
        f.substrateInUse();
        // Same substrate but another work: a deletion that went by substrate would take l9 too.
        TravailWrites::insertTravauxSubstrat(TravauxSubstrat("w2", "s1", 100, {}, {}, {.uuid = QString("l9")}));

        // Makes the DELETE fail as if the disk were full. The three lines and the empty
        // deletion_log then show that no tombstone stays behind for a line that still exists.
        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "DELETE FROM travaux_substrat");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, TravailWrites::deleteTravauxSubstratsForTravail("w1"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travaux_substrat"), 3);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);

        // The fault has been used up, so the same call now goes through and removes l1 and l2.
        TravailWrites::deleteTravauxSubstratsForTravail("w1");
        QCOMPARE(f.count("SELECT COUNT(*) FROM travaux_substrat"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE type = 'travaux_substrat' AND uuid IN ('l1', 'l2')"),
                 2);
    }

    void deleteOneLine()
    {
        Fixture f;
        f.substrateInUse();

        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "DELETE FROM travaux_substrat");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, TravailWrites::deleteTravauxSubstrat("l1"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM travaux_substrat"), 2);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);

        QCOMPARE(TravailWrites::deleteTravauxSubstrat("l1"), 1);
        QCOMPARE(f.db->scalar("SELECT group_concat(uuid) FROM travaux_substrat").toString(), QString("l2"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE uuid = 'l1' AND type = 'travaux_substrat'"), 1);
        // Removing a line leaves the substrate it used in place.
        QCOMPARE(f.count("SELECT COUNT(*) FROM substrat"), 1);

        // A line this installation never had leaves no tombstone to travel.
        QCOMPARE(TravailWrites::deleteTravauxSubstrat("ghost"), 0);
        // The one entry is still that of l1.
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 1);
    }

    void replacingAMixKeepsTheDeletedSubstratesLines_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::newRow("written") << false;
        QTest::newRow("insert fails") << true;
    }
    void replacingAMixKeepsTheDeletedSubstratesLines()
    {
        QFETCH(bool, fail);
        Fixture f;
        auto &repo = SubstratRepository::instance();
        f.substrateInUse();
        SubstratWrites::insertSubstrat(Substrat("Kiryu", {}, {.uuid = QString("s2")}));
        // No substrate has the uuid gone, so the name is passed in; there is no row to copy it
        // from.
        TravailWrites::insertTravauxSubstrat(
            TravauxSubstrat("w1", "gone", 20, QString("Pouzzolane"), {}, {.uuid = QString("l3")}));
        TravailWrites::insertTravauxSubstrat(TravauxSubstrat("w1", "s2", 10, {}, {}, {.uuid = QString("l4")}));
        TravailWrites::insertTravauxSubstrat(TravauxSubstrat("w2", "s1", 100, {}, {}, {.uuid = QString("l9")}));

        // Neither new line mentions gone, so l3 survives only because the replacement spares lines
        // whose substrate no longer exists.
        const QList<TravauxSubstrat> mix = {TravauxSubstrat("w1", "s1", 30, {}, {}, {.uuid = QString("n1")}),
                                            TravauxSubstrat("w1", "s2", 50, {}, {}, {.uuid = QString("n2")})};
        if (fail) {
            // Fails an insert of the new mix. All four old lines of w1 must still be there,
            // without tombstones, since a half-done replacement would lose the mix.
            SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "INSERT OR REPLACE INTO travaux_substrat");
            QVERIFY_THROWS_EXCEPTION(DatabaseError, TravailWrites::replaceTravailMix("w1", mix));
            QCOMPARE(f.count("SELECT COUNT(*) FROM travaux_substrat WHERE travail_uuid = 'w1'"), 4);
            QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
            return;
        }
        TravailWrites::replaceTravailMix("w1", mix);
        QStringList lines;
        // The fallbacks ? and -1 make a missing name or share show up as a mismatch in the
        // comparison.
        for (const TravauxSubstrat &l : repo.fetchTravauxSubstratsForTravail("w1"))
            lines << QString("%1=%2").arg(l.substratNom().value_or("?")).arg(l.pourcentage().value_or(-1));
        // Sorting makes the check one of content, independent of the order of the fetch.
        lines.sort();
        QCOMPARE(lines, (QStringList{"Akadama=30", "Kiryu=50", "Pouzzolane=20"}));
        // l1, l2 and l4 were replaced and get a tombstone each; l3 was kept and gets none.
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE type = 'travaux_substrat'"), 3);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE uuid = 'l3'"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travaux_substrat WHERE travail_uuid = 'w2'"), 1);
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestSubstratRepository)
#include "test_substrat_repository.moc"
