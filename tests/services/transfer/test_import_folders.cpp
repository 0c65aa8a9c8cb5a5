/*
 * Checks what importing an archive does to the folders on disk as well as to the rows that point
 * into them. Each test fills a live collection through an ArchiveFixture, gets an archive either
 * by exporting that collection or by building a foreign one with TransferArchiveBuilder, and
 * imports it. The first two tests compare listings of the tree taken before and after the import,
 * and the second also asks the audit for empty folders. The last one follows a single attachment
 * through its row, its bytes on disk and the log.
 */
#include "services/audit/db_audit_service.h"
#include "services/transfer/archive_fixture.h"
#include "services/transfer/import_export_service.h"
#include "services/transfer/transfer_archive_builder.h"

#include <QDirIterator>
#include <QtTest>

namespace ormelune {

namespace {

// Every folder and file of the collection's trees of pictures and
// attachments, root-relative, folders ending with "/".
QStringList folderTree(const QString &root)
{
    QStringList entries;
    // Only these two trees are listed, so an archive or build folder written elsewhere can't
    // disturb a comparison. The two top folders are not entries themselves, and one that doesn't
    // exist simply adds nothing.
    for (const char *top : {"photos", "espece_documents"}) {
        // Hidden entries count too: a leftover dot file would otherwise keep a folder in place
        // without showing in the listing.
        QDirIterator it(root + "/" + top, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The "/" lets an empty folder show up as an entry of its own and keeps it distinct
            // from a file of the same name.
            entries << QDir(root).relativeFilePath(path) + (it.fileInfo().isDir() ? "/" : "");
        }
    }
    // QDirIterator promises no order, and the lists are compared element by element.
    entries.sort();
    return entries;
}

// Runs a complete audit on each call and keeps the messages whose category equals the given text
// exactly. Returning the messages rather than a count lets a failed comparison show the first one
// that differs.
QStringList auditLines(const QString &category)
{
    QStringList found;
    for (const AuditIssue &issue : DbAuditService::runFullAudit().issues)
        if (issue.category == category)
            found << issue.message();
    return found;
}

} // namespace

// Qt Test runs each private slot as a test. Each one builds its own fixture, so none relies on
// rows or files left by another.
class TestImportFolders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An archive of the collection itself merges nothing: no folder is made,
    // none goes, no file moves; a tree or a pot without pictures gets no
    // empty folders.
    void importMergingNothingLeavesTheFolderTreeAsItWas()
    {
        ArchiveFixture f;
        SqliteDatabase &db = *f.db;
        db.insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin"}, {"updated_at", qint64(10)}});
        // This tree and the pot below have no photo row and no file, so a folder made for either
        // would appear as an extra entry.
        db.insert("bonsai", Row{{"uuid", "b2"}, {"nom", "Orme"}, {"updated_at", qint64(10)}});
        db.insert("pot", Row{{"uuid", "p1"}, {"nom", "Bleu"}, {"updated_at", qint64(10)}});
        db.insert("travail",
                  Row{{"uuid", "w1"}, {"bonsai_uuid", "b1"}, {"planned_date", qint64(5)}, {"updated_at", qint64(10)}});
        const QString face = "photos/bonsai_b1_Pin/faces/nebari.jpg";
        const QString work = "photos/bonsai_b1_Pin/travaux/travail_w1_travail/w.jpg";
        f.put(face, "face");
        f.put(work, "work");
        db.insert("photo",
                  Row{{"uuid", "ph1"},
                      {"path", face},
                      {"type", "nebari"},
                      {"bonsai_uuid", "b1"},
                      {"updated_at", qint64(10)}});
        db.insert("photo",
                  Row{{"uuid", "ph2"},
                      {"path", work},
                      {"type", "travail"},
                      {"bonsai_uuid", "b1"},
                      {"travail_uuid", "w1"},
                      {"updated_at", qint64(10)}});
        db.insert("espece", Row{{"uuid", "e1"}, {"nom", "Zelkova"}, {"updated_at", qint64(10)}});
        f.put("espece_documents/e1/fiche.pdf", "%PDF fiche");
        db.insert("espece_document",
                  Row{{"uuid", "d1"},
                      {"espece_uuid", "e1"},
                      {"path", "espece_documents/e1/fiche.pdf"},
                      {"updated_at", qint64(10)}});
        ImportExportService service;
        const QString archive = service.exportAll();
        // Taken after the export, so that only the import can account for a difference.
        const QStringList before = folderTree(f.root);

        const ImportOutcome outcome = service.importFromZip(archive);

        // Checked first because an import that was refused would leave the tree unchanged as well.
        QVERIFY2(outcome.merged(), qPrintable(outcome.reason));
        QCOMPARE(folderTree(f.root), before);
    }

    // A small import into a fresh installation leaves nothing for the audit
    // to call an empty folder.
    void smallImportLeavesNoEmptyFolder()
    {
        ArchiveFixture f;
        TransferArchiveBuilder a(f.env.home() + "/build");
        a.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin"}, {"updated_at", qint64(10)}});
        a.db->insert("bonsai", Row{{"uuid", "b2"}, {"nom", "Orme"}, {"updated_at", qint64(10)}});
        a.db->insert("pot", Row{{"uuid", "p1"}, {"nom", "Bleu"}, {"updated_at", qint64(10)}});
        a.db->insert("photo",
                     Row{{"uuid", "ph1"},
                         {"path", "photos/bonsai_b1_Pin/g.jpg"},
                         {"type", "galerie"},
                         {"bonsai_uuid", "b1"},
                         {"updated_at", qint64(10)}});
        a.add("photos/bonsai_b1_Pin/g.jpg", "gallery");

        const QString zip = a.write(f.env.home() + "/a.zip");
        // The fixture may already hold folders of its own; they are subtracted below so that only
        // additions are compared.
        const QStringList before = folderTree(f.root);

        const ImportOutcome outcome = ImportExportService().importFromZip(zip);

        QVERIFY2(outcome.merged(), qPrintable(outcome.reason));
        QStringList added = folderTree(f.root);
        for (const QString &entry : before)
            added.removeOne(entry);
        // The folder sorts before its file, being a prefix of it. Nothing may appear for b2 or p1,
        // which came in the same archive without pictures.
        QCOMPARE(added, (QStringList{"photos/bonsai_b1_Pin/", "photos/bonsai_b1_Pin/g.jpg"}));
        QCOMPARE(auditLines("Dossier vide"), QStringList());
    }

    // An attachment of a species merged by its name follows it into the
    // kept species' folder, never over a file there, and nothing false is
    // logged: whether the archive brings it or an earlier import left it in
    // the old folder.
    void attachmentFollowsItsSpeciesMergedByName_data()
    {
        // Column names must match the QFETCH calls in the test, which runs once per row below.
        QTest::addColumn<bool>("leftByEarlierImport");
        QTest::addColumn<bool>("nameTaken");
        QTest::newRow("brought by the archive") << false << false;
        QTest::newRow("brought by the archive, its name taken") << false << true;
        QTest::newRow("left in the old folder by an earlier import") << true << false;
    }
    void attachmentFollowsItsSpeciesMergedByName()
    {
        QFETCH(bool, leftByEarlierImport);
        QFETCH(bool, nameTaken);
        ArchiveFixture f;
        SqliteDatabase &live = *f.db;
        // Leaves the species inserted next as the only one that the archive's name can match.
        live.execute("DELETE FROM espece");
        // Same name as the archive's species but another uuid, and an older date (1 against 5):
        // the local uuid must survive even though the archive's row is newer.
        live.insert("espece", Row{{"uuid", "e-local"}, {"nom", "Érable"}, {"updated_at", qint64(1)}});
        if (nameTaken) {
            // The content differs from the archive's file, so the checks at the end can tell which
            // of the two lies under which name.
            f.put("espece_documents/e-local/fiche.pdf", "%PDF the grower's own");
            live.insert("espece_document",
                        Row{{"uuid", "d-own"},
                            {"espece_uuid", "e-local"},
                            {"path", "espece_documents/e-local/fiche.pdf"},
                            {"updated_at", qint64(1)}});
        }
        TransferArchiveBuilder a(f.env.home() + "/build");
        a.db->insert("espece", Row{{"uuid", "e-archive"}, {"nom", "Érable"}, {"updated_at", qint64(5)}});
        // When the attachment was left by an earlier import, the archive carries only the species
        // and this tree, which refers to it by the uuid that is merged away.
        a.db->insert("bonsai",
                     Row{{"uuid", "b1"}, {"nom", "Pin"}, {"espece_uuid", "e-archive"}, {"updated_at", qint64(70)}});
        if (leftByEarlierImport) {
            // The row already points at the kept species; its file stayed in
            // the folder of the one merged away.
            f.put("espece_documents/e-archive/fiche.pdf", "%PDF fiche");
            live.insert("espece_document",
                        Row{{"uuid", "ed1"},
                            {"espece_uuid", "e-local"},
                            {"path", "espece_documents/e-archive/fiche.pdf"},
                            {"updated_at", qint64(70)}});
        } else {
            // Same uuid, path and date as in the other branch, so the checks below hold for both.
            a.db->insert("espece_document",
                         Row{{"uuid", "ed1"},
                             {"espece_uuid", "e-archive"},
                             {"path", "espece_documents/e-archive/fiche.pdf"},
                             {"updated_at", qint64(70)}});
            a.add("espece_documents/e-archive/fiche.pdf", "%PDF fiche");
        }

        const ImportOutcome outcome = ImportExportService().importFromZip(a.write(f.env.home() + "/a.zip"));

        QVERIFY2(outcome.merged(), qPrintable(outcome.reason));
        // With fiche.pdf already taken in the kept folder, the incoming file gets a numbered name
        // instead of replacing it.
        const QString expected =
            nameTaken ? "espece_documents/e-local/fiche_1.pdf" : "espece_documents/e-local/fiche.pdf";
        QCOMPARE(live.scalar("SELECT espece_uuid FROM espece_document WHERE uuid = 'ed1'").toString(),
                 QString("e-local"));
        QCOMPARE(live.scalar("SELECT path FROM espece_document WHERE uuid = 'ed1'").toString(), expected);
        // Following its species is no edit of the attachment.
        QCOMPARE(live.scalar("SELECT updated_at FROM espece_document WHERE uuid = 'ed1'").toLongLong(), qint64(70));
        // Row and disk must agree: the path just checked in the row has to lead to the
        // attachment's own bytes.
        QFile moved(f.root + "/" + expected);
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(moved.readAll(), QByteArray("%PDF fiche"));
        if (nameTaken) {
            QFile own(f.root + "/espece_documents/e-local/fiche.pdf");
            QVERIFY(own.open(QIODevice::ReadOnly));
            QCOMPARE(own.readAll(), QByteArray("%PDF the grower's own"));
        }
        // The old folder must be gone, not merely emptied, including when it was already on disk
        // before the import.
        QVERIFY(!QFileInfo::exists(f.root + "/espece_documents/e-archive"));
        // The file did exist, only under its old path, so reporting it as missing would be false.
        // On failure the whole log is printed.
        QVERIFY2(!f.env.log().hasAnywhere("PDF espèce manquant"), qPrintable(f.env.log().all().join('\n')));
    }
};

} // namespace ormelune

// Runs on a QCoreApplication, so no display is needed. The .moc include that follows is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ormelune::TestImportFolders)
#include "test_import_folders.moc"
