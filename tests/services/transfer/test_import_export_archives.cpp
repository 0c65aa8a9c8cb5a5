/*
 * Runs the full, delta and single-tree exports of ImportExportService against small throwaway
 * collections and checks what lands on disk. A test fills an ArchiveFixture with rows and files,
 * runs an export, reads the zip back with readArchive, then compares entry names, the manifest and
 * a reopened copy of the archived database. Expected file names and markers rely on the clock
 * standing at 2026-03-15T10:00:00.000 when the export starts. The write limit of ZipWriter and the
 * faults of SqliteDatabase are set through static calls that outlive a test, so they have to be
 * withdrawn afterwards.
 */
#include "platform/clock.h"
#include "platform/zip_writer.h"
#include "services/transfer/archive_fixture.h"
#include "services/transfer/import_export_service.h"
#include "support/progress_log.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtTest>
#include <sqlite3.h>

namespace ormelune {

namespace {

// The tag is repeated so that files differ by content and a mix-up of entries shows:
// picture("home") is 10 + 4 × 200 = 810 bytes. The repetition also compresses well, which keeps
// the check of stored against deflated entries meaningful.
QByteArray picture(const QString &tag, int repeat = 200)
{
    return QByteArray("JPEG-like ") + tag.toUtf8().repeated(repeat);
}

// The fixed seed gives the same bytes on each run. Random bytes barely compress, so a file made of
// them keeps its size in the archive whichever method is used, and a limit on written bytes is
// reached predictably.
QByteArray noise(int size)
{
    // The buffer starts with undefined content; the loop below writes each byte before anything
    // reads it.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator rng(7);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(rng.bounded(256));
    return bytes;
}

// Every row of the transfer tables dated long before the tests' marker, so
// that only the rows a test touches count as changed.
void ageAllRows(SqliteDatabase &db)
{
    // Each of these tables needs an updated_at column, or the UPDATE fails. The unit is
    // milliseconds, as returned by at(), so 1000 is one second after the epoch.
    for (const QString &table : ImportExportService::transferTables())
        db.execute(QStringLiteral("UPDATE %1 SET updated_at = 1000").arg(table));
}

// Gives milliseconds since the epoch. A string without an offset is read as local time, so the
// tests keep their rows days away from the marker and don't depend on the time zone of the
// machine.
qint64 at(const QString &iso)
{
    return QDateTime::fromString(iso, Qt::ISODate).toMSecsSinceEpoch();
}

} // namespace

// Qt Test runs the private slots as tests, calls a slot ending in _data first to fill the table of
// its namesake, and calls cleanup() after each test function and each data row. The tests build
// their own fixture, so they can run alone or in another order.
class TestImportExportArchives : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The limit is static and a failing QCOMPARE returns from a test at once, so the reset belongs
    // here and not at the end of the test that sets it. Without it the following exports would
    // fail too.
    void cleanup() { ZipWriter::failWritesAfterForTesting(-1); }

    // No photo or document row is inserted, so the files expected in the archive can only come
    // from walking the folders. The names are compared as a complete list, which makes an unwanted
    // entry fail as surely as a missing one.
    void fullArchiveHoldsEveryFileAndNothingElse()
    {
        ArchiveFixture f;
        f.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Érable"}});
        f.put("photos/bonsai_b1_Érable/faces/photo_1.jpg", picture("face"));
        f.put("photos/bonsai_b1_Érable/travaux/travail_w1_Taille/photo_2.jpg", picture("work"));
        f.put("photos/home/bonsai.jpg", picture("home"));
        // A folder whose name starts with a dot counts as hidden, and a directory walk that skips
        // hidden entries would lose this picture without a word.
        f.put("photos/.cache/hidden.jpg", picture("hidden"));
        // A backslash is a character of a name here: the file goes in as it is.
        f.put("photos/bonsai_b1_Érable/avant\\après.jpg", picture("backslash"));
        // A name no archive can carry is left out, and named.
        f.put("photos/retour\nà la ligne.jpg", picture("newline"));
        f.put("espece_documents/e1/notice.pdf", picture("%PDF"));
        // An empty folder leaves no entry: the expected list below has no trace of it.
        QDir().mkpath(f.root + "/photos/vide/galerie");
        // Never part of a transfer archive.
        f.put("biblio_documents/livre.pdf", picture("book"));
        f.put("biblio_documents/thumbnails/x.png", picture("thumb"));
        f.put("import/autre.zip", picture("zip"));
        f.put("backup_before_import.db", picture("backup"));
        // A link must not carry a file from elsewhere into the archive.
        TestEnv::writeFile(f.env.home() + "/secret.txt", "secret");
        QFile::link(f.env.home() + "/secret.txt", f.root + "/photos/lien.jpg");
        // A linked folder is the worse case: a walk that followed it would pull in whatever lies
        // under the home folder.
        QFile::link(f.env.home(), f.root + "/photos/dossier_lien");

        // The seconds matter little here: classic zip times have a two-second step, hence the
        // tolerance of 2 in the comparison below.
        const QDateTime photoTime(QDate(2024, 6, 1), QTime(8, 30, 12));
        QFile face(f.root + "/photos/bonsai_b1_Érable/faces/photo_1.jpg");
        // Qt can set a file time on an open file only, so the picture is opened although its
        // content stays as it is.
        QVERIFY(face.open(QIODevice::ReadWrite));
        QVERIFY(face.setFileTime(photoTime, QFileDevice::FileModificationTime));
        face.close();

        ProgressLog told;
        ImportExportService service(told.progress());
        QStringList leftOut;
        const QString path = service.exportAll(&leftOut);

        // The stamp is the clock's time with the colons turned into dashes, since a colon isn't
        // allowed in file names everywhere: 10:00:00.000 becomes 10-00-00.000.
        QCOMPARE(path, f.exports + "/bonsai_export_2026-03-15T10-00-00.000.zip");
        QCOMPARE(leftOut, QStringList{"photos/retour\nà la ligne.jpg"});
        // The finished zip must be alone in the folder, with no partial file beside it. A full
        // export writes no delta marker either.
        QCOMPARE(f.exportsContent(), QStringList{"bonsai_export_2026-03-15T10-00-00.000.zip"});
        QCOMPARE(f.leftInTemp(), QStringList());

        const QList<ArchiveEntry> entries = readArchive(path);
        QCOMPARE(
            sortedNames(entries),
            (QStringList{"espece_documents/e1/notice.pdf", "manifest.json", "ormelune.db", "photos/.cache/hidden.jpg",
                         "photos/bonsai_b1_Érable/avant\\après.jpg", "photos/bonsai_b1_Érable/faces/photo_1.jpg",
                         "photos/bonsai_b1_Érable/travaux/travail_w1_Taille/photo_2.jpg", "photos/home/bonsai.jpg"}));
        // Pictures are stored as they are (deflate gains nothing on them),
        // every other file is deflated, though these pictures would compress.
        for (const ArchiveEntry &e : entries)
            QVERIFY2(e.method == (e.name.endsWith(".jpg") ? ZIP_CM_STORE : ZIP_CM_DEFLATE), qPrintable(e.name));
        QCOMPARE(entryData(entries, "photos/home/bonsai.jpg"), picture("home"));
        QCOMPARE(entryData(entries, "photos/bonsai_b1_Érable/avant\\après.jpg"), picture("backslash"));
        QCOMPARE(entryData(entries, "espece_documents/e1/notice.pdf"), picture("%PDF"));
        // An absent entry would let this loop pass without checking anything; the comparison of
        // names above has already ruled that out.
        for (const ArchiveEntry &e : entries)
            if (e.name == "photos/bonsai_b1_Érable/faces/photo_1.jpg")
                QVERIFY(qAbs(qint64(e.mtime) - photoTime.toSecsSinceEpoch()) <= 2);

        // Compared byte for byte, so the order of the keys and the absence of spaces are part of
        // the expectation. Unlike the file name, createdAt keeps its colons.
        QCOMPARE(entryData(entries, "manifest.json"),
                 QByteArray(R"({"format":"OrmeluneExport","version":1,"db_version":21,)"
                            R"("createdAt":"2026-03-15T10:00:00.000","dbFile":"ormelune.db","photosDir":"photos/",)"
                            R"("especeDocsDir":"espece_documents/"})"));
        auto copy = f.archiveDb(entries);
        QCOMPARE(copy->scalar("SELECT nom FROM bonsai WHERE uuid = 'b1'").toString(), QString("Érable"));

        // Told in counts, stage after stage, each to its end: the files
        // gathered (what the walk found, not the rows announced), then the
        // entries written.
        QCOMPARE(told.wellFormed(), QString());
        // The six photos gathered include the one with a line break in its name, which is left out
        // later. The eight entries written are the five remaining photos, one species document,
        // the database and the manifest.
        QCOMPARE(told.ends(),
                 (QStringList{"Photos : 6 / 6", "Documents des espèces : 1 / 1", "Écriture de l’archive : 8 / 8"}));
    }

    // With no files to carry, the archive still has its two fixed entries and no entry for an
    // empty photos or documents folder.
    void emptyCollectionGivesDatabaseAndManifest()
    {
        ArchiveFixture f;
        const QList<ArchiveEntry> entries = readArchive(ImportExportService().exportAll());
        QCOMPARE(sortedNames(entries), (QStringList{"manifest.json", "ormelune.db"}));
    }

    // The rows tell a usable marker from an unusable one by the trees that travel. The usable ones
    // all fall on 10 March, between the tree dated 1 March and the one dated 12 March.
    void deltaHoldsExactlyTheChangedRows_data()
    {
        QTest::addColumn<QString>("marker"); // "-" = no marker file
        QTest::addColumn<QStringList>("trees");

        const QStringList both{"ancien", "nouveau"};
        QTest::newRow("no marker: everything dated") << "-" << both;
        // A marker that can't be read counts as no marker: the export carries too much rather than
        // dropping changes.
        QTest::newRow("unreadable marker") << "pas une date" << both;
        QTest::newRow("marker with milliseconds") << "2026-03-10T00:00:00.000" << QStringList{"nouveau"};
        // Six decimals must still parse. If this marker were taken for unreadable, "ancien" would
        // travel as well and the row would fail.
        QTest::newRow("marker with microseconds") << "2026-03-10T00:00:00.589793" << QStringList{"nouveau"};
        QTest::newRow("marker with a line break") << "2026-03-10T00:00:00.000\n" << QStringList{"nouveau"};
    }

    // Pairs of rows lie on either side of the marker, and their files follow them: the old picture
    // exists on disk, so its absence from the archive comes from the date of its row.
    void deltaHoldsExactlyTheChangedRows()
    {
        QFETCH(QString, marker);
        QFETCH(QStringList, trees);
        ArchiveFixture f;
        // Has to come before the inserts below, because it would overwrite their dates too.
        ageAllRows(*f.db);
        const qint64 before = at("2026-03-01T12:00:00");
        const qint64 after = at("2026-03-12T12:00:00");
        f.db->insert("bonsai", Row{{"uuid", "ancien"}, {"nom", "Ancien"}, {"updated_at", before}});
        f.db->insert("bonsai", Row{{"uuid", "nouveau"}, {"nom", "Nouveau"}, {"updated_at", after}});
        f.db->insert("pot", Row{{"uuid", "p1"}, {"nom", "Pot"}, {"updated_at", before}});
        f.db->insert("photo",
                     Row{{"uuid", "ph-old"},
                         {"path", "photos/bonsai_ancien_A/old.jpg"},
                         {"type", "cover"},
                         {"bonsai_uuid", "ancien"},
                         {"updated_at", before}});
        f.db->insert("photo",
                     Row{{"uuid", "ph-new"},
                         {"path", "photos/bonsai_nouveau_N/new.jpg"},
                         {"type", "cover"},
                         {"bonsai_uuid", "nouveau"},
                         {"updated_at", after}});
        f.db->insert(
            "espece_document",
            Row{{"uuid", "d1"}, {"espece_uuid", "e1"}, {"path", "espece_documents/e1/n.pdf"}, {"updated_at", after}});
        // This table is dated by deleted_at, not by updated_at, so the delta has to compare
        // another column here.
        f.db->insert("deletion_log", Row{{"uuid", "x"}, {"type", "bonsai"}, {"deleted_at", before}});
        // Has no date on purpose: reminders are expected in the archive whatever the marker says.
        f.db->insert("notifications", Row{{"uuid", "n1"}, {"title", "Rappel"}});
        f.put("photos/bonsai_ancien_A/old.jpg", picture("old"));
        f.put("photos/bonsai_nouveau_N/new.jpg", picture("new"));
        f.put("espece_documents/e1/n.pdf", picture("pdf"));
        if (marker != "-")
            f.put("exports/last_delta_export_timestamp.txt", marker.toUtf8());

        // The clock moves on while the export runs: the marker must keep the
        // moment it started.
        ProgressLog told;
        // The callback pushes the clock on by a minute when progress is reported. With a marker
        // taken at the end, a row edited during the export would be older than the marker and the
        // next delta would miss it.
        ImportExportService service(told.progress([] { Clock::advanceMs(60000); }));
        const QString path = service.exportDelta();

        // Checked down to the hour only, because the clock moves during the export and the minutes
        // in the name depend on when the stamp is taken.
        QVERIFY(QFileInfo(path).fileName().startsWith("bonsai_delta_2026-03-15T10-"));
        QFile markerFile(f.exports + "/last_delta_export_timestamp.txt");
        QVERIFY(markerFile.open(QIODevice::ReadOnly));
        QCOMPARE(markerFile.readAll(), QByteArray("2026-03-15T10:00:00.000"));
        QCOMPARE(f.leftInTemp(), QStringList());

        const QList<ArchiveEntry> entries = readArchive(path);
        // The species document is dated after the marker, so it belongs to each case. The old
        // picture joins when "ancien" does, that is without a usable marker.
        QStringList expectedNames{"espece_documents/e1/n.pdf", "manifest.json", "ormelune.db",
                                  "photos/bonsai_nouveau_N/new.jpg"};
        if (trees.contains("ancien"))
            expectedNames.append("photos/bonsai_ancien_A/old.jpg");
        expectedNames.sort();
        QCOMPARE(sortedNames(entries), expectedNames);

        auto copy = f.archiveDb(entries);
        QCOMPARE(ArchiveFixture::column(*copy, "SELECT uuid FROM bonsai"), trees);
        // Unchanged tables travel empty, the deletion log too; reminders whole.
        QCOMPARE(copy->scalar("SELECT COUNT(*) FROM pot").toLongLong(), qint64(trees.contains("ancien") ? 1 : 0));
        QCOMPARE(copy->scalar("SELECT COUNT(*) FROM deletion_log").toLongLong(),
                 qint64(trees.contains("ancien") ? 1 : 0));
        QCOMPARE(copy->scalar("SELECT COUNT(*) FROM notifications").toLongLong(), qint64(1));

        const QByteArray manifest = entryData(entries, "manifest.json");
        // A delta has the keys of a full export followed by exportType, which a full archive
        // lacks.
        QCOMPARE(manifestKeys(manifest),
                 (QStringList{"format", "version", "db_version", "createdAt", "dbFile", "photosDir", "especeDocsDir",
                              "exportType"}));
        QCOMPARE(parseJson(manifest)["exportType"], Json("delta"));
    }

    // Without a marker the first delta takes the tree and leaves a marker at 10:00:00.000. The
    // second starts five seconds later, finds nothing newer and still moves the marker to its own
    // start.
    void secondDeltaWithoutEditCarriesNothing()
    {
        ArchiveFixture f;
        f.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin"}});
        ImportExportService service;
        const QString first = service.exportDelta();
        // The archive name holds the time, so the clock has to move for the second file to get a
        // name of its own.
        Clock::advanceMs(5000);
        const QString second = service.exportDelta();

        QVERIFY(first != second);
        // Both database copies are open at the same time, so each is given its own label.
        auto copy1 = f.archiveDb(readArchive(first), "first");
        auto copy2 = f.archiveDb(readArchive(second), "second");
        QCOMPARE(copy1->scalar("SELECT COUNT(*) FROM bonsai").toLongLong(), qint64(1));
        for (const QString &table : ImportExportService::transferTables())
            QVERIFY2(copy2->scalar("SELECT COUNT(*) FROM " + table).toLongLong() == 0, qPrintable(table));
        QFile marker(f.exports + "/last_delta_export_timestamp.txt");
        QVERIFY(marker.open(QIODevice::ReadOnly));
        QCOMPARE(marker.readAll(), QByteArray("2026-03-15T10:00:05.000"));
    }

    // Covers paths as a photo row may hold them: written with other separators, on another
    // machine, or pointing where the export must not go. Each row gives the expected entry and the
    // line that must appear in the log.
    void deltaStoredPaths_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("file");  // created under the root ("@out/…": outside it); empty = none
        QTest::addColumn<QString>("entry"); // empty = no entry
        QTest::addColumn<QString>("logged");

        QTest::newRow("backslashes") << "photos\\bonsai_1_a\\p.jpg"
                                     << "photos/bonsai_1_a/p.jpg"
                                     << "photos/bonsai_1_a/p.jpg"
                                     << "📸 Copie photo delta : bonsai_1_a/p.jpg";
        // What comes before the photos folder is dropped and the rest is looked up under the
        // present root: D:\data\photos\bonsai_1_a\p.jpg gives photos/bonsai_1_a/p.jpg.
        QTest::newRow("drive letter of another machine") << "D:\\data\\photos\\bonsai_1_a\\p.jpg"
                                                         << "photos/bonsai_1_a/p.jpg"
                                                         << "photos/bonsai_1_a/p.jpg"
                                                         << "📸 Copie photo delta : bonsai_1_a/p.jpg";
        // With no photos folder to cut at, the file name alone is kept and looked up directly in
        // photos/.
        QTest::newRow("no photos folder in the path") << "C:\\Users\\x\\p.jpg"
                                                      << "photos/p.jpg"
                                                      << "photos/p.jpg"
                                                      << "📸 Copie photo delta : p.jpg";
        QTest::newRow("file missing")
            << "photos/bonsai_1_a/absent.jpg"
            << ""
            << ""
            << "⚠️ Fichier introuvable, non inclus dans l'archive : photos/bonsai_1_a/absent.jpg";
        // The target really exists, one level above the root, where the path leads once resolved.
        // The missing entry therefore proves a refusal and not a failed lookup.
        QTest::newRow("climbing out") << "photos/../../secret.txt"
                                      << "@out/secret.txt"
                                      << ""
                                      << "🚨 Chemin refusé pour l'archive : photos/../../secret.txt";
        QTest::newRow("file outside the data root") << "@out/notes.jpg"
                                                    << "@out/notes.jpg"
                                                    << ""
                                                    << "🚨 Fichier hors du dossier de données, non exporté";
    }

    void deltaStoredPaths()
    {
        QFETCH(QString, stored);
        QFETCH(QString, file);
        QFETCH(QString, entry);
        QFETCH(QString, logged);
        ArchiveFixture f;
        ageAllRows(*f.db);
        // The parent folder of the data root, so a file written there is outside the collection
        // but still on disk.
        const QString out = QFileInfo(f.root).absolutePath();
        stored.replace("@out", out);
        // Text with the @out mark is turned into an absolute path; other names are placed under
        // the root. An empty name creates nothing, as the row for a missing file needs.
        if (!file.isEmpty())
            TestEnv::writeFile(file.startsWith("@out") ? file.replace("@out", out) : f.root + "/" + file, "bytes");
        // Dated 14 March, after the marker of 10 March written below, so the delta selects this
        // row and has to deal with its path.
        f.db->insert(
            "photo",
            Row{{"uuid", "p1"}, {"path", stored}, {"type", "cover"}, {"updated_at", at("2026-03-14T00:00:00")}});
        f.put("exports/last_delta_export_timestamp.txt", "2026-03-10T00:00:00.000");

        const QList<ArchiveEntry> entries = readArchive(ImportExportService().exportDelta());

        QStringList expected{"manifest.json", "ormelune.db"};
        if (!entry.isEmpty())
            expected.append(entry);
        expected.sort();
        QCOMPARE(sortedNames(entries), expected);
        QVERIFY2(f.env.log().hasAnywhere(logged), qPrintable(f.env.log().all().join('\n')));
    }

    // An archive made to be given away holds the tree and what it uses (its
    // pot, species, works with their mix lines, pictures and reminders, its
    // programme links with their programmes and steps) and nothing else of
    // the sender's: no other tree, pot, reminder, library row, reference,
    // theme, preset or deletion, and no other tree's name anywhere in it.
    void singleTreeKeepsOnlyThatTree()
    {
        ArchiveFixture f;
        SqliteDatabase &db = *f.db;
        // The exact lists further down need these two tables to hold nothing but the rows inserted
        // here.
        db.execute("DELETE FROM tache_type");
        db.execute("DELETE FROM espece");
        db.insert("espece", Row{{"uuid", "e1"}, {"nom", "Érable du Japon"}});
        db.insert("espece", Row{{"uuid", "e2"}, {"nom", "Chêne"}});
        db.insert("espece_document", Row{{"uuid", "d1"}, {"espece_uuid", "e1"}, {"path", "espece_documents/e1/n.pdf"}});
        db.insert("pot", Row{{"uuid", "p1"}, {"nom", "Pot ovale"}});
        db.insert("tache_type", Row{{"uuid", "t1"}, {"libelle", "Rempotage"}});
        db.insert("tache_type", Row{{"uuid", "t2"}, {"libelle", "Taille"}});
        db.insert("substrat", Row{{"uuid", "s1"}, {"nom", "Akadama"}});
        db.insert("substrat", Row{{"uuid", "s2"}, {"nom", "Pouzzolane"}});
        db.insert("bonsai", Row{{"uuid", "a1"}, {"nom", "Érable du Japon"}, {"espece_uuid", "e1"}, {"pot_uuid", "p1"}});
        // This unusual name serves as a tracer. It is also put in a reminder and in an old table,
        // and the raw bytes of the archived database are searched for it at the end, which finds
        // remains that a query can't see.
        db.insert("bonsai", Row{{"uuid", "b2"}, {"nom", "ArbreSecretZoé"}, {"espece_uuid", "e2"}});
        db.insert("travail", Row{{"uuid", "wa"}, {"bonsai_uuid", "a1"}, {"tache_type_uuid", "t1"}});
        db.insert("travail", Row{{"uuid", "wb"}, {"bonsai_uuid", "b2"}, {"tache_type_uuid", "t2"}});
        db.insert("travaux_substrat", Row{{"uuid", "ma"}, {"travail_uuid", "wa"}, {"substrat_uuid", "s1"}});
        db.insert("travaux_substrat", Row{{"uuid", "mb"}, {"travail_uuid", "wb"}, {"substrat_uuid", "s2"}});
        const QStringList kept{"photos/bonsai_a1_E/cover.jpg", "photos/bonsai_a1_E/travaux/travail_wa_R/w.jpg"};
        db.insert("photo", Row{{"uuid", "pa"}, {"path", kept[0]}, {"type", "cover"}, {"bonsai_uuid", "a1"}});
        db.insert("photo", Row{{"uuid", "pw"}, {"path", kept[1]}, {"type", "travail"}, {"travail_uuid", "wa"}});
        db.insert("photo",
                  Row{{"uuid", "pb"}, {"path", "photos/bonsai_b2_S/b.jpg"}, {"type", "cover"}, {"bonsai_uuid", "b2"}});
        // The pot travels with its tree but this picture of it doesn't: the photos expected are
        // those of the tree and of its work.
        db.insert("photo", Row{{"uuid", "pp"}, {"path", "photos/pot_p1_P/p.jpg"}, {"type", "pot"}, {"pot_uuid", "p1"}});
        db.insert("pot", Row{{"uuid", "p2"}, {"nom", "Pot rond"}});
        // No work uses t3; it must come along through step s1 of programme c1. Its neighbour t4
        // hangs on c2, which the exported tree doesn't use.
        db.insert("tache_type", Row{{"uuid", "t3"}, {"libelle", "Engrais"}});
        db.insert("tache_type", Row{{"uuid", "t4"}, {"libelle", "Ligature"}});
        db.insert("notifications", Row{{"uuid", "n1"}, {"bonsai_uuid", "b2"}, {"title", "Arroser"}});
        db.insert("notifications",
                  Row{{"uuid", "na"},
                      {"bonsai_uuid", "a1"},
                      {"travail_uuid", "wa"},
                      {"title", "Rempotage — Érable du Japon 🌱"}});
        db.insert("notifications", Row{{"uuid", "nc"}, {"title", "Acheter de l'akadama"}, {"isCustom", 1}});
        // The hard case among the reminders: it belongs to programme c1, which does travel, but
        // has no tree of its own and names the other tree in its body. It must stay behind.
        db.insert(
            "notifications",
            Row{{"uuid", "ng"}, {"groupUuid", "c1"}, {"title", "Printemps"}, {"body", "ArbreSecretZoé — Engrais"}});
        db.insert("culture_template", Row{{"uuid", "c1"}, {"nom", "Printemps"}});
        db.insert("culture_template", Row{{"uuid", "c2"}, {"nom", "Automne"}});
        db.insert("culture_template_step",
                  Row{{"uuid", "s1"}, {"template_uuid", "c1"}, {"tache_type_uuid", "t3"}, {"mois", 4}});
        db.insert("culture_template_step",
                  Row{{"uuid", "s2"}, {"template_uuid", "c2"}, {"tache_type_uuid", "t4"}, {"mois", 10}});
        db.insert("bonsai_culture_template", Row{{"uuid", "la"}, {"bonsai_uuid", "a1"}, {"template_uuid", "c1"}});
        // Both trees follow c1, so the programme is kept while the link of the other tree has to
        // go.
        db.insert("bonsai_culture_template", Row{{"uuid", "lb"}, {"bonsai_uuid", "b2"}, {"template_uuid", "c1"}});
        db.insert("bonsai_culture_template", Row{{"uuid", "lc"}, {"bonsai_uuid", "b2"}, {"template_uuid", "c2"}});
        db.insert("documents", Row{{"uuid", "doc"}, {"title", "Livre"}, {"file_path", "biblio_documents/l.pdf"}});
        // Points at the species that is exported, yet must not travel: a link to a kept row isn't
        // enough for the library tables.
        db.insert("document_topics", Row{{"uuid", "top"}, {"document_uuid", "doc"}, {"espece_uuid", "e1"}});
        db.insert("deletion_log", Row{{"uuid", "gone"}, {"type", "bonsai"}, {"deleted_at", 5}});
        // Rows an older collection may still hold in a table of its own.
        db.execute("CREATE TABLE document_references (uuid TEXT, title TEXT)");
        db.execute("INSERT INTO document_references VALUES ('r1', 'ArbreSecretZoé')");
        // The files of the rows left behind exist as well, so their absence from the archive can't
        // be put down to a failed lookup.
        for (const QString &p :
             kept + QStringList{"photos/bonsai_b2_S/b.jpg", "photos/pot_p1_P/p.jpg", "espece_documents/e1/n.pdf"})
            f.put(p, picture(p));

        ProgressLog told;
        ImportExportService service(told.progress());
        const QString path = service.exportSingleBonsai("a1");

        // The uuid is followed by a separator, then the cleaned name, in which É and the spaces
        // become underscores. That is where the double underscore after a1 comes from.
        QCOMPARE(QFileInfo(path).fileName(), QString("bonsai_a1__rable_du_Japon_2026-03-15T10-00-00.000.zip"));
        QCOMPARE(f.leftInTemp(), QStringList());
        const QList<ArchiveEntry> entries = readArchive(path);
        QCOMPARE(sortedNames(entries), (QStringList{"manifest.json", "ormelune.db", kept[0], kept[1]}));

        const QByteArray manifest = entryData(entries, "manifest.json");
        // There is no especeDocsDir key here, in keeping with the species documents that stay
        // behind.
        QCOMPARE(manifestKeys(manifest),
                 (QStringList{"format", "version", "db_version", "createdAt", "dbFile", "photosDir", "exportType",
                              "bonsaiUuid", "bonsaiNom"}));
        QCOMPARE(parseJson(manifest)["bonsaiNom"], Json("Érable du Japon"));
        QCOMPARE(parseJson(manifest)["exportType"], Json("single_bonsai"));

        auto copy = f.archiveDb(entries);
        QCOMPARE(ArchiveFixture::column(*copy, "SELECT uuid FROM bonsai"), QStringList{"a1"});
        QCOMPARE(copy->scalar("SELECT pot_uuid FROM bonsai").toString(), QString("p1"));
        QCOMPARE(ArchiveFixture::column(*copy, "SELECT uuid FROM pot"), QStringList{"p1"});
        QCOMPARE(ArchiveFixture::column(*copy, "SELECT uuid FROM travail"), QStringList{"wa"});
        QCOMPARE(ArchiveFixture::column(*copy, "SELECT uuid FROM travaux_substrat"), QStringList{"ma"});
        QCOMPARE(ArchiveFixture::column(*copy, "SELECT uuid FROM photo"), (QStringList{"pa", "pw"}));
        // t1 arrives through the work and t3 through the programme step, so the export has to join
        // two sources.
        QCOMPARE(ArchiveFixture::column(*copy, "SELECT uuid FROM tache_type ORDER BY uuid"), (QStringList{"t1", "t3"}));
        QCOMPARE(ArchiveFixture::column(*copy, "SELECT uuid FROM substrat"), QStringList{"s1"});
        QCOMPARE(ArchiveFixture::column(*copy, "SELECT uuid FROM espece"), QStringList{"e1"});
        QCOMPARE(ArchiveFixture::column(*copy, "SELECT uuid FROM notifications"), QStringList{"na"});
        QCOMPARE(ArchiveFixture::column(*copy, "SELECT uuid FROM bonsai_culture_template"), QStringList{"la"});
        QCOMPARE(ArchiveFixture::column(*copy, "SELECT uuid FROM culture_template"), QStringList{"c1"});
        QCOMPARE(ArchiveFixture::column(*copy, "SELECT uuid FROM culture_template_step"), QStringList{"s1"});
        // The tables must still exist in the copy, emptied, or the COUNT itself would fail. That
        // includes document_references, which the test created by hand.
        for (const char *table : {"espece_document", "pdf_presets", "documents", "document_topics",
                                  "document_topic_types", "deletion_log", "document_references"})
            QVERIFY2(copy->scalar(QString("SELECT COUNT(*) FROM ") + table).toLongLong() == 0, table);
        copy.reset();
        // The other tree leaves no trace in the file, free pages included.
        QVERIFY(!entryData(entries, "ormelune.db").contains(QString("ArbreSecretZoé").toUtf8()));

        QCOMPARE(told.wellFormed(), QString());
        // Two photos gathered, then four entries written: those photos, the database and the
        // manifest.
        QCOMPARE(told.ends(), (QStringList{"Photos : 2 / 2", "Écriture de l’archive : 4 / 4"}));
    }

    // The exported tree has no work and no species, so the sets of rows to keep are empty. An
    // empty set must empty these tables, not lift the filter and let the rows of the other tree
    // through.
    void singleTreeWithoutWorksOrSpecies()
    {
        ArchiveFixture f;
        f.db->insert("bonsai", Row{{"uuid", "a1"}, {"nom", "Seul"}});
        f.db->insert("bonsai", Row{{"uuid", "b2"}, {"nom", "Autre"}});
        f.db->insert("travail", Row{{"uuid", "wb"}, {"bonsai_uuid", "b2"}, {"tache_type_uuid", "x"}});
        auto copy = f.archiveDb(readArchive(ImportExportService().exportSingleBonsai("a1")));
        for (const char *table : {"travail", "travaux_substrat", "tache_type", "substrat", "espece"})
            QVERIFY2(copy->scalar(QString("SELECT COUNT(*) FROM ") + table).toLongLong() == 0, table);
    }

    // The stem is what precedes the time stamp. The rows show the rule for odd characters: a run
    // of them becomes a single underscore, while letters, digits, dashes and underscores stay.
    void singleTreeFileName_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("stem");

        QTest::newRow("short uuid") << "a"
                                    << "Pin"
                                    << "bonsai_a_Pin_";
        // "../../" is one run and gives one underscore, then the space gives another: _x_y. No dot
        // or slash is left that could lead out of the exports folder.
        QTest::newRow("uuid with slashes and dots") << "../../x y"
                                                    << "Pin"
                                                    << "bonsai__x_y_Pin_";
        // The space, emoji, space and slash form one run, and the final backslash another, so the
        // name becomes Pin_noir_. The separator before the stamp adds the second underscore at the
        // end.
        QTest::newRow("name with emoji and slashes") << "u-1_2"
                                                     << "Pin 🌲 /noir\\"
                                                     << "bonsai_u-1_2_Pin_noir__";
        // 255 bytes left for "_<n>.zip.part": 9 before the name, 24 after it,
        // 14 kept for the suffix and the extensions.
        const QString longName = QString("Érable-").repeated(72).left(500);
        // The name is left 255 - 9 - 24 - 14 = 208 bytes. Once É is an underscore each character
        // takes one byte, so 208 characters fit. mid(0) makes a copy, because replace() changes
        // the string it is called on.
        QTest::newRow("500-character name")
            << "a" << longName << "bonsai_a_" + longName.mid(0).replace("É", "_").left(208) + "_";
    }

    void singleTreeFileName()
    {
        QFETCH(QString, uuid);
        QFETCH(QString, nom);
        QFETCH(QString, stem);
        ArchiveFixture f;
        f.db->insert("bonsai", Row{{"uuid", uuid}, {"nom", nom}});
        const QString path = ImportExportService().exportSingleBonsai(uuid);
        // A slash surviving from the uuid would show here as another folder.
        QCOMPARE(QFileInfo(path).absolutePath(), f.exports);
        QCOMPARE(QFileInfo(path).fileName(), stem + "2026-03-15T10-00-00.000.zip");
    }

    // QFAIL leaves the slot at once, so the check of the exports folder is reached only when the
    // export has thrown. The folder must then be empty, with no partial archive.
    void unknownTreeFails()
    {
        ArchiveFixture f;
        try {
            ImportExportService().exportSingleBonsai("nope");
            QFAIL("no failure");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), QString("❌ Ce bonsaï n’existe plus dans la collection : rien n’a été exporté."));
        }
        QCOMPARE(f.exportsContent(), QStringList());
    }

    void fullDiskLeavesNoArchive_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("full") << "full";
        QTest::newRow("delta") << "delta";
        QTest::newRow("single tree") << "single";
    }

    // Runs the three exports against a write limit that the picture alone exceeds, and checks that
    // a failure leaves neither an archive, nor temporary files, nor a moved marker.
    void fullDiskLeavesNoArchive()
    {
        QFETCH(QString, kind);
        ArchiveFixture f;
        f.db->insert("bonsai", Row{{"uuid", "a1"}, {"nom", "Pin"}});
        f.db->insert("photo", Row{{"uuid", "p1"}, {"path", "photos/bonsai_a1_Pin/p.jpg"}, {"bonsai_uuid", "a1"}});
        f.put("photos/bonsai_a1_Pin/p.jpg", noise(256 * 1024));
        // The delta must leave this marker as it was. Moving it after a failure would make the
        // next delta skip changes that no archive ever carried.
        f.put("exports/last_delta_export_timestamp.txt", "2020-01-01T00:00:00.000");
        // The limit is 102400 bytes and the picture has 262144, so writing breaks off part way
        // through the archive, once a partial file may already exist.
        ZipWriter::failWritesAfterForTesting(100 * 1024);

        ImportExportService service;
        try {
            if (kind == "full")
                service.exportAll();
            else if (kind == "delta")
                service.exportDelta();
            else
                service.exportSingleBonsai("a1");
            QFAIL("no failure");
        } catch (const AppError &e) {
            QVERIFY2(e.message().startsWith("❌ Espace disque insuffisant"), qPrintable(e.message()));
        }
        QCOMPARE(f.exportsContent(), QStringList{"last_delta_export_timestamp.txt"});
        QFile marker(f.exports + "/last_delta_export_timestamp.txt");
        QVERIFY(marker.open(QIODevice::ReadOnly));
        QCOMPARE(marker.readAll(), QByteArray("2020-01-01T00:00:00.000"));
        QCOMPARE(f.leftInTemp(), QStringList());
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM bonsai").toLongLong(), qint64(1));
    }

    // The database copy is written in the collection's work folder, on its
    // disk: a full disk there is told with that folder.
    void fullDiskForTheDatabaseCopyNamesItsFolder_data() { fullDiskLeavesNoArchive_data(); }
    // Here the failure comes earlier, while the database is copied, so the message must name the
    // work folder and not the place of the archive. The data rows are those of the previous test.
    void fullDiskForTheDatabaseCopyNamesItsFolder()
    {
        QFETCH(QString, kind);
        ArchiveFixture f;
        f.db->insert("bonsai", Row{{"uuid", "a1"}, {"nom", "Pin"}});
        // Makes the VACUUM INTO statement report a full disk, which spares the test from filling a
        // real one.
        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "VACUUM INTO");
        // cleanup() resets the zip limit but not this fault. The guard clears it however the slot
        // ends, including the early return of a failed check.
        const auto clearFault = qScopeGuard([] { SqliteDatabase::clearFaultsForTesting(); });

        ImportExportService service;
        try {
            if (kind == "full")
                service.exportAll();
            else if (kind == "delta")
                service.exportDelta();
            else
                service.exportSingleBonsai("a1");
            QFAIL("no failure");
        } catch (const AppError &e) {
            QCOMPARE(e.message(),
                     QString("❌ Espace disque insuffisant : la copie de la base n’a pas pu être écrite dans "
                             "« %1/.ormelune_tmp ». Libérez de la place sur ce disque puis recommencez "
                             "l’export.")
                         .arg(f.root));
        }
        // There was no marker at the start, so an empty folder also shows that a failed delta
        // doesn't create one.
        QCOMPARE(f.exportsContent(), QStringList());
        QCOMPARE(f.leftInTemp(), QStringList());
    }
};

} // namespace ormelune

// The tests need no window system, so the main function is the one without a GUI. The .moc file
// has to be included after the class, because a Q_OBJECT class declared in a .cpp file gets its
// meta-object code compiled here.
QTEST_GUILESS_MAIN(ormelune::TestImportExportArchives)
#include "test_import_export_archives.moc"
