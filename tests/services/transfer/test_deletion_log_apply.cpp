/*
 * Tests what happens when a deletion recorded on another computer is applied here. The tests that
 * touch the database build a Fixture, record a tombstone through DeletionLogService::mergeFrom,
 * call DeletionLogApply::apply with a type and a uuid, then read back the tables, files and log.
 * The object to delete has the uuid 'X', which lets one test body serve all the types. The
 * tombstone has to be recorded before apply, because its count and date are compared afterwards.
 */
#include "platform/sqlite_database.h"
#include "services/transfer/deletion_log_apply.h"
#include "storage/deletion_log_service.h"
#include "support/db_fixture.h"

#include <QFileInfo>
#include <QtTest>

namespace ormelune {

namespace {

// Fixed, so a date stamped by the local delete while the test runs cannot be mistaken for it.
constexpr qint64 kFirstDeleted = 1767000000000; // the date the other computer deleted it

// Built afresh in each test function, which Qt Test calls once per data row. The counts of 0 and 1
// below rely on no data being left from an earlier row.
struct Fixture : DbFixture
{
    // Statements run in list order, so the setup lists put an owner before the rows that refer to
    // it.
    void run(const QStringList &sql)
    {
        for (const QString &statement : sql)
            db->execute(statement);
    }
    // A tombstone as an import brings it from another installation.
    void tombstone(const QString &uuid, const QString &type)
    {
        // The braces nest three deep: a list, its single row, and that row's column/value pairs.
        DeletionLogService::instance().mergeFrom(*db,
                                                 {{{"uuid", uuid}, {"type", type}, {"deleted_at", kFirstDeleted}}});
    }
    // Also used to read deleted_at, whose value does not fit in 32 bits, hence the 64-bit result.
    qint64 count(const QString &sql, const QVariantList &args = {}) { return db->scalar(sql, args).toLongLong(); }
};

} // namespace

// Qt Test finds the private slots by name. A slot ending in _data runs first and fills a table,
// then the slot of the same name without the suffix runs once per row.
class TestDeletionLogApply : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each type goes through its own delete: the object with what hangs on
    // it (`cascade` counts what must be gone), its files with the owner's
    // folder they leave empty (`folder`), and the tombstone keeps the other
    // computer's date.
    void everyTypeDeletesItsObjectAndCascade_data()
    {
        // An empty cascade, file or folder switches off the matching check in the test body. The
        // substrat row leaves all three empty, so only its own table row and the tombstone are
        // checked.
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("cascade");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("folder");
        const QString tree = "INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'A')";
        const QString work = "INSERT INTO travail (uuid, bonsai_uuid) VALUES ('w1', 'b1')";
        const QString programme = "INSERT INTO culture_template (uuid, nom) VALUES ('c1', 'Printemps')";
        // The setup adds one travail and one photo, so the cascade query gives 2 before the
        // delete. Counts are never negative, so a sum of 0 means that both tables are empty.
        QTest::newRow("bonsai") << QStringList{"INSERT INTO bonsai (uuid, nom) VALUES ('X', 'A')",
                                               "INSERT INTO travail (uuid, bonsai_uuid) VALUES ('w1', 'X')",
                                               "INSERT INTO photo (uuid, path, bonsai_uuid) VALUES "
                                               "('p1', 'photos/bonsai_X_A/c.jpg', 'X')"}
                                << "bonsai"
                                << "SELECT (SELECT COUNT(*) FROM travail) + (SELECT COUNT(*) FROM photo)"
                                << "photos/bonsai_X_A/c.jpg"
                                << "photos/bonsai_X_A";
        // Here the folder that must go lies deeper, inside the tree's own folder. The tree b1 is
        // only the owner and is not the object deleted.
        QTest::newRow("travail") << QStringList{tree, "INSERT INTO travail (uuid, bonsai_uuid) VALUES ('X', 'b1')",
                                                "INSERT INTO travaux_substrat (uuid, travail_uuid, substrat_nom) "
                                                "VALUES ('m1', 'X', 'Kiryu')",
                                                "INSERT INTO photo (uuid, path, travail_uuid) VALUES "
                                                "('p1', 'photos/bonsai_b1_A/travaux/travail_X_Taille/p.jpg', 'X')"}
                                 << "travail"
                                 << "SELECT (SELECT COUNT(*) FROM travaux_substrat) + (SELECT COUNT(*) FROM photo)"
                                 << "photos/bonsai_b1_A/travaux/travail_X_Taille/p.jpg"
                                 << "photos/bonsai_b1_A/travaux/travail_X_Taille";
        // The tree is not owned by the pot, it only refers to it. The second count therefore looks
        // for trees whose pot_uuid is still set: 1 before the delete, 0 after.
        QTest::newRow("pot") << QStringList{"INSERT INTO pot (uuid, nom) VALUES ('X', 'Tokoname')",
                                            "INSERT INTO bonsai (uuid, nom, pot_uuid) VALUES ('b1', 'A', 'X')",
                                            "INSERT INTO photo (uuid, path, pot_uuid) VALUES "
                                            "('p1', 'photos/pot_X_Tokoname/p.jpg', 'X')"}
                             << "pot"
                             << "SELECT (SELECT COUNT(*) FROM photo) + (SELECT COUNT(*) FROM bonsai WHERE pot_uuid "
                                "IS NOT NULL)"
                             << "photos/pot_X_Tokoname/p.jpg"
                             << "photos/pot_X_Tokoname";
        // Same pattern as the pot, with a document in place of the photo. Its file lies under
        // espece_documents, so this row also covers a top-level folder other than photos.
        QTest::newRow("espece") << QStringList{"INSERT INTO espece (uuid, nom) VALUES ('X', 'Pin')",
                                               "INSERT INTO bonsai (uuid, nom, espece_uuid) VALUES ('b1', 'A', 'X')",
                                               "INSERT INTO espece_document (uuid, espece_uuid, path) VALUES "
                                               "('d1', 'X', 'espece_documents/X/f.pdf')"}
                                << "espece"
                                << "SELECT (SELECT COUNT(*) FROM espece_document) + (SELECT COUNT(*) FROM bonsai "
                                   "WHERE espece_uuid IS NOT NULL)"
                                << "espece_documents/X/f.pdf"
                                << "espece_documents/X";
        QTest::newRow("substrat") << QStringList{"INSERT INTO substrat (uuid, nom) VALUES ('X', 'Akadama')"}
                                  << "substrat" << QString() << QString() << QString();
        QTest::newRow("tache_type") << QStringList{"INSERT INTO tache_type (uuid, libelle) VALUES ('X', 'Rempotage')"}
                                    << "tache_type" << QString() << QString() << QString();
        // The picture's file goes as it does from the gallery, not the row only.
        QTest::newRow("photo") << QStringList{tree,
                                              "INSERT INTO photo (uuid, path, bonsai_uuid) VALUES "
                                              "('X', 'photos/bonsai_b1_A/photo_1.jpg', 'b1')"}
                               << "photo" << QString() << "photos/bonsai_b1_A/photo_1.jpg" << QString();
        // Same type as the row above, hence a descriptive row name. Deleting the only photo of a
        // travail must also remove that travail's folder, although the travail itself is not the
        // object deleted.
        QTest::newRow("a work's photo")
            << QStringList{tree, work,
                           "INSERT INTO photo (uuid, path, travail_uuid) VALUES "
                           "('X', 'photos/bonsai_b1_A/travaux/travail_w1_Taille/p.jpg', 'w1')"}
            << "photo" << QString() << "photos/bonsai_b1_A/travaux/travail_w1_Taille/p.jpg"
            << "photos/bonsai_b1_A/travaux/travail_w1_Taille";
        // The folder belongs to species e1, which is not deleted. It must go all the same, because
        // its only file has gone.
        QTest::newRow("espece_document")
            << QStringList{"INSERT INTO espece (uuid, nom) VALUES ('e1', 'Pin')",
                           "INSERT INTO espece_document (uuid, espece_uuid, path, nom, type) "
                           "VALUES ('X', 'e1', 'espece_documents/e1/f.pdf', 'Fiche', 'pdf')"}
            << "espece_document" << QString() << "espece_documents/e1/f.pdf"
            << "espece_documents/e1";
        // file_path is filled in the row, but the file column stays empty, so no file is created
        // or checked for this type.
        QTest::newRow("documents")
            << QStringList{"INSERT INTO documents (uuid, title, file_path) VALUES ('X', 'Taille', 'f.pdf')",
                           "INSERT INTO document_topics (uuid, document_uuid, title) VALUES ('t1', 'X', 'Ligature')"}
            << "documents"
            << "SELECT COUNT(*) FROM document_topics" << QString() << QString();
        QTest::newRow("document_topics")
            << QStringList{"INSERT INTO documents (uuid, title, file_path) VALUES ('d1', 'Livre', 'f.pdf')",
                           "INSERT INTO document_topics (uuid, document_uuid, title) VALUES ('X', 'd1', 'Ligature')"}
            << "document_topics" << QString() << QString() << QString();
        QTest::newRow("document_topic_types")
            << QStringList{"INSERT INTO document_topic_types (uuid, label) VALUES ('X', 'Technique')"}
            << "document_topic_types" << QString() << QString() << QString();
        // The step names a tache_type 'tt1' that this setup does not insert. Only its link to the
        // template matters for the cascade.
        QTest::newRow("culture_template")
            << QStringList{"INSERT INTO culture_template (uuid, nom) VALUES ('X', 'Hiver')",
                           "INSERT INTO culture_template_step (uuid, template_uuid, tache_type_uuid) "
                           "VALUES ('s1', 'X', 'tt1')"}
            << "culture_template"
            << "SELECT COUNT(*) FROM culture_template_step" << QString() << QString();
        // In this row and the next two, X is itself a dependent row. Its owners are inserted just
        // so that it has something to refer to, and there is no cascade to count.
        QTest::newRow("culture_template_step")
            << QStringList{programme,
                           "INSERT INTO culture_template_step (uuid, template_uuid, tache_type_uuid) "
                           "VALUES ('X', 'c1', 'tt1')"}
            << "culture_template_step" << QString() << QString() << QString();
        QTest::newRow("bonsai_culture_template")
            << QStringList{tree, programme,
                           "INSERT INTO bonsai_culture_template (uuid, bonsai_uuid, template_uuid) "
                           "VALUES ('X', 'b1', 'c1')"}
            << "bonsai_culture_template" << QString() << QString() << QString();
        QTest::newRow("travaux_substrat")
            << QStringList{tree, work,
                           "INSERT INTO travaux_substrat (uuid, travail_uuid, substrat_nom) "
                           "VALUES ('X', 'w1', 'Kiryu')"}
            << "travaux_substrat" << QString() << QString() << QString();
    }
    void everyTypeDeletesItsObjectAndCascade()
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, type);
        QFETCH(QString, cascade);
        QFETCH(QString, file);
        QFETCH(QString, folder);
        Fixture f;
        f.run(setup);
        // The path under root is the one stored in the database row. The file has to exist
        // beforehand, or the later check that it is gone would prove nothing.
        if (!file.isEmpty())
            TestEnv::writeFile(f.root + "/" + file, "x");
        // Another owner's folder beside it stays.
        TestEnv::writeFile(f.root + "/photos/bonsai_b2_B/c.jpg", "y");
        f.tombstone("X", type);

        QVERIFY(DeletionLogApply::knownTypes().contains(type)); // so the table name below is a known one
        QVERIFY(DeletionLogApply::apply(type, "X"));

        // A table name cannot be bound as an SQL parameter, so it is joined into the text. This
        // works because each type has the same name as its table.
        QCOMPARE(f.count("SELECT COUNT(*) FROM " + type + " WHERE uuid = 'X'"), 0);
        if (!cascade.isEmpty())
            QCOMPARE(f.count(cascade), 0);
        if (!file.isEmpty())
            QVERIFY(!QFileInfo::exists(f.root + "/" + file));
        if (!folder.isEmpty())
            QVERIFY(!QFileInfo::exists(f.root + "/" + folder));
        // Removing emptied folders must stop below the top level, which the next check gets by
        // cutting at the first slash: "espece_documents/X" gives "espece_documents". In the espece
        // rows that folder is left with nothing in it and must still exist, whereas photos still
        // holds the file of b2.
        QVERIFY(QFileInfo::exists(f.root + "/photos/bonsai_b2_B/c.jpg"));
        // The folders of every owner stay.
        if (!folder.isEmpty())
            QVERIFY(QFileInfo(f.root + "/" + folder.section('/', 0, 0)).isDir());
        // Exactly one entry: the tombstone was not lost, and the delete did not add another for
        // the same object.
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE uuid = 'X' AND type = ?", {type}), 1);
        QCOMPARE(f.count("SELECT deleted_at FROM deletion_log WHERE uuid = 'X' AND type = ?", {type}), kFirstDeleted);
    }

    void knownTypesAreTheFifteenInTheirOrder()
    {
        // QStringList equality covers order as well as content, so a new type has to be added here
        // at its exact place, and should get a row in the table above. The extra parentheses keep
        // the macro from splitting the braced list at its commas.
        QCOMPARE(
            DeletionLogApply::knownTypes(),
            (QStringList{"bonsai", "travail", "pot", "espece", "substrat", "tache_type", "photo", "espece_document",
                         "documents", "document_topics", "document_topic_types", "culture_template",
                         "culture_template_step", "bonsai_culture_template", "travaux_substrat"}));
    }

    // A type this program does not know (a newer version's, or written by
    // hand) is never applied, whatever table its name happens to match.
    void anUnknownTypeChangesNothing_data()
    {
        QTest::addColumn<QString>("type");
        // A real table with a uuid column, so checking merely that a table of that name exists
        // would let it through.
        QTest::newRow("a table of ours") << "deletion_log";
        QTest::newRow("a future type") << "greffe";
        QTest::newRow("empty") << "";
    }
    void anUnknownTypeChangesNothing()
    {
        QFETCH(QString, type);
        Fixture f;
        // The log holds a row with uuid X. If "deletion_log" were used as a table name, the delete
        // would hit this very row and the count below would drop to 0.
        f.tombstone("X", "bonsai");
        QVERIFY(!DeletionLogApply::isKnown(type));
        QVERIFY(!DeletionLogApply::apply(type, "X"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 1);
    }

    // The object went between the log's reading and the grower's click:
    // nothing to do, and no second tombstone.
    void anObjectAlreadyGoneIsNoError_data()
    {
        // These types are tried with no object inserted at all, only the tombstone.
        QTest::addColumn<QString>("type");
        for (const char *type : {"bonsai", "pot", "espece", "espece_document", "documents", "culture_template"})
            QTest::newRow(type) << type;
    }
    void anObjectAlreadyGoneIsNoError()
    {
        QFETCH(QString, type);
        Fixture f;
        f.tombstone("X", type);
        // True although nothing was there to delete. An unknown type gives false, so the result
        // does not tell whether a row was removed.
        QVERIFY(DeletionLogApply::apply(type, "X"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 1);
    }

    // A delete that fails midway is rolled back whole and thrown to the page.
    void aFailedDeleteKeepsEverything()
    {
        Fixture f;
        f.run({"INSERT INTO bonsai (uuid, nom) VALUES ('X', 'A')",
               "INSERT INTO travail (uuid, bonsai_uuid) VALUES ('w1', 'X')"});
        f.tombstone("X", "bonsai");
        // The fault targets the delete of the dependent travail, one step inside the deletion of
        // the tree. It is set through a static call and so is not tied to this fixture, which is
        // why it is cleared explicitly afterwards.
        SqliteDatabase::injectFaultForTesting(13 /* SQLITE_FULL */, 1, "DELETE FROM travail");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, DeletionLogApply::apply("bonsai", "X"));
        SqliteDatabase::clearFaultsForTesting();
        // Tree, travail and tombstone must all be present: a partial delete would leave one of
        // these counts at 0.
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 1);
    }
};

} // namespace ormelune

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file has to be
// included below because the Q_OBJECT class is declared in a .cpp file and not in a header.
QTEST_GUILESS_MAIN(ormelune::TestDeletionLogApply)
#include "test_deletion_log_apply.moc"
