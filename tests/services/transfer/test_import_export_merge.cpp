/*
 * Checks how the rows of an archive database are merged into a local one, matched by uuid. Each
 * test opens a fixture with the local database and a second database as the archive, fills both
 * with a few rows, runs one of the EntityMerge entry points, then reads the outcome back from the
 * local tables, the returned counts or refusals, or the log. The single-table merge serves for the
 * rules on one row: time, name, uuid and adjusted columns. The merge of all tables serves for what
 * spans tables: failure of a whole table, the list of refusals and references between tables.
 */
#include "services/transfer/entity_merge.h"
#include "storage/database_schema.h"
#include "support/db_fixture.h"

#include <QtTest>

namespace ormelune {

namespace {

// An archive database with the current tables, empty.
std::unique_ptr<SqliteDatabase> archiveDb(const QString &path)
{
    auto db = std::make_unique<SqliteDatabase>(path);
    // Created from the same schema class the application uses, so a test that needs a damaged
    // archive has to drop or rebuild a table itself.
    for (const QString &table : DatabaseSchema::tables())
        db->execute(DatabaseSchema::createTableSql(table, false));
    return db;
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data, running it once per row. Every test builds its own fixture first and its archive second:
// the archive path lies under the fixture's home, and the reverse order of destruction lets the
// archive go before the fixture.
class TestImportExportMerge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Times sit one unit around 500, so the rows pin the comparison as strictly greater: 501
    // replaces, while 500 and 499 do not.
    void newerRowWinsEqualKeepsLocal_data()
    {
        QTest::addColumn<QVariant>("localTime");
        QTest::addColumn<QVariant>("remoteTime");
        QTest::addColumn<bool>("replaced");

        QTest::newRow("equal times keep the local row") << QVariant(qint64(500)) << QVariant(qint64(500)) << false;
        QTest::newRow("newer archive row replaces") << QVariant(qint64(500)) << QVariant(qint64(501)) << true;
        QTest::newRow("older archive row is ignored") << QVariant(qint64(500)) << QVariant(qint64(499)) << false;
        // An invalid QVariant is stored as NULL, so a missing archive time counts as older than a
        // known local one.
        QTest::newRow("archive row without time never replaces") << QVariant(qint64(500)) << QVariant() << false;
        // The archive may hold its time as text; "900" has to count as the number 900, which is
        // newer than 500.
        QTest::newRow("time as text") << QVariant(qint64(500)) << QVariant("900") << true;
    }

    // Both databases hold uuid b1 with different names, so the name left in the local table tells
    // which row won.
    void newerRowWinsEqualKeepsLocal()
    {
        QFETCH(QVariant, localTime);
        QFETCH(QVariant, remoteTime);
        QFETCH(bool, replaced);
        DbFixture f;
        auto archive = archiveDb(f.env.home() + "/a.db");
        f.db->insert("bonsai",
                     Row{{"uuid", "b1"}, {"nom", "Local"}, {"notes", "mes notes"}, {"updated_at", localTime}});
        archive->insert("bonsai",
                        Row{{"uuid", "b1"}, {"nom", "Distant"}, {"notes", QVariant()}, {"updated_at", remoteTime}});

        const auto counts = EntityMerge::mergeEntitiesWithUuidSync(*f.db, *archive, "bonsai");

        QCOMPARE(counts.updated, replaced ? 1 : 0);
        QCOMPARE(f.db->scalar("SELECT nom FROM bonsai WHERE uuid = 'b1'").toString(),
                 QString(replaced ? "Distant" : "Local"));
        // The archive's NULLs travel with a newer row.
        QCOMPARE(f.db->scalar("SELECT notes FROM bonsai WHERE uuid = 'b1'").isValid(), !replaced);
    }

    // Five archive rows take four different ways: one inserted, two rejected by a constraint, one
    // refused for its uuid, one skipped for having none. The good row comes last, which proves
    // that the earlier ones do not stop the loop.
    void rowsInsertedRejectedAndSkipped()
    {
        DbFixture f;
        auto archive = archiveDb(f.env.home() + "/a.db");
        f.db->insert("bonsai", Row{{"uuid", "keep"}, {"nom", "Gardé"}, {"updated_at", qint64(1)}});
        // CREATE TABLE AS copies columns but no constraints, so the archive can then hold the NULL
        // names that the local table refuses. The table is still empty here, so no rows are
        // carried over.
        archive->execute("CREATE TABLE bonsai2 AS SELECT * FROM bonsai"); // a table without NOT NULL
        archive->execute("DROP TABLE bonsai");
        archive->execute("ALTER TABLE bonsai2 RENAME TO bonsai");
        archive->insert("bonsai", Row{{"uuid", " new "}, {"nom", "Nouveau"}, {"updated_at", qint64(5)}});
        archive->insert("bonsai", Row{{"uuid", "nameless"}, {"nom", QVariant()}, {"updated_at", qint64(5)}});
        // Time 9 beats the local 1, so an update is attempted; the NULL name makes it fail and the
        // local row must keep "Gardé".
        archive->insert("bonsai", Row{{"uuid", "keep"}, {"nom", QVariant()}, {"updated_at", qint64(9)}});
        // An empty uuid is treated as absent: the row is logged as ignored and enters neither the
        // inserted nor the rejected count.
        archive->insert("bonsai", Row{{"uuid", ""}, {"nom", "Sans uuid"}});
        archive->insert("bonsai", Row{{"uuid", "after"}, {"nom", "Après"}, {"updated_at", qint64(5)}});

        const auto counts = EntityMerge::mergeEntitiesWithUuidSync(*f.db, *archive, "bonsai");

        QCOMPARE(counts.inserted, 1);
        // A NULL name refused on insert and on update alike; the rest goes on.
        QCOMPARE(counts.rejected, 2);
        // Blanks around a uuid would end up in folder names: refused.
        QCOMPARE(counts.refused, QStringList{"bonsai «  new  » : identifiant invalide"});
        QCOMPARE(f.db->scalar("SELECT nom FROM bonsai WHERE uuid = 'keep'").toString(), QString("Gardé"));
        // Only "after" may be found; a count of 2 would mean the uuid with blanks got in.
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM bonsai WHERE uuid IN (' new ', 'after')").toLongLong(), qint64(1));
        QVERIFY(f.env.log().hasAnywhere(
            "⚠️ [bonsai] insert rejeté (contrainte) uuid=nameless — colonnes null : nom"));
        QVERIFY(f.env.log().hasAnywhere("⚠️ [bonsai] Ligne ignorée : pas d'UUID présent"));
    }

    // Names are compared without outer blanks and without case, accented letters included, but
    // accents themselves still tell two names apart.
    void nameRule_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("localName");
        QTest::addColumn<QString>("archiveName");
        QTest::addColumn<bool>("skipped");

        QTest::newRow("task type with blanks and capital") << "tache_type"
                                                           << "rempotage"
                                                           << " Rempotage " << true;
        QTest::newRow("substrate, accented capital") << "substrat"
                                                     << "écorce"
                                                     << "Écorce" << true;
        // "Erable" and "Érable" are two species, so the archive row is added beside the local one.
        QTest::newRow("species differing by an accent") << "espece"
                                                        << "Erable"
                                                        << "Érable" << false;
        QTest::newRow("document title") << "documents"
                                        << "Guide"
                                        << "guide" << true;
    }

    // The two rows have different uuids, so only the name can make the merge treat them as the
    // same thing. A match counts as ignored and leaves one row; otherwise both stay, giving two.
    void nameRule()
    {
        QFETCH(QString, table);
        QFETCH(QString, localName);
        QFETCH(QString, archiveName);
        QFETCH(bool, skipped);
        DbFixture f;
        auto archive = archiveDb(f.env.home() + "/a.db");
        // The column that holds the name depends on the table.
        const QString column = table == "tache_type" ? "libelle" : table == "documents" ? "title" : "nom";
        // Clears rows the fixture may already hold in this table, as the final count expects
        // exactly one or two.
        f.db->execute("DELETE FROM " + table);
        Row local{{"uuid", "local"}, {column, localName}};
        Row remote{{"uuid", "remote"}, {column, archiveName}, {"updated_at", qint64(5)}};
        if (table == "documents") {
            local.insert("file_path", "a.pdf");
            remote.insert("file_path", "D:\\livres\\b.pdf");
        }
        f.db->insert(table, local);
        archive->insert(table, remote);

        const auto counts = EntityMerge::mergeEntitiesWithUuidSync(*f.db, *archive, table);

        QCOMPARE(counts.ignored, skipped ? 1 : 0);
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM " + table).toLongLong(), qint64(skipped ? 1 : 2));
    }

    // Checks the columns rewritten on the way in: a work's task type and the paths of a document.
    void worksAndDocumentsAreAdjusted()
    {
        DbFixture f;
        auto archive = archiveDb(f.env.home() + "/a.db");
        f.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin"}});
        archive->insert("tache_type", Row{{"uuid", "t-archive"}, {"libelle", "Taille"}});
        archive->insert(
            "travail",
            Row{{"uuid", "w1"}, {"bonsai_uuid", "b1"}, {"tache_type_uuid", "t-archive"}, {"updated_at", qint64(5)}});
        // This task type exists in neither database, so the reference would dangle; the work is
        // still merged, with the column set to NULL.
        archive->insert(
            "travail",
            Row{{"uuid", "w2"}, {"bonsai_uuid", "b1"}, {"tache_type_uuid", "t-nowhere"}, {"updated_at", qint64(5)}});
        // The file path is reduced to its last part, even with a doubled backslash:
        // C:\biblio\\livre.pdf becomes livre.pdf. The thumbnail path, which points to a place
        // outside, becomes NULL.
        archive->insert("documents",
                        Row{{"uuid", "d1"},
                            {"title", "Livre"},
                            {"file_path", "C:\\biblio\\\\livre.pdf"},
                            {"thumbnail_path", "/ailleurs/x.png"},
                            {"updated_at", qint64(5)}});
        // Only travail is merged here, not tache_type, yet w1 must keep its reference to a type
        // that was inserted in the archive alone.
        EntityMerge::mergeEntitiesWithUuidSync(*f.db, *archive, "travail");
        EntityMerge::mergeEntitiesWithUuidSync(*f.db, *archive, "documents");

        QCOMPARE(f.db->scalar("SELECT tache_type_uuid FROM travail WHERE uuid = 'w1'").toString(),
                 QString("t-archive"));
        QVERIFY(!f.db->scalar("SELECT tache_type_uuid FROM travail WHERE uuid = 'w2'").isValid());
        QCOMPARE(f.db->scalar("SELECT file_path FROM documents WHERE uuid = 'd1'").toString(), QString("livre.pdf"));
        QVERIFY(!f.db->scalar("SELECT thumbnail_path FROM documents WHERE uuid = 'd1'").isValid());
    }

    void mergingTwiceAddsNothing()
    {
        DbFixture f;
        auto archive = archiveDb(f.env.home() + "/a.db");
        archive->insert("pot", Row{{"uuid", "p1"}, {"nom", "Pot"}, {"updated_at", qint64(5)}});
        QCOMPARE(EntityMerge::mergeEntitiesWithUuidSync(*f.db, *archive, "pot").inserted, 1);
        // On the second run the row has the same uuid and the same time, 5 against 5, so it is
        // neither inserted nor updated.
        const auto again = EntityMerge::mergeEntitiesWithUuidSync(*f.db, *archive, "pot");
        QCOMPARE(again.inserted + again.updated + again.rejected, 0);
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM pot").toLongLong(), qint64(1));
    }

    // Losing a main table makes the merge throw an AppError that names the table, and the rows of
    // the other tables must be gone as well.
    void mainTableFailureUndoesTheWholeMerge()
    {
        DbFixture f;
        auto archive = archiveDb(f.env.home() + "/a.db");
        archive->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin"}, {"updated_at", qint64(5)}});
        archive->insert("pot", Row{{"uuid", "p1"}, {"nom", "Pot"}, {"updated_at", qint64(5)}});
        archive->execute("DROP TABLE travail");
        try {
            EntityMerge::mergeAllEntitiesByUuid(*f.db, *archive);
            // Without this line, a merge that returned normally but left the tables empty would
            // pass.
            QFAIL("no failure");
        } catch (const AppError &e) {
            // Nothing stays: the message says so rather than "partial".
            QCOMPARE(e.message(),
                     QString("❌ Import annulé : les données suivantes n’ont pas pu être fusionnées : travail. "
                             "Rien n’a été modifié : votre collection est restée telle qu’elle était "
                             "avant l’import."));
        }
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM bonsai").toLongLong(), qint64(0));
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM pot").toLongLong(), qint64(0));
    }

    // A uuid becomes a folder name: one that could leave its folder or hide
    // a control character is refused with its row, and said in the report.
    void hostileUuidsAreRefused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("shown");
        // Each entry gives a label, the uuid and the form expected in the report. Control
        // characters appear there as \x and two lowercase hex digits, so a new line (10) becomes
        // \x0a and an escape (27) becomes \x1b; slashes and backslashes appear unchanged.
        const QList<std::tuple<const char *, QString, QString>> uuids = {
            {"slash", QStringLiteral("../../evil"), QStringLiteral("../../evil")},
            {"backslash", QStringLiteral("a\\b"), QStringLiteral("a\\b")},
            {"dot dot", QStringLiteral(".."), QStringLiteral("..")},
            {"nul", QStringLiteral("b1") + QChar(0) + QStringLiteral("x"), QStringLiteral("b1\\x00x")},
            {"new line", QStringLiteral("b1\n"), QStringLiteral("b1\\x0a")},
            {"escape", QStringLiteral("b\x1b[31m"), QStringLiteral("b\\x1b[31m")},
        };
        // Every uuid is tried on every table, 6 × 6 = 36 rows, because the rule must hold
        // whichever way a table is merged, reminders included.
        for (const char *table : {"bonsai", "pot", "espece", "travail", "documents", "notifications"})
            for (const auto &[name, uuid, shown] : uuids)
                QTest::addRow("%s %s", table, name) << QString(table) << uuid << shown;
    }
    void hostileUuidsAreRefused()
    {
        QFETCH(QString, table);
        QFETCH(QString, uuid);
        QFETCH(QString, shown);
        DbFixture f;
        auto archive = archiveDb(f.env.home() + "/a.db");
        // The smallest row given for each table, valid apart from its uuid, so that the uuid is
        // the only reason left for the refusal.
        const QHash<QString, Row> rows = {
            {"bonsai", Row{{"nom", "Hostile"}, {"updated_at", qint64(5)}}},
            {"pot", Row{{"nom", "Hostile"}, {"updated_at", qint64(5)}}},
            {"espece", Row{{"nom", "Hostile"}, {"updated_at", qint64(5)}}},
            {"travail", Row{{"bonsai_uuid", "b1"}, {"updated_at", qint64(5)}}},
            {"documents", Row{{"title", "Livre"}, {"file_path", "livre.pdf"}, {"updated_at", qint64(5)}}},
            {"notifications", Row{{"title", "Rappel"}}},
        };
        Row row = rows.value(table);
        row.insert("uuid", uuid);
        archive->insert(table, row);
        // Compared with the count after the merge rather than with zero, so the test also holds
        // for a table that starts with rows.
        const qint64 before = f.db->scalar(QString("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();

        const QStringList refused = EntityMerge::mergeAllEntitiesByUuid(*f.db, *archive);

        QCOMPARE(f.db->scalar(QString("SELECT COUNT(*) FROM %1").arg(table)).toLongLong(), before);
        // The whole list is compared: the bad row is reported exactly once and nothing else is
        // refused.
        QCOMPARE(refused, QStringList{QString("%1 « %2 » : identifiant invalide").arg(table, shown)});
    }

    // What counts is the last part of the path, after either kind of slash. "../.." leaves "..",
    // "C:\biblio\." leaves ".", "///" leaves nothing and "biblio/  " leaves only blanks: none of
    // these can name a file.
    void documentsWithoutAFileNameAreRefused_data()
    {
        QTest::addColumn<QString>("filePath");
        QTest::addColumn<QString>("kept"); // empty: refused
        QTest::newRow("dot dot") << "../.."
                                 << "";
        QTest::newRow("dot") << "C:\\biblio\\."
                             << "";
        QTest::newRow("slashes only") << "///"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blank name") << "biblio/  "
                                    << "";
        QTest::newRow("windows path") << "D:\\livres\\b.pdf"
                                      << "b.pdf";
    }
    void documentsWithoutAFileNameAreRefused()
    {
        QFETCH(QString, filePath);
        QFETCH(QString, kept);
        DbFixture f;
        auto archive = archiveDb(f.env.home() + "/a.db");
        archive->insert("documents",
                        Row{{"uuid", "d1"}, {"title", "Livre"}, {"file_path", filePath}, {"updated_at", qint64(5)}});

        const QStringList refused = EntityMerge::mergeAllEntitiesByUuid(*f.db, *archive);

        const QVariant stored = f.db->scalar("SELECT file_path FROM documents WHERE uuid = 'd1'");
        if (kept.isEmpty()) {
            // scalar gives an invalid value when no row matches, so this shows that the document
            // was not inserted at all, rather than stored without a path.
            QVERIFY(!stored.isValid());
            QCOMPARE(refused, QStringList{"documents « d1 » : chemin de fichier invalide"});
        } else {
            QCOMPARE(stored.toString(), kept);
            QCOMPARE(refused, QStringList());
        }
    }

    // The counterpart of the main table failure: with pdf_presets missing the merge does not
    // throw, the bonsai stays and the table is only named in a warning.
    void secondaryTableFailureIsOnlyLogged()
    {
        DbFixture f;
        auto archive = archiveDb(f.env.home() + "/a.db");
        archive->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin"}, {"updated_at", qint64(5)}});
        archive->execute("DROP TABLE pdf_presets");
        EntityMerge::mergeAllEntitiesByUuid(*f.db, *archive);
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM bonsai").toLongLong(), qint64(1));
        QVERIFY(f.env.log().hasAnywhere("⚠️ Tables non critiques non fusionnées : pdf_presets"));
    }

    // Reminders also carry a numeric id, worked out from the uuid for new ones. When both sides
    // have the same uuid, the more complete row wins, and the local one on a tie.
    void reminders()
    {
        DbFixture f;
        auto archive = archiveDb(f.env.home() + "/a.db");
        const QString standard = "3f2a9c1e-5b7d-4c2a-9e1f-0a1b2c3d4e5f";
        // 1059757086 is 0x3f2a9c1e, the first group of the standard uuid, so this row occupies the
        // id the new reminder would get.
        f.db->insert("notifications", Row{{"id", qint64(1059757086)}, {"uuid", "other"}, {"title", "Occupe l'id"}});
        f.db->insert("notifications", Row{{"id", qint64(7)}, {"uuid", "w1_7"}, {"title", "Local"}});
        // Both sides of w2_7 have a body, so neither is more complete and the local title stays.
        // For w1_7 only the archive has one, so its title replaces the local one.
        f.db->insert("notifications", Row{{"id", qint64(8)}, {"uuid", "w2_7"}, {"title", "Local"}, {"body", "b"}});
        archive->insert("notifications", Row{{"id", qint64(1)}, {"uuid", standard}, {"title", "Nouveau"}});
        archive->insert("notifications", Row{{"id", qint64(2)}, {"uuid", "3f2a9c1e-20250315"}, {"title", "Groupé"}});
        archive->insert("notifications",
                        Row{{"id", qint64(7)}, {"uuid", "w1_7"}, {"title", "Distant"}, {"body", "plus complet"}});
        archive->insert("notifications",
                        Row{{"id", qint64(8)}, {"uuid", "w2_7"}, {"title", "Distant"}, {"body", "autant"}});

        const auto counts = EntityMerge::mergeNotifications(*f.db, *archive);

        // Only the two unknown uuids count as inserted; the replaced w1_7 does not.
        QCOMPARE(counts.inserted, 2);
        // The uuid's id is taken: the next free one.
        QCOMPARE(f.db->scalar("SELECT id FROM notifications WHERE uuid = ?", {standard}).toLongLong(),
                 qint64(1059757087));
        // The expected id equals both groups read as hex and combined by XOR: 0x3f2a9c1e ^
        // 0x20250315 = 0x1f0f9f0b, which is 521117451. The archive's own id, 2, is not kept.
        QCOMPARE(f.db->scalar("SELECT id FROM notifications WHERE uuid = '3f2a9c1e-20250315'").toLongLong(),
                 qint64(521117451));
        QCOMPARE(f.db->scalar("SELECT title FROM notifications WHERE uuid = 'w1_7'").toString(), QString("Distant"));
        QCOMPARE(f.db->scalar("SELECT title FROM notifications WHERE uuid = 'w2_7'").toString(), QString("Local"));
    }

    // When an archive document is dropped in favour of a local one with the same title, its page
    // references must move to the local uuid, or they would point to a document that is not there.
    void pageReferencesFollowTheLocalDocument()
    {
        DbFixture f;
        auto archive = archiveDb(f.env.home() + "/a.db");
        f.db->insert("documents", Row{{"uuid", "doc-local"}, {"title", "Guide du bonsaï"}, {"file_path", "g.pdf"}});
        f.db->insert("document_topics",
                     Row{{"uuid", "t-local"}, {"document_uuid", "doc-local"}, {"page_start", qint64(3)}});
        // The title differs from the local one only by a leading blank and a small g, so the two
        // count as the same document.
        archive->insert("documents",
                        Row{{"uuid", "doc-archive"},
                            {"title", " guide du bonsaï"},
                            {"file_path", "g.pdf"},
                            {"updated_at", qint64(5)}});
        // Once moved to doc-local this is page 3 again, which t-local already covers, so it is
        // dropped although its uuid is new. Page 9 below is not covered and is added.
        archive->insert("document_topics",
                        Row{{"uuid", "t-dup"}, {"document_uuid", "doc-archive"}, {"page_start", qint64(3)}});
        archive->insert("document_topics",
                        Row{{"uuid", "t-new"}, {"document_uuid", "doc-archive"}, {"page_start", qint64(9)}});

        EntityMerge::mergeAllEntitiesByUuid(*f.db, *archive);

        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM documents").toLongLong(), qint64(1));
        QVERIFY(!f.db->scalar("SELECT 1 FROM document_topics WHERE uuid = 't-dup'").isValid());
        QCOMPARE(f.db->scalar("SELECT document_uuid FROM document_topics WHERE uuid = 't-new'").toString(),
                 QString("doc-local"));
    }
};

} // namespace ormelune

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc file is
// included below because a Q_OBJECT class defined in a .cpp needs its generated code in the same
// unit.
QTEST_GUILESS_MAIN(ormelune::TestImportExportMerge)
#include "test_import_export_merge.moc"
