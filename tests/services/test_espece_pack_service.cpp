/*
 * Covers the import of species packs and the merging of two species. analyzePack() reads a JSON
 * file and sorts its entries into matches by uuid, candidates by name, and species to add, without
 * writing to the database. applyAdditions() then inserts the chosen ones, and mergeEspeces() moves
 * the references from one species to another before it disappears. Each test works on its own
 * DbFixture database.
 */
#include "services/espece_pack_service.h"
#include "repositories/espece_repository.h"
#include "support/db_fixture.h"

#include <QtTest>

class TestEspecePackService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void analyzeSplitsAndAdds()
    {
        DbFixture f;
        // Clears whatever species the fixture starts with, so that entries can match only the
        // three inserted below.
        f.db->execute("DELETE FROM espece");
        f.db->insert("espece", Row{{"uuid", "l-pin"}, {"nom", "Pin noir"}, {"nom_scientifique", "Pinus thunbergii"}});
        f.db->insert("espece", Row{{"uuid", "l-erable"}, {"nom", "Érable du Japon"}, {"type", "Caduc"}});
        f.db->insert("espece", Row{{"uuid", "l-orme"}, {"nom", "Orme"}, {"nom_scientifique", "Ulmus parvifolia"}});
        // The seven entries cover one case each: same uuid, same common name, same scientific
        // name, new species, blank name, missing uuid, and something that is not an object.
        const QString path = TestEnv::writeFile(f.root + "/pack.json", R"({"pack_id":" off ","especes":[
            {"uuid":"l-pin","nom":"Pin noir ","type":"Conifère"},
            {"uuid":"p-erable","nom":"  erable   du japon"},
            {"uuid":"p-orme","nom":"Orme de Chine","nom_scientifique":"ulmus parvifolia"},
            {"uuid":"p-buis","nom":"Buis","data_json":{"b":1,"a":2}},
            {"uuid":"p-vide","nom":"   "},
            {"nom":"Sans uuid"}, 7]})");

        const PackAnalysisResult r = EspecePackService::instance().analyzePack(path);
        QCOMPARE(r.meta.packId, QString("off"));
        // The last three entries are passed over without failing the pack, which leaves four of
        // seven.
        QCOMPARE(r.meta.speciesCount, 4);
        QCOMPARE(r.matches.size(), 1);
        // The space after "Pin noir" is not a difference, nor is the scientific name that the pack
        // leaves out. Only the type, which the local species lacks, is reported.
        QCOMPARE(r.matches.first().diffs.size(), 1);
        QCOMPARE(r.matches.first().diffs.first().first, QString("type"));
        QCOMPARE(r.candidates.size(), 2);
        // "  erable   du japon" finds "Érable du Japon": case, accents and extra spaces are set
        // aside when names are compared. Candidates keep the order of the pack.
        QCOMPARE(r.candidates.at(0).local.uuid(), QString("l-erable"));
        QCOMPARE(r.candidates.at(0).reason, QString("Nom commun identique"));
        QCOMPARE(r.candidates.at(1).reason, QString("Nom scientifique identique"));
        QCOMPARE(r.toAdd.size(), 1);
        // The keys stay in the order of the pack. Passing the value through a QJsonObject would
        // sort them and put "a" first.
        QCOMPARE(*r.toAdd.first().dataJson, QString(R"({"b":1,"a":2})"));

        // The second copy collides with an existing name and writes nothing.
        EspecePack again = r.toAdd.first();
        again.uuid = "p-buis-2";
        // The copy has a new uuid but the same name, so it is the name that stops it. The return
        // value counts rows really inserted, not species passed in.
        QCOMPARE(EspecePackService::instance().applyAdditions({r.toAdd.first(), again}, "off"), 1);
        QCOMPARE(f.db->scalar("SELECT source_pack FROM espece WHERE uuid = 'p-buis'").toString(), QString("off"));
        QCOMPARE(EspecePackService::instance().applyAdditions({}, "off"), 0);
    }

    void mergeRepointsEverythingAndLogsTheDeletion()
    {
        DbFixture f;
        SqliteDatabase &db = *f.db;
        db.insert("espece", Row{{"uuid", "gone"}, {"nom", "Pin doublon"}});
        db.insert("espece", Row{{"uuid", "kept"}, {"nom", "Pin gardé"}});
        // One row in each table that refers to a species, all pointing at the one about to go. A
        // further table with such a reference would need a row here and a place in the loop below.
        db.insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Arbre"}, {"espece_uuid", "gone"}});
        db.insert("photo", Row{{"uuid", "ph1"}, {"path", "p.jpg"}, {"espece_uuid", "gone"}});
        db.insert("espece_document", Row{{"uuid", "d1"}, {"espece_uuid", "gone"}, {"path", "d.pdf"}, {"nom", "d"}});
        db.insert("document_topics", Row{{"uuid", "t1"}, {"document_uuid", "doc"}, {"espece_uuid", "gone"}});
        const Espece gone = *EspeceRepository::instance().fetchEspeceByUuid("gone");
        const Espece kept = *EspeceRepository::instance().fetchEspeceByUuid("kept");

        // Merging a species into itself would end by deleting it, so it is refused. The real merge
        // on the next line shows that the refused call left the species in place.
        QVERIFY_THROWS_EXCEPTION(AppError, EspecePackService::instance().mergeEspeces(kept, kept));
        EspecePackService::instance().mergeEspeces(gone, kept);

        for (const char *table : {"bonsai", "photo", "espece_document", "document_topics"})
            QCOMPARE(db.scalar(QString("SELECT COUNT(*) FROM %1 WHERE espece_uuid = 'kept'").arg(table)).toInt(), 1);
        // Both uuids are counted together: two would mean nothing was deleted, zero that both
        // were.
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM espece WHERE uuid IN ('gone', 'kept')").toInt(), 1);
        QCOMPARE(db.scalar("SELECT type FROM deletion_log WHERE uuid = 'gone'").toString(), QString("espece"));
    }

    // An empty message marks the rows where a plain AppError is expected. With a message, the
    // error must be a PackFormatError carrying exactly that text.
    void badPacks_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        const QString notJson = "Le fichier sélectionné n'est pas un JSON valide.";
        const QString noList = "Format invalide : la clé \"especes\" est absente ou incorrecte.";
        QTest::newRow("not json") << QByteArray("{\"especes\":[") << notJson;
        // This is well-formed JSON, but a pack must be an object at the top, and the user gets the
        // same message as for broken text.
        QTest::newRow("array at top") << QByteArray("[]") << notJson;
        QTest::newRow("no especes") << QByteArray("{}") << noList;
        QTest::newRow("especes object") << QByteArray(R"({"especes":{}})") << noList;
        QTest::newRow("version number") << QByteArray(R"({"version":2,"especes":[]})") << QString();
        // A value of the wrong type rejects the whole pack, whereas an entry with no uuid is
        // merely skipped.
        QTest::newRow("nom number") << QByteArray(R"({"especes":[{"uuid":"a","nom":3}]})") << QString();
        QTest::newRow("type list") << QByteArray(R"({"especes":[{"uuid":"a","nom":"A","type":[]}]})") << QString();
    }

    void badPacks()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        DbFixture f;
        const qint64 before = f.db->scalar("SELECT COUNT(*) FROM espece").toLongLong();
        const QString path = TestEnv::writeFile(f.root + "/pack.json", text);
        try {
            EspecePackService::instance().analyzePack(path);
            QFAIL("accepted");
        } catch (const PackFormatError &e) {
            QCOMPARE(e.message(), message);
        } catch (const AppError &e) {
            QVERIFY2(message.isEmpty(), qPrintable(e.message()));
        }
        // A rejected pack must leave the table as it was. The count is compared with one taken
        // beforehand, so it holds whatever rows the fixture begins with.
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM espece").toLongLong(), before);
    }
};

QTEST_GUILESS_MAIN(TestEspecePackService)
#include "test_espece_pack_service.moc"
