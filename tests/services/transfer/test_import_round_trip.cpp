#include "platform/clock.h"
#include "repositories/espece_document_repository.h"
#include "repositories/espece_document_writes.h"
#include "repositories/travail_repository.h"
#include "services/care/work_actions.h"
#include "services/photos/photo_service.h"
#include "services/transfer/archive_fixture.h"
#include "services/transfer/import_export_service.h"
#include "services/transfer/transfer_archive_builder.h"

#include <QDirIterator>
#include <QtTest>

namespace ormelune {

namespace {

// Rows dated long before the imports of these tests: an import that gives
// a row its own time shows.
constexpr qint64 kLongAgo = 1700000000000;

// The tables whose rows carry their own pictures and times across.
const QStringList kTables = {"bonsai", "pot", "travail", "espece", "photo", "espece_document"};

// (table, uuid) → updated_at, for every row of kTables.
QMap<QString, qint64> timesOf(SqliteDatabase &db)
{
    QMap<QString, qint64> times;
    for (const QString &table : kTables)
        for (const Row &r : db.query(QString("SELECT uuid, updated_at FROM %1").arg(table)))
            times.insert(table + "/" + r.value("uuid").toString(), r.value("updated_at").toLongLong());
    return times;
}

// Every stored path: photo rows, covers, species pictures, attachments.
QMap<QString, QString> pathsOf(SqliteDatabase &db)
{
    QMap<QString, QString> paths;
    const QList<QPair<QString, QString>> columns = {{"photo", "path"},           {"bonsai", "cover_photo_path"},
                                                    {"pot", "cover_photo_path"}, {"travail", "cover_photo_path"},
                                                    {"espece", "photo_path"},    {"espece_document", "path"}};
    for (const auto &[table, column] : columns)
        for (const Row &r : db.query(QString("SELECT uuid, %1 AS p FROM %2").arg(column, table)))
            if (r.value("p").isValid())
                paths.insert(table + "/" + r.value("uuid").toString(), r.value("p").toString());
    return paths;
}

QStringList filesUnder(const QString &root)
{
    QStringList files;
    for (const QString &folder : {QString("photos"), QString("espece_documents")}) {
        QDirIterator it(root + "/" + folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(root).relativeFilePath(it.next()));
    }
    files.sort();
    return files;
}

// A grower's collection in small: a species with its picture and an
// attachment, a pot and two trees with their covers (one in faces/, as
// earlier versions stored it), works with their pictures, one of them in a
// folder named the older way (after the tree and the task).
void fillCollection(ArchiveFixture &f)
{
    SqliteDatabase &db = *f.db;
    qint64 time = kLongAgo;
    const auto picture = [&](const QString &uuid, const QString &path, Row owners) {
        owners.insert("uuid", uuid);
        owners.insert("path", path);
        owners.insert("created_at", time);
        owners.insert("updated_at", time);
        db.insert("photo", owners);
        f.put(path, "JPEG " + path.toUtf8());
        ++time;
    };
    db.insert("espece",
              Row{{"uuid", "e1"},
                  {"nom", "Érable du Japon"},
                  {"photo_path", "photos/especes/e1/photo_1.jpg"},
                  {"cover_photo_uuid", "ph-e"},
                  {"created_at", time},
                  {"updated_at", time}});
    picture("ph-e", "photos/especes/e1/photo_1.jpg", Row{{"type", "espece"}, {"espece_uuid", "e1"}});
    db.insert("espece_document",
              Row{{"uuid", "ed1"},
                  {"espece_uuid", "e1"},
                  {"path", "espece_documents/e1/fiche.pdf"},
                  {"created_at", time},
                  {"updated_at", time}});
    f.put("espece_documents/e1/fiche.pdf", "%PDF fiche");

    const QString potCover = "photos/" + PhotoService::potFolderName("p1", "Pot ovale") + "/photo_2.jpg";
    db.insert("pot",
              Row{{"uuid", "p1"},
                  {"nom", "Pot ovale"},
                  {"cover_photo_path", potCover},
                  {"cover_photo_uuid", "ph-p"},
                  {"created_at", time},
                  {"updated_at", time}});
    picture("ph-p", potCover, Row{{"type", "cover"}, {"pot_uuid", "p1"}});

    db.insert("tache_type", Row{{"uuid", "t1"}, {"libelle", "Ligature"}, {"created_at", time}, {"updated_at", time}});
    for (const QString &tree : {QString("b1"), QString("b2")}) {
        const QString name = tree == "b1" ? "Érable n°1" : "Pin n°2";
        const QString folder = "photos/" + PhotoService::bonsaiFolderName(tree, name);
        const QString cover = folder + (tree == "b1" ? "/photo_3.jpg" : "/faces/photo_3.jpg");
        db.insert("bonsai",
                  Row{{"uuid", tree},
                      {"nom", name},
                      {"espece_uuid", "e1"},
                      {"pot_uuid", "p1"},
                      {"cover_photo_path", cover},
                      {"cover_photo_uuid", "ph-c" + tree},
                      {"created_at", time},
                      {"updated_at", time}});
        picture("ph-c" + tree, cover, Row{{"type", "cover"}, {"bonsai_uuid", tree}});
        picture("ph-f" + tree, folder + "/faces/photo_4.jpg", Row{{"type", "nebari"}, {"bonsai_uuid", tree}});
        for (const QString &work : {QString("w1"), QString("w2")}) {
            const QString id = work + tree;
            // The second work of the second tree keeps the older folder name.
            const QString label = id == "w2b2" ? name + " Ligature" : QString("Ligature");
            const QString workFolder = folder + "/travaux/" + PhotoService::travailFolderName(id, label);
            const QString workCover = workFolder + "/photo_5.jpg";
            db.insert("travail",
                      Row{{"uuid", id},
                          {"bonsai_uuid", tree},
                          {"tache_type_uuid", "t1"},
                          {"planned_date", time},
                          {"commentaire", "Fil posé"},
                          {"cover_photo_path", workCover},
                          {"cover_photo_uuid", "ph-" + id},
                          {"created_at", time},
                          {"updated_at", time}});
            picture("ph-" + id, workCover,
                    Row{{"type", "travail"}, {"bonsai_uuid", tree}, {"travail_uuid", id}, {"tache_type_uuid", "t1"}});
            picture("ph-2" + id, workFolder + "/photo_6.jpg",
                    Row{{"type", "travail"}, {"bonsai_uuid", tree}, {"travail_uuid", id}, {"tache_type_uuid", "t1"}});
        }
    }
}

// Copies an archive out of a fixture's folders, which go with it.
QString keep(const QString &archive, const QString &folder)
{
    const QString kept = folder + "/" + QFileInfo(archive).fileName();
    QFile::copy(archive, kept);
    return kept;
}

// The files the rows name, each once.
QStringList namedFiles(const QMap<QString, QString> &paths)
{
    QStringList files = paths.values();
    files.sort();
    files.removeDuplicates();
    return files;
}

} // namespace

class TestImportRoundTrip : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Into a fresh installation, then from there into another: every
    // picture and attachment keeps its name (a file is never renamed for
    // the row that names it) and every row its time; the second trip
    // changes no path at all.
    void aRoundTripKeepsNamesAndTimes()
    {
        QTemporaryDir stash;
        QMap<QString, qint64> sourceTimes;
        QMap<QString, QString> sourcePaths;
        QString first, second;
        {
            ArchiveFixture f;
            fillCollection(f);
            sourceTimes = timesOf(*f.db);
            sourcePaths = pathsOf(*f.db);
            first = keep(ImportExportService().exportAll(), stash.path());
        }
        QMap<QString, QString> firstPaths;
        {
            ArchiveFixture f;
            Clock::setNow(QDateTime(QDate(2026, 3, 20), QTime(9, 0)));
            const ImportOutcome outcome = ImportExportService().importFromZip(first);
            QCOMPARE(outcome.kind, ImportOutcome::Kind::Done);
            QCOMPARE(timesOf(*f.db), sourceTimes);
            firstPaths = pathsOf(*f.db);
            // No file beside those the rows name: none came in a second time.
            const QStringList files = filesUnder(f.root);
            QCOMPARE(files, namedFiles(firstPaths));
            // Each path is the source's, but for the pictures of the older
            // folders, now in their owner's folder as this collection names
            // it, under their own name, their covers following them.
            for (auto it = sourcePaths.cbegin(); it != sourcePaths.cend(); ++it) {
                const QString now = firstPaths.value(it.key());
                static const QStringList moved = {"photo/ph-cb2", "bonsai/b2", "photo/ph-w2b2", "photo/ph-2w2b2",
                                                  "travail/w2b2"};
                if (moved.contains(it.key()))
                    QCOMPARE(QFileInfo(now).fileName(), QFileInfo(it.value()).fileName());
                else
                    QCOMPARE(now, it.value());
            }
            QVERIFY(firstPaths.value("photo/ph-w2b2") != sourcePaths.value("photo/ph-w2b2"));
            QCOMPARE(firstPaths.value("travail/w2b2"), firstPaths.value("photo/ph-w2b2"));
            QCOMPARE(firstPaths.value("bonsai/b2"), firstPaths.value("photo/ph-cb2"));
            second = keep(ImportExportService().exportAll(), stash.path());
        }
        {
            ArchiveFixture f;
            Clock::setNow(QDateTime(QDate(2026, 3, 25), QTime(9, 0)));
            QCOMPARE(ImportExportService().importFromZip(second).kind, ImportOutcome::Kind::Done);
            QCOMPARE(timesOf(*f.db), sourceTimes);
            QCOMPARE(pathsOf(*f.db), firstPaths);
            QCOMPARE(filesUnder(f.root), namedFiles(firstPaths));
        }
    }

    // A full archive, then a change on the source, then a delta: a fresh
    // installation that imports the full archive and then the delta has the
    // change.
    void aDeltaAfterTheFullArchiveCarriesItsChange()
    {
        QTemporaryDir stash;
        QString full, delta;
        {
            ArchiveFixture f;
            fillCollection(f);
            full = keep(ImportExportService().exportAll(), stash.path());
            f.put("exports/last_delta_export_timestamp.txt", Clock::now().toString(Qt::ISODateWithMs).toUtf8());
            Clock::advanceMs(3600000);
            f.db->execute("UPDATE bonsai SET notes = 'Rempoté en avril', updated_at = ? WHERE uuid = 'b1'",
                          {Clock::nowMs()});
            f.db->execute("UPDATE travail SET commentaire = 'Fil retiré', updated_at = ? WHERE uuid = 'w1b2'",
                          {Clock::nowMs()});
            f.db->execute("UPDATE pot SET notes = 'Fêlé', updated_at = ? WHERE uuid = 'p1'", {Clock::nowMs()});
            // A tree and a work whose pictures are in folders named the
            // older way: their covers move on import.
            f.db->execute("UPDATE bonsai SET notes = 'Incliné', updated_at = ? WHERE uuid = 'b2'", {Clock::nowMs()});
            f.db->execute("UPDATE travail SET commentaire = 'Fil posé serré', updated_at = ? WHERE uuid = 'w2b2'",
                          {Clock::nowMs()});
            delta = keep(ImportExportService().exportDelta(), stash.path());
        }
        ArchiveFixture f;
        Clock::setNow(QDateTime(QDate(2026, 3, 20), QTime(9, 0)));
        QCOMPARE(ImportExportService().importFromZip(full).kind, ImportOutcome::Kind::Done);
        QCOMPARE(ImportExportService().importFromZip(delta).kind, ImportOutcome::Kind::Done);
        QCOMPARE(f.db->scalar("SELECT notes FROM bonsai WHERE uuid = 'b1'").toString(), QString("Rempoté en avril"));
        QCOMPARE(f.db->scalar("SELECT commentaire FROM travail WHERE uuid = 'w1b2'").toString(), QString("Fil retiré"));
        QCOMPARE(f.db->scalar("SELECT notes FROM pot WHERE uuid = 'p1'").toString(), QString("Fêlé"));
        QCOMPARE(f.db->scalar("SELECT notes FROM bonsai WHERE uuid = 'b2'").toString(), QString("Incliné"));
        QCOMPARE(f.db->scalar("SELECT commentaire FROM travail WHERE uuid = 'w2b2'").toString(),
                 QString("Fil posé serré"));
        QCOMPARE(filesUnder(f.root), namedFiles(pathsOf(*f.db)));
    }

    // An archive of the collection imported into it merges nothing: no row,
    // path or file changes, not even a path stored in an older form.
    void anArchiveOfTheCollectionItselfChangesNothing()
    {
        ArchiveFixture f;
        fillCollection(f);
        f.db->execute("UPDATE photo SET path = 'D:\\Ormelune\\' || replace(path, '/', '\\') WHERE uuid = 'ph-fb1'");
        f.db->execute("UPDATE espece_document SET path = 'C:\\Ormelune\\espece_documents\\e1\\fiche.pdf'");
        const QMap<QString, qint64> times = timesOf(*f.db);
        const QMap<QString, QString> paths = pathsOf(*f.db);
        const QStringList files = filesUnder(f.root);
        const QString archive = ImportExportService().exportAll();
        Clock::advanceMs(3600000);

        QCOMPARE(ImportExportService().importFromZip(archive).kind, ImportOutcome::Kind::Done);

        QCOMPARE(timesOf(*f.db), times);
        QCOMPARE(pathsOf(*f.db), paths);
        QCOMPARE(filesUnder(f.root), files);
    }

    // A tree's notes set here and a comment of one of its works changed on the
    // other computer later: the other's delta brings the comment and leaves
    // the notes, as the work's edit did not change the tree there. A work
    // that does change the tree's substrate still carries it across.
    void aWorksEditLeavesTheTreesEditMadeElsewhere_data()
    {
        QTest::addColumn<bool>("newMix");
        QTest::newRow("comment only") << false;
        QTest::newRow("mix changed too") << true;
    }
    void aWorksEditLeavesTheTreesEditMadeElsewhere()
    {
        QFETCH(bool, newMix);
        QTemporaryDir stash;
        QString full, delta;
        {
            ArchiveFixture x;
            x.db->insert(
                "tache_type",
                Row{{"uuid", "t1"}, {"libelle", "Rempotage"}, {"substrat_mode", "auto"}, {"updated_at", kLongAgo}});
            x.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Orme"}, {"updated_at", kLongAgo}});
            x.db->insert("travail",
                         Row{{"uuid", "w1"},
                             {"bonsai_uuid", "b1"},
                             {"tache_type_uuid", "t1"},
                             {"done", 1},
                             {"done_date", kLongAgo},
                             {"planned_date", kLongAgo},
                             {"commentaire", "Racines taillées"},
                             {"updated_at", kLongAgo}});
            x.db->insert("travaux_substrat",
                         Row{{"uuid", "l1"},
                             {"travail_uuid", "w1"},
                             {"substrat_nom", "Akadama"},
                             {"pourcentage", 100},
                             {"updated_at", kLongAgo}});
            x.db->execute("UPDATE bonsai SET substrat = 'Akadama 100%'");
            full = keep(ImportExportService().exportAll(), stash.path());
        }
        {
            // The other computer takes the collection, and later changes
            // the comment of the work (and perhaps its mix).
            ArchiveFixture y;
            QCOMPARE(ImportExportService().importFromZip(full).kind, ImportOutcome::Kind::Done);
            y.put("exports/last_delta_export_timestamp.txt", Clock::now().toString(Qt::ISODateWithMs).toUtf8());
            Clock::setNow(QDateTime(QDate(2026, 3, 15), QTime(12, 0)));
            if (newMix)
                y.db->execute("UPDATE travaux_substrat SET substrat_nom = 'Kiryu', updated_at = ?", {Clock::nowMs()});
            Travail work = *TravailRepository::instance().fetchTravailByUuid("w1");
            Travail edited(work.bonsaiUuid(), work.tacheTypeUuid(), QString("Racines taillées court"), work.done,
                           work.plannedDate,
                           {.uuid = work.uuid(), .doneDate = work.doneDate, .createdAt = work.createdAt()});
            QCOMPARE(WorkActions::save(edited), 1);
            delta = keep(ImportExportService().exportDelta(), stash.path());
        }
        ArchiveFixture x;
        QCOMPARE(ImportExportService().importFromZip(full).kind, ImportOutcome::Kind::Done);
        Clock::setNow(QDateTime(QDate(2026, 3, 15), QTime(11, 0)));
        x.db->execute("UPDATE bonsai SET notes = 'Exposé plein sud', updated_at = ? WHERE uuid = 'b1'",
                      {Clock::nowMs()});
        Clock::setNow(QDateTime(QDate(2026, 3, 15), QTime(13, 0)));
        QCOMPARE(ImportExportService().importFromZip(delta).kind, ImportOutcome::Kind::Done);
        QCOMPARE(x.db->scalar("SELECT commentaire FROM travail WHERE uuid = 'w1'").toString(),
                 QString("Racines taillées court"));
        if (newMix) {
            // The tree changed there after it changed here: the newer row wins.
            QCOMPARE(x.db->scalar("SELECT substrat FROM bonsai WHERE uuid = 'b1'").toString(), QString("Kiryu 100%"));
            return;
        }
        QCOMPARE(x.db->scalar("SELECT notes FROM bonsai WHERE uuid = 'b1'").toString(), QString("Exposé plein sud"));
        QCOMPARE(x.db->scalar("SELECT substrat FROM bonsai WHERE uuid = 'b1'").toString(), QString("Akadama 100%"));
    }

    // A file attached in the species sheet reaches the other computer with
    // its row, in a full or a delta archive, also when that computer has the
    // species under another uuid (merged by its name), and also when an
    // earlier version stored the attachment's path absolute.
    void anAttachmentOfTheSheetTravels_data()
    {
        QTest::addColumn<bool>("delta");
        QTest::addColumn<bool>("mergedByName");
        QTest::addColumn<bool>("storedAbsolute");
        QTest::newRow("full archive") << false << false << false;
        QTest::newRow("delta archive") << true << false << false;
        QTest::newRow("species merged by name") << false << true << false;
        QTest::newRow("delta, species merged by name") << true << true << false;
        QTest::newRow("stored absolute earlier") << false << false << true;
        QTest::newRow("stored absolute earlier, delta, merged") << true << true << true;
    }

    void anAttachmentOfTheSheetTravels()
    {
        QFETCH(bool, delta);
        QFETCH(bool, mergedByName);
        QFETCH(bool, storedAbsolute);
        QTemporaryDir stash;
        QString archive;
        {
            ArchiveFixture f;
            f.db->insert("espece", Row{{"uuid", "e1"}, {"nom", "Pin noir"}, {"updated_at", kLongAgo}});
            const QString source = TestEnv::writeFile(f.env.home() + "/taille été.pdf", "%PDF taille");
            // The calls of the species sheet's "Joindre des documents".
            const QString copy = EspeceDocumentRepository::copyToAppDir(source, "e1");
            EspeceDocumentWrites::insertDocument(EspeceDocument("e1", copy, "pdf"));
            QCOMPARE(f.db->scalar("SELECT path FROM espece_document").toString(),
                     QString("espece_documents/e1/taille été.pdf"));
            if (storedAbsolute)
                f.db->execute("UPDATE espece_document SET path = ?", {f.root + "/espece_documents/e1/taille été.pdf"});
            archive =
                keep(delta ? ImportExportService().exportDelta() : ImportExportService().exportAll(), stash.path());
            QVERIFY(sortedNames(readArchive(archive)).contains("espece_documents/e1/taille été.pdf"));
        }
        ArchiveFixture f;
        const QString especeHere = mergedByName ? "z9" : "e1";
        if (mergedByName)
            f.db->insert("espece", Row{{"uuid", "z9"}, {"nom", "Pin noir"}, {"updated_at", kLongAgo}});
        const ImportOutcome outcome = ImportExportService().importFromZip(archive);
        QCOMPARE(outcome.kind, ImportOutcome::Kind::Done);
        QCOMPARE(outcome.summary.refusedRows, QStringList());
        QCOMPARE(f.db->scalar("SELECT espece_uuid FROM espece_document").toString(), especeHere);
        const QString stored = f.db->scalar("SELECT path FROM espece_document").toString();
        QCOMPARE(stored, "espece_documents/" + especeHere + "/taille été.pdf");
        QFile file(f.root + "/" + stored);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("%PDF taille"));
    }

    // A picture or attachment whose name is as long as the disk takes (255
    // bytes) leaves in the archive and comes in again: under its own name
    // when it is free, else under one cut to make room for the suffix.
    void aNameTheDiskTakesTravelsBothWays_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("taken");
        // "a", 125 "é" of two bytes, the extension: 255 bytes.
        const QString stem = "a" + QString(125, QChar(0x00E9));
        QTest::newRow("picture, name free") << "photos/bonsai_b1_Pin/" + stem + ".jpg" << false;
        QTest::newRow("picture, name taken") << "photos/bonsai_b1_Pin/" + stem + ".jpg" << true;
        QTest::newRow("attachment, name free") << "espece_documents/e1/" + stem + ".pdf" << false;
        QTest::newRow("attachment, name taken") << "espece_documents/e1/" + stem + ".pdf" << true;
    }

    void aNameTheDiskTakesTravelsBothWays()
    {
        QFETCH(QString, path);
        QFETCH(bool, taken);
        QCOMPARE(QFileInfo(path).fileName().toUtf8().size(), 255);
        const bool picture = path.startsWith("photos/");
        QTemporaryDir stash;
        QString archive;
        {
            ArchiveFixture f;
            f.db->insert("espece", Row{{"uuid", "e1"}, {"nom", "Pin noir"}, {"updated_at", kLongAgo}});
            f.db->insert("bonsai",
                         Row{{"uuid", "b1"}, {"nom", "Pin"}, {"espece_uuid", "e1"}, {"updated_at", kLongAgo}});
            if (picture)
                f.db->insert("photo",
                             Row{{"uuid", "ph1"},
                                 {"path", path},
                                 {"type", "cover"},
                                 {"bonsai_uuid", "b1"},
                                 {"updated_at", kLongAgo}});
            else
                f.db->insert("espece_document",
                             Row{{"uuid", "ed1"}, {"espece_uuid", "e1"}, {"path", path}, {"updated_at", kLongAgo}});
            f.put(path, "long name");
            archive = keep(ImportExportService().exportAll(), stash.path());
            QVERIFY(sortedNames(readArchive(archive)).contains(path));
        }
        ArchiveFixture f;
        if (taken)
            f.put(path, "another file");
        const ImportOutcome outcome = ImportExportService().importFromZip(archive);
        QCOMPARE(outcome.kind, ImportOutcome::Kind::Done);
        QCOMPARE(outcome.summary.refusedRows, QStringList());
        const QString stored = f.db->scalar(picture ? "SELECT path FROM photo WHERE uuid = 'ph1'"
                                                    : "SELECT path FROM espece_document WHERE uuid = 'ed1'")
                                   .toString();
        QFile file(f.root + "/" + stored);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("long name"));
        if (!taken) {
            QCOMPARE(stored, path);
            return;
        }
        QCOMPARE(QFileInfo(stored).path(), QFileInfo(path).path());
        QVERIFY(QFileInfo(stored).fileName().toUtf8().size() <= 255);
        QVERIFY2(QFileInfo(stored).fileName().endsWith(picture ? "_1.jpg" : "_1.pdf"), qPrintable(stored));
        QFile other(f.root + "/" + path);
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("another file"));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestImportRoundTrip)
#include "test_import_round_trip.moc"
