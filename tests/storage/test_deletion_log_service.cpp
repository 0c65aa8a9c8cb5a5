/*
 * Exercises the deletion log service against a real SQLite fixture: tombstones written on deletion
 * or merged from an archive, and the two lists derived from them. Each test function builds its
 * own Fixture first, because the service is a single shared instance whose getters take no
 * database and are still expected to see the fixture's rows. Rows are seeded through the service
 * or by raw SQL, then checked in the table itself or in the returned lists. Injected SQL faults
 * are armed just before the call they must hit, and the developer log is searched for the
 * resulting message.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "storage/database_core.h"
#include "storage/deletion_log_service.h"
#include "support/db_fixture.h"
#include "support/local_time.h"

#include <QtTest>
#include <sqlite3.h>

namespace ormelune {

namespace {

// Reads the table directly rather than through the service, so a test can tell what was stored
// from what the service chooses to list.
struct Fixture : DbFixture
{
    // (uuid, type, deleted_at, storage class of deleted_at), in key order.
    QList<QStringList> tombstones()
    {
        QList<QStringList> out;
        // typeof() is needed because toString() gives the same text for the integer 7 and the
        // string '7'. The fixed order lets whole lists be compared.
        for (const Row &r : db->query("SELECT uuid, type, deleted_at, typeof(deleted_at) AS k FROM deletion_log "
                                      "ORDER BY uuid, type"))
            out << QStringList{r["uuid"].toString(), r["type"].toString(), r["deleted_at"].toString(),
                               r["k"].toString()};
        return out;
    }
};

// Keeps the order of the list, so comparing the result also checks the service's sorting. The
// deletion time is left out and needs its own check.
QStringList labels(const QList<PendingDeletion> &list)
{
    QStringList out;
    for (const auto &p : list)
        out << p.type + "|" + p.uuid + "|" + p.label;
    return out;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name.
class TestDeletionLogService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A tombstone is identified by uuid and type together, and an entry with either part blank is
    // dropped without a row.
    void logKeepsTheFirstDeletionAndSkipsBlanks()
    {
        Fixture f;
        auto &log = DeletionLogService::instance();
        // The expected times are exact, so this relies on the test clock standing still except
        // when advanceMs() is called.
        const qint64 first = Clock::nowMs();
        log.log(*f.db, "u1", "bonsai");
        // Moves time on by a minute so that an overwritten first entry would show up as first +
        // 60000.
        Clock::advanceMs(60'000);
        log.log(*f.db, "u1", "bonsai"); // applied again later: first time stays
        log.log(*f.db, "u1", "pot");    // same uuid, other table: its own row
        log.log(*f.db, "", "bonsai");
        log.log(*f.db, "u2", "");
        QCOMPARE(f.tombstones(),
                 (QList<QStringList>{{"u1", "bonsai", QString::number(first), "integer"},
                                     {"u1", "pot", QString::number(first + 60'000), "integer"}}));
        QCOMPARE(log.getTotalCount(), 2);
    }

    // log() has two duties here: its row must vanish if the caller's deletion is rolled back, and
    // its own failure must not abort that deletion.
    void logFollowsTheCallersTransactionAndNeverThrows()
    {
        Fixture f;
        auto &log = DeletionLogService::instance();
        try {
            // The exception leaves the lambda after the tombstone is written, so transaction() has
            // to undo the insert and pass the exception on.
            f.db->transaction([&] {
                log.log(*f.db, "gone", "bonsai");
                throw AppError("échec de la suppression");
            });
            // Reached only if transaction() swallowed the exception, in which case the count below
            // would prove little.
            QFAIL("the transaction should have failed");
        } catch (const AppError &) {
        }
        QCOMPARE(log.getTotalCount(), 0); // rolled back with the deletion

        // OR IGNORE in SQLite covers constraint conflicts only, so a full disk still surfaces as
        // an error that log() has to catch. The SQL text selects the statement to fail and must
        // stay in step with the service's insert.
        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "INSERT OR IGNORE INTO deletion_log");
        log.log(*f.db, "u1", "pot"); // must not throw
        QCOMPARE(log.getTotalCount(), 0);
        // The message names the entry as type/uuid, the reverse of the argument order of log().
        QVERIFY(f.env.log().has(Log::Channel::Developer, "⚠️ [DeletionLog] log error (pot/u1) : "));
    }

    // Archive values come in any type, so the merge has to filter them before they reach the
    // table. Only integers, or text that is entirely an integer apart from outer spaces, get
    // through.
    void mergeStoresOnlyWholeNumberTimes()
    {
        Fixture f;
        auto &log = DeletionLogService::instance();
        const qint64 local = Clock::nowMs();
        // Logged before the merge so that the archive's much older time, 5, meets an existing row
        // and must lose to it.
        log.log(*f.db, "known", "bonsai");

        // The first four rows end up in the table and the other eight are refused. 1.7e12 is
        // refused for being a double although its value is whole, "17abc" guards against parsing
        // just the leading digits, and the blob is refused even though its single byte is a digit.
        const QList<Row> archive = {
            {{"uuid", "known"}, {"type", "bonsai"}, {"deleted_at", qint64(5)}},        // local time wins
            {{"uuid", "new"}, {"type", "pot"}, {"deleted_at", qint64(1700000000000)}}, // stored unchanged
            {{"uuid", "txt"}, {"type", "pot"}, {"deleted_at", " 1700000000001 "}},     // integer text accepted
            {{"uuid", "alien"}, {"type", "pdf_presets"}, {"deleted_at", qint64(7)}},   // unknown types kept
            {{"uuid", ""}, {"type", "pot"}, {"deleted_at", qint64(1)}},
            {{"uuid", "notype"}, {"type", QVariant()}, {"deleted_at", qint64(1)}},
            {{"uuid", "nodate"}, {"type", "pot"}, {"deleted_at", QVariant()}},
            {{"uuid", "nokey"}, {"type", "pot"}},
            {{"uuid", "word"}, {"type", "pot"}, {"deleted_at", "hier"}},
            {{"uuid", "real"}, {"type", "pot"}, {"deleted_at", 1.7e12}},
            {{"uuid", "mixed"}, {"type", "pot"}, {"deleted_at", "17abc"}},
            {{"uuid", "blob"}, {"type", "pot"}, {"deleted_at", QByteArray("1")}},
        };
        log.mergeFrom(*f.db, archive);

        // Sorted by uuid, not by archive order. The text time of "txt" must come out as an
        // integer, without its spaces.
        QCOMPARE(f.tombstones(),
                 (QList<QStringList>{{"alien", "pdf_presets", "7", "integer"},
                                     {"known", "bonsai", QString::number(local), "integer"},
                                     {"new", "pot", "1700000000000", "integer"},
                                     {"txt", "pot", "1700000000001", "integer"}}));
        // An unusable time is reported with type and uuid, so a skipped row can be traced back to
        // the archive.
        QVERIFY(f.env.log().has(Log::Channel::Developer,
                                "⚠️ [DeletionLog] mergeFrom : deleted_at invalide ignoré (pot/word)"));
        QVERIFY(f.env.log().has(Log::Channel::Developer, "(pot/real)"));
        // Every good tombstone stays visible.
        QCOMPARE(log.getTransmittable().size(), 4);
    }

    // One row that cannot be written must not cost the rest of the archive.
    void mergeGoesOnAfterAFailedRow()
    {
        Fixture f;
        // The count of 1 limits the fault to the first matching insert: row "a" fails and row "b"
        // goes through normally.
        SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_WRITE, 1, "INSERT OR IGNORE INTO deletion_log");
        DeletionLogService::instance().mergeFrom(*f.db,
                                                 {{{"uuid", "a"}, {"type", "pot"}, {"deleted_at", qint64(1)}},
                                                  {{"uuid", "b"}, {"type", "pot"}, {"deleted_at", qint64(2)}}});
        QCOMPARE(f.tombstones(), (QList<QStringList>{{"b", "pot", "2", "integer"}}));
        QVERIFY(f.env.log().has(Log::Channel::Developer, "⚠️ [DeletionLog] mergeFrom error : "));
    }

    // A text time can sit in the table because SQLite keeps text it cannot convert to a number.
    // Such a row must still be listed, and must not make the reading of its neighbours fail.
    void aStoredBadTimeDoesNotEmptyTheLists()
    {
        Fixture f;
        // Left by an older build that stored the archive's value as it came.
        f.db->execute("INSERT INTO deletion_log (uuid, type, deleted_at) VALUES ('old', 'pot', 'hier')");
        f.db->execute("INSERT INTO deletion_log (uuid, type, deleted_at) VALUES ('p1', 'pot', ?)", {qint64(1000)});
        f.db->execute("INSERT INTO pot (uuid, nom) VALUES ('here', 'Pot bleu')");
        // This tombstone has both a bad time and a live pot, which checks the suggestion list as
        // well as the transmittable one.
        f.db->execute("INSERT INTO deletion_log (uuid, type, deleted_at) VALUES ('here', 'pot', 'x')");
        auto &log = DeletionLogService::instance();
        // Counts "old" and "p1". "here" is left out because its pot still exists.
        QCOMPARE(log.getTransmittable().size(), 2);
        QCOMPARE(labels(log.getPendingSuggestions()), QStringList{"pot|here|Pot bleu"});
    }

    // A tombstone whose row still exists is a suggestion to delete it, and one whose row is gone
    // can be transmitted. The two lists must not overlap.
    void transmittableAndSuggestionsSplitByPresence()
    {
        Fixture f;
        auto &log = DeletionLogService::instance();
        // Writes straight to the table, since log() would stamp the current time and refuse the
        // blank uuid used below.
        auto add = [&](const QString &uuid, const QString &type, qint64 at) {
            f.db->execute("INSERT INTO deletion_log (uuid, type, deleted_at) VALUES (?, ?, ?)", {uuid, type, at});
        };
        f.db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('0f1e2d3c-aaaa-4bbb-8ccc-000000000001', 'Érable')");
        add("0f1e2d3c-aaaa-4bbb-8ccc-000000000001", "bonsai", localMs(2024, 1, 1, 12));
        add("6a5b4c3d-aaaa-4bbb-8ccc-000000000002", "bonsai", localMs(2024, 3, 1, 12));
        add("short", "pot", localMs(2024, 2, 1, 12));
        // Has the newest date, so it would head the transmittable list if blank uuids were not
        // filtered out there.
        add("", "pot", localMs(2024, 4, 1, 12));
        add("7e7e7e7e-0000-4000-8000-000000000003", "pdf_presets", localMs(2023, 1, 1, 12));
        // The preset exists, yet its tombstone is expected among the transmittable ones: presence
        // is not held against this type, and it gives no suggestion.
        f.db->execute(
            "INSERT INTO pdf_presets (uuid, name, json) VALUES ('7e7e7e7e-0000-4000-8000-000000000003', 'p', '{}')");

        const auto transmittable = log.getTransmittable();
        // Newest first: March 2024, February 2024, January 2023. With the row gone there is no
        // name to show, so the label is the type's display name and the first eight characters of
        // the uuid. "short" has only five and still gets the ellipsis.
        QCOMPARE(
            labels(transmittable),
            (QStringList{"bonsai|6a5b4c3d-aaaa-4bbb-8ccc-000000000002|Bonsaï — 6a5b4c3d…", "pot|short|Pot — short…",
                         "pdf_presets|7e7e7e7e-0000-4000-8000-000000000003|Préréglage PDF — 7e7e7e7e…"}));
        // Both sides are local time, localMs() at insertion and QDateTime here, so the check holds
        // in any time zone.
        QCOMPARE(transmittable.first().deletedAt, QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
        QCOMPARE(labels(log.getPendingSuggestions()),
                 QStringList{"bonsai|0f1e2d3c-aaaa-4bbb-8ccc-000000000001|Érable"});
        // All five rows count, including the blank uuid that neither list shows: 3 transmittable +
        // 1 suggestion + 1 hidden.
        QCOMPARE(log.getTotalCount(), 5);

        // Applying the suggestion moves it to the transmittable list.
        f.db->execute("DELETE FROM bonsai");
        QVERIFY(log.getPendingSuggestions().isEmpty());
        // The three from before plus the bonsai just deleted.
        QCOMPARE(log.getTransmittable().size(), 4);

        log.dismiss("short", "pot");
        log.dismiss("short", "bonsai"); // another pair: nothing
        // Five rows less the one matching pair. The second dismiss() shares the uuid but not the
        // type, so it removes nothing.
        QCOMPARE(log.getTotalCount(), 4);
        log.clearAll();
        QCOMPARE(log.getTotalCount(), 0);
    }

    // In each case the row under test has the uuid 'X', and suggestionLabels() adds the matching
    // tombstone. A parent called 'gone' or 'none' does not exist, so the schema has to accept
    // dangling references.
    void suggestionLabels_data()
    {
        // Column names and types must match the QFETCH calls in suggestionLabels().
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected");
        // Built from local time, as the label shows a local date, day first: 05/06/2024 is 5 June.
        const QString june5 = QString::number(localMs(2024, 6, 5, 9));
        const QString tree = "INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'A')";
        const QString task = "INSERT INTO tache_type (uuid, libelle) VALUES ('tt1', 'T')";
        QTest::newRow("bonsai") << QStringList{"INSERT INTO bonsai (uuid, nom) VALUES ('X', 'A')"} << "bonsai"
                                << "A";
        // An empty tree name gives an empty label, unlike substrat below, which falls back to
        // other text.
        QTest::newRow("bonsai empty name") << QStringList{"INSERT INTO bonsai (uuid, nom) VALUES ('X', '')"} << "bonsai"
                                           << "";
        // The label joins three sources: the tree's name, the task type's name and the planned
        // date.
        QTest::newRow("work") << QStringList{tree, task,
                                             "INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, planned_date) "
                                             "VALUES ('X', 'b1', 'tt1', "
                                                 + june5 + ")"}
                              << "travail"
                              << "A — T (05/06/2024)";
        QTest::newRow("work without type") << QStringList{tree,
                                                          "INSERT INTO travail (uuid, bonsai_uuid, planned_date) "
                                                          "VALUES ('X', 'b1', "
                                                              + june5 + ")"}
                                           << "travail"
                                           << "A (05/06/2024)";
        // A job with no tree gets a placeholder, because a bare date would say too little. Photos
        // and programme links simply drop the missing part.
        QTest::newRow("work without tree") << QStringList{"INSERT INTO travail (uuid, bonsai_uuid, planned_date) "
                                                          "VALUES ('X', 'gone', "
                                                          + june5 + ")"}
                                           << "travail"
                                           << "Bonsaï inconnu (05/06/2024)";
        QTest::newRow("pot") << QStringList{"INSERT INTO pot (uuid, nom) VALUES ('X', 'Pot rond')"} << "pot"
                             << "Pot rond";
        QTest::newRow("espece") << QStringList{"INSERT INTO espece (uuid, nom) VALUES ('X', 'Orme de Chine')"}
                                << "espece"
                                << "Orme de Chine";
        QTest::newRow("substrat") << QStringList{"INSERT INTO substrat (uuid, nom) VALUES ('X', 'Akadama')"}
                                  << "substrat"
                                  << "Akadama";
        // With its own name empty, the substrat borrows the name copied into a mix line that
        // refers to it.
        QTest::newRow("substrat without name, from a mix line")
            << QStringList{"INSERT INTO substrat (uuid, nom) VALUES ('X', '')",
                           "INSERT INTO travaux_substrat (uuid, travail_uuid, substrat_uuid, substrat_nom) "
                           "VALUES ('l1', 'w', 'X', 'Kiryu')"}
            << "substrat"
            << "Kiryu";
        QTest::newRow("substrat without any name")
            << QStringList{"INSERT INTO substrat (uuid, nom) VALUES ('X', '')"} << "substrat"
            << "Substrat sans nom";
        QTest::newRow("tache_type") << QStringList{"INSERT INTO tache_type (uuid, libelle) VALUES ('X', 'Rempotage')"}
                                    << "tache_type"
                                    << "Rempotage";
        QTest::newRow("species document") << QStringList{"INSERT INTO espece (uuid, nom) VALUES ('e1', 'Pin')",
                                                         "INSERT INTO espece_document (uuid, espece_uuid, path, nom) "
                                                         "VALUES ('X', 'e1', 'a/b.pdf', 'Fiche')"}
                                          << "espece_document"
                                          << "Pin — Fiche";
        // Both the species and the document name are missing, so the file name is all that
        // remains. Either slash ends a folder: a/b\c.pdf becomes c.pdf.
        QTest::newRow("species document by file name")
            << QStringList{"INSERT INTO espece_document (uuid, espece_uuid, path, nom) VALUES ('X', 'none', "
                           "'a/b\\c.pdf', '')"}
            << "espece_document"
            << "c.pdf";
        QTest::newRow("photo") << QStringList{tree,
                                              "INSERT INTO photo (uuid, path, type, bonsai_uuid) "
                                              "VALUES ('X', 'photos/x/photo_1.jpg', 'nebari', 'b1')"}
                               << "photo"
                               << "A — nebari (photo_1.jpg)";
        // Without a type the dash goes too, leaving the tree and the file name in brackets.
        QTest::newRow("photo without type") << QStringList{tree,
                                                           "INSERT INTO photo (uuid, path, bonsai_uuid) "
                                                           "VALUES ('X', 'photos/x/photo_1.jpg', 'b1')"}
                                            << "photo"
                                            << "A (photo_1.jpg)";
        // Without a tree the file name stands alone and loses its brackets.
        QTest::newRow("photo without tree")
            << QStringList{"INSERT INTO photo (uuid, path) VALUES ('X', 'photos/photo_2.jpg')"} << "photo"
            << "photo_2.jpg";
        QTest::newRow("documents")
            << QStringList{"INSERT INTO documents (uuid, title, file_path) VALUES ('X', 'Taille', 'f.pdf')"}
            << "documents"
            << "Taille";
        QTest::newRow("document topic")
            << QStringList{"INSERT INTO documents (uuid, title, file_path) VALUES ('d1', 'Livre', 'f.pdf')",
                           "INSERT INTO document_topics (uuid, document_uuid, title) VALUES ('X', 'd1', 'Ligature')"}
            << "document_topics"
            << "Livre — Ligature";
        // Only the missing title is replaced by the fallback text, and the document's name stays
        // in front.
        QTest::newRow("document topic without title")
            << QStringList{"INSERT INTO documents (uuid, title, file_path) VALUES ('d1', 'Livre', 'f.pdf')",
                           "INSERT INTO document_topics (uuid, document_uuid) VALUES ('X', 'd1')"}
            << "document_topics"
            << "Livre — Sujet de document sans nom";
        QTest::newRow("document topic alone")
            << QStringList{"INSERT INTO document_topics (uuid, document_uuid, title) VALUES ('X', 'gone', 'Ligature')"}
            << "document_topics"
            << "Ligature";
        QTest::newRow("topic type")
            << QStringList{"INSERT INTO document_topic_types (uuid, label) VALUES ('X', 'Technique')"}
            << "document_topic_types"
            << "Technique";
        QTest::newRow("programme") << QStringList{"INSERT INTO culture_template (uuid, nom) VALUES ('X', 'Printemps')"}
                                   << "culture_template"
                                   << "Printemps";
        // A step has no name of its own here, so it shows the programme and the label of its task
        // type.
        QTest::newRow("programme step")
            << QStringList{task, "INSERT INTO culture_template (uuid, nom) VALUES ('c1', 'Printemps')",
                           "INSERT INTO culture_template_step (uuid, template_uuid, tache_type_uuid) VALUES ('X', "
                           "'c1', 'tt1')"}
            << "culture_template_step"
            << "Printemps — T";
        QTest::newRow("programme step without programme")
            << QStringList{task,
                           "INSERT INTO culture_template_step (uuid, template_uuid, tache_type_uuid) VALUES ('X', "
                           "'gone', 'tt1')"}
            << "culture_template_step"
            << "T";
        QTest::newRow("programme link")
            << QStringList{tree, "INSERT INTO culture_template (uuid, nom) VALUES ('c1', 'Printemps')",
                           "INSERT INTO bonsai_culture_template (uuid, bonsai_uuid, template_uuid) VALUES ('X', 'b1', "
                           "'c1')"}
            << "bonsai_culture_template"
            << "A × Printemps";
        QTest::newRow("programme link without tree")
            << QStringList{"INSERT INTO culture_template (uuid, nom) VALUES ('c1', 'Printemps')",
                           "INSERT INTO bonsai_culture_template (uuid, bonsai_uuid, template_uuid) VALUES ('X', "
                           "'gone', 'c1')"}
            << "bonsai_culture_template"
            << "Printemps";
        // The tree is two steps away: mix line to travail, then travail to bonsai. The substrate
        // name comes from the copy held in the line itself.
        QTest::newRow("mix line") << QStringList{tree, "INSERT INTO travail (uuid, bonsai_uuid) VALUES ('w1', 'b1')",
                                                 "INSERT INTO travaux_substrat (uuid, travail_uuid, substrat_nom) "
                                                 "VALUES ('X', 'w1', 'Akadama')"}
                                  << "travaux_substrat"
                                  << "A — Akadama";
        QTest::newRow("mix line without tree") << QStringList{"INSERT INTO travaux_substrat (uuid, travail_uuid, "
                                                              "substrat_nom) VALUES ('X', 'gone', 'Akadama')"}
                                               << "travaux_substrat"
                                               << "Akadama";
        // Without the copied name the fallback text replaces the whole label. The tree is found
        // but not shown, unlike the untitled document topic above.
        QTest::newRow("mix line without copy")
            << QStringList{tree, "INSERT INTO travail (uuid, bonsai_uuid) VALUES ('w1', 'b1')",
                           "INSERT INTO travaux_substrat (uuid, travail_uuid) VALUES ('X', 'w1')"}
            << "travaux_substrat"
            << "Substrat d’une intervention sans nom";
    }
    // Runs once per data row, with a new database each time, so the uuid 'X' can be reused.
    void suggestionLabels()
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, type);
        QFETCH(QString, expected);
        Fixture f;
        for (const QString &sql : setup)
            f.db->execute(sql);
        // The tombstone goes in after the setup rows, through the merge, which allows a fixed
        // time.
        DeletionLogService::instance().mergeFrom(*f.db, {{{"uuid", "X"}, {"type", type}, {"deleted_at", qint64(1)}}});
        const auto suggestions = DeletionLogService::instance().getPendingSuggestions();
        // A failed QCOMPARE leaves the test, which keeps first() from being called on an empty
        // list.
        QCOMPARE(suggestions.size(), 1);
        QCOMPARE(suggestions.first().label, expected);
        // The row still exists, so the same tombstone must not be offered for transmission as
        // well.
        QVERIFY(DeletionLogService::instance().getTransmittable().isEmpty());
    }

    // Reading is forgiving and clearing is strict: the getters log the error and return nothing,
    // while clearAll() must report that it did not do its work.
    void listsAreEmptyWithoutTheTable()
    {
        Fixture f;
        f.db->execute("DROP TABLE deletion_log");
        auto &log = DeletionLogService::instance();
        QCOMPARE(log.getTotalCount(), 0);
        QVERIFY(log.getTransmittable().isEmpty());
        QVERIFY(log.getPendingSuggestions().isEmpty());
        QVERIFY(f.env.log().has(Log::Channel::Developer, "⚠️ [DeletionLog] getTransmittable error : "));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, log.clearAll());
    }
};

} // namespace ormelune

// Runs with a QCoreApplication, so no display is needed. The .moc include that follows is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ormelune::TestDeletionLogService)
#include "test_deletion_log_service.moc"
