/*
 * Drives the DatabaseCore singleton through real SQLite files in a temporary environment and
 * checks what is created, repaired, refused or left alone. A typical test builds a TestEnv, sets a
 * data root, lets init(), initForStartup() or database() open the collection, then reads the
 * result back through SQL, the captured log or a digest of the file. Faults are planted through a
 * separate SqliteDatabase connection while the core is closed, or injected by static switches. The
 * core, those switches and the test hook outlive a single test, so cleanup() and scope guards put
 * them back. Work left by initForStartup() ends later on the event loop, which is why those tests
 * poll the log instead of checking straight after the call.
 */
#include "database_core_fixtures.h"
#include "platform/clock.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/database_schema.h"
#include "storage/database_seed.h"
#include "support/disk_refusal.h"
#include "support/sqlite_disk_refusal.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <thread>

namespace ormelune {

namespace {

// A null array leaves its file out altogether, while an empty but non-null one would still write a
// file; the "missing files" row depends on that difference. Call it before the database is
// created, because the seed reads these assets during that open.
void writeAssets(TestEnv &env, const QByteArray &pack, const QByteArray &taches)
{
    const QString dir = env.exeDir() + "/assets/data/";
    if (!pack.isNull())
        TestEnv::writeFile(dir + "especes_pack_v1.json", pack);
    if (!taches.isNull())
        TestEnv::writeFile(dir + "tache_types_info.json", taches);
}

// Leaves out names beginning with "sqlite_", such as sqlite_sequence and the automatic indexes
// SQLite makes for primary keys, so the counts compared below cover only what the schema names
// itself.
QStringList names(SqliteDatabase &db, const QString &type)
{
    QStringList out;
    for (const Row &r :
         db.query("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name", {type}))
        out << r["name"].toString();
    return out;
}

// Hashes the whole file, so two equal digests mean that not a single byte changed, header and
// version number included. Take the first one after the fixture's own connections are closed, or
// their last writes would count as a change.
QByteArray digest(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// An old-style database: the eight collection tables with only some of
// their columns, none of the later tables.
void writeLegacyDatabase(const QString &path, int version = 18)
{
    // The file is created here and closed when this local goes out of scope, so callers may open
    // it or take its digest as soon as the function returns.
    SqliteDatabase db(path);
    db.execute(
        "CREATE TABLE bonsai (uuid TEXT PRIMARY KEY, nom TEXT NOT NULL, espece_uuid TEXT, cover_photo_path TEXT)");
    db.execute("CREATE TABLE pot (uuid TEXT PRIMARY KEY, nom TEXT NOT NULL, cover_photo_path TEXT)");
    db.execute("CREATE TABLE travail (uuid TEXT PRIMARY KEY, bonsai_uuid TEXT, date INTEGER, planned_date INTEGER, "
               "done INTEGER DEFAULT 0, cover_photo_path TEXT, cover_photo_uuid TEXT)");
    db.execute("CREATE TABLE photo (uuid TEXT PRIMARY KEY, path TEXT NOT NULL, type TEXT)");
    db.execute("CREATE TABLE substrat (uuid TEXT PRIMARY KEY, nom TEXT NOT NULL)");
    db.execute("CREATE TABLE tache_type (uuid TEXT PRIMARY KEY, libelle TEXT NOT NULL)");
    db.execute("CREATE TABLE travaux_substrat (uuid TEXT PRIMARY KEY)");
    db.execute("CREATE TABLE espece (uuid TEXT PRIMARY KEY, nom TEXT NOT NULL, photo_path TEXT)");
    // Two faults for the repair pass: the species link carries a space on each side, to become
    // 'e1', and the work below is done but has only the old date 500, with planned_date NULL and
    // no done_date column yet.
    db.execute("INSERT INTO bonsai (uuid, nom, espece_uuid) VALUES ('b1', 'Orme', ' e1 ')");
    db.execute("INSERT INTO travail (uuid, bonsai_uuid, date, planned_date, done) VALUES ('w1', 'b1', 500, NULL, 1)");
    // Two rows share a name on purpose, so that a unique index on substrat.nom cannot be built.
    db.execute("INSERT INTO substrat (uuid, nom) VALUES ('s1', 'Akadama'), ('s2', 'Akadama')");
    // The stamp decides how the core treats the file: 18 and 20 are older than the current 21 and
    // get upgraded, 22 and 30 are newer and get refused, though the tables are the same each time.
    db.setUserVersion(version);
}

// A collection whose one fault only the deferred scans find (a stray space
// in a tree's pot uuid), opened as at start-up: the scans are still owed.
void openForStartupOwingATrim(TestEnv &env)
{
    // The full init() comes first so that the schema is complete and the start-up open has no
    // upgrade to make. Planting the fault before that would let init() repair it at once, and
    // nothing would be left owing.
    const QString root = env.initRoot();
    DatabaseCore::instance().init();
    DatabaseCore::instance().close();
    {
        // Written past the core, on a connection that the block closes before the core opens the
        // file again.
        SqliteDatabase other(root + "/ormelune.db");
        other.execute("INSERT INTO bonsai (uuid, nom, pot_uuid) VALUES ('b1', 'Pin', 'p1 ')");
    }
    DatabaseCore::instance().initForStartup();
}

} // namespace

// Qt Test runs each private slot as a test, once per row when a slot of the same name ending in
// _data supplies a table. As the core is one instance for the whole process, a test must not count
// on what an earlier one left open.
class TestDatabaseCore : public QObject
{
    Q_OBJECT

    DatabaseCore &core() { return DatabaseCore::instance(); }

private Q_SLOTS:
    // Qt Test calls this after each test and each data row, including those that a failed check
    // ended early. By then the test's local TestEnv is already destroyed, so nothing here may rely
    // on it. Without it, an open connection or an unused injected fault would reach the next test.
    void cleanup()
    {
        DatabaseCore::instance().close();
        SqliteDatabase::clearFaultsForTesting();
    }

    void createsSchemaSeedsAndRepairs()
    {
        TestEnv env;
        // The assets must be in place before init(), since the seed runs while the database is
        // being created.
        writeAssets(env, kPack, kTaches);
        env.initRoot();
        core().init();
        auto db = core().database();

        QCOMPARE(db->userVersion(), 21);
        QStringList tables = names(*db, "table");
        // The size and the list of 18 names work together: the list proves that none is missing,
        // the size that no other table slipped in. A new table has to change both.
        QCOMPARE(tables.size(), 18);
        for (const char *t :
             {"bonsai", "espece", "tache_type", "travail", "substrat", "pot", "photo", "travaux_substrat",
              "notifications", "pdf_presets", "deletion_log", "culture_template", "culture_template_step",
              "bonsai_culture_template", "espece_document", "documents", "document_topic_types", "document_topics"})
            QVERIFY2(tables.contains(t), t);
        // Checked on its own because names() filters it out. SQLite creates this table itself as
        // soon as a table uses AUTOINCREMENT.
        QVERIFY(db->tableExists("sqlite_sequence"));
        const QStringList indexes = names(*db, "index");
        // 19 at creation, 6 more from the repair pass.
        QCOMPARE(indexes.size(), 25);
        for (const char *i :
             {"idx_bonsai_nom", "idx_travail_done", "idx_espece_updated_at", "idx_notifications_uuid",
              "idx_substrat_nom", "idx_document_topics_espece", "idx_espece_document_updated_at",
              "idx_travail_group_uuid", "idx_travail_tache_type_uuid", "idx_bonsai_culture_template_link"})
            QVERIFY2(indexes.contains(i), i);
        // Position matters here, not just presence: substrat must stay the last of the 16 columns,
        // which is also where ALTER TABLE ADD COLUMN puts a column in an older file.
        QCOMPARE(db->tableInfo("bonsai").last()["name"].toString(), QStringLiteral("substrat"));
        QCOMPARE(db->tableInfo("bonsai").size(), 16);

        // Species: trimmed, marked as coming from the pack, duplicates skipped
        // but counted.
        const QList<Row> especes = db->query("SELECT uuid, nom, data_json, is_from_pack, source_pack, created_at "
                                             "FROM espece ORDER BY uuid");
        QCOMPARE(especes.size(), 3);
        QCOMPARE(especes[0]["nom"].toString(), QStringLiteral("Érable du Japon"));
        QCOMPARE(especes[0]["uuid"].toString(), QStringLiteral("11111111-1111-4111-8111-111111111111"));
        // The expected text is compact and has "zone" before "arrosage". QJsonObject sorts its
        // keys, so passing the data through one would swap the two and fail this line.
        QCOMPARE(especes[0]["data_json"].toString(), QStringLiteral(R"({"zone":"mi-ombre","arrosage":"régulier"})"));
        QCOMPARE(especes[0]["is_from_pack"].toLongLong(), 1);
        QCOMPARE(especes[0]["source_pack"].toString(), QStringLiteral("pack_test"));
        // Dated as shipped: older than any edit.
        QCOMPARE(especes[0]["created_at"].toLongLong(), DatabaseSeed::kBundledStamp);
        QCOMPARE(especes[1]["uuid"].toString(), QStringLiteral("22222222-2222-4222-8222-222222222222"));
        QCOMPARE(especes[1]["data_json"].toString(), QStringLiteral("{\"x\":1}"));
        // NULL reads back as an invalid QVariant, so isValid() is the test for "no value";
        // toString() would make it look like an empty string.
        QVERIFY(!especes[2]["data_json"].isValid());
        // The figure counts the pack's entries gone through, not the rows added: 5 in the line
        // against 3 in the table, the skipped duplicates making the difference.
        QVERIFY(env.log().has(Log::Channel::Developer, "🌿 Seed pack \"pack_test\" : 5 espèces insérées."));

        // Task types: defaults and text forms.
        const QList<Row> taches =
            db->query("SELECT uuid, libelle, couleur, categorie, slug, substrat_mode FROM tache_type "
                      "ORDER BY libelle");
        QCOMPARE(taches.size(), 3);
        QCOMPARE(taches[0]["libelle"].toString(), QStringLiteral("Numérique"));
        QCOMPARE(taches[0]["uuid"].toString(), QStringLiteral("12345"));
        QCOMPARE(taches[0]["categorie"].toString(), QString(""));
        QCOMPARE(taches[1]["couleur"].toString(), QStringLiteral("#9E9E9E"));
        QCOMPARE(taches[1]["categorie"].toString(), QStringLiteral("divers"));
        QVERIFY(!taches[1]["slug"].isValid());
        QVERIFY(!taches[1]["substrat_mode"].isValid());
        QCOMPARE(taches[2]["substrat_mode"].toString(), QStringLiteral("auto"));
        QCOMPARE(taches[2]["slug"].toString(), QStringLiteral("rempotage"));
        // The same way of counting as for the species: 5 entries went through INSERT OR IGNORE,
        // and 3 rows are in the table.
        QVERIFY(env.log().has(Log::Channel::Developer, "🌱 [seedTacheTypes] 5 types (INSERT OR IGNORE)."));

        QVERIFY(env.log().has(Log::Channel::Console, "✅ [DB] ensureSchemaUpToDate terminé"));
    }

    void badSeedAssetsStillCreateTheDatabase_data()
    {
        QTest::addColumn<QByteArray>("pack");
        QTest::addColumn<QByteArray>("taches");
        QTest::addColumn<int>("especes");
        QTest::addColumn<QString>("line");
        // QByteArray() is null, so writeAssets() creates neither file and the seed meets a missing
        // asset rather than an empty one.
        QTest::newRow("missing files") << QByteArray() << QByteArray() << 0
                                       << "⚠️ Import espèces initial impossible : ";
        QTest::newRow("malformed json") << QByteArray("{\"especes\": [") << QByteArray("[1,") << 0
                                        << "⚠️ [seedTacheTypes] ";
        // The first entry is sound and is inserted, then the number given as the second one's name
        // stops the seed. The expected count is therefore 1 and not 0: species inserted before the
        // bad entry stay.
        QTest::newRow("wrong field type stops the seed")
            << QByteArray(R"({"especes": [{"uuid": "u1", "nom": "Pin"}, {"uuid": "u2", "nom": 5}]})")
            << QByteArray("{}") << 1 << "⚠️ Import espèces initial impossible : ";
        // With no pack id in the asset, the seed falls back on "pack_officiel_v1", which the log
        // line shows. The missing id does not stop the import, so the one species goes in.
        QTest::newRow("no pack id") << QByteArray(R"({"especes": [{"uuid": "u1", "nom": "Pin"}]})") << QByteArray("{}")
                                    << 1 << "🌿 Seed pack \"pack_officiel_v1\" : 1 espèces insérées.";
    }
    // A bad asset is only logged: init() must return normally and stamp version 21 whatever the
    // seed did. An exception escaping from the seed would fail this test at init().
    void badSeedAssetsStillCreateTheDatabase()
    {
        QFETCH(QByteArray, pack);
        QFETCH(QByteArray, taches);
        QFETCH(int, especes);
        QFETCH(QString, line);
        TestEnv env;
        writeAssets(env, pack, taches);
        env.initRoot();
        core().init();
        auto db = core().database();
        QCOMPARE(db->userVersion(), 21);
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM espece").toInt(), especes);
        QVERIFY2(env.log().has(Log::Channel::Developer, line), qPrintable(env.log().all().join('\n')));
    }

    void secondOpenChangesNothingAndCloseReopensAndRepairs()
    {
        TestEnv env;
        writeAssets(env, kPack, kTaches);
        const QString root = env.initRoot();
        core().init();
        core().close();
        core().close(); // closing twice is harmless
        // Something removes an index behind our back; a file written before
        // the programme look-ups had their indexes lacks those.
        {
            // The core is closed at this point, so the indexes vanish without it knowing. The
            // version stays at 21, which means no upgrade runs on the next open and only the
            // repair pass can bring them back.
            SqliteDatabase other(root + "/ormelune.db");
            for (const char *index : {"idx_bonsai_nom", "idx_travail_group_uuid", "idx_travail_tache_type_uuid",
                                      "idx_bonsai_culture_template_link"})
                other.execute(QStringLiteral("DROP INDEX ") + QLatin1String(index));
        }
        // Clears what the first open logged, so that the checks below see only the lines of the
        // second.
        env.log().clear();
        // database() opens the file by itself when nothing is open, so no init() is needed after
        // close().
        auto db = core().database();
        for (const char *index : {"idx_bonsai_nom", "idx_travail_group_uuid", "idx_travail_tache_type_uuid",
                                  "idx_bonsai_culture_template_link"})
            QVERIFY2(db->indexExists(index), index);
        // Comparing the whole filtered list, rather than looking for one line, also proves that no
        // repair reported a change on sound data.
        QCOMPARE(env.log().lines(Log::Channel::Console).filter("[DB]"),
                 QStringList{"✅ [DB] ensureSchemaUpToDate terminé"});
        QVERIFY(!env.log().hasAnywhere("🧩"));
        // Compares the pointers: a second call must hand back the same connection, not open
        // another one on the same file.
        QCOMPARE(core().database().get(), db.get()); // cached
    }

    void newerOrForeignFilesAreRefusedUntouched_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("foreignTable");
        QTest::addColumn<QString>("message");
        QTest::newRow("newer build") << 30 << false << "créée par une version plus récente de l’application";
        // The current version is 21, so 22 is the smallest number that must be refused. It pins
        // the limit itself, where 30 alone would let an off-by-one through.
        QTest::newRow("just newer") << 22 << false << "créée par une version plus récente de l’application";
        QTest::newRow("unversioned, other program") << 0 << true << "n’est pas une base Ormelune";
    }
    void newerOrForeignFilesAreRefusedUntouched()
    {
        QFETCH(int, stored);
        QFETCH(bool, foreignTable);
        QFETCH(QString, message);
        TestEnv env;
        const QString root = env.initRoot();
        const QString path = root + "/ormelune.db";
        if (foreignTable) {
            SqliteDatabase other(path);
            other.execute("CREATE TABLE contacts (id INTEGER PRIMARY KEY, nom TEXT)");
            // This foreign file has a table called bonsai too, so finding one familiar table name
            // must not be enough to take it for a collection.
            other.execute("CREATE TABLE bonsai (x TEXT)");
            other.execute("INSERT INTO contacts (nom) VALUES ('Léa')");
        } else {
            // The tables are those of an old collection, so the version number alone has to cause
            // the refusal.
            writeLegacyDatabase(path, stored);
        }
        const QByteArray before = digest(path);
        for (int attempt = 0; attempt < 2; ++attempt) { // a refusal is not cached, nor worn out
            try {
                core().init();
                // QFAIL leaves the test function at once, so the test goes on only if init() threw
                // an AppError.
                QFAIL("the file was opened");
            } catch (const AppError &e) {
                QVERIFY2(e.message().startsWith("❌") && e.message().contains(message), qPrintable(e.message()));
            }
        }
        QCOMPARE(digest(path), before);
        // With a rollback journal, SQLite creates this file beside the database when a transaction
        // starts writing. Its absence, with the equal digest, shows that nothing was left half
        // done.
        QVERIFY(!QFile::exists(path + "-journal"));
        QVERIFY(!env.log().hasAnywhere("🧩"));
    }

    // The danger is in what follows the rollback. Once SQLite has ended the transaction by itself,
    // further statements run in autocommit, so an upgrade that carried on could store its new
    // version number on a schema that was never changed. The file must come out as it went in,
    // still at version 20.
    void upgradeRolledBackBySqliteIsNeverStamped()
    {
        TestEnv env;
        const QString root = env.initRoot();
        const QString path = root + "/ormelune.db";
        writeLegacyDatabase(path, 20);
        {
            // The repair pass inside the upgrade meets a statement after
            // which SQLite has rolled back the whole transaction, as a full
            // disk or an I/O error would.
            SqliteDatabase db(path);
            db.execute(DatabaseSchema::createTableSql("notifications", false));
            // The two rows agree on uuid, isCustom and payload, so the repair pass sees a
            // duplicate and deletes one. That DELETE is what sets off the trigger below.
            db.execute("INSERT INTO notifications (uuid, isCustom, payload) VALUES ('n', 0, 'w1'), ('n', 0, 'w1')");
            db.execute("CREATE TRIGGER full_disk BEFORE DELETE ON notifications "
                       "BEGIN SELECT RAISE(ROLLBACK, 'database or disk is full'); END");
        }
        // Taken after the block has closed its connection, so the planted table, rows and trigger
        // are part of the reference state.
        const QByteArray before = digest(path);
        QVERIFY_THROWS_EXCEPTION(AppError, core().init());
        QCOMPARE(digest(path), before);
        // Opened directly, not through the core, which would try the upgrade again and hide the
        // state being checked.
        SqliteDatabase db(path);
        QCOMPARE(db.userVersion(), 20);
        QVERIFY(!db.columnExists("bonsai", "substrat"));
    }

    void repairsDatabaseMissingTablesAndColumns()
    {
        TestEnv env;
        const QString root = env.initRoot();
        writeLegacyDatabase(root + "/ormelune.db");
        // This single call opens the version 18 file, upgrades it and runs the repairs; the rest
        // of the test only looks at the outcome.
        auto db = core().database();

        for (const char *t : {"notifications", "documents", "deletion_log", "pdf_presets", "bonsai_culture_template",
                              "document_topics", "espece_document"})
            QVERIFY2(db->tableExists(t), t);
        QVERIFY(db->columnExists("document_topics", "note"));
        for (const auto &[t, c] : QList<QPair<QString, QString>>{{"bonsai", "substrat"},
                                                                 {"bonsai", "created_at"},
                                                                 {"travail", "reminders_json"},
                                                                 {"photo", "travail_uuid"},
                                                                 {"tache_type", "substrat_mode"},
                                                                 {"espece", "is_from_pack"},
                                                                 {"travaux_substrat", "travail_uuid"}})
            QVERIFY2(db->columnExists(t, c), qPrintable(t + "." + c));
        // Data repairs: trimmed link, legacy date copied, done date filled.
        QCOMPARE(db->scalar("SELECT espece_uuid FROM bonsai").toString(), QStringLiteral("e1"));
        QVERIFY(env.log().has(Log::Channel::Console, "✂️ [DB] UUID trimé bonsai.espece_uuid : 1 ligne(s)"));
        // In SQL, joining anything to NULL gives NULL, so "500/500" proves both that the two dates
        // were filled in and that each took the value of the old date 500.
        QCOMPARE(db->scalar("SELECT planned_date || '/' || done_date FROM travail").toString(),
                 QStringLiteral("500/500"));
        // Two substrates with one name: the unique index waits, the open goes on.
        QVERIFY(!db->indexExists("idx_substrat_nom"));
        QVERIFY(env.log().has(Log::Channel::Developer, "⚠️ [DB] Index UNIQUE substrat.nom : "));
        QCOMPARE(db->userVersion(), 21);
    }

    // Plants several faults in a database whose schema is already complete, then closes and
    // reopens it. No upgrade takes place, so the changes come from the repair pass that a full
    // open makes.
    void repairFixesKnownDataFaults()
    {
        TestEnv env;
        env.initRoot();
        auto db = core().database();
        db->execute("INSERT INTO tache_type (uuid, libelle) VALUES ('A', 'Taille'), ('B', 'Ligature')");
        // Three cases for the work cover: w1 names a lost picture but has photos, w2 has no cover
        // and a task type 'Z' that does not exist, and w3 names a lost picture and has no photo to
        // replace it.
        db->execute(
            "INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, cover_photo_path) VALUES "
            "('w1', 'b1', 'A', 'photos/disparue.jpg'), ('w2', 'b1', 'Z', NULL), ('w3', 'b1', 'A', 'photos/x.jpg')");
        // p1 and p0 both have type B while their work w1 has type A, which gives the "2 photo(s)"
        // expected below. p0 is inserted second but has created_at 10 against 20, so choosing it
        // as the cover proves that the date decides and not the order of insertion.
        db->execute(
            "INSERT INTO photo (uuid, path, type, travail_uuid, tache_type_uuid, created_at) VALUES "
            "('p1', 'photos/w1_b.jpg', 'travail', 'w1', 'B', 20), ('p0', 'photos/w1_a.jpg', 'travail', 'w1', 'B', 10),"
            "('p2', 'photos/w2.jpg', 'travail', 'w2', 'B', 5), ('pc', 'photos/cover.jpg', 'cover', NULL, NULL, 1)");
        // The cover of b1 has the path of photo pc, so its uuid can be filled in. No photo has the
        // path given for b2, whose uuid has to stay empty.
        db->execute("INSERT INTO bonsai (uuid, nom, cover_photo_path, cover_photo_uuid) VALUES "
                    "('b1', 'Pin', 'photos/cover.jpg', ''), ('b2', 'Orme', 'photos/aucune.jpg', '')");
        db->execute("INSERT INTO espece (uuid, nom, photo_path) VALUES ('e1', 'Buis', 'photos/especes/e1/x.jpg')");
        // Dropped so that the reopening has to build it again once it has dealt with the
        // duplicates below.
        db->execute("DROP INDEX idx_notifications_uuid");
        // Rows 5, 9 and 12 are the same notification three times: the lowest id stays and two are
        // removed, leaving 5, 13 and 14. Row 13 is not custom, so its payload is copied to
        // travail_uuid; row 14 is custom and must keep NULL there.
        db->execute(
            "INSERT INTO notifications (id, uuid, isCustom, payload) VALUES (5, 'n', 0, 'w1'), (9, 'n', 0, 'w1'), "
            "(12, 'n', 0, 'w1'), (13, '', 0, 'template:x'), (14, '', 1, 'w9')");
        core().close();
        // Moves the clock on between planting and repairing, so that a stamp made by the repair
        // cannot be confused with the time of the inserts.
        Clock::advanceMs(1000);
        db = core().database();

        const auto photoType = [&](const char *uuid) {
            return db->scalar("SELECT tache_type_uuid FROM photo WHERE uuid = ?", {uuid}).toString();
        };
        QCOMPARE(photoType("p1"), QStringLiteral("A")); // follows its work
        QCOMPARE(photoType("p2"), QStringLiteral("B")); // its work names no task type
        // Dangling work cover replaced by the oldest photo, stamped now.
        const Row w1 =
            db->query("SELECT cover_photo_path, cover_photo_uuid, updated_at FROM travail WHERE uuid='w1'").first();
        QCOMPARE(w1["cover_photo_path"].toString(), QStringLiteral("photos/w1_a.jpg"));
        QCOMPARE(w1["cover_photo_uuid"].toString(), QStringLiteral("p0"));
        // An exact match, so no clock time may pass between the repair and this line. The repaired
        // work has to carry the time of the repair, as an edit would.
        QCOMPARE(w1["updated_at"].toLongLong(), Clock::nowMs());
        // A work with no photo keeps its dangling path.
        QCOMPARE(db->scalar("SELECT cover_photo_path FROM travail WHERE uuid='w3'").toString(),
                 QStringLiteral("photos/x.jpg"));
        QCOMPARE(db->scalar("SELECT cover_photo_uuid FROM bonsai WHERE uuid='b1'").toString(), QStringLiteral("pc"));
        QCOMPARE(db->scalar("SELECT cover_photo_uuid FROM bonsai WHERE uuid='b2'").toString(), QString(""));
        QCOMPARE(db->scalar("SELECT group_concat(id) FROM notifications").toString(), QStringLiteral("5,13,14"));
        QCOMPARE(db->scalar("SELECT travail_uuid FROM notifications WHERE id = 13").toString(),
                 QStringLiteral("template:x"));
        QVERIFY(!db->scalar("SELECT travail_uuid FROM notifications WHERE id = 14").isValid());
        QVERIFY(db->indexExists("idx_notifications_uuid"));
        QVERIFY(!db->scalar("SELECT cover_photo_uuid FROM espece").isValid());
        for (const char *line : {"🔧 [DB] photo.tache_type_uuid recalibré : 2 photo(s)",
                                 "🔧 [DB] cover_photo_path travail réparé : 1 ligne(s)",
                                 "🔧 [DB] cover_photo_uuid backfillé sur bonsai : 1 ligne(s)",
                                 "🧹 [DB] 2 notification(s) dupliquée(s) supprimées",
                                 "🔧 [DB] cover_photo_uuid backfillé sur espece : 1 ligne(s)"})
            QVERIFY2(env.log().has(Log::Channel::Console, line), line);
    }

    // Each fault of the data that only a scan of whole tables finds, as the
    // statement that plants it in a sound database.
    void deferredScansFindEachFault_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("repaired"); // console line of the repair
        // Gives photo p1 the work it already names, w1, with task type A. The closing "; "
        // matters: the test cuts the fault into statements there, so text can be added straight
        // after it.
        const QString work = "INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, cover_photo_path) VALUES "
                             "('w1', 'b1', 'A', 'photos/w1.jpg'); ";
        QTest::newRow("stray space") << "UPDATE bonsai SET pot_uuid = 'p1 ' WHERE uuid = 'b1'"
                                     << "✂️ [DB] UUID trimé bonsai.pot_uuid : 1 ligne(s)";
        QTest::newRow("photo type") << work + "UPDATE photo SET tache_type_uuid = 'B' WHERE uuid = 'p1'"
                                    << "🔧 [DB] photo.tache_type_uuid recalibré : 1 photo(s)";
        // There is no WHERE because the base data has a single tree. The path is that of photo p1,
        // so the missing uuid can be found from it.
        QTest::newRow("cover uuid") << "UPDATE bonsai SET cover_photo_path = 'photos/p1.jpg', cover_photo_uuid = NULL"
                                    << "🔧 [DB] cover_photo_uuid backfillé sur bonsai : 1 ligne(s)";
        // No photo has this path, while p1 belongs to w1 and can take its place. Without such a
        // photo the lost path would be left as it is, and there would be no repair line to look
        // for.
        QTest::newRow("work cover") << work + "UPDATE travail SET cover_photo_path = 'photos/partie.jpg'"
                                    << "🔧 [DB] cover_photo_path travail réparé : 1 ligne(s)";
        // The second statement attaches p1 to the species, since the repair needs a photo of that
        // species to put in place of the lost path.
        QTest::newRow("species cover") << "UPDATE espece SET photo_path = 'photos/partie.jpg'; "
                                          "UPDATE photo SET espece_uuid = 'e1' WHERE uuid = 'p1'"
                                       << "🔧 [DB] photo_path espece réparé : 1 ligne(s)";
    }

    void deferredScansFindEachFault()
    {
        QFETCH(QString, fault);
        QFETCH(QString, repaired);
        TestEnv env;
        const QString root = env.initRoot();
        {
            // The block lets go of this connection before close(), so the test holds nothing on
            // the file while another connection plants the fault.
            auto db = core().database();
            db->execute("INSERT INTO tache_type (uuid, libelle) VALUES ('A', 'Taille'), ('B', 'Ligature')");
            db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'Pin')");
            db->execute("INSERT INTO espece (uuid, nom) VALUES ('e1', 'Buis')");
            db->execute("INSERT INTO photo (uuid, path, type, bonsai_uuid, travail_uuid, tache_type_uuid) VALUES "
                        "('p1', 'photos/p1.jpg', 'travail', 'b1', 'w1', 'A')");
            // Shows that the base data is sound, so the answer "pending" further down can only
            // come from the planted fault.
            QVERIFY(!DatabaseCore::dataRepairsPending(*db));
        }
        core().close();
        {
            SqliteDatabase other(root + "/ormelune.db");
            for (const QString &sql : fault.split("; "))
                other.execute(sql);
            // dataRepairsPending() takes any connection, so the fault can be confirmed here before
            // the core has opened the file again.
            QVERIFY(DatabaseCore::dataRepairsPending(other));
        }

        // The start-up open leaves the fault for after the first paint...
        env.log().clear();
        core().initForStartup();
        // Checking that the lines are absent is half of the test: the start-up open must neither
        // repair the fault nor announce the end of a pass it has not made.
        QVERIFY(!env.log().has(Log::Channel::Console, repaired));
        QVERIFY(!env.log().has(Log::Channel::Console, "✅ [DB] ensureSchemaUpToDate terminé"));
        QVERIFY(DatabaseCore::dataRepairsPending(*core().database()));
        // ...then the check off the event loop finds it and the pass repairs it.
        core().finishDeferredRepairs();
        // finishDeferredRepairs() may return before its work is done. QTRY_VERIFY keeps the event
        // loop turning while it waits, which lets the result of the check reach this thread; a
        // plain QVERIFY could look too early.
        QTRY_VERIFY(env.log().has(Log::Channel::Console, "✅ [DB] ensureSchemaUpToDate terminé"));
        QVERIFY2(env.log().has(Log::Channel::Console, repaired),
                 qPrintable(env.log().lines(Log::Channel::Console).join('\n')));
        QVERIFY(!DatabaseCore::dataRepairsPending(*core().database()));
    }

    void deferredCheckOfSoundDatabaseChangesNothing()
    {
        TestEnv env;
        const QString root = env.initRoot();
        core().init();
        core().close();
        // Taken with the core closed, so the digest covers a database that has been fully created.
        // The deferred check must leave these bytes alone, as it finds nothing to repair.
        const QByteArray before = digest(root + "/ormelune.db");
        env.log().clear();
        core().initForStartup();
        core().finishDeferredRepairs();
        QTRY_VERIFY(env.log().has(Log::Channel::Console, "✅ [DB] ensureSchemaUpToDate terminé"));
        QCOMPARE(env.log().lines(Log::Channel::Console).filter("[DB]"),
                 QStringList{"✅ [DB] ensureSchemaUpToDate terminé"});
        QCOMPARE(digest(root + "/ormelune.db"), before);
        // A connection opened again owes nothing: a second call does nothing.
        env.log().clear();
        core().close();
        // init() makes the complete pass itself and logs its closing line once. If
        // finishDeferredRepairs() then ran a second pass, that line would appear twice and the
        // list comparison would fail.
        core().init();
        core().finishDeferredRepairs();
        QCoreApplication::processEvents();
        QCOMPARE(env.log().lines(Log::Channel::Console).filter("[DB]"),
                 QStringList{"✅ [DB] ensureSchemaUpToDate terminé"});
    }

    // A job starting on a worker just after the deferred pass was decided:
    // the job waits for the pass, never the pass (on the interface thread)
    // for the job. The job holds its transaction until the pass is over or
    // a statement waits for it, so that either order shows.
    void jobStartingAtTheDeferredPassWaitsForIt()
    {
        // Which of the two gets the connection first is what counts. If the pass has it, the job's
        // transaction waits, the hook returns, the pass ends and the job runs after it. If the job
        // got in first, the pass would have to wait, and passWaitedForJob would record it.
        TestEnv env;
        openForStartupOwingATrim(env);
        const std::shared_ptr<SqliteDatabase> db = core().database();
        SqliteDatabase::setForeignWaitForTesting(120000);
        // The hook captures local variables by reference and is stored statically, so it must be
        // removed when the test ends, early exits included. A later test that ran it would use
        // variables that no longer exist.
        const auto restore = qScopeGuard([] {
            SqliteDatabase::setForeignWaitForTesting(-1);
            DatabaseCore::setDeferredPassHookForTesting({});
        });

        // Atomic because the job's thread and the test's thread both use them. The job reports
        // through these flags because a QVERIFY inside the lambda would return only from the
        // lambda and not end the test.
        std::atomic_bool jobHolds{false};
        std::atomic_bool passOver{false};
        std::atomic_bool passWaitedForJob{false};
        std::atomic_bool jobFailed{false};
        std::thread job;
        // Called in the middle of the deferred pass, on the thread that makes it. It starts the
        // job and returns only when the job is inside its transaction or queued for the
        // connection, so the meeting of the two does not depend on timing.
        DatabaseCore::setDeferredPassHookForTesting([&] {
            job = std::thread([&] {
                try {
                    db->transaction([&] {
                        db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b2', 'Orme')");
                        jobHolds = true;
                        // Stays inside the transaction until one of two things shows: the pass has
                        // ended, or a statement from another thread is waiting for this one. The
                        // second way out keeps a wrong order from hanging the test.
                        while (!passOver && db->waitingStatements() == 0)
                            QThread::yieldCurrentThread();
                        // If passOver is still false, the loop ended because a statement was
                        // waiting, which means the pass was held up by the job.
                        passWaitedForJob = !passOver;
                    });
                } catch (const std::exception &) {
                    jobFailed = true;
                }
            });
            // The job has either begun or is waiting to.
            while (!jobHolds && db->waitingStatements() == 0)
                QThread::yieldCurrentThread();
        });
        env.log().clear();
        core().finishDeferredRepairs();
        QTRY_VERIFY(env.log().has(Log::Channel::Console, "✅ [DB] ensureSchemaUpToDate terminé"));
        // Has to come before join(): the job may be in its loop with nobody waiting, and this flag
        // is then its only way out.
        passOver = true;
        job.join();
        QVERIFY(!passWaitedForJob);
        QVERIFY(!jobFailed);
        QVERIFY2(env.log().has(Log::Channel::Console, "✂️ [DB] UUID trimé bonsai.pot_uuid : 1 ligne(s)"),
                 qPrintable(env.log().lines(Log::Channel::Console).join('\n')));
        // b1 comes from the set-up and b2 from the job, so a count of 2 shows that the job's
        // insert was kept although it had to wait.
        QCOMPARE(db->scalar("SELECT count(*) FROM bonsai WHERE uuid IN ('b1', 'b2')").toLongLong(), 2);
    }

    // A deferred pass that fails is rolled back whole and stays owed: the
    // next call makes it, instead of leaving it to the next open.
    void failedDeferredPassRunsAgain()
    {
        TestEnv env;
        openForStartupOwingATrim(env);
        // Set after the start-up open, so that the open's own commits do not use it up. Failing at
        // COMMIT means that the repairs have already run inside the transaction and only the
        // rollback can undo them. It strikes once, which is why the second call below succeeds
        // without it being cleared.
        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "COMMIT");
        env.log().clear();
        core().finishDeferredRepairs();
        QTRY_VERIFY(env.log().has(Log::Channel::Console, "⚠️ [DB] Réparation différée : "));
        const std::shared_ptr<SqliteDatabase> db = core().database();
        // The trailing space is back, so the trim was undone with the rest, and the check after it
        // makes sure that no transaction was left open on the shared connection.
        QCOMPARE(db->scalar("SELECT pot_uuid FROM bonsai WHERE uuid = 'b1'").toString(), QString("p1 "));
        QVERIFY(!db->inTransaction());

        // Without this, the warning from the first attempt would still be in the log and the check
        // that it is absent would fail.
        env.log().clear();
        core().finishDeferredRepairs();
        QTRY_VERIFY(env.log().has(Log::Channel::Console, "✂️ [DB] UUID trimé bonsai.pot_uuid : 1 ligne(s)"));
        QVERIFY(!env.log().has(Log::Channel::Console, "⚠️ [DB] Réparation différée : "));
        QCOMPARE(db->scalar("SELECT pot_uuid FROM bonsai WHERE uuid = 'b1'").toString(), QString("p1"));
        QVERIFY(!DatabaseCore::dataRepairsPending(*db));
    }

    void failedOpenIsNotCachedAndRetried()
    {
        TestEnv env;
        env.initRoot();
        // Tied to the text of one statement, so the open gets as far as creating that index before
        // it fails. The fault is used up there, which lets the second open further down succeed.
        SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_WRITE, 1,
                                              "CREATE INDEX IF NOT EXISTS idx_document_topics_doc");
        try {
            core().init();
            QFAIL("open should have failed");
        } catch (const DatabaseError &e) {
            // The extended code must survive: SQLITE_IOERR_WRITE says that a write failed, where
            // the plain SQLITE_IOERR would not say which operation did.
            QCOMPARE(e.code(), SQLITE_IOERR_WRITE);
            QVERIFY(e.message().startsWith("❌"));
        }
        QVERIFY(env.log().has(Log::Channel::Developer, "⚠️ Erreur ouverture base : "));
        // Opens again with no close() in between. Had the failed connection been kept, this call
        // would return it without the index.
        auto db = core().database();
        QVERIFY(db->indexExists("idx_document_topics_doc"));
    }

    void damagedFileIsRefusedAndLeftUntouched_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("not a database") << "text";
        QTest::newRow("damaged pages") << "pages";
        QTest::newRow("truncated") << "truncate";
    }
    void damagedFileIsRefusedAndLeftUntouched()
    {
        QFETCH(QString, damage);
        TestEnv env;
        const QString root = env.initRoot();
        const QString path = root + "/ormelune.db";
        if (damage == "text") {
            TestEnv::writeFile(path, "Ceci n'est pas une base de données.\n");
        } else {
            {
                SqliteDatabase db(path);
                db.execute("CREATE TABLE bonsai (uuid TEXT PRIMARY KEY, nom TEXT NOT NULL)");
                db.transaction([&] {
                    // 2000 rows of some 200 characters come to about 400 kB, enough for both the
                    // overwritten pages and the cut half to fall on pages in use.
                    for (int i = 0; i < 2000; ++i)
                        db.execute("INSERT INTO bonsai VALUES (?, ?)", {QString::number(i), QString(200, 'x')});
                });
                // Stamped with the current version so that the file is not refused as too new and
                // needs no upgrade; only its damage can cause the refusal.
                db.setUserVersion(21);
            }
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            if (damage == "pages") {
                // Overwrites 16384 bytes from offset 12288, which is pages 4 to 7 with pages of
                // 4096 bytes. The first page, with the header and the schema, stays whole, so
                // SQLite still recognises the file and the damage shows only when the pages are
                // read.
                f.seek(4096 * 3);
                f.write(QByteArray(4096 * 4, '\x5a'));
            } else {
                // The header still gives the full number of pages, so the file is now shorter than
                // it says.
                f.resize(f.size() / 2);
            }
        }
        const QByteArray before = digest(path);
        try {
            core().init();
            QFAIL("a damaged file was opened");
        } catch (const AppError &e) {
            QVERIFY2(e.message().startsWith("❌ Le fichier de base"), qPrintable(e.message()));
            QVERIFY(e.message().contains("endommagé"));
        }
        QCOMPARE(digest(path), before);
        QVERIFY(!QFile::exists(path + "-journal"));
    }

    void readOnlyDatabaseGetsAClearMessage()
    {
        TestEnv env;
        const QString root = env.initRoot();
        // The file has to be created while writing is still possible, and closed again, because
        // the switch below matters only when a connection is opened.
        core().init();
        core().close();
        const QByteArray before = digest(root + "/ormelune.db");
        SqliteDatabase::openReadOnlyForTesting(true);
        try {
            core().init();
            QFAIL("a read-only database was opened");
        } catch (const AppError &e) {
            QVERIFY2(e.message().startsWith("❌") && e.message().contains("lecture seule"), qPrintable(e.message()));
        }
        QCOMPARE(digest(root + "/ormelune.db"), before);
        // Switched off before the next line, which opens the same collection normally and so shows
        // that the refusal was not remembered.
        SqliteDatabase::openReadOnlyForTesting(false);
        QCOMPARE(core().database()->userVersion(), 21);
    }

    // A file SQLite may not create (a read-only disk, a folder the account
    // may not write to) leaves it the errno of its read-only retry, "no such
    // file": the message says what the folder itself says instead.
    void refusedFilesSayWhatIsTrue_data()
    {
        QTest::addColumn<bool>("copy");      // the copy of the database, else a new collection's file
        QTest::addColumn<int>("folderSays"); // the folder's refusal; 0: the folder is not there
        QTest::addColumn<QString>("said");   // FOLDER stands for the folder
        QTest::newRow("copy, read-only disk")
            << true << EROFS
            << "❌ Le disque du dossier « FOLDER » est en lecture seule : la copie de la base n’a pas été écrite.";
        QTest::newRow("copy, folder permissions")
            << true << EACCES
            << "❌ Le dossier « FOLDER » refuse l’écriture (droits d’accès) : la copie de la base n’a pas été écrite.";
        // A folderSays of 0 makes the test use a folder that it never creates, so the real disk
        // gives the answer and no simulated refusal is needed.
        QTest::newRow("copy, folder gone")
            << true << 0 << "❌ Le dossier « FOLDER » n’existe pas : la copie de la base n’a pas été écrite.";
        QTest::newRow("new collection, read-only disk") << false << EROFS
                                                        << "❌ Le disque du dossier « FOLDER » est en lecture seule : "
                                                           "la base « FOLDER/ormelune.db » ne peut pas y être "
                                                           "ouverte pour écrire.";
        QTest::newRow("new collection, folder permissions")
            << false << EACCES << "❌ Le dossier « FOLDER » refuse la création de la base (droits d’accès)";
    }
    void refusedFilesSayWhatIsTrue()
    {
        QFETCH(bool, copy);
        QFETCH(int, folderSays);
        QFETCH(QString, said);
        TestEnv env;
        const QString root = env.initRoot();
        QString folder = root;
        if (copy) {
            // The copy needs a database to copy from, made before the refusals are in place. For a
            // new collection this is skipped, since creating the database is the very thing that
            // must be refused.
            core().init();
            core().close();
            folder = root + (folderSays ? "/backup_auto" : "/absent");
            if (folderSays)
                QVERIFY(QDir().mkpath(folder));
        }
        QString shown;
        {
            // A copy is first written under the target's name with ".part" added, so that is the
            // name to refuse. For a new collection it is the database file itself.
            SqliteDiskRefusal sqlite(SqliteDiskRefusal::Kind::CreationRefused, copy ? ".part" : "ormelune.db");
            std::optional<DiskRefusal> disk;
            // Holds a refusal only when the row asks for one. Both objects end with the block, so
            // the check for a leftover ".part" file sees the real disk.
            if (folderSays)
                disk.emplace(folderSays);
            try {
                if (copy)
                    core().backupTo(folder + "/latest.db");
                else
                    core().init();
                QFAIL("the disk's refusal went unseen");
            } catch (const AppError &e) {
                shown = e.message();
            }
            core().close();
        }
        QVERIFY2(shown.startsWith(said.replace("FOLDER", folder)), qPrintable(shown));
        QVERIFY2(!shown.contains("introuvable"), qPrintable(shown));
        QVERIFY(!QFileInfo::exists(folder + "/latest.db.part"));
    }

    void withUpdatedAtAndUuids()
    {
        TestEnv env;
        const Row row{{"uuid", "u"}, {"updated_at", qint64(1)}, {"nom", "Pin"}};
        const Row stamped = DatabaseCore::withUpdatedAt(row);
        // Row keeps its keys in order, and a replaced updated_at stays where it was. When the key
        // is missing, as in the last case, it is added at the end.
        QCOMPARE(stamped.keys(), (QStringList{"uuid", "updated_at", "nom"}));
        QCOMPARE(stamped["updated_at"].toLongLong(), Clock::nowMs());
        // The row passed in is not touched: the stamp goes into the returned copy.
        QCOMPARE(row["updated_at"].toLongLong(), 1);
        QCOMPARE(DatabaseCore::withUpdatedAt(Row{{"a", 1}}).keys(), (QStringList{"a", "updated_at"}));
        const QString id = DatabaseCore::genUuid();
        // The form of a random UUID of version 4: the third group starts with 4 and the fourth
        // with 8, 9, a or b. It must be in lower case and without the braces that
        // QUuid::toString() adds by default.
        QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(id)
                    .hasMatch());
        QVERIFY(id != DatabaseCore::genUuid());
    }

    void timestampPass()
    {
        TestEnv env;
        env.initRoot();
        auto db = core().database();
        // b0 has a creation date of 0 and no update date, so both are set to the present time; 0
        // counts as missing. b1 has both dates, 7 and 8, and must keep them.
        db->execute(
            "INSERT INTO bonsai (uuid, nom, created_at, updated_at) VALUES ('b0', 'A', 0, NULL), ('b1', 'B', 7, 8)");
        // The works cover the sources of a photo's date: a done work gives its done_date 111 and
        // not its planned_date 99, a planned one gives 222, and the last has only a planned_date
        // of 0.
        db->execute("INSERT INTO travail (uuid, bonsai_uuid, done, done_date, planned_date, updated_at) VALUES "
                    "('done', 'b1', 1, 111, 99, 5), ('planned', 'b1', 0, NULL, 222, 5), ('none', 'b1', 0, NULL, 0, 5)");
        db->execute("INSERT INTO photo (uuid, path, type, travail_uuid, created_at, updated_at) VALUES "
                    "('p1', 'a', 'travail', 'done', 1, 3), ('p2', 'b', 'travail', 'planned', 1, 3), "
                    "('p3', 'c', 'travail', 'none', 1, 3), ('p4', 'd', 'travail', 'missing', 1, 3), ('p5', 'e', "
                    "'cover', 'done', 1, 3)");
        core().ensureTimestamps(*db);
        const qint64 now = Clock::nowMs();
        QCOMPARE(db->scalar("SELECT created_at || ',' || updated_at FROM bonsai WHERE uuid='b0'").toString(),
                 QStringLiteral("%1,%1").arg(now));
        QCOMPARE(db->scalar("SELECT created_at || ',' || updated_at FROM bonsai WHERE uuid='b1'").toString(),
                 QStringLiteral("7,8"));
        // In order of uuid: p1 takes 111, p2 takes 222, p3 takes 0, p4 ends with NULL because its
        // work does not exist, and p5 keeps 1 because it is a cover and not a work photo.
        // updated_at stays 3 throughout. The ifnull is needed because group_concat leaves NULL
        // values out, and p4 would vanish from the text.
        QCOMPARE(db->scalar("SELECT group_concat(ifnull(created_at, 'NULL') || ':' || updated_at) FROM (SELECT * FROM "
                            "photo ORDER BY uuid)")
                     .toString(),
                 QStringLiteral("111:3,222:3,0:3,NULL:3,1:3"));
        QVERIFY(db->indexExists("idx_pdf_presets_updated_at"));
    }

    void pathMigration_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("linux path under root") << "photo"
                                               << "path"
                                               << "ROOT/photos/bonsai_x/photo_1.jpg"
                                               << "photos/bonsai_x/photo_1.jpg";
        // The path is not under the current root, so removing the root as a prefix would not help.
        // The part from the "photos" folder onwards is kept, with the backslashes turned into
        // slashes.
        QTest::newRow("windows drive, other root") << "photo"
                                                   << "path"
                                                   << "D:\\Data\\Root\\photos\\bonsai_x\\photo_1.jpg"
                                                   << "photos/bonsai_x/photo_1.jpg";
        QTest::newRow("windows share") << "pot"
                                       << "cover_photo_path"
                                       << "\\\\serveur\\partage\\photos\\pot_1\\a.jpg"
                                       << "photos/pot_1/a.jpg";
        QTest::newRow("android storage") << "travail"
                                         << "cover_photo_path"
                                         << "storage/emulated/0/Android/data/app/files/photos/bonsai_x/photo_1.jpg"
                                         << "photos/bonsai_x/photo_1.jpg";
        // No folder of the collection appears in this path, so there is nothing to make it
        // relative to, and it is kept exactly as stored, backslashes included.
        QTest::newRow("unknown place stays") << "photo"
                                             << "path"
                                             << "E:\\Other\\pic.jpg"
                                             << "E:\\Other\\pic.jpg";
        QTest::newRow("linux unknown place stays") << "espece"
                                                   << "photo_path"
                                                   << "/media/usb/pic.jpg"
                                                   << "/media/usb/pic.jpg";
        QTest::newRow("relative untouched") << "photo"
                                            << "path"
                                            << "photos/a/b.jpg"
                                            << "photos/a/b.jpg";
        // This column is reduced to the bare file name, whereas the thumbnail of the same
        // document, in the next row, keeps its folders from biblio_documents onwards.
        QTest::newRow("document file name") << "documents"
                                            << "file_path"
                                            << "D:\\Data\\Root\\biblio_documents\\guide.pdf"
                                            << "guide.pdf";
        QTest::newRow("document thumbnail") << "documents"
                                            << "thumbnail_path"
                                            << "ROOT/biblio_documents/thumbnails/u.png"
                                            << "biblio_documents/thumbnails/u.png";
        QTest::newRow("species document") << "espece_document"
                                          << "path"
                                          << "/home/x/espece_documents/e/f.pdf"
                                          << "espece_documents/e/f.pdf";
    }
    void pathMigration()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        TestEnv env;
        const QString root = env.initRoot();
        auto db = core().database();
        // An absolute tree cover makes the probe look further.
        db->execute("INSERT INTO bonsai (uuid, nom, cover_photo_path, updated_at) VALUES ('probe', 'P', ?, 42)",
                    {root + "/photos/bonsai_probe/c.jpg"});
        // The real root is known only once the TestEnv exists, so the data rows write ROOT and it
        // is filled in here, and again in the expected value.
        const QString value = QString(stored).replace("ROOT", root);
        Row row{{"uuid", "row"}, {column, value}, {"updated_at", qint64(42)}};
        // The tables need other columns besides the one under test. file_path is added only when
        // it is not that column, or the value being tested would be overwritten.
        if (table == "documents" && column != "file_path")
            row.insert("file_path", "x.pdf");
        if (table == "documents")
            row.insert("title", "T");
        if (table == "espece_document")
            row.insert("espece_uuid", "e");
        if (table == "pot" || table == "espece")
            row.insert("nom", "N");
        if (table == "travail")
            row.insert("bonsai_uuid", "probe");
        db->insert(table, row);

        core().migrateAbsolutePathsToRelative();
        QCOMPARE(db->scalar(QStringLiteral("SELECT %1 FROM %2 WHERE uuid = 'row'").arg(column, table)).toString(),
                 QString(expected).replace("ROOT", root));
        // The date must still be 42: rewriting a path is not an edit, and a new stamp would make
        // the row look freshly changed.
        QCOMPARE(db->scalar(QStringLiteral("SELECT updated_at FROM %1 WHERE uuid = 'row'").arg(table)).toLongLong(),
                 42);
        QCOMPARE(db->scalar("SELECT cover_photo_path FROM bonsai WHERE uuid = 'probe'").toString(),
                 QStringLiteral("photos/bonsai_probe/c.jpg"));
        QVERIFY(env.log().has(Log::Channel::Console, "✅ [DB] Migration des chemins terminée : "));
        // An expected value that is still absolute belongs to the "stays" rows. The migration does
        // not settle for those, so the check that the next run has nothing to do applies only to
        // the others.
        if (!AppPaths::isRelative(expected))
            return; // what cannot be converted is looked at again at every start
        // Once converted, the next start only notes it.
        env.log().clear();
        core().migrateAbsolutePathsToRelative();
        QCOMPARE(env.log().lines(Log::Channel::Console),
                 QStringList{"✅ [DB] Chemins déjà relatifs (photo/travail/bonsai), migration des chemins ignorée."});
    }

    void pathMigrationProbeDecides()
    {
        TestEnv env;
        const QString root = env.initRoot();
        auto db = core().database();
        core().migrateAbsolutePathsToRelative(); // empty: silent
        QVERIFY(env.log().lines(Log::Channel::Console).filter("Migration").isEmpty());
        QVERIFY(env.log().lines(Log::Channel::Console).filter("relatifs").isEmpty());
        db->execute("INSERT INTO pot (uuid, nom, cover_photo_path) VALUES ('p', 'Pot', ?)",
                    {root + "/photos/pot/a.jpg"});
        db->execute("INSERT INTO bonsai (uuid, nom, cover_photo_path) VALUES ('b', 'B', 'photos/b/c.jpg')");
        // The tree's relative cover is enough for the migration to consider the work done, so it
        // skips the run and the pot keeps its absolute path. The pictures of photo, travail and
        // bonsai are probed, as the log line says, and a pot is not.
        core().migrateAbsolutePathsToRelative();
        QCOMPARE(db->scalar("SELECT cover_photo_path FROM pot").toString(), root + "/photos/pot/a.jpg");

        // A library thumbnail stored absolute is converted even when every
        // probed picture path is relative already.
        db->execute("INSERT INTO documents (uuid, title, file_path, thumbnail_path) VALUES ('d', 'T', 'x.pdf', ?)",
                    {root + "/biblio_documents/thumbnails/d.png"});
        core().migrateAbsolutePathsToRelative();
        QCOMPARE(db->scalar("SELECT thumbnail_path FROM documents").toString(),
                 QString("biblio_documents/thumbnails/d.png"));

        // So is a species attachment that the sheet stored absolute under
        // the root, once: the next start finds nothing more to do.
        db->execute("INSERT INTO espece_document (uuid, espece_uuid, path, updated_at) VALUES ('a', 'e', ?, 42)",
                    {root + "/espece_documents/e/taille.pdf"});
        core().migrateAbsolutePathsToRelative();
        QCOMPARE(db->scalar("SELECT path FROM espece_document").toString(), QString("espece_documents/e/taille.pdf"));
        QCOMPARE(db->scalar("SELECT updated_at FROM espece_document").toLongLong(), 42);
        // Clears the lines of the runs above, so the comparison below proves that this last run
        // logged the "already relative" note and nothing else.
        env.log().clear();
        core().migrateAbsolutePathsToRelative();
        QCOMPARE(env.log().lines(Log::Channel::Console),
                 QStringList{"✅ [DB] Chemins déjà relatifs (photo/travail/bonsai), migration des chemins ignorée."});
        QCOMPARE(db->scalar("SELECT path FROM espece_document").toString(), QString("espece_documents/e/taille.pdf"));
    }

    void backupInAwkwardRootReplacesTarget()
    {
        TestEnv env;
        QTemporaryDir dir;
        // Spaces, accents, an apostrophe and double quotes in one path. The target below has an
        // apostrophe too, which would end an SQL string early if the path were put into the
        // statement without escaping.
        const QString root = dir.path() + QStringLiteral("/Mes bonsaïs l'été \"2026\"");
        qputenv("BONSAI_DATA_PATH", root.toUtf8()); // restored by TestEnv
        writeAssets(env, kPack, kTaches);
        auto db = core().database();
        QVERIFY(db->path().startsWith(root));
        const QString target = root + QStringLiteral("/copie d'été.db");
        // VACUUM INTO refuses a target that exists and is not empty, so the copy has to be made
        // under another name and then take the place of this file.
        TestEnv::writeFile(target, "ancienne copie");
        core().backupTo(target);
        QVERIFY(env.log().has(Log::Channel::Developer, "💾 DB sauvegardée via VACUUM INTO"));
        {
            SqliteDatabase copy(target);
            QCOMPARE(copy.scalar("SELECT COUNT(*) FROM espece").toInt(), 3);
            // The version number has to travel with the data, or the copy would later be taken for
            // a file of another version.
            QCOMPARE(copy.userVersion(), 21);
        }
        // No raw copy of the live file when VACUUM INTO fails (a raw copy
        // could catch a write half made): the copy fails, says why, and the
        // earlier copy stays.
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        const QByteArray before = earlier.readAll();
        earlier.close();
        // Makes the live database differ from the earlier copy, so that a copy made in spite of
        // the failure would show in the byte comparison below.
        db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b', 'Érable')");
        for (const int code : {SQLITE_BUSY, SQLITE_IOERR_WRITE, SQLITE_FULL}) {
            // The fault strikes the next VACUUM only, so it is set again for each of the three
            // codes.
            SqliteDatabase::injectFaultForTesting(code, 1, "VACUUM");
            try {
                core().backupTo(target);
                QFAIL("a copy reported as made");
            } catch (const DatabaseError &e) {
                QCOMPARE(e.code(), code);
                QVERIFY2(e.message().startsWith("❌"), qPrintable(e.message()));
                // Only a full disk gets a message naming the cause and the folder; the other two
                // codes get the general one, which promises that no partial copy is left.
                if (code == SQLITE_FULL)
                    QVERIFY2(e.message().contains(QStringLiteral("Le disque est plein : la copie de la base n’a pas pu "
                                                                 "être écrite dans le dossier « %1 »")
                                                      .arg(root)),
                             qPrintable(e.message()));
                else
                    QVERIFY2(e.message().contains("aucune copie partielle"), qPrintable(e.message()));
            }
            // Opened again by name in each round, so that it reads whatever file stands at the
            // target now. A handle kept open could go on reading the old file after a replacement.
            QVERIFY(earlier.open(QIODevice::ReadOnly));
            QCOMPARE(earlier.readAll(), before);
            earlier.close();
            QVERIFY(!QFile::exists(target + ".part"));
        }
    }
};

} // namespace ormelune

// Creates a QCoreApplication without any graphical part. The tests of deferred repairs need one
// for their event loop. The moc file included after it is required because the Q_OBJECT class is
// declared in a source file and not in a header.
QTEST_GUILESS_MAIN(ormelune::TestDatabaseCore)
#include "test_database_core.moc"
