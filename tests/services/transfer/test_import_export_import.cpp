#include "services/transfer/archive_fixture.h"
#include "services/transfer/db_snapshot_service.h"
#include "services/transfer/import_export_service.h"
#include "storage/database_schema.h"
#include "support/progress_log.h"
#include "utils/background_pools.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>
#include <sqlite3.h>

namespace ormelune {

namespace {

// An archive as another installation would write it: its database (current
// schema, the rows a test puts in) and files.
struct ArchiveBuilder
{
    QString dir;
    std::unique_ptr<SqliteDatabase> db;
    QList<QPair<QString, QByteArray>> files;

    explicit ArchiveBuilder(const QString &folder) : dir(folder)
    {
        QDir().mkpath(dir);
        db = std::make_unique<SqliteDatabase>(dir + "/ormelune.db");
        for (const QString &table : DatabaseSchema::tables())
            db->execute(DatabaseSchema::createTableSql(table, false));
        db->setUserVersion(DatabaseSchema::kVersion);
    }

    void add(const QString &name, const QByteArray &bytes) { files.append(qMakePair(name, bytes)); }

    QString write(const QString &zipPath, const QByteArray &manifest = R"({"format":"OrmeluneExport","version":1})")
    {
        db.reset();
        QFile dbFile(dir + "/ormelune.db");
        dbFile.open(QIODevice::ReadOnly);
        QList<QPair<QString, QByteArray>> all = files;
        all.append({"ormelune.db", dbFile.readAll()});
        all.append({"manifest.json", manifest});
        int err = 0;
        zip_t *za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        for (const auto &[name, bytes] : all) {
            auto *copy = static_cast<char *>(malloc(size_t(qMax<qsizetype>(1, bytes.size()))));
            memcpy(copy, bytes.constData(), size_t(bytes.size()));
            zip_file_add(za, name.toUtf8().constData(), zip_source_buffer(za, copy, zip_uint64_t(bytes.size()), 1),
                         ZIP_FL_ENC_UTF_8);
        }
        zip_close(za);
        return zipPath;
    }
};

QByteArray digestOf(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// Every file under `folder` with its digest: what an import may have changed.
QMap<QString, QByteArray> treeOf(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), digestOf(path));
    }
    return files;
}

} // namespace

class TestImportExportImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The import is told in real counts, stage after stage, each to its
    // end: the archive's entries, what comes before the merge, the rows of
    // every table, the photo rows, the steps after them. A stage of
    // thousands of entries tells only the values that move it by a
    // thousandth, its end always.
    void progressIsToldInCountsToTheEnd()
    {
        ArchiveFixture f;
        ArchiveBuilder a(f.env.home() + "/build");
        for (int i = 0; i < 3000; ++i)
            a.add(QStringLiteral("photos/bonsai_x_X/p%1.jpg").arg(i), "jpeg bytes");
        a.db->insert("bonsai", Row{{"uuid", "x"}, {"nom", "X"}, {"updated_at", qint64(9)}});
        a.db->insert("bonsai", Row{{"uuid", "y"}, {"nom", "Y"}, {"updated_at", qint64(9)}});
        a.db->insert("pot", Row{{"uuid", "p"}, {"nom", "P"}, {"updated_at", qint64(9)}});
        for (int i = 0; i < 2; ++i)
            a.db->insert("photo",
                         Row{{"uuid", QStringLiteral("ph%1").arg(i)},
                             {"path", QStringLiteral("photos/bonsai_x_X/p%1.jpg").arg(i)},
                             {"type", "galerie"},
                             {"bonsai_uuid", "x"},
                             {"updated_at", qint64(9)}});
        const QString zip = a.write(f.env.home() + "/a.zip");

        ProgressLog told;
        ImportExportService service(told.progress());
        QVERIFY(service.importFromZip(zip).merged());
        QCOMPARE(told.wellFormed(), QString());
        QCOMPARE(told.ends(),
                 (QStringList{"Lecture de l’archive : 3002 / 3002", "Préparation de la fusion : 3 / 3",
                              "Lignes (pot) : 3 / 3", "Photos : 2 / 2", "Finalisation : 6 / 6"}));
        const QList<int> &read = told.stages().first().values;
        QVERIFY2(read.size() <= 1001, qPrintable(QString::number(read.size())));
        QCOMPARE(told.stages().at(3).values, (QList<int>{0, 1, 2}));
        QCOMPARE(told.stages().at(4).values, (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    }

    // The import runs as a job of the jobs pool, and its side work (the copy
    // of the collection, the snapshots of both databases) goes on that pool
    // too, not on threads of its own: with one thread to the pool, the side
    // work the import waits for runs on its own thread, and it still ends.
    void theImportAndItsSideWorkRunOnTheJobsPool()
    {
        ArchiveFixture f;
        ArchiveBuilder a(f.env.home() + "/build");
        a.db->insert("bonsai", Row{{"uuid", "x"}, {"nom", "X"}, {"updated_at", qint64(9)}});
        const QString zip = a.write(f.env.home() + "/a.zip");

        QThreadPool *jobs = BackgroundPools::jobs();
        const int threads = jobs->maxThreadCount();
        jobs->setMaxThreadCount(1);
        const auto restore = qScopeGuard([jobs, threads] { jobs->setMaxThreadCount(threads); });
        const int besideBefore = BackgroundPools::besideStarted();
        QFuture<bool> imported =
            QtConcurrent::run(jobs, [zip] { return ImportExportService().importFromZip(zip).merged(); });
        QVERIFY(imported.result());
        // The copy, the collection's snapshot, the archive's side and its
        // snapshot.
        QCOMPARE(BackgroundPools::besideStarted() - besideBefore, 4);
        QCOMPARE(f.db->scalar("SELECT nom FROM bonsai WHERE uuid = 'x'").toString(), QString("X"));
    }

    void mergesRowsAndPhotos()
    {
        ArchiveFixture f;
        SqliteDatabase &live = *f.db;
        live.execute("DELETE FROM tache_type");
        live.insert("tache_type", Row{{"uuid", "t-local"}, {"libelle", "rempotage"}, {"updated_at", qint64(5)}});
        live.insert("bonsai", Row{{"uuid", "same"}, {"nom", "Local égal"}, {"updated_at", qint64(500)}});
        live.insert(
            "bonsai",
            Row{{"uuid", "older"}, {"nom", "Local ancien"}, {"notes", "notes locales"}, {"updated_at", qint64(500)}});

        ArchiveBuilder a(f.env.home() + "/build");
        a.db->insert("tache_type", Row{{"uuid", "t-archive"}, {"libelle", " Rempotage "}, {"updated_at", qint64(9)}});
        a.db->insert("bonsai", Row{{"uuid", "same"}, {"nom", "Distant égal"}, {"updated_at", qint64(500)}});
        a.db->insert(
            "bonsai",
            Row{{"uuid", "older"}, {"nom", "Distant récent"}, {"notes", QVariant()}, {"updated_at", qint64(900)}});
        a.db->insert("bonsai", Row{{"uuid", "new"}, {"nom", "Érable du Japon"}, {"updated_at", qint64(900)}});
        a.db->insert(
            "travail",
            Row{{"uuid", "w1"}, {"bonsai_uuid", "new"}, {"tache_type_uuid", "t-archive"}, {"updated_at", qint64(900)}});
        a.db->insert("photo",
                     Row{{"uuid", "ph-ok"},
                         {"path", "photos/bonsai_new_X/travaux/travail_w1_R/p1.jpg"},
                         {"type", "travail"},
                         {"bonsai_uuid", "new"},
                         {"travail_uuid", "w1"},
                         {"updated_at", qint64(900)}});
        a.db->insert("photo",
                     Row{{"uuid", "ph-absent"},
                         {"path", "photos/bonsai_new_X/absent.jpg"},
                         {"type", "cover"},
                         {"bonsai_uuid", "new"},
                         {"updated_at", qint64(900)}});
        a.db->insert("deletion_log", Row{{"uuid", "gone"}, {"type", "pot"}, {"deleted_at", qint64(77)}});
        a.add("photos/bonsai_new_X/travaux/travail_w1_R/p1.jpg", "jpeg bytes");
        const QString zip = a.write(f.env.home() + "/a.zip");

        ProgressLog told;
        ImportExportService service(told.progress());
        service.importFromZip(zip);

        QCOMPARE(live.scalar("SELECT nom FROM bonsai WHERE uuid = 'same'").toString(), QString("Local égal"));
        QCOMPARE(live.scalar("SELECT nom FROM bonsai WHERE uuid = 'older'").toString(), QString("Distant récent"));
        QVERIFY(!live.scalar("SELECT notes FROM bonsai WHERE uuid = 'older'").isValid());
        // The archive's task type is the local one under another uuid: the
        // works follow the local row, which takes the archive's newer values.
        QCOMPARE(live.scalar("SELECT COUNT(*) FROM tache_type").toLongLong(), qint64(1));
        QCOMPARE(live.scalar("SELECT tache_type_uuid FROM travail WHERE uuid = 'w1'").toString(), QString("t-local"));
        // Only the photo whose file came with the archive has a row, in its
        // owner's folder.
        QVERIFY(!live.scalar("SELECT 1 FROM photo WHERE uuid = 'ph-absent'").isValid());
        const QString path = live.scalar("SELECT path FROM photo WHERE uuid = 'ph-ok'").toString();
        QCOMPARE(path, QString("photos/bonsai_new_Erable_du_Japon/travaux/travail_w1_Rempotage/p1.jpg"));
        QFile picture(f.root + "/" + path);
        QVERIFY(picture.open(QIODevice::ReadOnly));
        QCOMPARE(picture.readAll(), QByteArray("jpeg bytes"));
        QCOMPARE(live.scalar("SELECT deleted_at FROM deletion_log WHERE uuid = 'gone'").toLongLong(), qint64(77));
        QVERIFY(QFileInfo::exists(f.root + "/backup_before_import.db"));
        QVERIFY(QFileInfo::exists(f.exports + "/last_import_timestamp.txt"));
        QCOMPARE(QDir(f.root + "/import_reports").entryList({"import_*.json"}, QDir::Files).size(), 1);
        QCOMPARE(f.leftInTemp(), QStringList());
        QCOMPARE(told.wellFormed(), QString());

        // The same archive again adds and changes nothing.
        const QMap<QString, QByteArray> photosBefore = treeOf(f.root + "/photos");
        const qint64 rowsBefore = live.scalar("SELECT (SELECT COUNT(*) FROM bonsai) + (SELECT COUNT(*) FROM photo) + "
                                              "(SELECT COUNT(*) FROM travail) + (SELECT COUNT(*) FROM tache_type)")
                                      .toLongLong();
        const qint64 stampsBefore = live.scalar("SELECT SUM(updated_at) FROM bonsai").toLongLong();
        service.importFromZip(zip);
        QCOMPARE(treeOf(f.root + "/photos"), photosBefore);
        QCOMPARE(live.scalar("SELECT (SELECT COUNT(*) FROM bonsai) + (SELECT COUNT(*) FROM photo) + "
                             "(SELECT COUNT(*) FROM travail) + (SELECT COUNT(*) FROM tache_type)")
                     .toLongLong(),
                 rowsBefore);
        QCOMPARE(live.scalar("SELECT SUM(updated_at) FROM bonsai").toLongLong(), stampsBefore);
    }

    void roundTripThroughTheFullExport_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain name") << "cover.jpg";
        // Stored as it is, and brought back under the same name.
        QTest::newRow("name with a backslash") << "avant\\après.jpg";
    }

    void roundTripThroughTheFullExport()
    {
        QFETCH(QString, name);
        ArchiveFixture f;
        const QString path = "photos/bonsai_b1_Pin/" + name;
        f.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin"}});
        f.db->insert("photo", Row{{"uuid", "p1"}, {"path", path}, {"type", "cover"}, {"bonsai_uuid", "b1"}});
        f.put(path, "picture");
        const QString archive = ImportExportService().exportAll();
        f.db->execute("DELETE FROM photo");
        QFile::remove(f.root + "/" + path);

        QCOMPARE(ImportExportService().importFromZip(archive).kind, ImportOutcome::Kind::Done);

        QCOMPARE(f.db->scalar("SELECT path FROM photo WHERE uuid = 'p1'").toString(), path);
        QFile picture(f.root + "/" + path);
        QVERIFY(picture.open(QIODevice::ReadOnly));
        QCOMPARE(picture.readAll(), QByteArray("picture"));
    }

    void refusedArchivesChangeNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");

        QTest::newRow("newer schema") << "schema"
                                      << "❌ Cette archive a été créée avec une version plus récente";
        QTest::newRow("newer format version") << "version"
                                              << "❌ Archive trop récente (version 2).";
        QTest::newRow("another program's archive") << "format"
                                                   << "❌ Format d’archive non reconnu : « Autre »";
        QTest::newRow("no format") << "noformat"
                                   << "❌ Format d’archive non reconnu : format absent.";
        QTest::newRow("no database") << "nodb"
                                     << "❌ Base manquante dans l’archive";
        QTest::newRow("not a ZIP") << "text"
                                   << "❌ « a.zip » n’est pas une archive Ormelune";
        QTest::newRow("not a database") << "notdb"
                                        << "❌ Cette archive n’est pas une archive Ormelune";
    }

    void refusedArchivesChangeNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        ArchiveFixture f;
        f.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin"}});
        f.db.reset();
        DatabaseCore::instance().close();
        const QString dbPath = f.root + "/ormelune.db";
        const QByteArray before = digestOf(dbPath);

        ArchiveBuilder a(f.env.home() + "/build");
        a.db->insert("bonsai", Row{{"uuid", "b2"}, {"nom", "Intrus"}, {"updated_at", qint64(5)}});
        QString zip = f.env.home() + "/a.zip";
        if (kind == "schema") {
            a.db->setUserVersion(22);
            a.write(zip);
        } else if (kind == "version") {
            a.write(zip, R"({"format":"OrmeluneExport","version":2})");
        } else if (kind == "format") {
            a.write(zip, R"({"format":"Autre"})");
        } else if (kind == "noformat") {
            a.write(zip, R"({"version":1})");
        } else if (kind == "nodb") {
            a.write(zip);
            int err = 0;
            zip_t *za = zip_open(QFile::encodeName(zip).constData(), 0, &err);
            zip_delete(za, zip_uint64_t(zip_name_locate(za, "ormelune.db", 0)));
            zip_close(za);
        } else if (kind == "notdb") {
            a.write(zip);
            int err = 0;
            zip_t *za = zip_open(QFile::encodeName(zip).constData(), 0, &err);
            static const char garbage[] = "pas une base SQLite, pas une base SQLite, pas une base SQLite";
            zip_file_replace(za, zip_uint64_t(zip_name_locate(za, "ormelune.db", 0)),
                             zip_source_buffer(za, garbage, sizeof garbage, 0), 0);
            zip_close(za);
        } else {
            TestEnv::writeFile(zip, "pas une archive");
        }

        const ImportOutcome outcome = ImportExportService().importFromZip(zip);
        QCOMPARE(outcome.kind, ImportOutcome::Kind::Refused);
        QVERIFY2(outcome.message().startsWith(message), qPrintable(outcome.message()));
        QVERIFY2(outcome.reason.endsWith("Votre collection n’a pas été modifiée."), qPrintable(outcome.reason));
        QVERIFY2(!outcome.reason.contains("null"), qPrintable(outcome.reason));
        DatabaseCore::instance().close();
        QCOMPARE(digestOf(dbPath), before);
        QVERIFY(!QFileInfo::exists(f.root + "/backup_before_import.db"));
        QCOMPARE(f.leftInTemp(), QStringList());
    }

    // Pictures the archive lists but does not hold: the import says how many
    // and its report names them.
    void missingPicturesAreToldAndListed()
    {
        ArchiveFixture f;
        ArchiveBuilder a(f.env.home() + "/build");
        a.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin"}, {"updated_at", qint64(9)}});
        for (const char *name : {"absente1", "absente2", "presente"})
            a.db->insert("photo",
                         Row{{"uuid", QString("ph-%1").arg(name)},
                             {"path", QString("photos/bonsai_b1_Pin/%1.jpg").arg(name)},
                             {"type", "bonsai"},
                             {"bonsai_uuid", "b1"},
                             {"updated_at", qint64(9)}});
        a.add("photos/bonsai_b1_Pin/presente.jpg", "jpeg");
        const QString zip = a.write(f.env.home() + "/a.zip");

        const ImportOutcome outcome = ImportExportService().importFromZip(zip);
        QCOMPARE(outcome.kind, ImportOutcome::Kind::DoneWithWarnings);
        const ImportSummary &summary = outcome.summary;

        const QStringList missing = {"photos/bonsai_b1_Pin/absente1.jpg", "photos/bonsai_b1_Pin/absente2.jpg"};
        QCOMPARE(summary.missingPictures, missing);
        QCOMPARE(summary.warningText(),
                 QString("Import avec problèmes : 2 photos manquaient dans l’archive et n’ont pas été importées. "
                         "Le détail est dans « Rapports d’import »."));
        const QList<ImportReport> reports = DbSnapshotService::loadReports();
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().missingPictures, missing);
        QVERIFY(reports.first().hasWarnings());
        // The rows that did not come in make the report's problems, which the
        // end of the import tells in the same words.
        QVERIFY(reports.first().hasErrors());
        // A row that did not come in still reads by its name in the report.
        QCOMPARE(reports.first().source.table("photo")->names.value("ph-absente1"), QString("Pin"));
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM photo").toLongLong(), qint64(1));

        // Everything there: nothing to tell.
        ArchiveBuilder whole(f.env.home() + "/build2");
        whole.db->insert("bonsai", Row{{"uuid", "b2"}, {"nom", "Orme"}, {"updated_at", qint64(9)}});
        whole.db->insert("photo",
                         Row{{"uuid", "ph-b2"},
                             {"path", "photos/bonsai_b2_Orme/p.jpg"},
                             {"type", "bonsai"},
                             {"bonsai_uuid", "b2"},
                             {"updated_at", qint64(9)}});
        whole.add("photos/bonsai_b2_Orme/p.jpg", "jpeg");
        const ImportOutcome clean = ImportExportService().importFromZip(whole.write(f.env.home() + "/b.zip"));
        QCOMPARE(clean.kind, ImportOutcome::Kind::Done);
        QCOMPARE(clean.summary.warningText(), QString());
    }

    // A delta archive carries only what changed: a tree's unchanged pot and
    // species, a work's unchanged tree, are found in the collection, and the
    // report finds nothing to warn about. A reference found nowhere still is.
    void deltaReferencesAreCheckedAgainstTheMergedCollection()
    {
        ArchiveFixture f;
        SqliteDatabase &live = *f.db;
        live.insert("pot", Row{{"uuid", "p1"}, {"nom", "Pot bleu"}, {"updated_at", qint64(5)}});
        live.insert("espece", Row{{"uuid", "e1"}, {"nom", "Érable"}, {"updated_at", qint64(5)}});
        live.insert(
            "bonsai",
            Row{{"uuid", "b1"}, {"nom", "Pin"}, {"pot_uuid", "p1"}, {"espece_uuid", "e1"}, {"updated_at", qint64(5)}});
        live.insert("bonsai", Row{{"uuid", "b0"}, {"nom", "Orme"}, {"updated_at", qint64(5)}});

        ArchiveBuilder a(f.env.home() + "/build");
        a.db->insert("pot", Row{{"uuid", "p2"}, {"nom", "Pot neuf"}, {"updated_at", qint64(9)}});
        a.db->insert("bonsai",
                     Row{{"uuid", "b1"},
                         {"nom", "Pin"},
                         {"pot_uuid", "p1"},
                         {"espece_uuid", "e1"},
                         {"notes", "rempoté"},
                         {"updated_at", qint64(9)}});
        a.db->insert("travail", Row{{"uuid", "w1"}, {"bonsai_uuid", "b0"}, {"updated_at", qint64(9)}});
        const QString delta =
            a.write(f.env.home() + "/delta.zip", R"({"format":"OrmeluneExport","version":1,"exportType":"delta"})");

        ImportExportService().importFromZip(delta);

        QList<ImportReport> reports = DbSnapshotService::loadReports();
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().source.integrityWarnings, QStringList());
        QCOMPARE(reports.first().source.integrityErrors, QStringList());
        QVERIFY(!reports.first().hasWarnings());
        QVERIFY(!reports.first().hasErrors());

        QVERIFY(QDir(f.root + "/import_reports").removeRecursively());
        ArchiveBuilder broken(f.env.home() + "/build2");
        broken.db->insert("bonsai",
                          Row{{"uuid", "b3"}, {"nom", "Buis"}, {"pot_uuid", "nulle-part"}, {"updated_at", qint64(9)}});
        ImportExportService().importFromZip(broken.write(f.env.home() + "/broken.zip"));
        reports = DbSnapshotService::loadReports();
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().source.integrityWarnings,
                 QStringList{"[Bonsaï→Pot] « Buis » : son pot n’existe plus"});
    }

    // The collection's snapshot is read while the archive is unpacked; the
    // repairs made before the merge (a missing time given) are in it all the
    // same, or the report would tell a local row as updated by the archive.
    void snapshotBeforeTheMergeHoldsItsRepairs()
    {
        ArchiveFixture f;
        SqliteDatabase &live = *f.db;
        live.insert("bonsai",
                    Row{{"uuid", "b1"}, {"nom", "Pin"}, {"created_at", qint64(5)}, {"updated_at", QVariant()}});
        ArchiveBuilder a(f.env.home() + "/build");
        a.db->insert("bonsai",
                     Row{{"uuid", "b1"}, {"nom", "Pin"}, {"created_at", qint64(5)}, {"updated_at", qint64(9)}});

        QVERIFY(ImportExportService().importFromZip(a.write(f.env.home() + "/a.zip")).merged());

        const QList<ImportReport> reports = DbSnapshotService::loadReports();
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports.first().before.table("bonsai")->rows.value("b1") > 9);
        for (const TableDiff &d : reports.first().diffs) {
            if (d.table != "bonsai")
                continue;
            QCOMPARE(d.localKept, QStringList{"b1"});
            QVERIFY(d.updatedCorrectly.isEmpty() && d.updateMissed.isEmpty());
        }
    }

    // The archive's snapshot is read while its own repairs run: an archive
    // of an older version, whose table lacks a column the repairs add, is
    // still reported whole.
    void archiveSnapshotHoldsItsRepairs()
    {
        ArchiveFixture f;
        ArchiveBuilder a(f.env.home() + "/build");
        a.db->insert("pot", Row{{"uuid", "p1"}, {"nom", "Pot bleu"}, {"updated_at", qint64(9)}});
        a.db->execute("DROP INDEX IF EXISTS idx_pot_updated_at");
        a.db->execute("ALTER TABLE pot DROP COLUMN updated_at");

        QVERIFY(ImportExportService().importFromZip(a.write(f.env.home() + "/a.zip")).merged());

        const QList<ImportReport> reports = DbSnapshotService::loadReports();
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports.first().source.table("pot")->rows.contains("p1"));
        QVERIFY(f.db->scalar("SELECT 1 FROM pot WHERE uuid = 'p1'").isValid());
    }

    // Rows whose uuid would name a folder outside its own, or hide a control
    // character, stay out of the collection and are listed.
    void hostileUuidsAreRefusedAndListed()
    {
        ArchiveFixture f;
        ArchiveBuilder a(f.env.home() + "/build");
        a.db->insert("bonsai", Row{{"uuid", "../../evil"}, {"nom", "Intrus"}, {"updated_at", qint64(9)}});
        a.db->insert("bonsai", Row{{"uuid", "b\\x"}, {"nom", "Intrus 2"}, {"updated_at", qint64(9)}});
        a.db->insert("pot", Row{{"uuid", QString("p") + QChar(1)}, {"nom", "Pot"}, {"updated_at", qint64(9)}});
        a.db->insert("espece", Row{{"uuid", ".."}, {"nom", "Espèce"}, {"updated_at", qint64(9)}});
        a.db->insert("travail", Row{{"uuid", "w/1"}, {"bonsai_uuid", "b-ok"}, {"updated_at", qint64(9)}});
        a.db->insert("documents",
                     Row{{"uuid", QString("d") + QChar(0)},
                         {"title", "Livre"},
                         {"file_path", "l.pdf"},
                         {"updated_at", qint64(9)}});
        a.db->insert("bonsai", Row{{"uuid", "b-ok"}, {"nom", "Pin"}, {"updated_at", qint64(9)}});
        a.db->insert("photo",
                     Row{{"uuid", "ph-evil"},
                         {"path", "photos/x/p.jpg"},
                         {"type", "bonsai"},
                         {"bonsai_uuid", "../../evil"},
                         {"updated_at", qint64(9)}});
        a.add("photos/x/p.jpg", "jpeg");
        const QString zip = a.write(f.env.home() + "/a.zip");

        const ImportSummary summary = ImportExportService().importFromZip(zip).summary;

        QCOMPARE(summary.refusedRows.size(), 7);
        QVERIFY(summary.refusedRows.contains("bonsai « ../../evil » : identifiant invalide"));
        QVERIFY(summary.refusedRows.contains("pot « p\\x01 » : identifiant invalide"));
        QVERIFY(summary.refusedRows.contains("documents « d\\x00 » : identifiant invalide"));
        QVERIFY(summary.refusedRows.contains("photo « ph-evil » : propriétaire ou nom de fichier invalide"));
        QVERIFY2(summary.warningText().contains("7 lignes de l’archive ont été refusées"),
                 qPrintable(summary.warningText()));
        for (const char *table : {"bonsai", "pot", "espece", "travail", "documents", "photo"})
            QCOMPARE(f.db->scalar(QString("SELECT COUNT(*) FROM %1 WHERE uuid GLOB '*[^A-Za-z0-9_-]*'").arg(table))
                         .toLongLong(),
                     qint64(0));
        QCOMPARE(f.db->scalar("SELECT nom FROM bonsai WHERE uuid = 'b-ok'").toString(), QString("Pin"));
        QCOMPARE(DbSnapshotService::loadReports().first().refusedRows, summary.refusedRows);
    }

    // A uuid no folder can hold, or a picture name the disk cannot take, is
    // refused with its row alone: the rest is merged, and no message quotes
    // the whole name.
    void oneBadRowIsRefusedAlone()
    {
        ArchiveFixture f;
        ArchiveBuilder a(f.env.home() + "/build");
        const QString longUuid = QString("a").repeated(10000);
        const QString longName = QString("é").repeated(255) + ".jpg";
        a.db->insert("bonsai", Row{{"uuid", longUuid}, {"nom", "Trop long"}, {"updated_at", qint64(9)}});
        a.db->insert("photo",
                     Row{{"uuid", "ph-long-owner"},
                         {"path", "photos/x/o.jpg"},
                         {"type", "bonsai"},
                         {"bonsai_uuid", longUuid},
                         {"updated_at", qint64(9)}});
        a.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin"}, {"updated_at", qint64(9)}});
        a.db->insert("photo",
                     Row{{"uuid", "ph-long-name"},
                         {"path", "photos/bonsai_b1_Pin/" + longName},
                         {"type", "bonsai"},
                         {"bonsai_uuid", "b1"},
                         {"updated_at", qint64(9)}});
        a.db->insert("photo",
                     Row{{"uuid", "ph-ok"},
                         {"path", "photos/bonsai_b1_Pin/ok.jpg"},
                         {"type", "bonsai"},
                         {"bonsai_uuid", "b1"},
                         {"updated_at", qint64(9)}});
        a.add("photos/x/o.jpg", "o");
        a.add("photos/bonsai_b1_Pin/" + longName, "long");
        a.add("photos/bonsai_b1_Pin/ok.jpg", "ok");

        const ImportOutcome outcome = ImportExportService().importFromZip(a.write(f.env.home() + "/a.zip"));

        QCOMPARE(outcome.kind, ImportOutcome::Kind::DoneWithWarnings);
        QCOMPARE(outcome.summary.refusedRows.size(), 3);
        for (const QString &line : outcome.summary.refusedRows)
            QVERIFY2(line.size() < 200, qPrintable(line));
        QVERIFY(outcome.summary.refusedRows.contains("photo « ph-long-name » : nom de fichier « "
                                                     + QString("é").repeated(26) + "…" + QString("é").repeated(9)
                                                     + ".jpg » trop long pour le disque"));
        QVERIFY(outcome.summary.refusedRows.contains("bonsai « " + QString("a").repeated(26) + "…"
                                                     + QString("a").repeated(13)
                                                     + " » : identifiant trop long (10000 caractères)"));
        QCOMPARE(ArchiveFixture::column(*f.db, "SELECT uuid FROM photo"), QStringList{"ph-ok"});
        QCOMPARE(ArchiveFixture::column(*f.db, "SELECT uuid FROM bonsai"), QStringList{"b1"});
        QVERIFY(QFileInfo(f.root + "/photos/bonsai_b1_Pin/ok.jpg").isFile());
    }

    // Into a fresh installation: the archive's task types, substrates,
    // species and library documents named like the seeded ones are dropped,
    // and every reference to them follows the row kept, without re-dating
    // the rows that name them. The report says which rows were merged by
    // name.
    void droppedRowsLeaveNoBrokenReference()
    {
        ArchiveFixture f;
        SqliteDatabase &live = *f.db;
        for (const char *table : {"tache_type", "substrat", "espece", "documents"})
            live.execute(QString("DELETE FROM %1").arg(table));
        live.insert("tache_type", Row{{"uuid", "t-local"}, {"libelle", "Rempotage"}, {"updated_at", qint64(1)}});
        live.insert("substrat", Row{{"uuid", "s-local"}, {"nom", "Akadama"}, {"updated_at", qint64(1)}});
        live.insert("espece", Row{{"uuid", "e-local"}, {"nom", "Érable"}, {"updated_at", qint64(1)}});
        live.insert(
            "documents",
            Row{{"uuid", "d-local"}, {"title", "Guide"}, {"file_path", "guide.pdf"}, {"updated_at", qint64(1)}});

        ArchiveBuilder a(f.env.home() + "/build");
        a.db->insert("tache_type", Row{{"uuid", "t-archive"}, {"libelle", "rempotage "}, {"updated_at", qint64(5)}});
        a.db->insert("substrat", Row{{"uuid", "s-archive"}, {"nom", "Akadama"}, {"updated_at", qint64(5)}});
        a.db->insert("espece", Row{{"uuid", "e-archive"}, {"nom", "Érable"}, {"updated_at", qint64(5)}});
        a.db->insert(
            "documents",
            Row{{"uuid", "d-archive"}, {"title", "Guide"}, {"file_path", "guide.pdf"}, {"updated_at", qint64(5)}});
        a.db->insert("bonsai",
                     Row{{"uuid", "b1"}, {"nom", "Pin"}, {"espece_uuid", "e-archive"}, {"updated_at", qint64(70)}});
        a.db->insert("travail",
                     Row{{"uuid", "w1"},
                         {"bonsai_uuid", "b1"},
                         {"tache_type_uuid", "t-archive"},
                         {"planned_date", qint64(70)},
                         {"updated_at", qint64(70)}});
        a.db->insert(
            "travaux_substrat",
            Row{{"uuid", "m1"}, {"travail_uuid", "w1"}, {"substrat_uuid", "s-archive"}, {"updated_at", qint64(70)}});
        a.db->insert("culture_template", Row{{"uuid", "c1"}, {"nom", "Programme"}, {"updated_at", qint64(70)}});
        a.db->insert("culture_template_step",
                     Row{{"uuid", "cs1"},
                         {"template_uuid", "c1"},
                         {"tache_type_uuid", "t-archive"},
                         {"updated_at", qint64(70)}});
        a.db->insert("document_topics",
                     Row{{"uuid", "dt1"},
                         {"document_uuid", "d-archive"},
                         {"espece_uuid", "e-archive"},
                         {"page_start", 3},
                         {"updated_at", qint64(70)}});
        a.db->insert("espece_document",
                     Row{{"uuid", "ed1"},
                         {"espece_uuid", "e-archive"},
                         {"path", "espece_documents/e-archive/fiche.pdf"},
                         {"updated_at", qint64(70)}});
        a.add("espece_documents/e-archive/fiche.pdf", "fiche");
        a.db->insert("photo",
                     Row{{"uuid", "ph-e"},
                         {"path", "photos/especes/e-archive/p.jpg"},
                         {"type", "espece"},
                         {"espece_uuid", "e-archive"},
                         {"updated_at", qint64(70)}});
        a.add("photos/especes/e-archive/p.jpg", "espèce");
        a.db->insert("photo",
                     Row{{"uuid", "ph-w"},
                         {"path", "photos/bonsai_b1_Pin/travaux/travail_w1_Rempotage/w.jpg"},
                         {"type", "travail"},
                         {"bonsai_uuid", "b1"},
                         {"travail_uuid", "w1"},
                         {"tache_type_uuid", "t-archive"},
                         {"updated_at", qint64(70)}});
        a.add("photos/bonsai_b1_Pin/travaux/travail_w1_Rempotage/w.jpg", "travail");

        const ImportOutcome outcome = ImportExportService().importFromZip(a.write(f.env.home() + "/a.zip"));
        QVERIFY2(outcome.merged(), qPrintable(outcome.reason));

        const QStringList references = {"SELECT tache_type_uuid FROM travail",
                                        "SELECT tache_type_uuid FROM culture_template_step",
                                        "SELECT tache_type_uuid FROM photo WHERE uuid = 'ph-w'",
                                        "SELECT substrat_uuid FROM travaux_substrat",
                                        "SELECT espece_uuid FROM bonsai",
                                        "SELECT espece_uuid FROM photo WHERE uuid = 'ph-e'",
                                        "SELECT espece_uuid FROM espece_document",
                                        "SELECT espece_uuid FROM document_topics",
                                        "SELECT document_uuid FROM document_topics"};
        for (const QString &sql : references) {
            const QString value = live.scalar(sql).toString();
            QVERIFY2(value.endsWith("-local"), qPrintable(sql + " → " + value));
        }
        // A row whose reference followed is not an edit: it keeps its time
        // and does not travel again in the next delta.
        const QList<QPair<QString, QString>> rows = {
            {"travail", "w1"}, {"bonsai", "b1"},  {"travaux_substrat", "m1"}, {"culture_template_step", "cs1"},
            {"photo", "ph-e"}, {"photo", "ph-w"}, {"espece_document", "ed1"}, {"document_topics", "dt1"}};
        for (const auto &[table, uuid] : rows)
            QCOMPARE(live.scalar(QString("SELECT updated_at FROM %1 WHERE uuid = ?").arg(table), {uuid}).toLongLong(),
                     qint64(70));
        const ImportReport report = DbSnapshotService::loadReports().first();
        QStringList merged;
        for (const TableDiff &d : report.diffs)
            merged += d.mergedByName;
        merged.sort();
        QCOMPARE(merged, (QStringList{"e-archive", "s-archive", "t-archive"}));
        QVERIFY(!report.hasErrors());
    }

    // Each path column names files of one folder only: the database, a file
    // of the root beside it, or a way out is refused at the merge and told.
    void pathsOutsideTheirFolderAreRefused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("kept");

        QTest::newRow("cover naming the database") << "bonsai"
                                                   << "cover_photo_path"
                                                   << "ormelune.db" << false;
        QTest::newRow("cover in import/") << "pot"
                                          << "cover_photo_path"
                                          << "import/a.zip" << false;
        QTest::newRow("cover climbing out") << "travail"
                                            << "cover_photo_path"
                                            << "photos/../ormelune.db" << false;
        QTest::newRow("cover in photos/") << "bonsai"
                                          << "cover_photo_path"
                                          << "photos/bonsai_x_Pin/c.jpg" << true;
        QTest::newRow("species picture naming the database") << "espece"
                                                             << "photo_path"
                                                             << "ormelune.db" << false;
        QTest::newRow("species picture in espece_documents/") << "espece"
                                                              << "photo_path"
                                                              << "espece_documents/e/p.jpg" << false;
        QTest::newRow("species picture in photos/") << "espece"
                                                    << "photo_path"
                                                    << "photos/especes/e/p.jpg" << true;
        QTest::newRow("attachment naming the database") << "espece_document"
                                                        << "path"
                                                        << "ormelune.db" << false;
        QTest::newRow("attachment in photos/") << "espece_document"
                                               << "path"
                                               << "photos/x.pdf" << false;
        QTest::newRow("attachment in its folder") << "espece_document"
                                                  << "path"
                                                  << "espece_documents/e/x.pdf" << true;
    }

    void pathsOutsideTheirFolderAreRefused()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, path);
        QFETCH(bool, kept);
        ArchiveFixture f;
        ArchiveBuilder a(f.env.home() + "/build");
        Row row{{"uuid", "r1"}, {column, path}, {"updated_at", qint64(9)}};
        if (table == "bonsai" || table == "pot" || table == "espece")
            row.insert("nom", "Nom " + table);
        if (table == "travail")
            row.insert("bonsai_uuid", "b1");
        if (table == "espece_document")
            row.insert("espece_uuid", "e");
        a.db->insert(table, row);
        a.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin"}, {"updated_at", qint64(9)}});

        const ImportOutcome outcome = ImportExportService().importFromZip(a.write(f.env.home() + "/a.zip"));

        QVERIFY2(outcome.merged(), qPrintable(outcome.reason));
        const QString stored =
            f.db->scalar(QString("SELECT %1 FROM %2 WHERE uuid = 'r1'").arg(column, table)).toString();
        QCOMPARE(stored, kept ? path : QString());
        QCOMPARE(outcome.summary.refusedRows.size(), kept ? 0 : 1);
        if (!kept)
            QVERIFY2(outcome.summary.refusedRows.first().startsWith(
                         QString("%1 « r1 » : chemin « %2 » refusé").arg(table, path)),
                     qPrintable(outcome.summary.refusedRows.first()));
    }

    // A newer archive row naming a file outside its column's folder changes
    // nothing of the row the collection holds: neither its values, nor its
    // path, nor its time.
    void aRefusedPathLeavesTheLocalRowWhole_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("marker");
        QTest::newRow("tree cover") << "bonsai"
                                    << "cover_photo_path"
                                    << "nom";
        QTest::newRow("pot cover") << "pot"
                                   << "cover_photo_path"
                                   << "nom";
        QTest::newRow("work cover") << "travail"
                                    << "cover_photo_path"
                                    << "commentaire";
        QTest::newRow("species picture") << "espece"
                                         << "photo_path"
                                         << "nom";
        QTest::newRow("species attachment") << "espece_document"
                                            << "path"
                                            << "type";
    }
    void aRefusedPathLeavesTheLocalRowWhole()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, marker);
        ArchiveFixture f;
        const auto rowOf = [&](const QString &value, qint64 time) {
            Row row{{"uuid", "r1"}, {marker, value}, {"updated_at", time}};
            if (table == "travail")
                row.insert("bonsai_uuid", "b1");
            if (table == "espece_document")
                row.insert("espece_uuid", "e");
            return row;
        };
        f.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin"}, {"updated_at", qint64(9)}});
        Row local = rowOf("local", 5);
        if (table == "espece_document") {
            local.insert(column, "espece_documents/e/local.pdf");
            f.put("espece_documents/e/local.pdf", "ma fiche");
        }
        f.db->insert(table, local);
        ArchiveBuilder a(f.env.home() + "/build");
        Row remote = rowOf("archive", 9);
        remote.insert(column, "/etc/hostname");
        a.db->insert(table, remote);
        a.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin"}, {"updated_at", qint64(9)}});

        const ImportOutcome outcome = ImportExportService().importFromZip(a.write(f.env.home() + "/a.zip"));

        QVERIFY2(outcome.merged(), qPrintable(outcome.reason));
        const auto stored = [&](const QString &c) {
            return f.db->scalar(QString("SELECT %1 FROM %2 WHERE uuid = 'r1'").arg(c, table));
        };
        QCOMPARE(stored(marker).toString(), QString("local"));
        QCOMPARE(stored("updated_at").toLongLong(), qint64(5));
        if (table == "espece_document")
            QCOMPARE(stored(column).toString(), QString("espece_documents/e/local.pdf"));
        else
            QVERIFY(stored(column).toString() != "/etc/hostname");
        QCOMPARE(outcome.summary.refusedRows.size(), 1);
        QVERIFY2(outcome.summary.refusedRows.first().startsWith(
                     QString("%1 « r1 » : chemin « /etc/hostname » refusé").arg(table)),
                 qPrintable(outcome.summary.refusedRows.first()));
    }

    // A failure from below the import's own steps reaches the grower in
    // French, with one "❌".
    void databaseFailureIsToldInFrench()
    {
        ArchiveFixture f;
        ArchiveBuilder a(f.env.home() + "/build");
        a.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin"}, {"updated_at", qint64(9)}});
        const QString zip = a.write(f.env.home() + "/a.zip");
        // The covers of the trees, read inside the import.
        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "SELECT path, uuid FROM photo WHERE bonsai_uuid");
        const auto clearFault = qScopeGuard([] { SqliteDatabase::clearFaultsForTesting(); });
        const ImportOutcome outcome = ImportExportService().importFromZip(zip);
        QCOMPARE(outcome.kind, ImportOutcome::Kind::RolledBack);
        // Everything the import writes lies on the collection's disk: that disk is named.
        QCOMPARE(outcome.message(),
                 QString("❌ L’import a échoué : le disque de la collection (« %1 ») est plein. Votre "
                         "collection n’a pas été modifiée.")
                     .arg(f.root));
        QVERIFY(!f.db->scalar("SELECT 1 FROM bonsai WHERE uuid = 'b1'").isValid());
    }

    void hostileOwnerUuidsWriteNothingOutsidePhotos()
    {
        ArchiveFixture f;
        ArchiveBuilder a(f.env.home() + "/build");
        a.db->insert("photo",
                     Row{{"uuid", "p-evil"},
                         {"path", "photos/x/p.jpg"},
                         {"type", "espece"},
                         {"espece_uuid", "../../../evil"},
                         {"updated_at", qint64(5)}});
        a.db->insert("photo",
                     Row{{"uuid", "p-ok"},
                         {"path", "photos/x/p.jpg"},
                         {"type", "espece"},
                         {"espece_uuid", "e1"},
                         {"updated_at", qint64(5)}});
        a.add("photos/x/p.jpg", "jpeg");
        const QString zip = a.write(f.env.home() + "/a.zip");

        ImportExportService().importFromZip(zip);

        QVERIFY(!f.db->scalar("SELECT 1 FROM photo WHERE uuid = 'p-evil'").isValid());
        QCOMPARE(f.db->scalar("SELECT path FROM photo WHERE uuid = 'p-ok'").toString(),
                 QString("photos/especes/e1/p.jpg"));
        QCOMPARE(treeOf(f.root + "/photos").keys(), QStringList{"especes/e1/p.jpg"});
        QDirIterator it(QFileInfo(f.env.home()).absolutePath(), {"evil*"}, QDir::Files | QDir::Dirs,
                        QDirIterator::Subdirectories);
        QVERIFY(!it.hasNext());
    }

    void localFilesAndTimesStay()
    {
        ArchiveFixture f;
        SqliteDatabase &live = *f.db;
        live.execute("DELETE FROM substrat");
        live.insert("substrat", Row{{"uuid", "s-local"}, {"nom", "écorce"}, {"updated_at", qint64(3)}});
        live.insert("bonsai",
                    Row{{"uuid", "b1"},
                        {"nom", "Pin"},
                        {"cover_photo_path", "photos/bonsai_b1_Pin/c.jpg"},
                        {"cover_photo_uuid", "c1"},
                        {"updated_at", qint64(400)}});
        live.insert("photo",
                    Row{{"uuid", "c1"},
                        {"path", "photos/bonsai_b1_Pin/c.jpg"},
                        {"type", "cover"},
                        {"bonsai_uuid", "b1"},
                        {"updated_at", qint64(400)}});
        f.put("photos/bonsai_b1_Pin/c.jpg", "cover");
        f.put("photos/home/bonsai.jpg", "mon accueil");
        f.put("espece_documents/e1/fiche.pdf", "ma fiche");

        ArchiveBuilder a(f.env.home() + "/build");
        a.db->insert("substrat", Row{{"uuid", "s-archive"}, {"nom", "Écorce"}, {"updated_at", qint64(9)}});
        a.db->insert(
            "bonsai",
            Row{{"uuid", "b2"}, {"nom", "Orme"}, {"cover_photo_path", "/etc/passwd"}, {"updated_at", qint64(9)}});
        a.db->insert("travail", Row{{"uuid", "w2"}, {"bonsai_uuid", "b2"}, {"updated_at", qint64(9)}});
        a.db->insert(
            "travaux_substrat",
            Row{{"uuid", "m2"}, {"travail_uuid", "w2"}, {"substrat_uuid", "s-archive"}, {"updated_at", qint64(9)}});
        a.db->insert("espece_document",
                     Row{{"uuid", "d1"},
                         {"espece_uuid", "e1"},
                         {"path", "espece_documents/e1/fiche.pdf"},
                         {"updated_at", qint64(9)}});
        a.db->insert(
            "espece_document",
            Row{{"uuid", "d2"}, {"espece_uuid", "e1"}, {"path", "../../../../x.pdf"}, {"updated_at", qint64(9)}});
        a.add("photos/home/bonsai.jpg", "leur accueil");
        a.add("espece_documents/e1/fiche.pdf", "leur fiche");
        const QString zip = a.write(f.env.home() + "/a.zip");

        ImportExportService().importFromZip(zip);

        // Same key as the merge: Écorce finds écorce.
        QCOMPARE(live.scalar("SELECT substrat_uuid FROM travaux_substrat WHERE uuid = 'm2'").toString(),
                 QString("s-local"));
        // A cover that did not change is not re-dated.
        QCOMPARE(live.scalar("SELECT updated_at FROM bonsai WHERE uuid = 'b1'").toLongLong(), qint64(400));
        // Local files are never replaced; the archive's come in beside them.
        const auto bytes = [&](const QString &rel) {
            QFile file(f.root + "/" + rel);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
        };
        QCOMPARE(bytes("photos/home/bonsai.jpg"), QByteArray("mon accueil"));
        QCOMPARE(bytes("espece_documents/e1/fiche.pdf"), QByteArray("ma fiche"));
        const QString docPath = live.scalar("SELECT path FROM espece_document WHERE uuid = 'd1'").toString();
        QVERIFY(docPath.startsWith("espece_documents/e1/fiche_"));
        QCOMPARE(bytes(docPath), QByteArray("leur fiche"));
        QCOMPARE(QDir(f.root + "/photos/home").entryList(QDir::Files).size(), 2);
        // Paths naming something outside the data root are emptied.
        QVERIFY(!live.scalar("SELECT cover_photo_path FROM bonsai WHERE uuid = 'b2'").isValid());
        QCOMPARE(live.scalar("SELECT path FROM espece_document WHERE uuid = 'd2'").toString(), QString());
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestImportExportImport)
#include "test_import_export_import.moc"
