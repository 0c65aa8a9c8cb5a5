/*
 * Checks how database snapshots are taken, compared around an import and kept as JSON reports.
 * Most snapshots are built by hand as uuids with a time, and three of them (archive, collection
 * before, collection after) go through compare, whose report sorts the uuids into lists of what
 * was added, kept, updated or lost. Reports are then written with toJson or saveReport and read
 * back with fromJson, loadReports or forEachReportSummary, and must come back unchanged. Tests
 * that save reports first set up a root through TestEnv or DbFixture, because the report folder is
 * expected under it.
 */
#include "services/transfer/db_snapshot_service.h"
#include "storage/app_file.h"
#include "support/db_fixture.h"

#include <QtTest>

namespace ormelune {

namespace {

// Names are given apart from the rows, so a test can leave a row unnamed: a uuid without an entry
// in names still counts as a row with its time.
TableSnapshot table(const QString &name, const QList<QPair<QString, qint64>> &rows,
                    const QHash<QString, QString> &names = {})
{
    TableSnapshot t;
    t.table = name;
    for (const auto &[uuid, time] : rows)
        t.add(uuid, time);
    t.names = names;
    return t;
}

// Holds one table; tests that need more append them to tables afterwards. The capture time is
// fixed at 1000 ms so that two snapshots built separately from the same rows can compare equal and
// give the same JSON.
DbSnapshot snapshot(const QString &label, const TableSnapshot &t)
{
    DbSnapshot s;
    s.label = label;
    s.capturedAt = QDateTime::fromMSecsSinceEpoch(1000);
    s.tables = {t};
    return s;
}

} // namespace

// Each private slot runs as one test, and a slot whose name ends in _data feeds its rows to the
// slot of the same name without that ending.
class TestDbSnapshotService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compareSortsEveryUuid()
    {
        TestEnv env;
        // kept: equal times; upd-ok: newer in the archive and taken; upd-miss:
        // newer but not taken; gone: local, removed by the merge; new: added;
        // lost-name / unmerged-name: dropped for a local row whose name is
        // the same once trimmed and lower-cased, as the merge compares them;
        // unmerged: never arrived (an accent makes another name).
        const DbSnapshot source =
            snapshot("source",
                     table("espece",
                           {{"kept", 5},
                            {"upd-ok", 9},
                            {"upd-miss", 9},
                            {"lost-name", 9},
                            {"new", 1},
                            {"unmerged", 1},
                            {"unmerged-name", 1}},
                           {{"lost-name", "Pin"}, {"unmerged-name", "  ORME "}, {"unmerged", "Ormé"}}));
        const DbSnapshot before = snapshot(
            "avant", table("espece", {{"kept", 5}, {"upd-ok", 3}, {"upd-miss", 3}, {"lost-name", 3}, {"gone", 1}}));
        // Two local rows absent from before, pin-local and orme-local, carry the names that
        // account for the missing archive rows: "Pin" answers lost-name directly, and "Orme"
        // answers "  ORME " once trimmed and lower-cased.
        const DbSnapshot after = snapshot(
            "après",
            table("espece",
                  {{"kept", 5}, {"upd-ok", 9}, {"upd-miss", 3}, {"new", 1}, {"pin-local", 2}, {"orme-local", 2}},
                  {{"pin-local", "Pin"}, {"orme-local", "Orme"}}));
        const ImportReport report = DbSnapshotService::compare(source, before, after);

        QCOMPARE(report.diffs.size(), 1);
        const TableDiff &d = report.diffs.first();
        // One uuid may land in several lists. lost-name was in before and is gone after, so it is
        // removed; its namesake pin-local puts it in mergedByName; and its archive time 9 against
        // the local 3 puts it in updateMissed.
        QCOMPARE(d.removedFromBefore, (QStringList{"gone", "lost-name"}));
        QCOMPARE(d.addedFromSource, QStringList{"new"});
        QCOMPARE(d.mergedByName, (QStringList{"lost-name", "unmerged-name"}));
        // Stays empty here: unmerged, which was never in the collection, is reported as not
        // merged, and lost-name is accounted for by its namesake.
        QCOMPARE(d.lostFromSource, QStringList());
        QCOMPARE(d.notMergedFromSource, QStringList{"unmerged"});
        QCOMPARE(d.updatedCorrectly, QStringList{"upd-ok"});
        // Gone after the merge, the archive's newer row counts as missed.
        QCOMPARE(d.updateMissed, (QStringList{"upd-miss", "lost-name"}));
        QCOMPARE(d.localKept, QStringList{"kept"});
        // The counts are the rows of each snapshot, whatever lists they end up in. After holds
        // kept, upd-ok, upd-miss, new and the two local namesakes, hence 6.
        QCOMPARE(QList<int>({d.sourceCount, d.beforeCount, d.afterCount}), QList<int>({7, 5, 6}));
        QVERIFY(report.hasErrors());
        QVERIFY(report.hasWarnings());
    }

    void compareWithoutNameRule()
    {
        TestEnv env;
        // Pots and trees are never skipped for a namesake, so a shared name
        // must not hide a pot that did not arrive.
        DbSnapshot source = snapshot(
            "source", table("pot", {{"p-new", 4}, {"p-missing", 4}}, {{"p-new", "Bol"}, {"p-missing", "Bol"}}));
        // Three ways to compare times, archive against local: same is 7 against 7, older is 7
        // against 8, newer is 9 against 3. The first two must keep the local row, and the last
        // must show the archive's 9 afterwards.
        source.tables << table("bonsai", {{"same", 7}, {"older", 7}, {"newer", 9}});
        DbSnapshot before = snapshot("avant", table("pot", {}));
        before.tables << table("bonsai", {{"same", 7}, {"older", 8}, {"newer", 3}});
        DbSnapshot after = snapshot("après", table("pot", {{"p-new", 4}, {"p-local", 1}}, {{"p-local", "Bol"}}));
        after.tables << table("bonsai", {{"same", 7}, {"older", 8}, {"newer", 9}});

        const ImportReport report = DbSnapshotService::compare(source, before, after);

        QCOMPARE(report.diffs.size(), 2);
        // The trees come first although the pots were put first in each snapshot, so the order of
        // the diffs does not follow the order in which tables were added.
        const TableDiff &trees = report.diffs.at(0), &pots = report.diffs.at(1);
        QCOMPARE(trees.table, QString("bonsai"));
        QCOMPARE(trees.localKept, (QStringList{"same", "older"}));
        QCOMPARE(trees.updatedCorrectly, QStringList{"newer"});
        QVERIFY(!trees.hasErrors() && !trees.hasWarnings());
        QCOMPARE(pots.addedFromSource, QStringList{"p-new"});
        QCOMPARE(pots.notMergedFromSource, QStringList{"p-missing"});
        QVERIFY(pots.mergedByName.isEmpty());
        // The trees raise nothing, so this error can come only from the pots, where p-missing did
        // not arrive. Applying the name rule to pots would match it with p-local, also called
        // "Bol", and hide the loss.
        QVERIFY(report.hasErrors());
    }

    // A merge that changed nothing leaves the after snapshot sharing the
    // before one's tables: its report reads and is written exactly as with
    // an after snapshot read again.
    void anUnchangedAfterSnapshotGivesTheSameReport_data()
    {
        QTest::addColumn<bool>("sourceEqualsBefore");
        QTest::newRow("an archive of the collection itself") << true;
        QTest::newRow("an archive whose rows are all older") << false;
    }

    void anUnchangedAfterSnapshotGivesTheSameReport()
    {
        QFETCH(bool, sourceEqualsBefore);
        TestEnv env;
        // A lambda rather than one shared value: each call builds the table anew, so copy below
        // holds equal contents without sharing the data of before.
        const auto collection = [] {
            return table("bonsai", {{"b1", 7}, {"b2", 8}, {"b3", 9}},
                         {{"b1", "Pin"}, {"b2", "Orme"}, {"b3", "Érable"}});
        };
        // In the second case the archive differs from the collection: b1 is older (5 against 7),
        // b3 is equal and b9 is unknown locally. Its table therefore cannot stand in for the after
        // table when the report is written.
        const DbSnapshot source = sourceEqualsBefore
            ? snapshot("source", collection())
            : snapshot("source", table("bonsai", {{"b1", 5}, {"b3", 9}, {"b9", 1}}, {{"b1", "Pin"}, {"b9", "If"}}));
        const DbSnapshot before = snapshot("avant", collection());
        // Copying before makes shared use the same underlying Qt containers, while copy is built
        // from scratch. Only the label has to be aligned, since the capture time is already the
        // same.
        DbSnapshot shared = before, copy = snapshot("après", collection());
        shared.label = copy.label;

        ImportReport sharing = DbSnapshotService::compare(source, before, shared);
        ImportReport reading = DbSnapshotService::compare(source, before, copy);
        // The id and the import time belong to each call of compare, so they are made equal before
        // the two JSON texts are compared.
        reading.id = sharing.id;
        reading.importedAt = sharing.importedAt;
        QCOMPARE(sharing.diffs, reading.diffs);
        QCOMPARE(sharing.toJson(), reading.toJson());
        const Json written = parseJson(sharing.toJson());
        // The after table points to the first equal table already written. Source is written
        // before before, so it is named when both match; otherwise the reference falls back to
        // before.
        QCOMPARE(QString::fromStdString(written["after"]["tables"]["bonsai"]["sameAs"].get<std::string>()),
                 QString(sourceEqualsBefore ? "source" : "before"));
        QCOMPARE(ImportReport::fromJson(sharing.toJson()), sharing);
    }

    void captureNamesAndFindings()
    {
        DbFixture f;
        SqliteDatabase &db = *f.db;
        // Built in local time, at nine in the morning, so that the day shown in the names is
        // expected to be 14/03/2025 whatever the time zone of the machine.
        const qint64 planned = QDateTime(QDate(2025, 3, 14), QTime(9, 0)).toMSecsSinceEpoch();
        // Empties the table so that t1 is the only task type the names can be drawn from.
        db.execute("DELETE FROM tache_type");
        db.insert("tache_type", Row{{"uuid", "t1"}, {"libelle", "Rempotage"}});
        // The species "nope" does not exist, and w2 below points to a missing tree "parti". Both
        // rows must get into the database despite this, as capture is what has to find them.
        db.insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Érable"}, {"espece_uuid", "nope"}});
        db.insert("travail",
                  Row{{"uuid", "w1"}, {"bonsai_uuid", "b1"}, {"tache_type_uuid", "t1"}, {"planned_date", planned}});
        db.insert("travail",
                  Row{{"uuid", "w2"}, {"bonsai_uuid", "parti"}, {"tache_type_uuid", "t1"}, {"planned_date", planned}});
        db.insert("travaux_substrat", Row{{"uuid", "m1"}, {"travail_uuid", "w1"}, {"substrat_nom", "Akadama"}});

        const DbSnapshot s = DbSnapshotService::capture(db, "avant");

        // The name is gathered across four tables: m1 leads to the work w1, which leads to the
        // tree b1 and the task type t1. Uuids alone would tell the reader of a report nothing.
        QCOMPARE(s.table("travaux_substrat")->names.value("m1"), QString("Érable — Akadama — Rempotage (14/03/2025)"));
        QCOMPARE(s.table("travail")->names.value("w1"), QString("Érable — Rempotage (14/03/2025)"));
        QVERIFY(s.integrityWarnings.contains("[Bonsaï→Espèce] « Érable » : son espèce n’existe plus"));
        // A work without its tree is an error, while a tree without its species is a warning. The
        // errors are compared as a whole list, so one more finding would fail the test; the
        // warnings are only searched.
        QCOMPARE(
            s.integrityErrors,
            QStringList{"[Travail→Bonsaï] « bonsaï inconnu » — Rempotage (14/03/2025) — son bonsaï n’existe plus"});
    }

    void reportFile()
    {
        DbFixture f;
        const DbSnapshot empty = DbSnapshotService::capture(*f.db, "source");
        const ImportReport report = DbSnapshotService::compare(empty, empty, empty);
        DbSnapshotService::saveReport(report);

        QFile file(f.root + "/import_reports/import_" + report.id + ".json");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Json j = parseJson(file.readAll());
        QStringList keys;
        for (auto it = j.begin(); it != j.end(); ++it)
            keys << QString::fromStdString(it.key());
        // The order counts as well as the names: these keys are not alphabetical, so the JSON type
        // has to keep them as they were written.
        QCOMPARE(keys,
                 (QStringList{"id", "importedAt", "source", "before", "after", "diffs", "missingPictures",
                              "refusedRows", "takenByName"}));
        // Tables without any difference still get a diff: comparing a snapshot with itself gives
        // one for each of the 8 tables captured.
        QCOMPARE(j["diffs"].size(), size_t(8));
        QVERIFY(!j["source"]["tables"]["pot"].contains("names"));
        QVERIFY(!report.hasErrors() && !report.hasWarnings());

        // What the import could not take is a warning, and is read back.
        ImportReport told = report;
        told.missingPictures = {"photos/bonsai_b1_Pin/absente.jpg"};
        told.refusedRows = {"pot « p/1 » : identifiant invalide"};
        QVERIFY(told.hasWarnings() && !told.hasErrors());
        QCOMPARE(ImportReport::fromJson(told.toJson()), told);

        // Written piece by piece, the text is still the compact JSON a
        // reader expects, whatever the names hold.
        told.source = snapshot("source",
                               table("bonsai", {{"b\"1", 7}, {"b2", -1}, {"b3", 0}},
                                     {{"b\"1", "Pin \\ « noir » \n\t😀"}, {"b3", QString(QChar(1))}}));
        told.after = told.source;
        TableDiff awkward;
        awkward.table = "bonsai";
        awkward.sourceCount = 3;
        awkward.localKept = {"b\"1", "b3"};
        // The uuid ends in a backslash, which sits right before the closing quote in the text.
        // Left unescaped, it would swallow that quote and break the rest of the report.
        awkward.updateMissed = {"b2\\"};
        // What the merge told apart reads back too.
        awkward.deletedHere = {"b4"};
        awkward.returnedAfterDeletion = {"b5"};
        awkward.discardedVersions = {"b6"};
        awkward.differingFields = {{"b6", {"nom", "notes"}}};
        told.takenByName = {"espece « Érable du Japon » : valeurs plus récentes de l’archive reprises"};
        told.diffs = {awkward};
        const QByteArray text = told.toJson();
        // Parsing and dumping again must give the same bytes, which checks spacing and escapes
        // together: quotes, backslashes, line breaks, tabs, a control character and an emoji
        // outside the basic Unicode plane.
        QCOMPARE(text, dumpJson(parseJson(text)));
        // A table equal to one written before it is written once: the
        // after snapshot of a merge that changed nothing costs nothing.
        QCOMPARE(QString::fromStdString(parseJson(text)["after"]["tables"]["bonsai"].dump()),
                 QString(R"({"table":"bonsai","sameAs":"source"})"));
        QCOMPARE(ImportReport::fromJson(text), told);
        // told is a copy of report and keeps its id, so this save goes to the same file name and
        // must replace the earlier contents in full.
        DbSnapshotService::saveReport(told);
        QFile saved(f.root + "/import_reports/import_" + told.id + ".json");
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), text);
    }

    void reportsReadBackAndDelete()
    {
        TestEnv env;
        const QString dir = env.initRoot() + "/import_reports/";
        // p2 has the time 0, which is still a row: it must be listed as not merged beside p1.
        const DbSnapshot source = snapshot("source", table("pot", {{"p1", 7}, {"p2", 0}}, {{"p1", "Bol bleu"}}));
        const DbSnapshot empty = snapshot("avant", table("pot", {}));
        ImportReport report = DbSnapshotService::compare(source, empty, empty);
        report.id = "1000";
        report.before.integrityWarnings = {"[Bonsaï→Pot] « Érable » : son pot n’existe plus"};
        DbSnapshotService::saveReport(report);
        ImportReport older = DbSnapshotService::compare(empty, empty, empty);
        older.id = "999";
        DbSnapshotService::saveReport(older);

        // Three files that must not be loaded, for different reasons: a report cut ten bytes short
        // is no longer JSON, the next is valid JSON without the required keys, and notes.txt is
        // not named like a report.
        AppFile::writeBytes(dir + "import_5.json", report.toJson().chopped(10));
        AppFile::writeBytes(dir + "import_6.json", "{\"id\":\"6\"}");
        AppFile::writeBytes(dir + "notes.txt", "x");

        const QList<ImportReport> loaded = DbSnapshotService::loadReports();
        QCOMPARE(loaded.size(), 2);
        QVERIFY(env.log().hasAnywhere("⚠️ [snapshot] Rapport ignoré " + dir + "import_5.json"));
        // 999 comes before 1000, the reverse of the plain text order of the ids, where "1" sorts
        // ahead of "9".
        QCOMPARE(loaded.at(0).id, QString("999"));
        QVERIFY(loaded.at(1) == report);
        QCOMPARE(loaded.at(1).diffs.first().notMergedFromSource, (QStringList{"p1", "p2"}));

        // The id becomes part of a file name, so one that holds path separators, or an empty one,
        // is refused with an exception. A well-formed id with no file, such as 42 below, is
        // accepted quietly.
        QVERIFY_THROWS_EXCEPTION(AppError, DbSnapshotService::deleteReport("../../bonsai"));
        QVERIFY_THROWS_EXCEPTION(AppError, DbSnapshotService::deleteReport(""));
        DbSnapshotService::deleteReport("999");
        DbSnapshotService::deleteReport("42");
        QVERIFY(!QFile::exists(dir + "import_999.json"));
        QVERIFY(QFile::exists(dir + "import_1000.json"));
    }

    // The list of reports reads a summary of each file, which says what the
    // whole report says: its id, its time and its two flags; a file the
    // whole reading refuses for its form is left out of the summaries too.
    void summariesSayWhatTheirReportsSay_data()
    {
        QTest::addColumn<QString>("change");
        for (const char *change : {"clean", "lostFromSource", "removedFromBefore", "notMergedFromSource",
                                   "updateMissed", "mergedByName", "sourceError", "sourceWarning", "beforeFindings",
                                   "afterError", "afterWarning", "missingPictures", "refusedRows"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }
    void summariesSayWhatTheirReportsSay()
    {
        QFETCH(QString, change);
        TestEnv env;
        const QString dir = env.initRoot() + "/import_reports/";
        const DbSnapshot both = snapshot("source", table("pot", {{"p1", 7}, {"p2", 9}}, {{"p1", "Bol bleu"}}));
        // The same snapshot three times gives a report without findings, so each change below is
        // the sole cause of a flag that rises.
        ImportReport report = DbSnapshotService::compare(both, both, both);
        report.id = "1234";
        report.importedAt = QDateTime::fromMSecsSinceEpoch(1773500000000);
        // A reference into the report, so that filling one of its lists changes the report itself.
        // The flags are not set by hand: they have to follow from these lists.
        TableDiff &diff = report.diffs.first();
        const QStringList one = {"p1"};
        if (change == "lostFromSource")
            diff.lostFromSource = one;
        if (change == "removedFromBefore")
            diff.removedFromBefore = one;
        if (change == "notMergedFromSource")
            diff.notMergedFromSource = one;
        if (change == "updateMissed")
            diff.updateMissed = one;
        if (change == "mergedByName")
            diff.mergedByName = one;
        if (change == "sourceError")
            report.source.integrityErrors = {"[Travail→Bonsaï] son bonsaï n’existe plus"};
        if (change == "sourceWarning")
            report.source.integrityWarnings = {"[Bonsaï→Pot] son pot n’existe plus"};
        if (change == "beforeFindings") {
            report.before.integrityErrors = {"[Travail→Bonsaï] son bonsaï n’existe plus"};
            report.before.integrityWarnings = {"[Bonsaï→Pot] son pot n’existe plus"};
        }
        if (change == "afterError")
            report.after.integrityErrors = {"[Travail→Bonsaï] son bonsaï n’existe plus"};
        if (change == "afterWarning")
            report.after.integrityWarnings = {"[Bonsaï→Pot] son pot n’existe plus"};
        if (change == "missingPictures")
            report.missingPictures = {"photos/bonsai_b1_Pin/p.jpg"};
        if (change == "refusedRows")
            report.refusedRows = {"photo « x » : chemin refusé"};
        DbSnapshotService::saveReport(report);
        AppFile::writeBytes(dir + "import_5.json", report.toJson().chopped(10));
        AppFile::writeBytes(dir + "import_6.json", "{\"id\":\"6\",\"importedAt\":6}");
        AppFile::writeBytes(dir + "import_7.json", "{\"id\":\"7\",\"importedAt\":\"hier\"}");

        QList<ImportReportSummary> summaries;
        DbSnapshotService::forEachReportSummary(
            [&summaries](const QString &, const ImportReportSummary &summary) { summaries.append(summary); });
        QCOMPARE(summaries.size(), 1);
        // The expected flags come from the whole report, which ties the summary to it. The next
        // check then fixes which changes may raise a flag, as two readings that are wrong in the
        // same way would otherwise agree.
        const ImportReportSummary expected{"1234", report.importedAt, report.hasErrors(), report.hasWarnings()};
        QCOMPARE(summaries.first(), expected);
        // Three cases raise nothing: no change at all, rows merged by name, and findings in the
        // before snapshot, which were there ahead of the import.
        QCOMPARE(expected.hasErrors || expected.hasWarnings,
                 change != "clean" && change != "beforeFindings" && change != "mergedByName");
        QVERIFY(env.log().hasAnywhere("⚠️ [snapshot] Rapport ignoré " + dir + "import_5.json"));
    }

    void lenientAndStrictReading_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("readable");
        const QByteArray snap = R"({"label":"s","capturedAt":1,"tables":{"pot":{"table":"pot","rows":{"a":2.9}}}})";
        // Left without its closing brace so that each row can add its own ending. The snapshots
        // omit their names and integrity lists, which are optional.
        const QByteArray head =
            R"({"id":"1","importedAt":5,"source":)" + snap + ",\"before\":" + snap + ",\"after\":" + snap;
        QTest::newRow("optional keys absent")
            << head + R"(,"diffs":[{"table":"pot","sourceCount":1,"beforeCount":1,"afterCount":1,"localKept":null}]})"
            << true;
        // A uuid written twice keeps its later time, as a table read twice would.
        QTest::newRow("repeated uuid") << QByteArray(head).replace(R"("a":2.9)", R"("a":7,"a":2.9)") + R"(,"diffs":[]})"
                                       << true;
        QTest::newRow("not json") << QByteArray("{\"id\":") << false;
        // Depth is the danger here: 20000 open brackets must end in an AppError like other bad
        // text, not exhaust the stack of a recursive reader.
        QTest::newRow("nested without end") << QByteArray(20000, '[') << false;
        QTest::newRow("not an object") << QByteArray("[]") << false;
        QTest::newRow("count as text") << head
                + R"(,"diffs":[{"table":"pot","sourceCount":"1","beforeCount":1,"afterCount":1}]})"
                                       << false;
        QTest::newRow("list of numbers") << head
                + R"(,"diffs":[{"table":"pot","sourceCount":1,"beforeCount":1,"afterCount":1,"localKept":[3]}]})"
                                         << false;
        // Well-formed JSON, refused all the same: unlike the lists inside a diff, the diffs key
        // itself is required.
        QTest::newRow("diffs missing") << head + "}" << false;
    }

    void lenientAndStrictReading()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, readable);
        if (!readable) {
            QVERIFY_THROWS_EXCEPTION(AppError, ImportReport::fromJson(text));
            return;
        }
        const ImportReport r = ImportReport::fromJson(text);
        // Both readable rows must give 2. The time 2.9 is cut to a whole number, not rounded to 3,
        // and where the uuid is written with 7 and then 2.9, the last one written wins although it
        // is smaller.
        QCOMPARE(r.source.table("pot")->rows.value("a"), qint64(2));
        QVERIFY(r.source.integrityErrors.isEmpty());
        // The first readable row has a diff whose localKept is null, which must read as an empty
        // list; the second has no diff at all, so first() must not be reached.
        QVERIFY(r.diffs.isEmpty() || r.diffs.first().localKept.isEmpty());
    }
};

} // namespace ormelune

// Runs the tests on a QCoreApplication, so no display is needed. The .moc include that follows is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ormelune::TestDbSnapshotService)
#include "test_db_snapshot_service.moc"
