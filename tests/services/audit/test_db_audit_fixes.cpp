/*
 * These Qt tests seed rows and picture files through a local Fixture, call the finders and fixes
 * of DbAuditService, then read back the rows, the files on disk and the log. The service functions
 * take no database argument, so the Fixture must be alive before they are called. Much of the
 * checking is about what must survive: a file still named by another row or by an owner's cover, a
 * file outside the photos folder, a cover the grower did not agree to lose. Several tests run a
 * fix or the audit twice, since a repair must not create new findings. The import test adds a
 * round trip, where an archive exported before the fix is merged back after it.
 */
#include "platform/sqlite_database.h"
#include "repositories/travail_repository.h"
#include "services/audit/db_audit_service.h"
#include "services/care/work_actions.h"
#include "services/photos/photo_service.h"
#include "services/transfer/import_export_service.h"
#include "support/db_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

namespace ormelune {

namespace {

// Built inside each test function, so every data row starts from its own database and photos
// folder. The base supplies db, env and root; the helpers here only shorten the seeding and the
// checks.
struct Fixture : DbFixture
{
    Fixture() { db->execute("PRAGMA foreign_keys = OFF"); }

    // Absolute folder on disk; the path columns hold the relative form starting with "photos/"
    // instead. Mixing the two in a test would make a row and its file look unrelated.
    QString photos() const { return PhotoService::basePhotoDirectory(); }
    // Writes photos/<rel> and returns its stored form.
    QString file(const QString &rel)
    {
        // One byte is enough, because the tests here check that a file exists and not what it
        // holds.
        TestEnv::writeFile(photos() + "/" + rel, "x");
        return "photos/" + rel;
    }
    bool has(const QString &rel) const { return QFile::exists(photos() + "/" + rel); }
    // Inserts one picture row with a single owner. The owner column is spliced into the SQL
    // because a column name cannot be bound, while the values are bound. The time goes into both
    // created_at and updated_at, so "newest" means the same row whichever of the two is compared.
    // The file is not created here: a test that needs it calls file() first and passes the result
    // as path.
    void photo(const QString &uuid, const QString &path, const QString &type, const QString &ownerColumn,
               const QString &owner, qint64 at)
    {
        db->execute(
            QString("INSERT INTO photo (uuid, path, type, %1, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)")
                .arg(ownerColumn),
            {uuid, path, type, owner, at, at});
    }
    // Sorted by uuid, not by insertion, so the expected lists in the tests must be written in uuid
    // order too.
    QStringList photoUuids() const
    {
        QStringList out;
        for (const Row &r : db->query("SELECT uuid FROM photo ORDER BY uuid"))
            out << r.value("uuid").toString();
        return out;
    }
};

} // namespace

class TestDbAuditFixes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each name is inserted under the uuid of its index, so in the first row "Érable du Japon" is
    // e0 and " erable  du japon " is e1. They form one group once accents, case and extra blanks
    // are ignored, and e1 comes first because its plain letters sort before É. "Pin" has no twin
    // and appears in no group.
    void duplicateSpecies_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<QStringList>>("groups");

        // Groups hold uuids (e<index in names>), species in name order.
        QTest::newRow("accents, case and blanks")
            << QStringList{"Érable du Japon", " erable  du japon ", "Pin"} << QList<QStringList>{{"e1", "e0"}};
        // The expected order e1, e2, e0 fits a sort that ignores the case of plain letters and
        // then ranks the fourth letter e, É, é. A change of collation in the species query would
        // show up here first.
        QTest::newRow("three of one name")
            << QStringList{"Genévrier", "genevrier", "GENÉVRIER"} << QList<QStringList>{{"e1", "e2", "e0"}};
        // Folding stops at accents, case and blanks: a suffix such as "(Acer)" keeps two species
        // apart, and the ligature œ is not taken for "oe". Merging these would join species the
        // grower meant to be distinct.
        QTest::newRow("other differences stay apart")
            << QStringList{"Érable", "Érable (Acer)", "Bœuf", "Boeuf"} << QList<QStringList>{};
    }

    void duplicateSpecies()
    {
        QFETCH(QStringList, names);
        QFETCH(QList<QStringList>, groups);
        Fixture f;
        for (int i = 0; i < names.size(); ++i)
            f.db->execute("INSERT INTO espece (uuid, nom) VALUES (?, ?)", {QString("e%1").arg(i), names.at(i)});
        // The first species carries two trees, the others none.
        f.db->execute("INSERT INTO bonsai (uuid, nom, espece_uuid) VALUES ('b1', 'A', 'e0'), ('b2', 'B', 'e0')");

        const QList<EspeceDuplicateGroup> found = DbAuditService::findEspeceDuplicates();
        QList<QStringList> got;
        // bonsaiCounts runs parallel to especes: the count at index i belongs to the species at
        // index i. Hence the size check before the loop reads both, and the expected 2 for e0
        // wherever the sort has placed it.
        for (const EspeceDuplicateGroup &g : found) {
            QStringList groupNames;
            QCOMPARE(g.bonsaiCounts.size(), g.especes.size());
            for (int i = 0; i < g.especes.size(); ++i) {
                groupNames << g.especes.at(i).uuid();
                QCOMPARE(g.bonsaiCounts.at(i), g.especes.at(i).uuid() == "e0" ? 2 : 0);
            }
            got << groupNames;
        }
        QCOMPARE(got, groups);
        // The line is expected for zero groups as well, as in the last data row.
        QVERIFY(f.env.log().hasAnywhere(QString("🔍 Doublons espèces : %1 groupe(s)").arg(groups.size())));
    }

    // Of the tree's four cover rows, c3 is the newest (30) and stays. c2 names the same file with
    // backslashes, so its row goes but the file must stay. c1 has a file of its own, which goes
    // with it. c0 shares its file with work picture w1, so only the row goes. That makes three
    // rows removed and one file deleted.
    void duplicateCoversKeepTheNewestRowAndSharedFiles()
    {
        Fixture f;
        const QString kept = f.file("bonsai_b1/new.jpg");
        const QString old = f.file("bonsai_b1/old.jpg");
        const QString named = f.file("bonsai_b1/named_elsewhere.jpg");
        f.db->execute(
            "INSERT INTO bonsai (uuid, nom, cover_photo_path, cover_photo_uuid) VALUES ('b1', 'Pin', ?, 'c1')", {old});
        f.photo("c3", kept, "cover", "bonsai_uuid", "b1", 30);
        f.photo("c2", QString(kept).replace('/', '\\'), "cover", "bonsai_uuid", "b1", 20); // same file, other form
        f.photo("c1", old, "cover", "bonsai_uuid", "b1", 10);
        f.photo("c0", named, "cover", "bonsai_uuid", "b1", 5);
        // Not a cover, so it is no candidate for removal; it is here to hold a second claim on
        // c0's file.
        f.photo("w1", named, "travail", "travail_uuid", "w1", 5);
        // A pot whose newest cover file is gone keeps every row.
        f.db->execute("INSERT INTO pot (uuid, nom) VALUES ('p1', 'Tokoname')");
        // No file is written for this path. Were the older row p1 removed in favour of p2, the pot
        // would lose the only picture it still has on disk.
        f.photo("p2", "photos/pot_p1/gone.jpg", "cover", "pot_uuid", "p1", 20);
        f.photo("p1", f.file("pot_p1/old.jpg"), "cover", "pot_uuid", "p1", 10);

        // The three are c2, c1 and c0; the pot adds nothing to the count.
        QCOMPARE(DbAuditService::fixDuplicateCovers(), 3);
        QCOMPARE(f.photoUuids(), (QStringList{"c3", "p1", "p2", "w1"}));
        QVERIFY(f.has("bonsai_b1/new.jpg"));
        QVERIFY(!f.has("bonsai_b1/old.jpg"));
        QVERIFY(f.has("bonsai_b1/named_elsewhere.jpg"));
        QVERIFY(f.has("pot_p1/old.jpg"));
        // The tree's cover named a removed row: it now names the kept one.
        const Row tree = f.db->query("SELECT cover_photo_path, cover_photo_uuid FROM bonsai").first();
        QCOMPARE(tree.value("cover_photo_path").toString(), kept);
        QCOMPARE(tree.value("cover_photo_uuid").toString(), QString("c3"));

        // The pot still has two cover rows, yet they are not counted again, so a repeated run
        // settles at 0.
        QCOMPARE(DbAuditService::fixDuplicateCovers(), 0);
    }

    // With all three rows at time 10 the date cannot decide. The audit flags a and m, and the fix
    // must then remove those two and keep z: if the two broke the tie differently, the grower
    // would lose the very picture the report had spared.
    void equalTimesKeepTheRowTheAuditKept()
    {
        Fixture f;
        f.db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'Pin')");
        for (const QString &u : {QString("z"), QString("a"), QString("m")})
            f.photo(u, f.file("bonsai_b1/" + u + ".jpg"), "cover", "bonsai_uuid", "b1", 10);
        QStringList flagged;
        for (const AuditIssue &i : DbAuditService::runFullAudit().issues)
            if (i.category == "Photo principale en double")
                flagged << i.photoUuid().value_or(QString());
        QCOMPARE(flagged, (QStringList{"a", "m"}));
        QCOMPARE(DbAuditService::fixDuplicateCovers(), 2);
        QCOMPARE(f.photoUuids(), QStringList{"z"});
    }

    // Removes one row at a time by uuid, and not only covers: n1 and n2 are nebari pictures
    // sharing one file. Dropping n1 leaves that file because n2 still names it, whereas c1 is the
    // last row on own.jpg and takes the file with it once the tree's cover has passed to c2.
    void singlePhotoFix()
    {
        Fixture f;
        const QString shared = f.file("bonsai_b1/shared.jpg");
        const QString own = f.file("bonsai_b1/own.jpg");
        f.db->execute("INSERT INTO bonsai (uuid, nom, cover_photo_path) VALUES ('b1', 'Pin', ?)", {own});
        f.photo("n1", shared, "nebari", "bonsai_uuid", "b1", 10);
        f.photo("n2", shared, "nebari", "bonsai_uuid", "b1", 20);
        f.photo("c1", own, "cover", "bonsai_uuid", "b1", 10);
        f.photo("c2", f.file("bonsai_b1/newer.jpg"), "cover", "bonsai_uuid", "b1", 20);

        DbAuditService::fixSingleCover("n1");
        QCOMPARE(f.photoUuids(), (QStringList{"c1", "c2", "n2"}));
        QVERIFY(f.has("bonsai_b1/shared.jpg"));

        // The tree's cover named this file: the cover moves first, then the file goes.
        DbAuditService::fixSingleCover("c1");
        QCOMPARE(f.photoUuids(), (QStringList{"c2", "n2"}));
        QVERIFY(!f.has("bonsai_b1/own.jpg"));
        QCOMPARE(f.db->scalar("SELECT cover_photo_uuid FROM bonsai").toString(), QString("c2"));

        // An unknown uuid is a quiet no-op: no exception and no row touched.
        DbAuditService::fixSingleCover("missing");
        QCOMPARE(f.photoUuids(), (QStringList{"c2", "n2"}));
    }

    // A tree's cover that is a picture of one of its works (a collection
    // from an older installation or an import holds such covers). The work
    // goes: deleted now, or before this version, which took its photo row
    // with it. Two rounds of the audit, each finding's fix accepted, never
    // replace the cover nor offer its picture for deletion.
    void workPictureCoverOutlivesItsWork_data()
    {
        QTest::addColumn<bool>("rowAlreadyGone");
        QTest::newRow("work deleted now") << false;
        // In this case the row w1 is missing while the tree's cover still names it, so the audit
        // has something to repair. In the other case the work is deleted through WorkActions and
        // no incoherence may ever show.
        QTest::newRow("row lost by an earlier deletion") << true;
    }
    void workPictureCoverOutlivesItsWork()
    {
        QFETCH(bool, rowAlreadyGone);
        Fixture f;
        const QString work = "bonsai_b1_Pin/travaux/travail_t1_Pin_Taille/";
        const QString cover = f.file(work + "photo_1.jpg");
        const QString other = f.file(work + "photo_2.jpg");
        f.db->execute("INSERT INTO bonsai (uuid, nom, cover_photo_path, cover_photo_uuid) VALUES ('b1', 'Pin', ?, "
                      "'w1')",
                      {cover});
        f.db->execute("INSERT INTO travail (uuid, bonsai_uuid, done) VALUES ('t1', 'b1', 1)");
        // Written out in SQL because these rows carry two owners, the tree and the work, and the
        // photo() helper sets only one.
        f.db->execute("INSERT INTO photo (uuid, path, type, bonsai_uuid, travail_uuid, created_at, updated_at) VALUES "
                      "('w1', ?, 'travail', 'b1', 't1', 5, 5), ('w2', ?, 'travail', 'b1', 't1', 6, 6)",
                      {cover, other});
        // An older cover row of the tree, which a repair would take instead.
        f.photo("c0", f.file("bonsai_b1_Pin/ancienne.jpg"), "cover", "bonsai_uuid", "b1", 1);

        if (rowAlreadyGone) {
            // Plain SQL leaves both pictures on disk, the state this case needs: a cover path that
            // still leads to a file, and a cover uuid that leads to no row.
            f.db->execute("DELETE FROM photo WHERE travail_uuid = 't1'");
            f.db->execute("DELETE FROM travail WHERE uuid = 't1'");
        } else {
            // The work's other picture is deleted with it, but photo_1 is the tree's cover and has
            // to outlive the work.
            QCOMPARE(WorkActions::remove("t1"), 1);
            QVERIFY(!f.has(work + "photo_2.jpg"));
        }
        QVERIFY(f.has(work + "photo_1.jpg"));

        // The second round audits the state left by the first round's repair, so a fix that merely
        // moves the problem elsewhere is caught.
        for (int round = 1; round <= 2; ++round) {
            const AuditReport report = DbAuditService::runFullAudit();
            bool incoherent = false;
            for (const AuditIssue &issue : report.issues) {
                // An offer to delete can reach the grower in two forms: an issue carrying the
                // file's path, or an unreferenced-file issue that names it in its message. Both
                // are checked, and an issue without a path falls back to an empty string that
                // matches nothing.
                const bool offersDeletion = issue.filePath().value_or(QString()).endsWith("photo_1.jpg")
                    || (issue.category == "Fichier photo non référencé" && issue.message().contains("photo_1.jpg"));
                QVERIFY2(!offersDeletion,
                         qPrintable(QString("tour %1 : %2 — %3").arg(round).arg(issue.category, issue.message())));
                incoherent = incoherent || issue.coverRepairable();
            }
            // Only the cover whose row an earlier version lost is found incoherent, once.
            QCOMPARE(incoherent, rowAlreadyGone && round == 1);
            if (incoherent)
                DbAuditService::repairAllCoverUuids(); // the fix the grower accepts
            QCOMPARE(f.db->scalar("SELECT cover_photo_path FROM bonsai").toString(), cover);
            QVERIFY(f.has(work + "photo_1.jpg"));
        }
        // The cover's uuid names a row of the tree that holds its picture.
        QCOMPARE(f.db->scalar("SELECT p.path FROM photo p JOIN bonsai b ON p.uuid = b.cover_photo_uuid "
                              "WHERE p.bonsai_uuid = 'b1'")
                     .toString(),
                 cover);
    }

    // A cover naming a lost picture on an owner with no picture left: the
    // plain repair changes nothing and says so (0 rows); agreed to, the
    // cover is cleared, the owner keeps its updated_at, and the audit finds
    // nothing more about it.
    void aLostCoverIsClearedOnlyWhenAsked_data()
    {
        // Each row gives an insert and a query that reads the cover back. The query joins path and
        // uuid into one text, with IFNULL because joining with NULL would give NULL and hide the
        // other half. An empty result therefore means both columns are cleared.
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("cover");
        QTest::newRow("pot") << "INSERT INTO pot (uuid, nom, cover_photo_path, cover_photo_uuid, updated_at) VALUES "
                                "('o1', 'Pot bleu', 'photos/pot_o1_Pot bleu/gone.jpg', 'gone', 7)"
                             << "SELECT IFNULL(cover_photo_path, '') || IFNULL(cover_photo_uuid, '') FROM pot";
        QTest::newRow("tree") << "INSERT INTO bonsai (uuid, nom, cover_photo_path, cover_photo_uuid, updated_at) "
                                 "VALUES ('o1', 'Pin', 'photos/bonsai_o1_Pin/gone.jpg', 'gone', 7)"
                              << "SELECT IFNULL(cover_photo_path, '') || IFNULL(cover_photo_uuid, '') FROM bonsai";
        // A species keeps its cover path in photo_path, not cover_photo_path, so a repair written
        // for the other two tables alone would miss it.
        QTest::newRow("species") << "INSERT INTO espece (uuid, nom, photo_path, cover_photo_uuid, updated_at) VALUES "
                                    "('o1', 'Érable', 'photos/espece_o1/gone.jpg', 'gone', 7)"
                                 << "SELECT IFNULL(photo_path, '') || IFNULL(cover_photo_uuid, '') FROM espece";
        // Here the path was never set: a dangling uuid by itself counts as a lost cover.
        QTest::newRow("pot, uuid only")
            << "INSERT INTO pot (uuid, nom, cover_photo_uuid, updated_at) VALUES ('o1', 'Pot bleu', 'gone', 7)"
            << "SELECT IFNULL(cover_photo_path, '') || IFNULL(cover_photo_uuid, '') FROM pot";
    }
    void aLostCoverIsClearedOnlyWhenAsked()
    {
        QFETCH(QString, insert);
        QFETCH(QString, cover);
        Fixture f;
        f.db->execute(insert);
        // Takes the table name from the end of the query, for example "pot", so the data rows need
        // no extra column.
        const QString table = cover.section(" FROM ", 1);
        // Runs a new full audit on each call, so it reflects the database at that moment. Only
        // cover findings are kept; others the seeded rows may raise do not matter here.
        const auto coverIssues = [] {
            QStringList out;
            for (const AuditIssue &issue : DbAuditService::runFullAudit().issues)
                if (issue.category.startsWith("Photo principale") || issue.category == "Photo espèce")
                    out << issue.category;
            return out;
        };
        QVERIFY(coverIssues().contains("Photo principale incohérente"));
        QCOMPARE(DbAuditService::countLostCovers(), 1);
        // Without the argument the repair may only restore. As there is nothing to restore from,
        // it reports 0 and the cover stays readable, which lets the caller ask before passing
        // true.
        QCOMPARE(DbAuditService::repairAllCoverUuids(), 0);
        QVERIFY(!f.db->scalar(cover).toString().isEmpty());

        QVERIFY(DbAuditService::repairAllCoverUuids(true) > 0);
        QCOMPARE(f.db->scalar(cover).toString(), QString());
        QCOMPARE(f.db->scalar("SELECT updated_at FROM " + table).toLongLong(), qint64(7));
        QCOMPARE(DbAuditService::countLostCovers(), 0);
        QCOMPARE(coverIssues(), QStringList{});
    }

    // The repair is one change: a failure while clearing a lost cover also
    // undoes the picture row it gave back to another owner.
    void aFailedCoverRepairChangesNothing()
    {
        Fixture f;
        const QString kept = f.file("bonsai_b1_Pin/cover.jpg");
        f.db->execute(
            "INSERT INTO bonsai (uuid, nom, cover_photo_path, cover_photo_uuid) VALUES ('b1', 'Pin', ?, 'c1')", {kept});
        f.db->execute("INSERT INTO pot (uuid, nom, cover_photo_uuid) VALUES ('p1', 'Pot bleu', 'gone')");
        // The text has to match the statement the repair really runs. If that UPDATE is reworded,
        // the fault no longer fires and the exception check below fails.
        SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_WRITE, 1, "UPDATE pot SET cover_photo_path = NULL");
        QVERIFY_THROWS_EXCEPTION(std::exception, DbAuditService::repairAllCoverUuids(true));
        // Cleared before the retry further down, which makes the same call and must now succeed.
        SqliteDatabase::clearFaultsForTesting();
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM photo").toLongLong(), qint64(0));
        QCOMPARE(f.db->scalar("SELECT cover_photo_uuid FROM pot").toString(), QString("gone"));
        QVERIFY(DbAuditService::repairAllCoverUuids(true) > 0);
        // The restored row takes the uuid the tree already named, so the cover reference is valid
        // again without being changed.
        QCOMPARE(f.db->scalar("SELECT uuid FROM photo WHERE bonsai_uuid = 'b1'").toString(), QString("c1"));
        QVERIFY(f.db->scalar("SELECT cover_photo_uuid FROM pot").isNull());
    }

    // The stored path starts with "photos/" but its ".." climbs out to exports/keep.jpg, so
    // testing the prefix alone would accept it. The row is still removed; the file stays and the
    // log records an alert.
    void fileOutsideThePhotosFolderIsNeverDeleted()
    {
        Fixture f;
        TestEnv::writeFile(f.root + "/exports/keep.jpg", "x");
        // On systems that walk ".." through real directories, a missing photos folder would make
        // the path lead nowhere, and the file would survive without the guard having been
        // exercised.
        QVERIFY(QFileInfo(f.photos()).isDir());
        f.photo("x1", "photos/../exports/keep.jpg", "nebari", "bonsai_uuid", "b1", 10);
        DbAuditService::fixSingleCover("x1");
        QVERIFY(f.photoUuids().isEmpty());
        QVERIFY(QFile::exists(f.root + "/exports/keep.jpg"));
        QVERIFY(f.env.log().hasAnywhere("🚨"));
    }

    // Seven pictures at times 1 to 7 leave s3 to s7. The oldest, s1, is the species cover, and
    // that does not exempt it: it goes with s2, and the species must stop naming its file.
    void speciesExcessKeepsTheFiveNewest()
    {
        Fixture f;
        f.db->execute("INSERT INTO espece (uuid, nom, photo_path, cover_photo_uuid) VALUES "
                      "('e1', 'Pin', 'photos/espece_e1/p1.jpg', 's1')");
        for (int i = 1; i <= 7; ++i)
            f.photo(QString("s%1").arg(i), f.file(QString("espece_e1/p%1.jpg").arg(i)),
                    i == 1 ? "espece_cover" : "espece", "espece_uuid", "e1", i);
        DbAuditService::fixEspeceExcess("e1");
        QCOMPARE(f.photoUuids(), (QStringList{"s3", "s4", "s5", "s6", "s7"}));
        QVERIFY(!f.has("espece_e1/p1.jpg"));
        QVERIFY(!f.has("espece_e1/p2.jpg"));
        QVERIFY(f.has("espece_e1/p3.jpg"));
        // Asserts only that the species has left the deleted file, not which picture it shows
        // next.
        QVERIFY(f.db->scalar("SELECT photo_path FROM espece").toString() != "photos/espece_e1/p1.jpg");

        DbAuditService::fixEspeceExcess("e1");
        QCOMPARE(f.photoUuids().size(), 5);
    }

    // Work w2 is of a type whose substrat_mode is '0' yet has two mix lines, and it is the later
    // work (20 against 10). Removing its lines leaves w1 as the only source, so the tree's text
    // turns from "Kiryu" into w1's single line, "Akadama 60%".
    void incoherentSubstrateResyncsTheTreeText()
    {
        Fixture f;
        f.db->execute("INSERT INTO bonsai (uuid, nom, substrat) VALUES ('b1', 'Pin', 'Kiryu')");
        f.db->execute(
            "INSERT INTO tache_type (uuid, libelle, substrat_mode) VALUES ('rempotage', 'Rempotage', 'auto'), "
            "('taille', 'Taille', '0')");
        f.db->execute("INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, planned_date, done, done_date) VALUES "
                      "('w1', 'b1', 'rempotage', 10, 1, 10), ('w2', 'b1', 'taille', 20, 1, 20)");
        f.db->execute(
            "INSERT INTO travaux_substrat (uuid, travail_uuid, substrat_uuid, substrat_nom, pourcentage) VALUES "
            "('l1', 'w1', 's1', 'Akadama', 60), ('l2', 'w2', 's2', 'Kiryu', NULL), "
            "('l3', 'w2', 's3', 'Pouzzolane', NULL)");
        DbAuditService::fixIncoherentSubstrat("w2");
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM travaux_substrat WHERE travail_uuid = 'w2'").toInt(), 0);
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM travaux_substrat").toInt(), 1);
        QCOMPARE(f.db->scalar("SELECT substrat FROM bonsai").toString(), QString("Akadama 60%"));
    }

    // Both rows of each table are equally orphaned, so the survivor proves that the deletion goes
    // by the uuid given and does not sweep up the rest. group_concat returns a lone uuid only when
    // exactly one row is left.
    void orphanRowsAreDeletedWithTheirLogLine()
    {
        Fixture f;
        f.db->execute("INSERT INTO bonsai_culture_template (uuid, bonsai_uuid, template_uuid) VALUES ('l1', 'x', 'y'), "
                      "('l2', 'x', 'y')");
        f.db->execute("INSERT INTO notifications (uuid, payload) VALUES ('n1', 'w'), ('n2', 'w')");
        DbAuditService::deleteOrphanTemplateLink("l1");
        DbAuditService::deleteOrphanNotification("n2");
        QCOMPARE(f.db->scalar("SELECT group_concat(uuid) FROM bonsai_culture_template").toString(), QString("l2"));
        QCOMPARE(f.db->scalar("SELECT group_concat(uuid) FROM notifications").toString(), QString("n1"));
        QVERIFY(f.env.log().hasAnywhere("🗑️ [audit] Lien template orphelin supprimé : l1"));
        QVERIFY(f.env.log().hasAnywhere("🗑️ [audit] Notification orpheline supprimée : n2"));
    }

    // What a fix deletes leaves its tombstone: an archive made before the
    // fix (the other computer's, not cleaned there) brings none of it back,
    // neither the row nor its picture.
    void aFixedRowStaysDeletedAfterAnImport_data()
    {
        // "fix" is a key for the branch chosen in the test, while table and uuid name the one row
        // that fix must delete. A key the test does not recognise falls to its last branch, the
        // mix lines.
        QTest::addColumn<QString>("fix");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("uuid");
        QTest::newRow("duplicate cover") << "covers"
                                         << "photo"
                                         << "c1";
        QTest::newRow("one picture") << "single"
                                     << "photo"
                                     << "n1";
        QTest::newRow("species beyond five") << "species"
                                             << "photo"
                                             << "s1";
        QTest::newRow("programme link without its tree") << "link"
                                                         << "bonsai_culture_template"
                                                         << "l1";
        QTest::newRow("reminder without its tree") << "reminder"
                                                   << "notifications"
                                                   << "n-orphan";
        QTest::newRow("mix lines of a work") << "mix"
                                             << "travaux_substrat"
                                             << "m1";
    }
    // All six defects are seeded every time and one is fixed per data row. The archive must be
    // exported before the fix, so that it really holds the row and picture that are to stay
    // deleted.
    void aFixedRowStaysDeletedAfterAnImport()
    {
        QFETCH(QString, fix);
        QFETCH(QString, table);
        QFETCH(QString, uuid);
        Fixture f;
        f.db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'Pin')");
        f.photo("c2", f.file("bonsai_b1/new.jpg"), "cover", "bonsai_uuid", "b1", 20);
        f.photo("c1", f.file("bonsai_b1/old.jpg"), "cover", "bonsai_uuid", "b1", 10);
        f.photo("n1", f.file("bonsai_b1/nebari.jpg"), "nebari", "bonsai_uuid", "b1", 10);
        f.db->execute("INSERT INTO espece (uuid, nom) VALUES ('e1', 'Pin du jardin')");
        // Six pictures are one more than the five a species keeps, so the oldest, s1, is the one
        // to go.
        for (int i = 1; i <= 6; ++i)
            f.photo(QString("s%1").arg(i), f.file(QString("especes/e1/p%1.jpg").arg(i)), "espece", "espece_uuid", "e1",
                    i);
        f.db->execute("INSERT INTO bonsai_culture_template (uuid, bonsai_uuid, template_uuid, updated_at) VALUES "
                      "('l1', 'gone', 'c1', 5)");
        f.db->execute("INSERT INTO notifications (id, uuid, bonsai_uuid, title) VALUES (41, 'n-orphan', 'gone', 'x')");
        f.db->execute("INSERT INTO travail (uuid, bonsai_uuid, updated_at) VALUES ('w1', 'b1', 5)");
        f.db->execute("INSERT INTO travaux_substrat (uuid, travail_uuid, substrat_nom, updated_at) VALUES "
                      "('m1', 'w1', 'Kiryu', 5)");
        const QString before = ImportExportService().exportAll();

        if (fix == "covers")
            QCOMPARE(DbAuditService::fixDuplicateCovers(), 1);
        else if (fix == "single")
            DbAuditService::fixSingleCover("n1");
        else if (fix == "species")
            DbAuditService::fixEspeceExcess("e1");
        else if (fix == "link")
            DbAuditService::deleteOrphanTemplateLink("l1");
        else if (fix == "reminder")
            DbAuditService::deleteOrphanNotification("n-orphan");
        else
            DbAuditService::fixIncoherentSubstrat("w1");
        // The table name is inserted into the text because it cannot be bound; the uuid is bound
        // at each call.
        const QString count = QString("SELECT COUNT(*) FROM %1 WHERE uuid = ?").arg(table);
        QCOMPARE(f.db->scalar(count, {uuid}).toInt(), 0);
        // Taken after the fix, as the defects not fixed in this run leave their own rows in place.
        // The import must neither add to this list nor shorten it.
        const QStringList pictures = f.photoUuids();

        // Requires the merge to have gone through; a refused import would also leave the row
        // absent and prove nothing.
        QVERIFY(ImportExportService().importFromZip(before).merged());
        QCOMPARE(f.db->scalar(count, {uuid}).toInt(), 0);
        QCOMPARE(f.photoUuids(), pictures);
        // Only picture rows have a file to look for. A restored file without its row would come
        // back as an unreferenced one.
        if (table == "photo")
            QVERIFY(!f.has(fix == "covers"       ? "bonsai_b1/old.jpg"
                               : fix == "single" ? "bonsai_b1/nebari.jpg"
                                                 : "especes/e1/p1.jpg"));
    }

    // Goes from the folder that may be deleted to those that must be refused: one still named by a
    // row, a link leading out, a folder outside photos, and the photos folder itself. Refusals
    // raise no exception, so the files left on disk are the evidence.
    void orphanFolderDeletion()
    {
        Fixture f;
        f.file("orphan/a.jpg");
        f.file("orphan/sub/notes.txt");
        f.file("still_named/a.jpg");
        // The pot names the file with backslashes, so the reference is found only if both
        // separators are treated alike.
        f.db->execute(
            "INSERT INTO pot (uuid, nom, cover_photo_path) VALUES ('p1', 'Pot', 'photos\\still_named\\a.jpg')");
        QTemporaryDir outside;
        TestEnv::writeFile(outside.filePath("keep/k.jpg"), "x");
        // The link sits inside photos while its target does not, so a recursive delete that
        // followed it would empty the outside folder.
        QVERIFY(QFile::link(outside.filePath("keep"), f.photos() + "/linked"));

        // The folder also holds a subfolder and a text file: nothing names them, so they go along
        // with the picture.
        DbAuditService::deleteOrphanFolder(f.photos() + "/orphan");
        QVERIFY(!QFileInfo::exists(f.photos() + "/orphan"));
        QVERIFY(!f.env.log().hasAnywhere("⚠️ [audit]"));

        DbAuditService::deleteOrphanFolder(f.photos() + "/orphan"); // already gone: nothing, not even a line
        QVERIFY(!f.env.log().hasAnywhere("⚠️ [audit]"));

        DbAuditService::deleteOrphanFolder(f.photos() + "/still_named");
        QVERIFY(f.has("still_named/a.jpg"));
        DbAuditService::deleteOrphanFolder(f.photos() + "/linked");
        QVERIFY(QFile::exists(outside.filePath("keep/k.jpg")));
        DbAuditService::deleteOrphanFolder(outside.path());
        QVERIFY(QFile::exists(outside.filePath("keep/k.jpg")));
        DbAuditService::deleteOrphanFolder(f.photos());
        QVERIFY(f.has("still_named/a.jpg"));
        // The database lies beside the photos folder, and its presence shows that the last call
        // did not reach the parent either.
        QVERIFY(QFile::exists(f.root + "/ormelune.db"));
        QVERIFY(f.env.log().hasAnywhere(QString("⚠️ [audit] Impossible de supprimer le dossier %1/still_named : 1 "
                                                "fichier encore référencé en base")
                                            .arg(f.photos())));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestDbAuditFixes)
#include "test_db_audit_fixes.moc"
