/*
 * Runs imports of small archives into a fixture's collection, breaks many of them on purpose, and
 * checks what is left on disk and in the database. The usual path is to fill the collection,
 * snapshot it with stateOf(), write a zip, call importFromZip() with a failure armed or in a child
 * process that gets killed, then compare a new snapshot or run checkWhole(). Interrupted runs go
 * on through InterruptedImport, which plays the part of the next start. The step hook and the
 * failure counters are shared by the whole process, so cleanup() must clear them between tests.
 */
#include "services/transfer/archive_fixture.h"
#include "services/transfer/import_export_service.h"
#include "services/transfer/import_journal.h"
#include "services/transfer/import_placement.h"
#include "services/transfer/interrupted_import.h"
#include "services/transfer/transfer_archive_builder.h"
#include "utils/json_util.h"

#include <QDirIterator>
#include <QtTest>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace ormelune {

namespace {

// stateOf() reads these tables and no others, so a change the import makes in a table missing from
// this list would go unseen by the before and after comparisons.
const QStringList kTables = {"bonsai",       "pot",      "travail",         "photo",
                             "tache_type",   "espece",   "espece_document", "travaux_substrat",
                             "deletion_log", "documents"};

// What a grower has: every row of the collection's tables and every file of
// the photo tree and the species attachments.
struct State
{
    // Keyed by table name. Each row is flattened to text such as "uuid=b1|nom=Pin", so two
    // snapshots compare with a plain == and a failure prints something readable.
    QMap<QString, QStringList> rows;
    // Keyed by path relative to the collection's root, with the file's digest as value: a file
    // moved, rewritten or lost makes the maps differ.
    QMap<QString, QByteArray> files;
    // Kept apart from the files because an empty folder holds no file and would otherwise leave no
    // trace in the snapshot.
    QStringList folders;
};

// Lists the folders below root/folder at any depth, hidden ones included, as paths relative to
// root. A folder that does not exist gives an empty list.
QStringList foldersUnder(const QString &root, const QString &folder)
{
    QStringList folders;
    QDirIterator it(root + "/" + folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        folders.append(QDir(root).relativeFilePath(it.next()));
    // QDirIterator promises no order, so without the sort two equal trees could compare as
    // different.
    folders.sort();
    return folders;
}

// Takes the picture of the collection that the tests compare. It reads through f.db, so that
// handle must be open: a test that reset it to fork or to restore opens it again first.
State stateOf(ArchiveFixture &f)
{
    State s;
    for (const QString &table : kTables) {
        QStringList rows;
        // Rows come in rowid order, which makes the list repeatable, but also means that a row
        // deleted and inserted again elsewhere in the table shows as a difference.
        for (const Row &row : f.db->query("SELECT * FROM " + table + " ORDER BY rowid")) {
            // NULL is written out as a word, so a column that went from NULL to an empty text
            // still counts as a change: "path=NULL" against "path=".
            QStringList values;
            for (const auto &[column, value] : row.entries())
                values << column + "=" + (value.isValid() ? value.toString() : QString("NULL"));
            rows << values.join('|');
        }
        // An empty table is stored too, with an empty list, so every snapshot has the same keys.
        s.rows.insert(table, rows);
    }
    // The digest map's keys are relative to the folder it was asked about; the prefix added below
    // turns them into the form the rows use, which lets checkWhole() look up one in the other.
    const auto photos = filesWithDigests(f.root + "/photos");
    for (auto it = photos.begin(); it != photos.end(); ++it)
        s.files.insert("photos/" + it.key(), it.value());
    const auto docs = filesWithDigests(f.root + "/espece_documents");
    for (auto it = docs.begin(); it != docs.end(); ++it)
        s.files.insert("espece_documents/" + it.key(), it.value());
    s.folders = foldersUnder(f.root, "photos") + foldersUnder(f.root, "espece_documents");
    return s;
}

// A collection whose tree b1 the archive renames (its pictures must change
// folder), with a work picture in the folder the tree page used to name
// after the tree and the task.
void buildLocal(ArchiveFixture &f)
{
    SqliteDatabase &db = *f.db;
    // Local rows are dated 100 and the archive's changed rows 900, so the archive's version of b1
    // is the newer one and its name "Pin noir" wins. The task type has the same date and label on
    // both sides and gives the merge nothing to change.
    db.insert("tache_type",
              Row{{"uuid", "t-taille"},
                  {"libelle", "Taille test"},
                  {"created_at", qint64(100)},
                  {"updated_at", qint64(100)}});
    db.insert("bonsai",
              Row{{"uuid", "b1"},
                  {"nom", "Pin"},
                  {"cover_photo_path", "photos/bonsai_b1_Pin/cover.jpg"},
                  {"cover_photo_uuid", "c1"},
                  {"created_at", qint64(100)},
                  {"updated_at", qint64(100)}});
    // The work's cover names the same file as photo wp1, so a move of that picture has to be
    // followed here as well as in the photo table.
    db.insert("travail",
              Row{{"uuid", "w1"},
                  {"bonsai_uuid", "b1"},
                  {"tache_type_uuid", "t-taille"},
                  {"planned_date", qint64(100)},
                  {"cover_photo_path", "photos/bonsai_b1_Pin/travaux/travail_w1_Pin_Taille_test/p.jpg"},
                  {"cover_photo_uuid", "wp1"},
                  {"created_at", qint64(100)},
                  {"updated_at", qint64(100)}});
    // Adds a photo row of tree b1 together with its file. The bytes are "local " plus the uuid,
    // different for each picture, so a mix-up of two files changes a digest.
    // updatedPictureLeavesNoOldFile() relies on the exact text "local c1".
    const auto photo = [&](const char *uuid, const QString &path, const char *type, const QVariant &work) {
        db.insert("photo",
                  Row{{"uuid", uuid},
                      {"path", path},
                      {"type", type},
                      {"bonsai_uuid", "b1"},
                      {"travail_uuid", work},
                      {"tache_type_uuid", work.isValid() ? QVariant("t-taille") : QVariant()},
                      {"created_at", qint64(100)},
                      {"updated_at", qint64(100)}});
        f.put(path, QByteArray("local ") + uuid);
    };
    photo("c1", "photos/bonsai_b1_Pin/cover.jpg", "cover", QVariant());
    photo("f1", "photos/bonsai_b1_Pin/faces/n.jpg", "nebari", QVariant());
    photo("wp1", "photos/bonsai_b1_Pin/travaux/travail_w1_Pin_Taille_test/p.jpg", "travail", "w1");
    // The repairs every import runs first: the state compared is the one
    // they leave.
    DatabaseCore::instance().ensureTimestamps(db);
    // Both repairs have to run before the caller's first stateOf(); otherwise what they change
    // would look like damage done by a rolled back import.
    DatabaseCore::instance().ensureSchemaUpToDate(db);
}

// Writes the archive the failure tests import and returns the zip's path. It renames tree b1,
// brings a new tree b2 with a work and three pictures, adds one picture to b1, and brings a
// species with an attachment, so that the rows, pictures and documents steps each have something
// to do.
QString buildArchive(ArchiveFixture &f)
{
    TransferArchiveBuilder a(f.env.home() + "/build");
    a.db->insert("tache_type", Row{{"uuid", "t-taille"}, {"libelle", "Taille test"}, {"updated_at", qint64(100)}});
    a.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin noir"}, {"updated_at", qint64(900)}});
    // Tree b2 exists in the archive alone. Tests therefore look for it in the collection to learn
    // whether the import was committed.
    a.db->insert("bonsai", Row{{"uuid", "b2"}, {"nom", "Orme"}, {"updated_at", qint64(900)}});
    a.db->insert("travail",
                 Row{{"uuid", "w2"},
                     {"bonsai_uuid", "b2"},
                     {"tache_type_uuid", "t-taille"},
                     {"planned_date", qint64(900)},
                     {"updated_at", qint64(900)}});
    // Same idea as the helper in buildLocal(), with the tree as a parameter and the bytes "archive
    // " plus the uuid, so a digest also tells which side a file came from.
    const auto photo = [&](const char *uuid, const QString &path, const char *type, const char *tree,
                           const QVariant &work) {
        a.db->insert("photo",
                     Row{{"uuid", uuid},
                         {"path", path},
                         {"type", type},
                         {"bonsai_uuid", tree},
                         {"travail_uuid", work},
                         {"created_at", qint64(900)},
                         {"updated_at", qint64(900)}});
        a.add(path, QByteArray("archive ") + uuid);
    };
    photo("p2c", "photos/bonsai_b2_Orme/c.jpg", "cover", "b2", QVariant());
    photo("p2f", "photos/bonsai_b2_Orme/faces/g.jpg", "gauche", "b2", QVariant());
    photo("p2w", "photos/bonsai_b2_Orme/travaux/travail_w2_Taille_test/w.jpg", "travail", "b2", "w2");
    // This picture belongs to work w1, which the archive has no row for: the reference can only be
    // met by the row already in the collection.
    photo("p1n", "photos/bonsai_b1_Pin_noir/travaux/travail_w1_Taille_test/new.jpg", "travail", "b1", "w1");
    a.db->insert("espece", Row{{"uuid", "e1"}, {"nom", "Espèce d'essai"}, {"updated_at", qint64(900)}});
    a.db->insert("espece_document",
                 Row{{"uuid", "d1"},
                     {"espece_uuid", "e1"},
                     {"path", "espece_documents/e1/fiche.pdf"},
                     {"updated_at", qint64(900)}});
    a.add("espece_documents/e1/fiche.pdf", "fiche");
    return a.write(f.env.home() + "/archive.zip");
}

// Every path a row names, as the journal counts them.
QSet<QString> namedPathsOf(SqliteDatabase &db)
{
    QSet<QString> named;
    for (const Row &row : db.query("SELECT path AS p FROM photo UNION SELECT cover_photo_path FROM bonsai "
                                   "UNION SELECT cover_photo_path FROM pot UNION SELECT cover_photo_path FROM travail "
                                   "UNION SELECT photo_path FROM espece UNION SELECT path FROM espece_document"))
        if (const QString path = row.value("p").toString(); !path.isEmpty())
            named.insert(path);
    return named;
}

// After any end, committed or not: no row names a missing file, and every
// file that was not there before is named by a row.
void checkWhole(ArchiveFixture &f, const State &before)
{
    const QSet<QString> named = namedPathsOf(*f.db);
    for (const QString &path : named)
        QVERIFY2(QFileInfo(f.root + "/" + path).isFile(), qPrintable("row names a missing file: " + path));
    const State now = stateOf(f);
    // Files are excused by name, not by content: one that stood there before the import may stay
    // without a row, while a new one needs a row.
    for (auto it = now.files.begin(); it != now.files.end(); ++it)
        QVERIFY2(before.files.contains(it.key()) || named.contains(it.key()),
                 qPrintable("file no row names: " + it.key()));
}

// Tells whether an import's unpacking folder is still there. The name starts with a dot, so
// without QDir::Hidden the listing would be empty and the answer would be no in all cases.
bool hasExtractionFolder(const QString &root)
{
    return !QDir(root + "/import").entryList({".ormelune_import_*"}, QDir::Dirs | QDir::Hidden).isEmpty();
}

// Names the import passes to the step hook before its commit. They must match the import's own
// spelling: with a name that is never reached nothing fails, the import simply succeeds, and the
// tests driven by this list report it.
const QStringList kBeforeCommit = {"entites",  "journal_suppressions", "references",  "photos",
                                   "dossiers", "documents_especes",    "couvertures", "avant_validation"};
// Steps reached once the rows are committed. The tests use membership in this list to choose which
// end they expect, so a step put in the wrong list reverses the expectation.
const QStringList kAfterCommit = {"apres_validation", "fichiers_retires"};

} // namespace

class TestImportAtomic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function, and after each data row, even when the test
    // stopped early at a failed check. A hook or failure left armed would break the imports of the
    // tests that follow.
    void cleanup()
    {
        ImportExportService::setStepHookForTesting({});
        ImportPlacement::failCopiesForTesting(0);
        ImportJournal::failMarkerRemovalsForTesting(0);
    }

    // A complete import of the fixture: what the other tests compare with.
    void completeImportMovesTheRenamedTreesPictures()
    {
        // Local pictures c1, f1 and wp1 lie under photos/bonsai_b1_Pin, and the archive's newer
        // row calls the tree "Pin noir". The three must end under photos/bonsai_b1_Pin_noir, with
        // their rows following.
        ArchiveFixture f;
        buildLocal(f);
        const State before = stateOf(f);
        QCOMPARE(ImportExportService().importFromZip(buildArchive(f)).kind, ImportOutcome::Kind::Done);

        SqliteDatabase &db = *f.db;
        QCOMPARE(db.scalar("SELECT path FROM photo WHERE uuid = 'c1'").toString(),
                 QString("photos/bonsai_b1_Pin_noir/cover.jpg"));
        // The part of the path below the tree's folder is kept: faces/n.jpg stays faces/n.jpg.
        QCOMPARE(db.scalar("SELECT path FROM photo WHERE uuid = 'f1'").toString(),
                 QString("photos/bonsai_b1_Pin_noir/faces/n.jpg"));
        // A picture that must move anyway joins the work's folder named
        // after the task, beside the one the archive brought.
        QCOMPARE(db.scalar("SELECT path FROM photo WHERE uuid = 'wp1'").toString(),
                 QString("photos/bonsai_b1_Pin_noir/travaux/travail_w1_Taille_test/p.jpg"));
        QCOMPARE(db.scalar("SELECT path FROM photo WHERE uuid = 'p1n'").toString(),
                 QString("photos/bonsai_b1_Pin_noir/travaux/travail_w1_Taille_test/new.jpg"));
        // The work's cover has to follow its picture wp1 to the new place, or it would name a file
        // that is gone.
        QCOMPARE(db.scalar("SELECT cover_photo_path FROM travail WHERE uuid = 'w1'").toString(),
                 QString("photos/bonsai_b1_Pin_noir/travaux/travail_w1_Taille_test/p.jpg"));
        // The pictures of the new tree already have the right folder in the archive, so they keep
        // their paths.
        QCOMPARE(db.scalar("SELECT path FROM photo WHERE uuid = 'p2f'").toString(),
                 QString("photos/bonsai_b2_Orme/faces/g.jpg"));
        QCOMPARE(db.scalar("SELECT path FROM photo WHERE uuid = 'p2w'").toString(),
                 QString("photos/bonsai_b2_Orme/travaux/travail_w2_Taille_test/w.jpg"));
        // Moving a picture is no edit of it.
        QCOMPARE(db.scalar("SELECT SUM(updated_at) FROM photo WHERE uuid IN ('c1', 'f1', 'wp1')").toLongLong(),
                 qint64(300));
        // With its pictures moved away the old folder must go as well, not stay behind empty.
        QVERIFY(!QFileInfo::exists(f.root + "/photos/bonsai_b1_Pin"));
        QVERIFY(!QFileInfo::exists(ImportJournal::markerPath()));
        QVERIFY(!hasExtractionFolder(f.root));
        checkWhole(f, before);
    }

    // Two rows of the archive naming one picture file: each gets it, the
    // second where the first put it when the folder is the same.
    void twoRowsNamingOneFile()
    {
        // One zip entry serves three photo rows: x1 and x2 belong to tree b1, x3 to pot p1. The
        // first two share photos/bonsai_b1_Pin/c.jpg, while x3 must get a file in the pot's own
        // folder although its archive row names the tree's.
        ArchiveFixture f;
        TransferArchiveBuilder a(f.env.home() + "/build");
        a.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin"}, {"updated_at", qint64(9)}});
        a.db->insert("pot", Row{{"uuid", "p1"}, {"nom", "Bleu"}, {"updated_at", qint64(9)}});
        for (const char *uuid : {"x1", "x2"})
            a.db->insert("photo",
                         Row{{"uuid", uuid},
                             {"path", "photos/bonsai_b1_Pin/c.jpg"},
                             {"type", "bonsai"},
                             {"bonsai_uuid", "b1"},
                             {"updated_at", qint64(9)}});
        a.db->insert("photo",
                     Row{{"uuid", "x3"},
                         {"path", "photos/bonsai_b1_Pin/c.jpg"},
                         {"type", "pot"},
                         {"pot_uuid", "p1"},
                         {"updated_at", qint64(9)}});
        a.add("photos/bonsai_b1_Pin/c.jpg", "one picture");
        ImportExportService().importFromZip(a.write(f.env.home() + "/a.zip"));

        QCOMPARE(ArchiveFixture::column(*f.db, "SELECT uuid || ' ' || path FROM photo"),
                 QStringList({"x1 photos/bonsai_b1_Pin/c.jpg", "x2 photos/bonsai_b1_Pin/c.jpg",
                              "x3 photos/pot_p1_Bleu/c.jpg"}));
        // Both places are read back, since a picture moved to the second place instead of copied
        // would leave the first one without its file.
        for (const char *path : {"photos/bonsai_b1_Pin/c.jpg", "photos/pot_p1_Bleu/c.jpg"}) {
            QFile file(f.root + "/" + path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("one picture"));
        }
    }

    void failureAtAStepLeavesTheCollectionAsItWas_data()
    {
        // The row's value is either a step name for the hook or one of two special words, "copie"
        // and "abime", for which the test sets up another kind of failure.
        QTest::addColumn<QString>("step");
        for (const QString &step : kBeforeCommit)
            QTest::newRow(qPrintable(step)) << step;
        QTest::newRow("a picture that cannot be written (full disk)") << QString("copie");
        // Unpacked straight at its place: its checksum fails once it is written.
        QTest::newRow("a damaged picture, the last one") << QString("abime");
        // These rows fail after the commit, where undoing is no longer the right end; the test
        // expects the import to stand.
        for (const QString &step : kAfterCommit)
            QTest::newRow(qPrintable(step)) << step;
    }

    void failureAtAStepLeavesTheCollectionAsItWas()
    {
        // Arms one failure, imports, then checks one of two ends: committed with a warning and
        // finished by settle(), or rolled back with rows, files and folders equal to the first
        // snapshot.
        QFETCH(QString, step);
        ArchiveFixture f;
        buildLocal(f);
        const State before = stateOf(f);
        const QString zip = buildArchive(f);
        // No hook is set for this case or the next one: the error has to come out of the copying
        // or the unpacking itself, as it would in real use.
        if (step == "copie") {
            ImportPlacement::failCopiesForTesting(1, 2);
        } else if (step == "abime") {
            QFile file(zip);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            // The entry's data follows its local header, its name and its extra field.
            const QByteArray name = "photos/bonsai_b1_Pin_noir/travaux/travail_w1_Taille_test/new.jpg";
            // Entries come before the central directory in a zip, so the first match is taken as
            // the name in the entry's local header, not its second mention at the end of the file.
            const qsizetype at = bytes.indexOf(name);
            QVERIFY(at > 0);
            // The last two bytes before the name hold the extra field's length, low byte first.
            // Bytes 1C 00 give 28. The shift binds tighter than the |, so no brackets are needed.
            const int extra = quint8(bytes[at - 2]) | quint8(bytes[at - 1]) << 8;
            // For example, with the name at 1000, its 64 bytes and an extra field of 28, the data
            // starts at 1092.
            const qsizetype data = at + name.size() + extra;
            // Inverting the bits is sure to change the byte, whatever it was. No length or offset
            // moves, so the zip can still be opened and the fault shows when this entry is
            // unpacked.
            bytes[data] = char(~bytes[data]);
            // readAll() left the position at the end; without going back, the changed bytes would
            // be appended after the old ones instead of replacing them.
            file.seek(0);
            file.write(bytes);
        } else {
            // The import calls the hook at each step with its name, and the exception is thrown
            // from inside the import at the one that matches. The other steps pass untouched.
            ImportExportService::setStepHookForTesting([step](const QString &at) {
                if (at == step)
                    throw AppError("arrêt à " + at);
            });
        }

        const ImportOutcome outcome = ImportExportService().importFromZip(zip);

        // Both ends share these two facts: the copy made before the import is kept, and the
        // unpacking folder is removed, even when the import failed.
        QVERIFY(QFileInfo::exists(InterruptedImport::backupPath()));
        QVERIFY(!hasExtractionFolder(f.root));
        if (kAfterCommit.contains(step)) {
            // Committed: the import is done. What it had left to tidy is
            // told, and the next start finishes it without asking anything.
            QCOMPARE(outcome.kind, ImportOutcome::Kind::DoneWithWarnings);
            QVERIFY(outcome.summary.tidyingLeft);
            QVERIFY2(outcome.summary.warningText().contains("se terminera au prochain démarrage"),
                     qPrintable(outcome.summary.warningText()));
            // The archive's tree is present, which shows that the late failure did not take the
            // committed rows back.
            QVERIFY(f.db->scalar("SELECT 1 FROM bonsai WHERE uuid = 'b2'").isValid());
            // find() returning nothing means there is no question to put to the user; settle()
            // then does the remaining work and removes the marker.
            QVERIFY(!InterruptedImport::find());
            InterruptedImport::settle();
            QVERIFY(!QFileInfo::exists(ImportJournal::markerPath()));
            checkWhole(f, before);
        } else {
            // Here the import cleans up in the same run: the marker is already gone, with no call
            // to settle().
            QCOMPARE(outcome.kind, ImportOutcome::Kind::RolledBack);
            QVERIFY(!QFileInfo::exists(ImportJournal::markerPath()));
            const State after = stateOf(f);
            QCOMPARE(after.rows, before.rows);
            QCOMPARE(after.files, before.files);
            // Not even an empty folder of the import is left.
            QCOMPARE(after.folders, before.folders);
        }
        // The reason is text meant for the user, so the test looks for the part that names the
        // cause, not for the whole sentence.
        if (step == "abime")
            QVERIFY2(outcome.reason.contains("Archive endommagée"), qPrintable(outcome.reason));
        if (step == "copie") {
            // The disk that is full is the collection's, named in French.
            QVERIFY2(outcome.reason.contains(QString("le disque de la collection (« %1 ») est plein").arg(f.root)),
                     qPrintable(outcome.reason));
            QVERIFY2(outcome.reason.endsWith("Votre collection n’a pas été modifiée."), qPrintable(outcome.reason));
        }
    }

    // The process killed at each step boundary: a start then finds the
    // collection before the import or after it, never between.
    void killedAtAStepLeavesBeforeOrAfter_data()
    {
        QTest::addColumn<QString>("step");
        for (const QString &step : kBeforeCommit + kAfterCommit)
            QTest::newRow(qPrintable(step)) << step;
    }

    void killedAtAStepLeavesBeforeOrAfter()
    {
        // The import runs in a child process that kills itself at the chosen step, and the parent
        // then acts as the next start of the program. Unlike a thrown error, this leaves the
        // import no chance to tidy up after itself.
        QFETCH(QString, step);
        ArchiveFixture f;
        buildLocal(f);
        const State before = stateOf(f);
        const QString zip = buildArchive(f);
        // The connection must be closed before fork(): SQLite does not allow an open connection to
        // be carried into a child process. Parent and child each open their own.
        f.db.reset();
        DatabaseCore::instance().close();

        const pid_t child = ::fork();
        if (child == 0) {
            // Set in the child only. The parent has its own copy of the hook's variable after
            // fork(), so its later calls are not affected.
            ImportExportService::setStepHookForTesting([step](const QString &at) {
                // SIGKILL cannot be caught, so no destructor, catch block or rollback runs. If the
                // step is not reached, _exit() ends the child with 0 or 3 and keeps it from
                // running on into the parent's checks.
                if (at == step)
                    ::raise(SIGKILL);
            });
            ::_exit(ImportExportService().importFromZip(zip).merged() ? 0 : 3);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // An ordinary exit, code 0 or 3, means the step's name was never passed to the hook, and
        // the test must fail instead of checking an import that was not killed.
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, qPrintable(QString::number(status)));

        // What the next start does, before and after opening the database.
        const auto found = InterruptedImport::find();
        QVERIFY(found);
        QCOMPARE(found->committed, kAfterCommit.contains(step));
        // The date can be written out here because it is the import's own start time, which is
        // fixed in these tests.
        QVERIFY2(found->keptBackup.contains("backup_before_import_2026-03-15_10-00-00"), qPrintable(found->keptBackup));
        QVERIFY(QFileInfo(found->keptBackup).isFile());
        QVERIFY(!QFileInfo::exists(InterruptedImport::backupPath()));
        f.db = DatabaseCore::instance().database();
        InterruptedImport::settle();
        // settle() deals with the collection and the marker but leaves the unpacking folder, which
        // removeLeftovers() then takes. The 1 it returns is that folder.
        QVERIFY(hasExtractionFolder(f.root));
        QCOMPARE(InterruptedImport::removeLeftovers(), 1);

        QVERIFY(!QFileInfo::exists(ImportJournal::markerPath()));
        QVERIFY(!hasExtractionFolder(f.root));
        // Past the commit the whole import must be there; before it, rows and files must equal the
        // snapshot. No third result is accepted.
        if (kAfterCommit.contains(step)) {
            QVERIFY(f.db->scalar("SELECT 1 FROM bonsai WHERE uuid = 'b2'").isValid());
            checkWhole(f, before);
        } else {
            const State after = stateOf(f);
            QCOMPARE(after.rows, before.rows);
            QCOMPARE(after.files, before.files);
        }
    }

    // Killed once its rows are committed but before its report is written:
    // the collection holds the import, and the next start's tidying says
    // that no report tells it; a start after an import that wrote its report
    // has nothing to say.
    void killedBeforeItsReportTheStartTellsTheReportIsMissing_data()
    {
        // The step "rapport" is used here alone and is in neither of the two step lists.
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("missing");
        QTest::newRow("killed before the report") << "rapport" << true;
        QTest::newRow("killed before its files were tidied") << "fichiers_retires" << true;
        // Killed before the commit, the import is undone: there is nothing a report should have
        // told, so nothing is said to be missing.
        QTest::newRow("killed before the commit") << "avant_validation" << false;
    }
    void killedBeforeItsReportTheStartTellsTheReportIsMissing()
    {
        // Same fork and kill as in killedAtAStepLeavesBeforeOrAfter(), but the parent goes through
        // tidyAtStart(), whose return value carries the message for the user.
        QFETCH(QString, step);
        QFETCH(bool, missing);
        ArchiveFixture f;
        buildLocal(f);
        const QString zip = buildArchive(f);
        f.db.reset();
        DatabaseCore::instance().close();

        const pid_t child = ::fork();
        if (child == 0) {
            ImportExportService::setStepHookForTesting([step](const QString &at) {
                if (at == step)
                    ::raise(SIGKILL);
            });
            ::_exit(ImportExportService().importFromZip(zip).merged() ? 0 : 3);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, qPrintable(QString::number(status)));

        f.db = DatabaseCore::instance().database();
        // In this table missing has the same value as "was committed", so it also tells whether
        // tree b2 should be found.
        QCOMPARE(f.db->scalar("SELECT 1 FROM bonsai WHERE uuid = 'b2'").isValid(), missing);
        const auto left = InterruptedImport::tidyAtStart();
        // An empty result stands for nothing to say. When there is one, it names the archive and
        // carries no reason, since no error was met, only a report that was not written.
        QCOMPARE(left.has_value(), missing);
        if (missing) {
            QVERIFY(left->reportMissing);
            QVERIFY(left->reason.isEmpty());
            QCOMPARE(QFileInfo(left->archive).fileName(), QFileInfo(zip).fileName());
        }
        QVERIFY(!QFileInfo::exists(ImportJournal::markerPath()));
        // The tidying points out the missing report but does not write one in its place.
        QVERIFY(QDir(f.root + "/import_reports").entryList({"import_*.json"}).isEmpty());
    }

    // Going back to the copy made before the import, after the import was
    // committed and its old picture names removed: every row finds its
    // picture again, and nothing of the import is left.
    void restoringThePreImportCopyAfterACommittedImport()
    {
        ArchiveFixture f;
        buildLocal(f);
        const State before = stateOf(f);
        const QString zip = buildArchive(f);
        // The marker as a crash right after the commit would leave it.
        QByteArray marker;
        // This hook throws nothing: it copies the marker's bytes just after the commit and lets
        // the import run to its end. The old picture names are therefore really gone when the
        // marker is put back below.
        ImportExportService::setStepHookForTesting([&](const QString &at) {
            if (at == "apres_validation") {
                QFile m(ImportJournal::markerPath());
                m.open(QIODevice::ReadOnly);
                marker = m.readAll();
            }
        });
        ImportExportService().importFromZip(zip);
        QVERIFY(!marker.isEmpty());
        // Puts the saved marker back in place of the one the finished import removed, so that
        // find() sees a committed import that did not end.
        TestEnv::writeFile(ImportJournal::markerPath(), marker);
        // The handle is let go before restore() brings the older copy back, and a new one is
        // opened afterwards.
        f.db.reset();

        const auto found = InterruptedImport::find();
        QVERIFY(found && found->committed);
        InterruptedImport::restore(found->keptBackup);
        f.db = DatabaseCore::instance().database();
        // The database is now the one from before the import, while the files are those from after
        // it. settle() has to give the pictures their old names back and remove what the import
        // brought.
        InterruptedImport::settle();

        const State after = stateOf(f);
        QCOMPARE(after.rows, before.rows);
        QCOMPARE(after.files, before.files);
    }

    // The next import finds the marker of one that did not end: that
    // import's pre-import copy is kept under a dated name, not replaced.
    void nextImportKeepsTheCopyOfAnInterruptedOne()
    {
        // Plants the two things a killed import leaves, its backup and its marker, then runs a new
        // import over them. The planted backup is plain text, so it can be recognised later.
        ArchiveFixture f;
        buildLocal(f);
        const QString zip = buildArchive(f);
        f.put("backup_before_import.db", "the copy made before the interrupted import");
        // The kept copy's name comes from this time in the marker, not from the moment of the new
        // import: 1 March 2026 at 08:05 gives backup_before_import_2026-03-01_08-05-00.db.
        const qint64 started = QDateTime(QDate(2026, 3, 1), QTime(8, 5)).toMSecsSinceEpoch();
        f.put("import_en_cours.journal",
              "{\"started_at\":" + QByteArray::number(started) + ",\"archive\":\"a.zip\",\"backup\":\""
                  + InterruptedImport::backupPath().toUtf8() + "\"}\n");

        ImportExportService().importFromZip(zip);

        QFile kept(f.root + "/backup_before_import_2026-03-01_08-05-00.db");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("the copy made before the interrupted import"));
        // The new import has made its own backup at the usual path. A real database is far larger
        // than 1000 bytes, while the planted text has 43, so the size tells them apart.
        QVERIFY(QFileInfo(InterruptedImport::backupPath()).size() > 1000);
        QVERIFY(!QFileInfo::exists(ImportJournal::markerPath()));
    }

    // An archive of the collection itself, imported back: nothing moves,
    // nothing is re-dated, whatever the folders' names.
    void unchangedArchiveMovesNothing()
    {
        ArchiveFixture f;
        buildLocal(f);
        // Adds a work whose picture lies in the folder named after the task alone. With wp1 from
        // buildLocal(), both ways of naming a work's folder are present, and neither picture may
        // move.
        f.db->insert("travail",
                     Row{{"uuid", "w3"},
                         {"bonsai_uuid", "b1"},
                         {"tache_type_uuid", "t-taille"},
                         {"planned_date", qint64(100)},
                         {"created_at", qint64(100)},
                         {"updated_at", qint64(100)}});
        f.db->insert("photo",
                     Row{{"uuid", "wp3"},
                         {"path", "photos/bonsai_b1_Pin/travaux/travail_w3_Taille_test/q.jpg"},
                         {"type", "travail"},
                         {"bonsai_uuid", "b1"},
                         {"travail_uuid", "w3"},
                         {"tache_type_uuid", "t-taille"},
                         {"created_at", qint64(100)},
                         {"updated_at", qint64(100)}});
        f.put("photos/bonsai_b1_Pin/travaux/travail_w3_Taille_test/q.jpg", "q");
        const QString archive = ImportExportService().exportAll();
        // Taken after the export, so that nothing the export itself does to the collection is put
        // down to the import.
        const State before = stateOf(f);

        ImportExportService().importFromZip(archive);

        const State after = stateOf(f);
        QCOMPARE(after.files, before.files);
        QCOMPARE(after.rows, before.rows);
        // Its report holds the collection once: the snapshots before and
        // after the merge are written as the archive's own.
        const QStringList reports = QDir(f.root + "/import_reports").entryList({"import_*.json"}, QDir::Files);
        QCOMPARE(reports.size(), 1);
        QFile file(f.root + "/import_reports/" + reports.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Json report = parseJson(file.readAll());
        // A snapshot table equal to the archive's is stored as a reference under "sameAs" instead
        // of a second list of rows. Since nothing changed, both snapshots must use it for each of
        // their tables.
        for (const char *snapshot : {"before", "after"})
            for (const auto &[name, table] : report[snapshot]["tables"].items())
                QVERIFY2(table.contains("sameAs"),
                         qPrintable(QString("%1 %2").arg(snapshot, QString::fromStdString(name))));
    }

    // Owner folders are told apart by the whole uuid: with trees "a" and
    // "a_b" (pots "q" and "q_r", works "w" and "w_x"), the folder of one is
    // never taken for an older folder of the other.
    void picturesAreAlignedByTheWholeUuid_data()
    {
        // An empty tree, pot or work stands for NULL in the photo row. The stored path is where
        // the picture lies before the import, the expected one where it must lie after.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("pot");
        QTest::addColumn<QString>("work");
        QTest::addColumn<QString>("expected");
        // The folder "bonsai_a_b_Pin" also begins with "bonsai_a_", so a test on the prefix alone
        // would take it for tree a's older folder and move the picture to "bonsai_a_Pin". It must
        // stay.
        QTest::newRow("tree a in tree a_b's folder") << "photos/bonsai_a_b_Pin/x.jpg"
                                                     << "a"
                                                     << ""
                                                     << ""
                                                     << "photos/bonsai_a_b_Pin/x.jpg";
        QTest::newRow("tree a_b in its own folder") << "photos/bonsai_a_b_Pin/x.jpg"
                                                    << "a_b"
                                                    << ""
                                                    << ""
                                                    << "photos/bonsai_a_b_Pin/x.jpg";
        // The contrasting case: "bonsai_a_Vieux" really is tree a's folder under another name, so
        // the picture moves to the current one.
        QTest::newRow("tree a under its older name") << "photos/bonsai_a_Vieux/x.jpg"
                                                     << "a"
                                                     << ""
                                                     << ""
                                                     << "photos/bonsai_a_Pin/x.jpg";
        QTest::newRow("pot q in pot q_r's folder") << "photos/pot_q_r_Bleu/x.jpg"
                                                   << ""
                                                   << "q"
                                                   << ""
                                                   << "photos/pot_q_r_Bleu/x.jpg";
        // A work's picture lying in another work's folder is moved to its own, which here is named
        // after the task: travail_w_Taille_test.
        QTest::newRow("work w in work w_x's folder") << "photos/bonsai_a_Pin/travaux/travail_w_x_Taille_test/x.jpg"
                                                     << "a"
                                                     << ""
                                                     << "w"
                                                     << "photos/bonsai_a_Pin/travaux/travail_w_Taille_test/x.jpg";
        // The folder bears w's uuid, so it counts as the work's own even with an outdated ending,
        // and the picture stays.
        QTest::newRow("work w in its own folder") << "photos/bonsai_a_Pin/travaux/travail_w_Ancienne/x.jpg"
                                                  << "a"
                                                  << ""
                                                  << "w"
                                                  << "photos/bonsai_a_Pin/travaux/travail_w_Ancienne/x.jpg";
    }

    void picturesAreAlignedByTheWholeUuid()
    {
        QFETCH(QString, stored);
        QFETCH(QString, tree);
        QFETCH(QString, pot);
        QFETCH(QString, work);
        QFETCH(QString, expected);
        ArchiveFixture f;
        SqliteDatabase &db = *f.db;
        db.insert("tache_type", Row{{"uuid", "t-taille"}, {"libelle", "Taille test"}, {"updated_at", qint64(100)}});
        // Both trees must exist, as must both pots and both works below, so that each look-alike
        // folder has a real owner it could be confused with.
        for (const char *uuid : {"a", "a_b"})
            db.insert("bonsai", Row{{"uuid", uuid}, {"nom", "Pin"}, {"updated_at", qint64(100)}});
        for (const char *uuid : {"q", "q_r"})
            db.insert("pot", Row{{"uuid", uuid}, {"nom", "Bleu"}, {"updated_at", qint64(100)}});
        for (const char *uuid : {"w", "w_x"})
            db.insert("travail",
                      Row{{"uuid", uuid},
                          {"bonsai_uuid", "a"},
                          {"tache_type_uuid", "t-taille"},
                          {"updated_at", qint64(100)}});
        // Turns an empty column of the data table into NULL, since an empty text would be stored
        // as a uuid that matches no row.
        const auto orNull = [](const QString &v) { return v.isEmpty() ? QVariant() : QVariant(v); };
        db.insert("photo",
                  Row{{"uuid", "x"},
                      {"path", stored},
                      {"type", work.isEmpty() ? "bonsai" : "travail"},
                      {"bonsai_uuid", orNull(tree)},
                      {"pot_uuid", orNull(pot)},
                      {"travail_uuid", orNull(work)},
                      {"updated_at", qint64(100)}});
        f.put(stored, "x");
        TransferArchiveBuilder a(f.env.home() + "/build");
        // The archive holds one unrelated tree and no picture. Any move of photo x therefore comes
        // from the import aligning local pictures, not from a row in the archive.
        a.db->insert("bonsai", Row{{"uuid", "autre"}, {"nom", "Orme"}, {"updated_at", qint64(900)}});

        QCOMPARE(ImportExportService().importFromZip(a.write(f.env.home() + "/a.zip")).kind, ImportOutcome::Kind::Done);

        QCOMPARE(db.scalar("SELECT path FROM photo WHERE uuid = 'x'").toString(), expected);
        QVERIFY(QFileInfo(f.root + "/" + expected).isFile());
    }

    // An archive from a computer where the tree was renamed: its picture
    // comes in under the tree's new folder, and the file the row named
    // before goes, whether the archive's picture is the same or newer.
    void updatedPictureLeavesNoOldFile_data()
    {
        QTest::addColumn<QByteArray>("archiveBytes");
        // These are exactly the bytes buildLocal() writes for c1, so the archive's picture equals
        // the local one and differs in its path alone.
        QTest::newRow("same picture") << QByteArray("local c1");
        QTest::newRow("newer picture") << QByteArray("retouchée");
    }

    void updatedPictureLeavesNoOldFile()
    {
        QFETCH(QByteArray, archiveBytes);
        ArchiveFixture f;
        buildLocal(f);
        const State before = stateOf(f);
        TransferArchiveBuilder a(f.env.home() + "/build");
        a.db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin noir"}, {"updated_at", qint64(900)}});
        // The photo row is newer than the local one, 900 against 100, and already names the
        // renamed tree's folder.
        a.db->insert("photo",
                     Row{{"uuid", "c1"},
                         {"path", "photos/bonsai_b1_Pin_noir/cover.jpg"},
                         {"type", "cover"},
                         {"bonsai_uuid", "b1"},
                         {"created_at", qint64(100)},
                         {"updated_at", qint64(900)}});
        a.add("photos/bonsai_b1_Pin_noir/cover.jpg", archiveBytes);
        // The other computer still held the picture under the old name too.
        a.add("photos/bonsai_b1_Pin/cover.jpg", "local c1");

        const ImportOutcome outcome = ImportExportService().importFromZip(a.write(f.env.home() + "/a.zip"));

        QCOMPARE(outcome.kind, ImportOutcome::Kind::Done);
        QCOMPARE(f.db->scalar("SELECT path FROM photo WHERE uuid = 'c1'").toString(),
                 QString("photos/bonsai_b1_Pin_noir/cover.jpg"));
        QFile picture(f.root + "/photos/bonsai_b1_Pin_noir/cover.jpg");
        QVERIFY(picture.open(QIODevice::ReadOnly));
        // The new place must hold the archive's bytes, which in the second data row shows that the
        // old local picture was not simply moved there.
        QCOMPARE(picture.readAll(), archiveBytes);
        QVERIFY(!QFileInfo::exists(f.root + "/photos/bonsai_b1_Pin/cover.jpg"));
        checkWhole(f, before);
        // Every file the import left is named by a row.
        const QSet<QString> named = namedPathsOf(*f.db);
        // Stricter than checkWhole(), which lets files from before the import stay without a row:
        // here every file found must be named.
        for (const QString &file : stateOf(f).files.keys())
            QVERIFY2(named.contains(file), qPrintable("file no row names: " + file));
    }

    // A marker is a file on the disk: a path in it that leads out of the
    // photo tree and the attachments is neither made, read nor removed.
    void markerPathsOutsideThePhotoTreeAreRefused()
    {
        // The folder "dehors" stands beside the collection's root, so "../dehors/n.jpg" taken from
        // the root leads to a file that really exists. That way its survival is a result and not
        // an accident.
        ArchiveFixture f;
        const QString outside = QFileInfo(f.root).absolutePath() + "/dehors";
        TestEnv::writeFile(outside + "/secret.txt", "secret");
        TestEnv::writeFile(outside + "/n.jpg", "not the import's");
        f.put("photos/p.jpg", "picture");
        // The two rows name the targets of the marker's two L lines, one outside the collection
        // and one inside, so those targets are not files the database knows nothing about.
        f.db->insert("photo", Row{{"uuid", "x1"}, {"path", "../dehors/evil.jpg"}, {"type", "bonsai"}});
        f.db->insert("photo", Row{{"uuid", "x2"}, {"path", "photos/q.jpg"}, {"type", "bonsai"}});
        // The first L line goes from a picture inside to a place outside, the second from a file
        // outside to a place inside. Both directions are covered, then an outside file and an
        // outside folder.
        f.put("import_en_cours.journal",
              "{\"started_at\":1,\"archive\":\"a.zip\",\"backup\":\"\"}\n"
              "[\"L\",\"photos/p.jpg\",\"../dehors/evil.jpg\"]\n"
              "[\"L\",\"../dehors/secret.txt\",\"photos/q.jpg\"]\n"
              "[\"N\",\"../dehors/n.jpg\"]\n"
              "[\"D\",\"../dehors\"]\n"
              "[\"C\"]\n");

        InterruptedImport::settle();

        QVERIFY(!QFileInfo::exists(outside + "/evil.jpg"));
        // Were the second L line followed, the outside file's content would turn up here as a
        // picture of the collection.
        QVERIFY(!QFileInfo::exists(f.root + "/photos/q.jpg"));
        QVERIFY(QFileInfo::exists(outside + "/n.jpg"));
        QVERIFY(QFileInfo::exists(outside + "/secret.txt"));
        QVERIFY(f.env.log().hasAnywhere("🚨 Chemin du marqueur d'import refusé"));
        // Refused lines do not keep the marker alive; otherwise the same lines would be read again
        // at each start.
        QVERIFY(!QFileInfo::exists(ImportJournal::markerPath()));
    }

    // A marker that cannot be removed once the import ended, or once a start
    // tidied an interrupted one, says the import ended: no start asks about
    // it again, and the next one removes it.
    void markerThatCannotBeRemovedAsksNothing()
    {
        ArchiveFixture f;
        buildLocal(f);
        // Makes one removal fail. The import uses it up, so the settle() below can remove the
        // marker without the counter being reset.
        ImportJournal::failMarkerRemovalsForTesting(1);
        // The import still counts as Done, without warnings: a marker that stays behind is not a
        // failure of the import.
        QCOMPARE(ImportExportService().importFromZip(buildArchive(f)).kind, ImportOutcome::Kind::Done);
        QVERIFY(QFileInfo::exists(ImportJournal::markerPath()));
        // The file is there but find() reports nothing, because what it now says is that the
        // import ended.
        QVERIFY(!InterruptedImport::find());
        InterruptedImport::settle();
        QVERIFY(!QFileInfo::exists(ImportJournal::markerPath()));

        // A new marker replaces the old one, this time for an import that did not end, so find()
        // has something to report until settle() has run.
        f.put("import_en_cours.journal", "{\"started_at\":1,\"archive\":\"a.zip\",\"backup\":\"\"}\n[\"C\"]\n");
        QVERIFY(InterruptedImport::find());
        ImportJournal::failMarkerRemovalsForTesting(1);
        InterruptedImport::settle();
        QVERIFY(QFileInfo::exists(ImportJournal::markerPath()));
        QVERIFY(!InterruptedImport::find());
    }

    // With a progress told or not, the same leftovers go and the same stay.
    void leftoversOfKilledTransfersAreRemoved_data()
    {
        QTest::addColumn<bool>("told");
        QTest::newRow("unseen") << false;
        QTest::newRow("progress told") << true;
    }
    void leftoversOfKilledTransfersAreRemoved()
    {
        // Plants leftovers next to look-alikes that must stay, and runs the clean-up with or
        // without a progress callback.
        QFETCH(bool, told);
        ArchiveFixture f;
        f.put("exports/bonsai_export_2026-03-15T10-00-00.000.zip.part", "half");
        f.put("exports/bonsai_b1_Pin_2026-03-15T10-00-00.000.zip.part", "half");
        f.put("exports/bonsai_export_2026-03-14T10-00-00.000.zip", "whole");
        f.put("exports/notes.zip.part", "not ours");
        f.put("import/.ormelune_import_aB3dE9/unzip/ormelune.db", "unpacked");
        f.put("import/.ormelune_import_/x", "not a name we make");
        f.put("import/mes_archives/.ormelune_import_aB3dE9/x", "not in our folder");
        f.put("import/bonsai_export.zip", "to import");
        f.put("photos/p.zip.part", "a picture folder");

        QList<double> shares;
        // The three removed are the two unfinished exports whose names carry a date and time, and
        // the one unpacking folder, counted once whatever it holds.
        QCOMPARE(told ? InterruptedImport::removeLeftovers([&shares](double share) { shares.append(share); })
                      : InterruptedImport::removeLeftovers(),
                 3);
        if (told)
            QCOMPARE(shares.last(), 1.0);

        QCOMPARE(QDir(f.root + "/exports").entryList(QDir::Files, QDir::Name),
                 QStringList({"bonsai_export_2026-03-14T10-00-00.000.zip", "notes.zip.part"}));
        // The name ".ormelune_import_" with nothing after the last underscore stays, as do the zip
        // waiting to be imported and the user's own folder.
        QCOMPARE(QDir(f.root + "/import").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 QStringList({".ormelune_import_", "bonsai_export.zip", "mes_archives"}));
        QVERIFY(QFileInfo::exists(f.root + "/import/mes_archives/.ormelune_import_aB3dE9/x"));
        QVERIFY(QFileInfo::exists(f.root + "/photos/p.zip.part"));
    }

    // The start's tidying of a killed import tells its way to the end only
    // once everything it removes is gone: the pictures it placed, the
    // folders it made and what it had unpacked (tens of thousands of each
    // after a large import, minutes on a busy disk).
    void theTidyingsProgressEndsWithItsLastRemoval()
    {
        ArchiveFixture f;
        QByteArray marker = "{\"started_at\":1,\"archive\":\"a.zip\",\"backup\":\"\"}\n";
        // Each turn adds a folder line and a picture line to the marker, the placed picture itself
        // and its unpacked twin: 300 of each, enough for the progress to be told in several parts.
        for (int i = 0; i < 300; ++i) {
            const QByteArray folder = "photos/bonsai_b" + QByteArray::number(i) + "_Pin";
            marker += "[\"D\",\"" + folder + "\"]\n[\"N\",\"" + folder + "/p.jpg\"]\n";
            f.put(folder + "/p.jpg", "placed");
            f.put("import/.ormelune_import_aB3dE9/photos/" + folder + "/p.jpg", "unpacked");
        }
        f.put("import_en_cours.journal", marker);
        // Looks at the disk itself, so it can be asked in the middle of the tidying, from inside
        // the progress callback.
        const auto allGone = [&f] {
            return !QFileInfo::exists(f.root + "/import/.ormelune_import_aB3dE9")
                && QDir(f.root + "/photos").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
        };
        QList<double> shares;
        bool goneAtEnd = false;
        QVERIFY(!InterruptedImport::tidyAtStart([&](double share) {
            // The disk is checked at the first call that reports 1, before that share is added to
            // the list. Checking after tidyAtStart() returns would not show whether the end was
            // announced too early.
            if (share >= 1 && shares.indexOf(1.0) < 0)
                goneAtEnd = allGone();
            shares.append(share);
        }));
        // Progress may stand still but must not go back, even when the work passes from one kind
        // of removal to the next.
        QVERIFY(std::is_sorted(shares.begin(), shares.end()));
        QCOMPARE(shares.last(), 1.0);
        QVERIFY(goneAtEnd);
        QVERIFY(!QFileInfo::exists(ImportJournal::markerPath()));
    }
};

} // namespace ormelune

// Supplies main() with a QCoreApplication and no GUI, so no display is needed. The .moc file is
// included after it because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(ormelune::TestImportAtomic)
#include "test_import_atomic.moc"
