/*
 * Merges one table at a time from an archive database into the local one and checks what became of
 * the rows. Each test opens the local database through DbFixture, builds the archive as a second
 * SQLite file, inserts rows by hand and calls _mergeEntitiesWithUuidSync. The outcome is read from
 * the counts it returns and from SQL on the local database. A known uuid is settled by updated_at;
 * a new one can still be skipped for its name.
 */
#include "services/database_schema.h"
#include "services/import_export_service.h"
#include "support/db_fixture.h"

#include <QtTest>

namespace {

// An archive database with the current tables, empty.
std::unique_ptr<SqliteDatabase> archiveDb(const QString &path)
{
    auto db = std::make_unique<SqliteDatabase>(path);
    for (const QString &table : DatabaseSchema::tables())
        db->execute(DatabaseSchema::createTableSql(table, false));
    return db;
}

} // namespace

// Qt Test calls a slot ending in _data first, then runs the slot it is named after once per row,
// here with a new DbFixture and archive each time.
class TestImportExportMerge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newerRowWinsEqualKeepsLocal_data()
    {
        QTest::addColumn<QVariant>("localTime");
        QTest::addColumn<QVariant>("remoteTime");
        QTest::addColumn<bool>("replaced");

        // A tie goes to the local row: 500 against 500 writes nothing. mergingTwiceAddsNothing
        // rests on the same rule.
        QTest::newRow("equal times keep the local row") << QVariant(qint64(500)) << QVariant(qint64(500)) << false;
        QTest::newRow("newer archive row replaces") << QVariant(qint64(500)) << QVariant(qint64(501)) << true;
        QTest::newRow("older archive row is ignored") << QVariant(qint64(500)) << QVariant(qint64(499)) << false;
        QTest::newRow("archive row without time never replaces") << QVariant(qint64(500)) << QVariant() << false;
        // The archive's time is given as the string "900" and must still count as later than 500.
        QTest::newRow("time as text") << QVariant(qint64(500)) << QVariant("900") << true;
    }

    void newerRowWinsEqualKeepsLocal()
    {
        QFETCH(QVariant, localTime);
        QFETCH(QVariant, remoteTime);
        QFETCH(bool, replaced);
        DbFixture f;
        auto archive = archiveDb(f.env.home() + "/a.db");
        f.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Local"}, {"notes", "mes notes"}, {"updated_at", localTime}});
        // The local row has notes and this one has none, so the notes show whether a NULL
        // overwrote them.
        archive->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Distant"}, {"notes", QVariant()}, {"updated_at", remoteTime}});

        const auto counts = ImportExportService()._mergeEntitiesWithUuidSync(*f.db, *archive, "bonsai");

        QCOMPARE(counts.updated, replaced ? 1 : 0);
        QCOMPARE(f.db->scalar("SELECT nom FROM bonsai WHERE uuid = 'b1'").toString(), QString(replaced ? "Distant" : "Local"));
        // The archive's NULLs travel with a newer row.
        QCOMPARE(f.db->scalar("SELECT notes FROM bonsai WHERE uuid = 'b1'").isValid(), !replaced);
    }

    void rowsInsertedRejectedAndSkipped()
    {
        DbFixture f;
        auto archive = archiveDb(f.env.home() + "/a.db");
        f.db->insert("bonsai", Row{{"uuid", "keep"}, {"nom", "Gardé"}, {"updated_at", qint64(1)}});
        // CREATE TABLE AS SELECT copies the columns but no constraints, so this archive can hold
        // the NULL names below. The first table is dropped before the rename because two tables
        // cannot share a name.
        archive->execute("CREATE TABLE bonsai2 AS SELECT * FROM bonsai"); // a table without NOT NULL
        archive->execute("DROP TABLE bonsai");
        archive->execute("ALTER TABLE bonsai2 RENAME TO bonsai");
        archive->insert("bonsai", Row{{"uuid", " new "}, {"nom", "Nouveau"}, {"updated_at", qint64(5)}});
        archive->insert("bonsai", Row{{"uuid", "nameless"}, {"nom", QVariant()}, {"updated_at", qint64(5)}});
        // Time 9 beats the local 1, so an update is tried; the NULL name makes it fail and the
        // local name stays.
        archive->insert("bonsai", Row{{"uuid", "keep"}, {"nom", QVariant()}, {"updated_at", qint64(9)}});
        // Without a uuid the row is logged and passed over, and counts neither as inserted nor as
        // rejected.
        archive->insert("bonsai", Row{{"uuid", ""}, {"nom", "Sans uuid"}});
        // Placed after the bad rows to show that they do not stop the merge; this row and ' new '
        // are the 2 inserted.
        archive->insert("bonsai", Row{{"uuid", "after"}, {"nom", "Après"}, {"updated_at", qint64(5)}});

        const auto counts = ImportExportService()._mergeEntitiesWithUuidSync(*f.db, *archive, "bonsai");

        QCOMPARE(counts.inserted, 2);
        // A NULL name refused on insert and on update alike; the rest goes on.
        QCOMPARE(counts.rejected, 2);
        QCOMPARE(f.db->scalar("SELECT nom FROM bonsai WHERE uuid = 'keep'").toString(), QString("Gardé"));
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM bonsai WHERE uuid IN (' new ', 'after')").toLongLong(), qint64(2));
        QVERIFY(f.env.log().hasAnywhere("⚠️ [bonsai] insert rejeté (contrainte) uuid=nameless — colonnes null : nom"));
        QVERIFY(f.env.log().hasAnywhere("⚠️ [bonsai] Ligne ignorée : pas d'UUID présent"));
    }

    void nameRule_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("localName");
        QTest::addColumn<QString>("archiveName");
        QTest::addColumn<bool>("skipped");

        // Case and the blanks at both ends are set aside, so " Rempotage " equals "rempotage" and
        // the archive row is skipped.
        QTest::newRow("task type with blanks and capital") << "tache_type" << "rempotage" << " Rempotage " << true;
        // SQLite's built-in lower() changes ASCII letters only, so matching É with é takes Unicode
        // case folding.
        QTest::newRow("substrate, accented capital") << "substrat" << "écorce" << "Écorce" << true;
        // Accents do count: E and É make different names, and both rows stay.
        QTest::newRow("species differing by an accent") << "espece" << "Erable" << "Érable" << false;
        QTest::newRow("document title") << "documents" << "Guide" << "guide" << true;
    }

    void nameRule()
    {
        QFETCH(QString, table);
        QFETCH(QString, localName);
        QFETCH(QString, archiveName);
        QFETCH(bool, skipped);
        DbFixture f;
        auto archive = archiveDb(f.env.home() + "/a.db");
        const QString column = table == "tache_type" ? "libelle" : table == "documents" ? "title" : "nom";
        // The last check expects 1 or 2 rows in the whole table, so it must start empty.
        f.db->execute("DELETE FROM " + table);
        // The uuids differ, so a match can only come from the name.
        Row local{{"uuid", "local"}, {column, localName}};
        Row remote{{"uuid", "remote"}, {column, archiveName}, {"updated_at", qint64(5)}};
        if (table == "documents") {
            local.insert("file_path", "a.pdf");
            remote.insert("file_path", "D:\\livres\\b.pdf");
        }
        f.db->insert(table, local);
        archive->insert(table, remote);

        const auto counts = ImportExportService()._mergeEntitiesWithUuidSync(*f.db, *archive, table);

        QCOMPARE(counts.ignored, skipped ? 1 : 0);
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM " + table).toLongLong(), qint64(skipped ? 1 : 2));
    }

    void worksAndDocumentsAreAdjusted()
    {
        DbFixture f;
        auto archive = archiveDb(f.env.home() + "/a.db");
        f.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin"}});
        // The tache_type table is not merged in this test. w1 refers to a type the archive holds
        // and keeps it; t-nowhere is added to neither database, and that reference must not come
        // over.
        archive->insert("tache_type", Row{{"uuid", "t-archive"}, {"libelle", "Taille"}});
        archive->insert("travail", Row{{"uuid", "w1"}, {"bonsai_uuid", "b1"}, {"tache_type_uuid", "t-archive"}, {"updated_at", qint64(5)}});
        archive->insert("travail", Row{{"uuid", "w2"}, {"bonsai_uuid", "b1"}, {"tache_type_uuid", "t-nowhere"}, {"updated_at", qint64(5)}});
        // Unescaped, this path has a doubled backslash before livre.pdf; only the file name is
        // kept.
        archive->insert("documents", Row{{"uuid", "d1"}, {"title", "Livre"}, {"file_path", "C:\\biblio\\\\livre.pdf"},
                                         {"thumbnail_path", "/ailleurs/x.png"}, {"updated_at", qint64(5)}});
        ImportExportService service;
        service._mergeEntitiesWithUuidSync(*f.db, *archive, "travail");
        service._mergeEntitiesWithUuidSync(*f.db, *archive, "documents");

        QCOMPARE(f.db->scalar("SELECT tache_type_uuid FROM travail WHERE uuid = 'w1'").toString(), QString("t-archive"));
        QVERIFY(!f.db->scalar("SELECT tache_type_uuid FROM travail WHERE uuid = 'w2'").isValid());
        QCOMPARE(f.db->scalar("SELECT file_path FROM documents WHERE uuid = 'd1'").toString(), QString("livre.pdf"));
        // The check above found d1, so an invalid value here means a NULL column and not a missing
        // row.
        QVERIFY(!f.db->scalar("SELECT thumbnail_path FROM documents WHERE uuid = 'd1'").isValid());
    }

    void mergingTwiceAddsNothing()
    {
        DbFixture f;
        auto archive = archiveDb(f.env.home() + "/a.db");
        archive->insert("pot", Row{{"uuid", "p1"}, {"nom", "Pot"}, {"updated_at", qint64(5)}});
        ImportExportService service;
        QCOMPARE(service._mergeEntitiesWithUuidSync(*f.db, *archive, "pot").inserted, 1);
        const auto again = service._mergeEntitiesWithUuidSync(*f.db, *archive, "pot");
        // The row comes back with the same time, 5 against 5, and the local one is kept. Ignored
        // rows are not part of this sum.
        QCOMPARE(again.inserted + again.updated + again.rejected, 0);
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM pot").toLongLong(), qint64(1));
    }
};

QTEST_GUILESS_MAIN(TestImportExportMerge)
#include "test_import_export_merge.moc"
