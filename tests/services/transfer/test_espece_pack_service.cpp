/*
 * Tests how a JSON pack of species is compared with the local espece table and then written to it.
 * analyzePack reads the file and sorts its usable entries into matches (same uuid), candidates
 * (another uuid but the same common or scientific name) and additions (neither). The writing calls
 * take those entries, or packs built by hand, to insert species, overwrite one, or move one to the
 * pack's uuid; mergeEspeces joins two local species without a pack. After a refused or failed call
 * the tests read the tables again to show that nothing was written.
 */
#include "repositories/espece_repository.h"
#include "services/transfer/espece_pack_service.h"
#include "support/db_fixture.h"
#include "utils/json_util.h"

#include <QtTest>

namespace ormelune {

// Local rows are inserted straight into the database, so each test chooses the uuids and columns
// itself. Where the service wants an Espece, it is read back through EspeceRepository and keeps
// the values of that moment, even if the row changes later.
class TestEspecePackService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void analyzeSplitsAndAdds()
    {
        DbFixture f;
        // The three species below must be the only ones, or a pack name could meet a row already
        // in the table and change the split.
        f.db->execute("DELETE FROM espece");
        f.db->insert("espece", Row{{"uuid", "l-pin"}, {"nom", "Pin noir"}, {"nom_scientifique", "Pinus thunbergii"}});
        f.db->insert("espece", Row{{"uuid", "l-erable"}, {"nom", "Érable du Japon"}, {"type", "Caduc"}});
        f.db->insert("espece", Row{{"uuid", "l-orme"}, {"nom", "Orme"}, {"nom_scientifique", "Ulmus parvifolia"}});
        // Of the seven entries, l-pin matches by uuid. p-erable matches a name once spaces, case
        // and accents are evened out, p-orme matches by scientific name regardless of case, and
        // p-buis is new. The blank name, the entry without uuid and the bare 7 are dropped, which
        // leaves 1 + 2 + 1 = 4 species.
        const QString path = TestEnv::writeFile(f.root + "/pack.json", R"({"pack_id":" off ","especes":[
            {"uuid":"l-pin","nom":"Pin noir ","type":"Conifère"},
            {"uuid":"p-erable","nom":"  erable   du japon"},
            {"uuid":"p-orme","nom":"Orme de Chine","nom_scientifique":"ulmus parvifolia"},
            {"uuid":"p-buis","nom":"Buis","data_json":{"b":1,"a":2}},
            {"uuid":"p-vide","nom":"   "},
            {"nom":"Sans uuid"}, 7]})");

        const PackAnalysisResult r = EspecePackService::analyzePack(path);
        // The pack writes " off " with spaces around it; the identifier is trimmed.
        QCOMPARE(r.meta.packId, QString("off"));
        QCOMPARE(r.meta.speciesCount, 4);
        QCOMPARE(r.matches.size(), 1);
        // Only type differs. "Pin noir " equals the local name once trimmed, and the scientific
        // name, which the pack does not give, is not reported as a difference.
        QCOMPARE(r.matches.first().diffs.size(), 1);
        QCOMPARE(r.matches.first().diffs.first().first, QString("type"));
        QCOMPARE(r.candidates.size(), 2);
        // Candidates come in the order of the pack, so the maple is first and the elm second.
        QCOMPARE(r.candidates.at(0).local.uuid(), QString("l-erable"));
        QCOMPARE(r.candidates.at(0).reason, QString("Nom commun identique"));
        QCOMPARE(r.candidates.at(1).reason, QString("Nom scientifique identique"));
        QCOMPARE(r.toAdd.size(), 1);
        // The nested object is kept as compact text with its keys in the pack's order, b before a.
        QCOMPARE(*r.toAdd.first().dataJson, QString(R"({"b":1,"a":2})"));

        // The second copy collides with an existing name and writes nothing.
        EspecePack again = r.toAdd.first();
        // A new uuid with the same name "Buis", so the collision can come only from the name. The
        // result counts the species written: 1 out of 2, with no exception and without undoing the
        // first.
        again.uuid = "p-buis-2";
        QCOMPARE(EspecePackService::applyAdditions({r.toAdd.first(), again}, "off"), 1);
        QCOMPARE(f.db->scalar("SELECT source_pack FROM espece WHERE uuid = 'p-buis'").toString(), QString("off"));
        QCOMPARE(EspecePackService::applyAdditions({}, "off"), 0);
    }

    void mergeRepointsEverythingAndLogsTheDeletion()
    {
        DbFixture f;
        SqliteDatabase &db = *f.db;
        db.insert("espece", Row{{"uuid", "gone"}, {"nom", "Pin doublon"}});
        db.insert("espece", Row{{"uuid", "kept"}, {"nom", "Pin gardé"}});
        db.insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Arbre"}, {"espece_uuid", "gone"}});
        db.insert("photo", Row{{"uuid", "ph1"}, {"path", "p.jpg"}, {"espece_uuid", "gone"}});
        db.insert("espece_document", Row{{"uuid", "d1"}, {"espece_uuid", "gone"}, {"path", "d.pdf"}, {"nom", "d"}});
        // The topic names a document 'doc' that is not inserted; only its espece_uuid matters
        // here.
        db.insert("document_topics", Row{{"uuid", "t1"}, {"document_uuid", "doc"}, {"espece_uuid", "gone"}});
        // The result is dereferenced without a check, so both species must have been inserted
        // before this point.
        const Espece gone = *EspeceRepository::instance().fetchEspeceByUuid("gone");
        const Espece kept = *EspeceRepository::instance().fetchEspeceByUuid("kept");

        // The first argument is the species that disappears, so merging one with itself would
        // delete the very species meant to be kept. It is tried before the real merge, while both
        // rows still exist.
        QVERIFY_THROWS_EXCEPTION(AppError, EspecePackService::mergeEspeces(kept, kept));
        EspecePackService::mergeEspeces(gone, kept);

        // Each table received one row pointing to 'gone', so each must now have exactly one
        // pointing to 'kept'.
        for (const char *table : {"bonsai", "photo", "espece_document", "document_topics"})
            QCOMPARE(db.scalar(QString("SELECT COUNT(*) FROM %1 WHERE espece_uuid = 'kept'").arg(table)).toInt(), 1);
        // One of the two species remains. The log entry checked next shows that 'gone' is the one
        // deleted.
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM espece WHERE uuid IN ('gone', 'kept')").toInt(), 1);
        QCOMPARE(db.scalar("SELECT type FROM deletion_log WHERE uuid = 'gone'").toString(), QString("espece"));
    }

    void badPacks_data()
    {
        QTest::addColumn<QByteArray>("text");
        // An empty message stands for an AppError other than PackFormatError, whose wording is
        // left open.
        QTest::addColumn<QString>("message");
        const QString notJson = "Le fichier sélectionné n’est pas un JSON valide.";
        const QString noList = "Format invalide : la clé « especes » est absente ou incorrecte.";
        QTest::newRow("not json") << QByteArray("{\"especes\":[") << notJson;
        // Valid JSON, but the top level must be an object; a list there gives the same message as
        // broken syntax.
        QTest::newRow("array at top") << QByteArray("[]") << notJson;
        QTest::newRow("no especes") << QByteArray("{}") << noList;
        QTest::newRow("especes object") << QByteArray(R"({"especes":{}})") << noList;
        // This row and the next four each put a value of the wrong kind in an otherwise
        // well-formed pack, and the whole pack is refused. That is stricter than for a blank name
        // or a missing uuid, which only drop the entry concerned.
        QTest::newRow("version number") << QByteArray(R"({"version":2,"especes":[]})") << QString();
        QTest::newRow("nom number") << QByteArray(R"({"especes":[{"uuid":"a","nom":3}]})") << QString();
        QTest::newRow("type list") << QByteArray(R"({"especes":[{"uuid":"a","nom":"A","type":[]}]})") << QString();
        QTest::newRow("date number") << QByteArray(R"({"date":2024,"especes":[]})") << QString();
        QTest::newRow("uuid number") << QByteArray(R"({"especes":[{"uuid":12,"nom":"A"}]})") << QString();
        QTest::newRow("empty file") << QByteArray() << notJson;
        // The byte 0xFF never occurs in valid UTF-8. The hex escape ends at the backslash that
        // follows it, so the closing quote of the name is still part of the JSON text.
        QTest::newRow("bad utf8") << QByteArray("{\"especes\":[{\"uuid\":\"a\",\"nom\":\"\xff\"}]}") << notJson;
    }

    void badPacks()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        DbFixture f;
        const qint64 before = f.db->scalar("SELECT COUNT(*) FROM espece").toLongLong();
        const QString path = TestEnv::writeFile(f.root + "/pack.json", text);
        // PackFormatError is caught first, so an AppError that reaches the second handler is of
        // another kind and is accepted only for rows with an empty message. Those rows in turn
        // fail if a PackFormatError with any text arrives.
        try {
            EspecePackService::analyzePack(path);
            QFAIL("accepted");
        } catch (const PackFormatError &e) {
            QCOMPARE(e.message(), message);
        } catch (const AppError &e) {
            QVERIFY2(message.isEmpty(), qPrintable(e.message()));
        }
        // Compared with the count taken earlier, not with 0, since the table may already hold
        // species.
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM espece").toLongLong(), before);
    }

    // Names nobody could read are left out and counted; accented names are
    // ordinary names compared without their accents.
    void unreadableNamesAreSkipped_data()
    {
        QTest::addColumn<QString>("nom");
        // Number of entries used from a pack that holds a single one, so the number skipped is
        // always 1 - kept.
        QTest::addColumn<int>("kept");
        QTest::newRow("spaces") << QString("   ") << 0;
        QTest::newRow("tabs and no-break spaces") << QString("\t\u00A0\n") << 0;
        // Accents with no letter beneath them: once accents are removed for the comparison,
        // nothing is left.
        QTest::newRow("combining accents") << QString("\u0301\u0300 \u0308") << 0;
        QTest::newRow("zero-width") << QString("\u200B\u200D") << 0;
        QTest::newRow("accented letters") << QString(" ÉÈÊ ") << 1;
    }
    void unreadableNamesAreSkipped()
    {
        QFETCH(QString, nom);
        QFETCH(int, kept);
        DbFixture f;
        // The accented row relies on this species: " ÉÈÊ " without spaces, accents and capitals
        // becomes "eee" and so turns up as a candidate. The name carried by the candidate is only
        // trimmed and keeps its accents.
        f.db->insert("espece", Row{{"uuid", "l-eee"}, {"nom", "eee"}});
        Json pack = {{"pack_id", "p"}, {"especes", Json::array({Json{{"uuid", "p1"}, {"nom", toStd(nom)}}})}};
        const QString path = TestEnv::writeFile(f.root + "/pack.json", dumpJson(pack));
        const PackAnalysisResult r = EspecePackService::analyzePack(path);
        QCOMPARE(r.meta.speciesCount, kept);
        QCOMPARE(r.meta.skippedCount, 1 - kept);
        if (kept) {
            QCOMPARE(r.candidates.size(), 1);
            QCOMPARE(r.candidates.first().pack.nom, QString("ÉÈÊ"));
        } else {
            QVERIFY(r.isEmpty());
        }
    }

    void tenThousandSpecies()
    {
        DbFixture f;
        const qint64 before = f.db->scalar("SELECT COUNT(*) FROM espece").toLongLong();
        Json list = Json::array();
        // The number makes each uuid and name distinct, so no entry collides with another when
        // they are added.
        for (int i = 0; i < 10000; ++i)
            list.push_back({{"uuid", "big-" + std::to_string(i)},
                            {"nom", "Espèce n° " + std::to_string(i)},
                            {"data_json", {{"i", i}}}});
        // No pack_id is given, which is why the species added end up with the source_pack
        // "inconnu".
        const QString path = TestEnv::writeFile(f.root + "/pack.json", dumpJson(Json{{"especes", list}}));
        const PackAnalysisResult r = EspecePackService::analyzePack(path);
        QCOMPARE(r.toAdd.size(), 10000);
        QCOMPARE(EspecePackService::applyAdditions(r.toAdd, r.meta.packId), 10000);
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM espece").toLongLong(), before + 10000);
        QCOMPARE(f.db->scalar("SELECT source_pack FROM espece WHERE uuid = 'big-9999'").toString(), QString("inconnu"));
        // The same file read again now finds each uuid in the table, so everything moves from
        // additions to matches.
        QCOMPARE(EspecePackService::analyzePack(path).matches.size(), 10000);
    }

    void applyPackDataOverwritesTheSheet()
    {
        DbFixture f;
        SqliteDatabase &db = *f.db;
        db.insert("espece",
                  Row{{"uuid", "loc"},
                      {"nom", "Genévrier"},
                      {"type", "Conifère"},
                      {"description", "ancienne"},
                      {"data_json", R"({"old":1})"},
                      {"photo_path", "photos/especes/g.jpg"},
                      {"created_at", 5}});
        // Holds the name that the refused overwrite further down tries to take.
        db.insert("espece", Row{{"uuid", "other"}, {"nom", "Genévrier de Chine"}});
        const Espece local = *EspeceRepository::instance().fetchEspeceByUuid("loc");
        // The fields are uuid, common name, scientific name, type, description and data_json. An
        // absent value (nullopt) leaves the local column alone, while an empty string is a value
        // and replaces it.
        EspecePack pack{"loc",        "Genévrier commun", QString("Juniperus communis"),
                        std::nullopt, QString(""),        QString(R"({"new":2})")};

        EspecePackService::applyPackData(local, pack, "off");
        const Row row = db.query("SELECT * FROM espece WHERE uuid = 'loc'").first();
        QCOMPARE(row.value("nom").toString(), QString("Genévrier commun"));
        QCOMPARE(row.value("nom_scientifique").toString(), QString("Juniperus communis"));
        QCOMPARE(row.value("type").toString(), QString("Conifère")); // the pack has none: kept
        QCOMPARE(row.value("description").toString(), QString(""));  // the pack's empty text is written
        QCOMPARE(row.value("data_json").toString(), QString(R"({"new":2})"));
        // The pack carries no photo and no creation date, so both columns must come through the
        // overwrite unchanged.
        QCOMPARE(row.value("photo_path").toString(), QString("photos/especes/g.jpg"));
        QCOMPARE(row.value("is_from_pack").toLongLong(), 1);
        QCOMPARE(row.value("source_pack").toString(), QString("off"));
        QCOMPARE(row.value("created_at").toLongLong(), 5);

        // Another species holds the name, or the sheet is gone: a clear refusal, nothing written.
        pack.nom = "Genévrier de Chine";
        // A marker: if the refused call had written anything, the description would read
        // "nouvelle" and not the empty text left by the first overwrite.
        pack.description = QString("nouvelle");
        try {
            EspecePackService::applyPackData(local, pack, "off");
            QFAIL("accepted");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), QString("❌ Une autre espèce porte déjà le nom « Genévrier de Chine »."));
        }
        QCOMPARE(db.scalar("SELECT description FROM espece WHERE uuid = 'loc'").toString(), QString(""));
        db.execute("DELETE FROM espece WHERE uuid = 'loc'");
        // Back to a name that no other species holds, so the refusal can come only from the
        // missing row. The count after it shows that the sheet is not created anew.
        pack.nom = "Genévrier commun";
        QVERIFY_THROWS_EXCEPTION(AppError, EspecePackService::applyPackData(local, pack, "off"));
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM espece WHERE uuid = 'loc'").toInt(), 0);
    }

    void mergeLocalWithPackTakesEverythingAlong()
    {
        DbFixture f;
        SqliteDatabase &db = *f.db;
        db.insert("espece",
                  Row{{"uuid", "local"},
                      {"nom", "Orme"},
                      {"type", "Caduc"},
                      {"photo_path", "photos/especes/o.jpg"},
                      {"cover_photo_uuid", "ph1"},
                      {"created_at", 7}});
        db.insert("espece", Row{{"uuid", "bystander"}, {"nom", "Pin"}});
        for (const char *b : {"b1", "b2"})
            db.insert("bonsai", Row{{"uuid", b}, {"nom", b}, {"espece", "Orme"}, {"espece_uuid", "local"}});
        // A tree of another species, which must keep its link through the merge and the refusals.
        db.insert("bonsai", Row{{"uuid", "b3"}, {"nom", "b3"}, {"espece_uuid", "bystander"}});
        db.insert("photo", Row{{"uuid", "ph1"}, {"path", "photos/especes/o.jpg"}, {"espece_uuid", "local"}});
        db.insert("espece_document",
                  Row{{"uuid", "d1"}, {"espece_uuid", "local"}, {"path", "espece_documents/o.pdf"}, {"nom", "d"}});
        db.insert("document_topics", Row{{"uuid", "t1"}, {"document_uuid", "doc"}, {"espece_uuid", "local"}});
        const Espece local = *EspeceRepository::instance().fetchEspeceByUuid("local");
        // Type, description and data_json are absent, so the merged species has to keep its local
        // type "Caduc".
        const EspecePack pack{"canon",      "Orme de Chine", QString("Ulmus parvifolia"),
                              std::nullopt, std::nullopt,    std::nullopt};

        // A failure half-way leaves every row as it was.
        SqliteDatabase::injectFaultForTesting(13 /* SQLITE_FULL */, 1, "UPDATE espece_document");
        QVERIFY_THROWS_EXCEPTION(AppError, EspecePackService::mergeLocalWithPack(local, pack, "off"));
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM bonsai WHERE espece_uuid = 'local'").toInt(), 2);
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM photo WHERE espece_uuid = 'local'").toInt(), 1);

        // The same call again, which can succeed only because the failed attempt left the local
        // species in place.
        EspecePackService::mergeLocalWithPack(local, pack, "off");
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM bonsai WHERE espece_uuid = 'canon'").toInt(), 2);
        // Only the link changes. The tree's own text keeps "Orme" although its species is now
        // called "Orme de Chine".
        QCOMPARE(db.scalar("SELECT espece FROM bonsai WHERE uuid = 'b1'").toString(), QString("Orme"));
        QCOMPARE(db.scalar("SELECT espece_uuid FROM bonsai WHERE uuid = 'b3'").toString(), QString("bystander"));
        for (const char *table : {"photo", "espece_document", "document_topics"})
            QCOMPARE(db.scalar(QString("SELECT COUNT(*) FROM %1 WHERE espece_uuid = 'canon'").arg(table)).toInt(), 1);
        // The photo row follows the species to its new uuid, but its stored path is not rewritten.
        QCOMPARE(db.scalar("SELECT path FROM photo WHERE uuid = 'ph1'").toString(), QString("photos/especes/o.jpg"));
        const Row row = db.query("SELECT * FROM espece WHERE uuid = 'canon'").first();
        QCOMPARE(row.value("nom").toString(), QString("Orme de Chine"));
        QCOMPARE(row.value("type").toString(), QString("Caduc"));
        QCOMPARE(row.value("cover_photo_uuid").toString(), QString("ph1"));
        QCOMPARE(row.value("photo_path").toString(), QString("photos/especes/o.jpg"));
        QCOMPARE(row.value("created_at").toLongLong(), 7);
        QCOMPARE(row.value("source_pack").toString(), QString("off"));
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM espece WHERE uuid = 'local'").toInt(), 0);
        // Unlike mergeEspeces, this merge records no deletion: the species lives on under the
        // pack's uuid.
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM deletion_log").toInt(), 0);

        // Equal uuids: nothing at all changes.
        const Espece canon = *EspeceRepository::instance().fetchEspeceByUuid("canon");
        // Comparing updated_at as well catches a write that would store the same values again.
        const qint64 stamp = db.scalar("SELECT updated_at FROM espece WHERE uuid = 'canon'").toLongLong();
        EspecePackService::mergeLocalWithPack(canon, EspecePack{"canon", "Autre", {}, {}, {}, {}}, "x");
        // The SQL operator || joins the three columns into one text, for instance "Orme de Chine"
        // + "off" + the stamp. A written "Autre", "x" or new date would show up in it.
        QCOMPARE(db.scalar("SELECT nom || source_pack || updated_at FROM espece WHERE uuid = 'canon'").toString(),
                 QString("Orme de Chineoff%1").arg(stamp));

        // The pack's uuid already taken here: refused, the trees stay with their species.
        const Espece bystander = *EspeceRepository::instance().fetchEspeceByUuid("bystander");
        try {
            EspecePackService::mergeLocalWithPack(bystander, EspecePack{"canon", "Pin", {}, {}, {}, {}}, "off");
            QFAIL("accepted");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), QString("❌ Une autre espèce porte déjà l’UUID « canon »."));
        }
        // The tree of the refused species must not have moved to 'canon', the uuid already in use.
        QCOMPARE(db.scalar("SELECT espece_uuid FROM bonsai WHERE uuid = 'b3'").toString(), QString("bystander"));
    }
};

} // namespace ormelune

// Defines main(), so this test has to be built as an executable of its own, apart from other tests
// that do the same.
QTEST_GUILESS_MAIN(ormelune::TestEspecePackService)
#include "test_espece_pack_service.moc"
