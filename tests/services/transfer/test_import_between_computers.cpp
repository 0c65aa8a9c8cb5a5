/*
 * Plays exchanges of archives between two installations inside one process, then checks the rows,
 * the picture files and the import report they leave. A typical scenario fills one side by SQL or
 * through the services, exports, switches to the other side and imports; the last one reopens a
 * single installation without an archive. Both sides share the process's singletons, the
 * USERPROFILE variable and the clock, so the order of calls is part of the scenario: opening one
 * side closes the other, and the clock is set before the edit it has to date. Conflicts are
 * settled on `updated_at` and on the time of a deletion, which is why the days and hours chosen
 * matter as much as the values written.
 */
#include "platform/clock.h"
#include "repositories/bonsai_repository.h"
#include "repositories/culture_template_repository.h"
#include "repositories/culture_template_writes.h"
#include "services/care/culture_template_service.h"
#include "services/care/work_actions.h"
#include "services/catalogue/bonsai_service.h"
#include "services/photos/photo_service.h"
#include "services/transfer/db_snapshot_service.h"
#include "services/transfer/deletion_log_apply.h"
#include "services/transfer/import_export_service.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/database_seed.h"
#include "storage/deletion_log_service.h"
#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace ormelune {

namespace {

// Milliseconds since the epoch, in November 2023: earlier than the dates the scenarios set on the
// clock, so a row stamped with it counts as older than an edit or a deletion made later in a test.
constexpr qint64 kLongAgo = 1700000000000;

// Uuids of rows a new database already holds. The tests update them without inserting them first,
// and rely on both installations having them under the same uuid; with another uuid the UPDATE
// would silently touch no row.
const QString kPinNoir = "9a1ed03e-95cc-4761-bc81-851cc66dcbc1"; // "Pin noir du Japon"
const QString kAchat = "34c32fe9-6059-4aba-8044-c32fe9e5ec51";   // task type "Achat"

// A day of March 2026 in local time: `at(15, 12)` is the 15th at noon. Both installations run in
// the same process and so in the same time zone, which lets the expected times be compared as
// milliseconds.
QDateTime at(int day, int hour)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, 0));
}

// Two installations on one machine, each with its own profile and so its
// own data root; one is open at a time, as the program opens one.
class TwoComputers
{
public:
    // Prepares both profiles but opens neither database: the first `x()` or `y()` does. A test can
    // therefore set the clock before that call to choose when an installation is created.
    TwoComputers()
    {
        m_env.installShippedAssets();
        QDir().mkpath(m_x.path() + "/Documents");
        QDir().mkpath(m_y.path() + "/Documents");
    }
    // Closes the database before the members go: the temporary folders delete themselves on
    // destruction, and Windows refuses to delete a file that is still open.
    ~TwoComputers() { close(); }

    // The reference lasts until the next `x()` or `y()`, which drops the connection behind it,
    // even when the same side is asked for again. The tests keep it in a block of its own for that
    // reason.
    SqliteDatabase &x() { return open(m_x); }
    SqliteDatabase &y() { return open(m_y); }
    // Belongs to the installation opened last, since `open()` initialises the paths again. Read it
    // after `x()` or `y()`, and build file paths from it at that moment rather than keeping it
    // across a switch.
    QString root() const { return AppPaths::getRoot(); }

    // An archive kept out of the installation that wrote it.
    QString keep(const QString &archive)
    {
        // The archive keeps its file name. `QFile::copy` refuses to overwrite, so a file kept
        // earlier under that name is removed first; the removal simply fails when there is none.
        const QString kept = m_stash.path() + "/" + QFileInfo(archive).fileName();
        QFile::remove(kept);
        QFile::copy(archive, kept);
        return kept;
    }
    // The next delta carries what changes from now on.
    void deltaFromNow()
    {
        // Writes into the export folder of the side that is open, with the time of the test clock.
        // Both must be right beforehand: open the side that will export, and set the clock to the
        // moment its delta should start from.
        TestEnv::writeFile(AppPaths::getExportDir() + "/last_delta_export_timestamp.txt",
                           Clock::now().toString(Qt::ISODateWithMs).toUtf8());
    }

private:
    // Switches the whole process to one profile. The order matters: the old database is closed
    // while the paths still belong to it, the variable is changed, and then the paths are worked
    // out again, before the database is asked for. Asking earlier would open the file of the other
    // side.
    SqliteDatabase &open(const QTemporaryDir &profile)
    {
        close();
        qputenv("USERPROFILE", QFile::encodeName(profile.path()));
        AppPaths::resetForTesting();
        AppPaths::init();
        m_db = DatabaseCore::instance().database();
        return *m_db;
    }
    // Lets go of this fixture's own share before closing the core, so that it does not keep the
    // connection alive. It also runs before the first opening, when `m_db` is still null and the
    // reset does nothing.
    void close()
    {
        m_db.reset();
        DatabaseCore::instance().close();
    }

    TestEnv m_env;
    // `m_stash` lies outside both profiles, so an archive can be read from one side after the
    // other has been closed. The folders are declared before `m_db` and therefore destroyed after
    // it.
    QTemporaryDir m_x, m_y, m_stash;
    std::shared_ptr<SqliteDatabase> m_db;
};

// A table name cannot be bound as an SQL parameter, so it is put into the text; the uuid is bound.
// The result is in milliseconds, to compare with `toMSecsSinceEpoch()`.
qint64 timeOf(SqliteDatabase &db, const QString &table, const QString &uuid)
{
    return db.scalar(QString("SELECT updated_at FROM %1 WHERE uuid = ?").arg(table), {uuid}).toLongLong();
}

// The diff of `table` in the newest import report.
TableDiff lastDiff(const QString &table)
{
    // Relies on the reports being listed newest first. Call it while the side that imported is
    // still open, before another import adds a report.
    const QList<ImportReport> reports = DbSnapshotService::loadReports();
    if (!reports.isEmpty())
        for (const TableDiff &d : reports.first().diffs)
            if (d.table == table)
                return d;
    // No report, or no entry for the table, gives an empty diff: its lists are then empty too,
    // rather than the call failing.
    return {};
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name ending in
// `_data`. There is no shared setup: a test creates its own `TwoComputers`, so rows and files do
// not pass from one to the next.
class TestImportBetweenComputers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // X sends its collection to Y, where the tree is renamed (so its
    // pictures' folder); X changes a work's comment twice, sending the first
    // change; Y takes it and sends its own changes back. The work keeps X's
    // time on Y although its cover's path is rewritten to Y's folder, so X's
    // later comment stays on X.
    void aTravellingRowKeepsItsTimeWhenItsPathsAreRewritten()
    {
        TwoComputers c;
        // The folder name is built from the uuid and the name of the tree, so renaming the tree
        // changes the path of what lies below it, this cover included.
        const QString workFolder = "photos/" + PhotoService::bonsaiFolderName("b1", "Orme") + "/travaux/"
            + PhotoService::travailFolderName("w1", "Ligature");
        const QString cover = workFolder + "/photo_1.jpg";
        {
            SqliteDatabase &x = c.x();
            // The label is one the program ships under a uuid of its own. Y therefore matches `t1`
            // by name, and that is what makes the later import of X's delta answer `merged()`.
            x.insert("tache_type", Row{{"uuid", "t1"}, {"libelle", "Ligature"}, {"updated_at", kLongAgo}});
            x.insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Orme"}, {"updated_at", kLongAgo}});
            x.insert("travail",
                     Row{{"uuid", "w1"},
                         {"bonsai_uuid", "b1"},
                         {"tache_type_uuid", "t1"},
                         {"planned_date", kLongAgo},
                         {"commentaire", "c0"},
                         {"cover_photo_path", cover},
                         {"cover_photo_uuid", "ph1"},
                         {"created_at", kLongAgo},
                         {"updated_at", kLongAgo}});
            // The same path stands in two rows, here and in the work's `cover_photo_path`. A
            // rename has to rewrite both, or the work would point into a folder that is gone.
            x.insert("photo",
                     Row{{"uuid", "ph1"},
                         {"path", cover},
                         {"type", "travail"},
                         {"bonsai_uuid", "b1"},
                         {"travail_uuid", "w1"},
                         {"tache_type_uuid", "t1"},
                         {"created_at", kLongAgo},
                         {"updated_at", kLongAgo}});
            TestEnv::writeFile(c.root() + "/" + cover, "JPEG cover");
            Clock::setNow(at(15, 9));
            // X's delta starts at 09:00 on the 15th: the rows above, stamped long before, fall
            // outside it, and the comment changed at 12:00 falls inside.
            c.deltaFromNow();
        }
        const QString full = c.keep(ImportExportService().exportAll());
        {
            SqliteDatabase &y = c.y();
            Clock::setNow(at(15, 10));
            QCOMPARE(ImportExportService().importFromZip(full).kind, ImportOutcome::Kind::Done);
            // Y's delta starts at 10:00, once the import is done. The rename of 11:00 comes after
            // that, and so does the 12:00 stamp the work will receive from X.
            c.deltaFromNow();
            Clock::setNow(at(15, 11));
            // The change of name is handed over as a callback, so the service runs it as part of
            // the move of the folder and the paths. The lambda stamps the tree itself, at 11:00;
            // the photo row is not restamped, as checked further down.
            PhotoService::renameOwner("bonsai", "b1", "Orme", "Orme du Japon", [&y] {
                y.execute("UPDATE bonsai SET nom = 'Orme du Japon', updated_at = ? WHERE uuid = 'b1'",
                          {Clock::nowMs()});
            });
            QVERIFY(y.scalar("SELECT path FROM photo WHERE uuid = 'ph1'").toString().contains("Orme_du_Japon"));
        }
        QString fromX;
        {
            SqliteDatabase &x = c.x();
            Clock::setNow(at(15, 12));
            x.execute("UPDATE travail SET commentaire = 'c1', updated_at = ? WHERE uuid = 'w1'", {Clock::nowMs()});
            fromX = c.keep(ImportExportService().exportDelta());
            Clock::setNow(at(15, 13));
            // Made after the export, so the archive holds `c1` of 12:00 while X now holds `c2` of
            // 13:00.
            x.execute("UPDATE travail SET commentaire = 'c2', updated_at = ? WHERE uuid = 'w1'", {Clock::nowMs()});
        }
        QString fromY;
        {
            SqliteDatabase &y = c.y();
            Clock::setNow(at(15, 14));
            // The work names X's task type, which this computer holds under
            // the bundled uuid of the same name: the report says so.
            QVERIFY(ImportExportService().importFromZip(fromX).merged());
            QCOMPARE(y.scalar("SELECT commentaire FROM travail WHERE uuid = 'w1'").toString(), QString("c1"));
            // The cover follows this computer's folder, the row keeps X's time.
            QVERIFY(y.scalar("SELECT cover_photo_path FROM travail WHERE uuid = 'w1'")
                        .toString()
                        .contains("Orme_du_Japon"));
            // The clock says 14:00 here. Had the rewritten cover stamped the row with that time,
            // Y's `c1` would look newer than X's `c2` of 13:00 and would replace it on the way
            // back. With 12:00 kept, 13:00 wins.
            QCOMPARE(timeOf(y, "travail", "w1"), at(15, 12).toMSecsSinceEpoch());
            // This row's path changed on Y with the rename, and its time did not: following a
            // folder does not count as an edit.
            QCOMPARE(timeOf(y, "photo", "ph1"), kLongAgo);
            fromY = c.keep(ImportExportService().exportDelta());
        }
        SqliteDatabase &x = c.x();
        Clock::setNow(at(15, 15));
        QCOMPARE(ImportExportService().importFromZip(fromY).kind, ImportOutcome::Kind::Done);
        // Y's archive was written when it held `c1` of 12:00, so X's row of 13:00 stays, with its
        // content and its time.
        QCOMPARE(x.scalar("SELECT commentaire FROM travail WHERE uuid = 'w1'").toString(), QString("c2"));
        QCOMPARE(timeOf(x, "travail", "w1"), at(15, 13).toMSecsSinceEpoch());
        // Y's rename reached X, the work's cover following it there too.
        QCOMPARE(x.scalar("SELECT nom FROM bonsai WHERE uuid = 'b1'").toString(), QString("Orme du Japon"));
        const QString coverHere = x.scalar("SELECT cover_photo_path FROM travail WHERE uuid = 'w1'").toString();
        // The two rows must agree on the path, and the file must be there on X's disk: X's own
        // picture has to follow the folder's new name, not just the text in the database.
        QCOMPARE(coverHere, x.scalar("SELECT path FROM photo WHERE uuid = 'ph1'").toString());
        QVERIFY(QFile::exists(c.root() + "/" + coverHere));
    }

    // X sends its collection to Y. On Y the grower deletes a tree with its
    // work, photos and mix lines, deletes a work of another tree, and
    // replaces a tree's cover. X changes the deleted work after that, and
    // sends every row again. Y keeps its deletions and their files away,
    // takes back the work X changed since, and the report tells both.
    void aDeletionHereStaysADeletion()
    {
        TwoComputers c;
        // Adds a photo row and its file together. The file goes under the root of the open
        // installation, so `db` must be that side's database. The trees here are named after their
        // uuid, hence `tree` passed twice, and an empty `work` is stored as NULL so that the photo
        // names no work.
        const auto photo = [&](SqliteDatabase &db, const QString &uuid, const QString &type, const QString &tree,
                               const QString &work, qint64 time) {
            const QString path = "photos/" + PhotoService::bonsaiFolderName(tree, tree) + "/" + uuid + ".jpg";
            db.insert("photo",
                      Row{{"uuid", uuid},
                          {"path", path},
                          {"type", type},
                          {"bonsai_uuid", tree},
                          {"travail_uuid", work.isEmpty() ? QVariant() : QVariant(work)},
                          {"created_at", time},
                          {"updated_at", time}});
            TestEnv::writeFile(c.root() + "/" + path, uuid.toUtf8());
        };
        {
            SqliteDatabase &x = c.x();
            // Leaves `s1` as the one substrate X sends, the one the mix lines `m1` and `m2` name.
            x.execute("DELETE FROM substrat");
            x.insert("substrat", Row{{"uuid", "s1"}, {"nom", "Mon mélange"}, {"updated_at", kLongAgo}});
            for (const char *tree : {"b1", "b2", "b3"})
                x.insert("bonsai", Row{{"uuid", tree}, {"nom", tree}, {"updated_at", kLongAgo}});
            for (const auto &[work, tree] : {std::pair{"w1", "b1"}, {"w2", "b2"}})
                x.insert("travail",
                         Row{{"uuid", work},
                             {"bonsai_uuid", tree},
                             {"planned_date", kLongAgo},
                             {"commentaire", "avant"},
                             {"created_at", kLongAgo},
                             {"updated_at", kLongAgo}});
            for (const char *line : {"m1", "m2"})
                x.insert(
                    "travaux_substrat",
                    Row{{"uuid", line}, {"travail_uuid", "w1"}, {"substrat_uuid", "s1"}, {"updated_at", kLongAgo}});
            x.insert("notifications",
                     Row{{"id", 7},
                         {"uuid", "n1"},
                         {"bonsai_uuid", "b1"},
                         {"travail_uuid", "w1"},
                         {"title", "Rempotage"},
                         {"dateTime", kLongAgo}});
            // Three pictures attached in different ways: `p1` to the tree that will be deleted,
            // `p2` to its work as well, and `old-cover` to `b3`, a tree that stays and merely
            // changes cover.
            photo(x, "p1", "bonsai", "b1", "", kLongAgo);
            photo(x, "p2", "travail", "b1", "w1", kLongAgo);
            photo(x, "old-cover", "cover", "b3", "", kLongAgo);
        }
        const QString full = c.keep(ImportExportService().exportAll());
        {
            SqliteDatabase &y = c.y();
            // The days decide the outcome: Y imports on the 10th and deletes on the 11th, X
            // changes `w2` on the 12th, and Y imports again on the 13th. Rows older than the 11th
            // stay deleted; `w2` is newer and returns.
            Clock::setNow(at(10, 9));
            QCOMPARE(ImportExportService().importFromZip(full).kind, ImportOutcome::Kind::Done);
            // The grower's deletions, each with its tombstone, as the
            // screens make them.
            Clock::setNow(at(11, 9));
            // The paths are read from Y's rows before these are deleted, as nothing else would
            // tell where the import put the files.
            QStringList goneFiles;
            for (const Row &r : y.query("SELECT path FROM photo WHERE uuid IN ('p1', 'p2', 'old-cover')"))
                goneFiles << r.value("path").toString();
            // Makes sure the first import really brought the pictures. Without it, the counts of
            // zero at the end would also hold for an import that did nothing.
            QCOMPARE(goneFiles.size(), 3);
            // Deletions and tombstones are written on the same connection in one transaction, so a
            // row cannot vanish without its trace. The listed rows go children first: mix lines
            // and photos, then the work `w1`, then its tree `b1`.
            y.transaction([&] {
                for (const auto &[table, uuid] : {std::pair{"travaux_substrat", "m1"},
                                                  {"travaux_substrat", "m2"},
                                                  {"photo", "p1"},
                                                  {"photo", "p2"},
                                                  {"travail", "w1"},
                                                  {"bonsai", "b1"},
                                                  {"travail", "w2"},
                                                  {"photo", "old-cover"}}) {
                    y.execute(QString("DELETE FROM %1 WHERE uuid = ?").arg(table), {uuid});
                    DeletionLogService::instance().log(y, uuid, table);
                }
                // The reminder gets no tombstone. X's second archive still has it, so it has to
                // stay away because its work and its tree were deleted here.
                y.execute("DELETE FROM notifications WHERE uuid = 'n1'");
            });
            // The SQL above leaves the files on disk, so they are removed by hand. `std::as_const`
            // keeps the loop from detaching the list.
            for (const QString &path : std::as_const(goneFiles))
                QVERIFY(QFile::remove(c.root() + "/" + path));
            photo(y, "new-cover", "cover", "b3", "", at(11, 9).toMSecsSinceEpoch());
        }
        QString again;
        {
            SqliteDatabase &x = c.x();
            Clock::setNow(at(12, 9));
            // One day after Y's deletion, which makes this the one deleted row with a later
            // version on X. The full export that follows sends the others again with their old
            // times.
            x.execute("UPDATE travail SET commentaire = 'après', updated_at = ? WHERE uuid = 'w2'", {Clock::nowMs()});
            again = c.keep(ImportExportService().exportAll());
        }
        SqliteDatabase &y = c.y();
        Clock::setNow(at(13, 9));
        QCOMPARE(ImportExportService().importFromZip(again).kind, ImportOutcome::Kind::Done);

        const auto count = [&](const QString &sql) { return y.scalar(sql).toInt(); };
        QCOMPARE(count("SELECT COUNT(*) FROM bonsai WHERE uuid = 'b1'"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM travail WHERE uuid = 'w1'"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM travaux_substrat"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM notifications WHERE uuid = 'n1'"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM photo WHERE uuid IN ('p1', 'p2', 'old-cover')"), 0);
        // Just `new-cover`: had `old-cover` come back from the archive, the tree would have two.
        QCOMPARE(count("SELECT COUNT(*) FROM photo WHERE bonsai_uuid = 'b3' AND type = 'cover'"), 1);
        // Their pictures are not brought back either.
        QDirIterator files(c.root() + "/photos", QDir::Files, QDirIterator::Subdirectories);
        // Looks at the disk rather than the rows, by the start of the name, so that a copy
        // restored with something added to its name is found too. Collecting the names lets a
        // failure show which ones are left.
        QStringList pictures;
        while (files.hasNext())
            if (const QString name = QFileInfo(files.next()).completeBaseName();
                name.startsWith("p1") || name.startsWith("p2") || name.startsWith("old-cover"))
                pictures << name;
        QCOMPARE(pictures, QStringList());
        // Changed on X after its deletion here: it comes back, told apart.
        QCOMPARE(y.scalar("SELECT commentaire FROM travail WHERE uuid = 'w2'").toString(), QString("après"));

        const QList<ImportReport> reports = DbSnapshotService::loadReports();
        QVERIFY(!reports.isEmpty());
        QVERIFY(!reports.first().hasErrors());
        // Eight tombstones were written and `w2` came back, which leaves `m1`, `m2`, `p1`, `p2`,
        // `w1`, `b1` and `old-cover`. The reminder has no tombstone and is not counted.
        QCOMPARE(reports.first().deletedHereCount(), qsizetype(7));
        QCOMPARE(lastDiff("bonsai").deletedHere, QStringList{"b1"});
        QCOMPARE(lastDiff("travail").deletedHere, QStringList{"w1"});
        // `w2` was absent from Y before this import, yet it must be told as returned and not as
        // new; the next check holds the other list to that.
        QCOMPARE(lastDiff("travail").returnedAfterDeletion, QStringList{"w2"});
        QVERIFY(lastDiff("travail").addedFromSource.isEmpty());
        // The lists are compared in order, and the report gives the uuids sorted: below,
        // `old-cover` comes before `p1` although X inserted it last. The extra parentheses keep
        // the comma inside the braces from splitting the macro's arguments.
        QCOMPARE(lastDiff("travaux_substrat").deletedHere, (QStringList{"m1", "m2"}));
        QCOMPARE(lastDiff("photo").deletedHere, (QStringList{"old-cover", "p1", "p2"}));
        QVERIFY(lastDiff("photo").addedFromSource.isEmpty());

        // Only the work that came back is suggested, and said to have changed.
        const QList<PendingDeletion> suggested = DeletionLogService::instance().getPendingSuggestions();
        QCOMPARE(suggested.size(), 1);
        QCOMPARE(suggested.first().uuid, QString("w2"));
        QVERIFY(suggested.first().changedSince);
    }

    // X sends its collection to Y, then deletes a tree; Y, not knowing it,
    // adds to that tree a done work, a planned work with its reminder and a
    // picture, and sends them. X brings the tree back with what Y added,
    // none of it without its tree, and says so. Back on Y, the deletion is
    // offered as one that would lose Y's later work; applied all the same,
    // it deletes what Y added too, and X's archive brings none of it back.
    void aTreeDeletedHereComesBackWithWhatWasAddedElsewhere()
    {
        TwoComputers c;
        const QString face = "photos/" + PhotoService::bonsaiFolderName("g1", "Genévrier") + "/faces/face.jpg";
        {
            SqliteDatabase &x = c.x();
            x.insert("bonsai", Row{{"uuid", "g1"}, {"nom", "Genévrier"}, {"updated_at", kLongAgo}});
            // An old work of the tree, there to be deleted with it: it must get a tombstone of its
            // own and must not return when the tree does.
            x.insert("travail",
                     Row{{"uuid", "w0"},
                         {"bonsai_uuid", "g1"},
                         {"planned_date", kLongAgo},
                         {"done", 1},
                         {"created_at", kLongAgo},
                         {"updated_at", kLongAgo}});
            Clock::setNow(at(1, 9));
        }
        const QString full = c.keep(ImportExportService().exportAll());
        {
            SqliteDatabase &x = c.x();
            // The clock still says the 1st at 09:00, so the deletion of the 2nd falls within X's
            // next delta.
            c.deltaFromNow();
            Clock::setNow(at(2, 9));
            // The answer is 1 although the work `w0` goes with the tree; the tombstone checked
            // next shows that the work was handled too.
            QCOMPARE(BonsaiService::deleteBonsai("g1"), 1);
            QCOMPARE(x.scalar("SELECT COUNT(*) FROM deletion_log WHERE uuid = 'w0' AND type = 'travail'").toInt(), 1);
        }
        QString fromY;
        {
            SqliteDatabase &y = c.y();
            // The clock goes back: Y imported on the 1st, before X's deletion of the 2nd. The
            // scenario follows the dates, not the order of the blocks.
            Clock::setNow(at(1, 10));
            QCOMPARE(ImportExportService().importFromZip(full).kind, ImportOutcome::Kind::Done);
            c.deltaFromNow();
            // The day after the tree was deleted on X. What Y adds now is later than that
            // tombstone, and this is what lets it bring the tree back.
            Clock::setNow(at(3, 9));
            const qint64 now = Clock::nowMs();
            y.insert("travail",
                     Row{{"uuid", "w-done"},
                         {"bonsai_uuid", "g1"},
                         {"planned_date", now},
                         {"done", 1},
                         {"done_date", now},
                         {"created_at", now},
                         {"updated_at", now}});
            y.insert("travail",
                     Row{{"uuid", "w-planned"},
                         {"bonsai_uuid", "g1"},
                         {"planned_date", at(20, 9).toMSecsSinceEpoch()},
                         {"done", 0},
                         {"created_at", now},
                         {"updated_at", now}});
            y.insert("notifications",
                     Row{{"id", 8},
                         {"uuid", "n-planned"},
                         {"bonsai_uuid", "g1"},
                         {"travail_uuid", "w-planned"},
                         {"title", "Taille"},
                         {"dateTime", at(20, 9).toMSecsSinceEpoch()}});
            // The picture hangs on the tree alone, without a work, so it checks another way back
            // than the two works do.
            y.insert("photo",
                     Row{{"uuid", "p-face"},
                         {"path", face},
                         {"type", "face"},
                         {"bonsai_uuid", "g1"},
                         {"created_at", now},
                         {"updated_at", now}});
            TestEnv::writeFile(c.root() + "/" + face, "JPEG face");
            fromY = c.keep(ImportExportService().exportDelta());
        }
        QString fromX;
        {
            SqliteDatabase &x = c.x();
            Clock::setNow(at(4, 9));
            QCOMPARE(ImportExportService().importFromZip(fromY).kind, ImportOutcome::Kind::Done);
            // The tree's row was not edited after its deletion. It returns because the rows of the
            // 3rd belong to it and could not stand without it.
            QCOMPARE(x.scalar("SELECT nom FROM bonsai WHERE uuid = 'g1'").toString(), QString("Genévrier"));
            // The inner query sorts the uuids, so that the joined text does not depend on the
            // order of storage. `w0` is missing from it: older than the deletion, it stays
            // deleted.
            QCOMPARE(x.scalar("SELECT group_concat(uuid) FROM (SELECT uuid FROM travail WHERE bonsai_uuid = 'g1' "
                              "ORDER BY uuid)")
                         .toString(),
                     QString("w-done,w-planned"));
            QCOMPARE(x.scalar("SELECT COUNT(*) FROM notifications WHERE uuid = 'n-planned'").toInt(), 1);
            const QString picture = x.scalar("SELECT path FROM photo WHERE uuid = 'p-face'").toString();
            // The folder on X carries the name without its accent, Genevrier for Genévrier. The
            // path is read from the row, since it is the importing side that decides where the
            // file lies.
            QVERIFY2(picture.contains("bonsai_g1_Genevrier/"), qPrintable(picture));
            QVERIFY(QFile::exists(c.root() + "/" + picture));
            // Looks for rows whose tree does not exist. A row with a NULL `bonsai_uuid` is not
            // counted, as `NOT IN` gives NULL for it. The table's name is the message shown on
            // failure.
            for (const char *table : {"travail", "photo", "notifications"})
                QVERIFY2(x.scalar(QString("SELECT COUNT(*) FROM %1 WHERE bonsai_uuid NOT IN (SELECT uuid FROM bonsai)")
                                      .arg(table))
                                 .toInt()
                             == 0,
                         table);
            QCOMPARE(lastDiff("bonsai").returnedAfterDeletion, QStringList{"g1"});
            // Offered again here as this computer's own deletion come back.
            bool offeredHere = false;
            for (const PendingDeletion &p : DeletionLogService::instance().getPendingSuggestions())
                if (p.type == "bonsai" && p.uuid == "g1")
                    offeredHere = p.returnedHere && p.changedSince;
            QVERIFY(offeredHere);
            fromX = c.keep(ImportExportService().exportDelta());
        }
        SqliteDatabase &y = c.y();
        Clock::setNow(at(5, 9));
        QCOMPARE(ImportExportService().importFromZip(fromX).kind, ImportOutcome::Kind::Done);
        bool offered = false;
        // Y sees the same deletion from the other side: it did not delete the tree itself, so
        // `returnedHere` is false, while its additions of the 3rd come after X's deletion of the
        // 2nd, so `changedSince` is true.
        for (const PendingDeletion &p : DeletionLogService::instance().getPendingSuggestions())
            if (p.type == "bonsai" && p.uuid == "g1") {
                offered = true;
                QVERIFY(p.changedSince);
                QVERIFY(!p.returnedHere);
            }
        QVERIFY(offered);
        // Applied on the 5th, then the same archive is imported again on the 6th. What Y added
        // dates from the 3rd, so it is older than the deletion now made here and must not return.
        QVERIFY(DeletionLogApply::apply("bonsai", "g1"));
        Clock::setNow(at(6, 9));
        QCOMPARE(ImportExportService().importFromZip(fromX).kind, ImportOutcome::Kind::Done);
        // The same five uuids are looked for in the four tables, which saves a query of its own
        // for each kind of row; a uuid from another table simply matches nothing.
        for (const char *table : {"bonsai", "travail", "photo", "notifications"})
            QVERIFY2(y.scalar(QString("SELECT COUNT(*) FROM %1 WHERE uuid IN ('g1', 'w-done', 'w-planned', "
                                      "'n-planned', 'p-face')")
                                  .arg(table))
                             .toInt()
                         == 0,
                     table);
    }

    // A programme work deleted on X is not planned again on Y, which gets
    // the programme and its link from X and moves their window on later.
    void aDeletedProgrammeWorkIsNotPlannedOnTheOtherComputer()
    {
        TwoComputers c;
        Clock::setNow(QDateTime(QDate(2026, 12, 20), QTime(10, 0)));
        {
            SqliteDatabase &x = c.x();
            x.insert("bonsai", Row{{"uuid", "t1"}, {"nom", "Érable"}, {"updated_at", kLongAgo}});
            x.insert("bonsai", Row{{"uuid", "t2"}, {"nom", "Pin"}, {"updated_at", kLongAgo}});
            const CultureTemplate tpl = CultureTemplateWrites::insertTemplate(
                CultureTemplate("Printemps", std::nullopt, "#607D8B", true, 0, {.uuid = "0a1b2c3d-1111"}));
            CultureTemplateWrites::replaceStepsForTemplate(
                tpl.uuid(), {CultureTemplateStep(tpl.uuid(), 3, {.uuid = "s1", .jour = 1})});
            // Both trees were inserted just above, so neither dereference meets an empty result.
            // The steps are read back from the repository, in the form in which they were stored.
            CultureTemplateService::applyTemplateToBonsais(
                2027,
                {*BonsaiRepository::instance().fetchBonsaiByUuid("t1"),
                 *BonsaiRepository::instance().fetchBonsaiByUuid("t2")},
                CultureTemplateRepository::instance().fetchStepsForTemplate(tpl.uuid()), tpl);
            // One step applied to two trees plans two works. The one of `t1` is then removed, a
            // day later, so its deletion is dated after its creation. `WorkActions` is used rather
            // than SQL, so that the deletion is recorded as the program records it.
            QCOMPARE(x.scalar("SELECT COUNT(*) FROM travail").toInt(), 2);
            Clock::setNow(QDateTime(QDate(2026, 12, 21), QTime(10, 0)));
            QCOMPARE(WorkActions::remove(x.scalar("SELECT uuid FROM travail WHERE bonsai_uuid = 't1'").toString()), 1);
        }
        const QString full = c.keep(ImportExportService().exportAll());
        SqliteDatabase &y = c.y();
        QCOMPARE(ImportExportService().importFromZip(full).kind, ImportOutcome::Kind::Done);
        // The smallest value over the two links, taken before the clock moves. If the smallest one
        // is later afterwards, both links have passed this bound.
        const qint64 until = y.scalar("SELECT MIN(generated_until) FROM bonsai_culture_template").toLongLong();
        Clock::setNow(QDateTime(QDate(2027, 2, 20), QTime(10, 0))); // the window moves on
        CultureTemplateService::refreshActiveLinks();
        // Shows that the refresh did plan further ahead. Without this, the next check would also
        // hold if nothing had been refreshed.
        QVERIFY(y.scalar("SELECT MIN(generated_until) FROM bonsai_culture_template").toLongLong() > until);
        // One work, that of `t2`: the text would read with `t1` in it if the deleted work had been
        // planned again, and with `t2` twice if the existing one had been doubled.
        QCOMPARE(y.scalar("SELECT group_concat(bonsai_uuid) FROM travail").toString(), QString("t2"));
        // Nothing for the grower to apply or send comes of it.
        for (const PendingDeletion &p : DeletionLogService::instance().getTransmittable())
            QVERIFY2(p.type == "travail", qPrintable(p.type));
    }

    // A tree whose pot and species have pictures, sent alone to a fresh
    // installation: the pot's cover and the species' picture come with it.
    // A cover whose picture the sender no longer has is counted missing.
    void aSingleTreeArchiveCarriesThePicturesItsRowsName()
    {
        TwoComputers c;
        const QString potCover = "photos/" + PhotoService::potFolderName("p1", "Tokoname") + "/pot.jpg";
        const QString speciesPicture = "photos/especes/e1/feuilles.jpg";
        // Named by the tree's row below but not written to disk, and no photo row stands for it:
        // this is the cover to be reported missing.
        const QString lostCover = "photos/" + PhotoService::bonsaiFolderName("a1", "Olivier") + "/perdue.jpg";
        {
            SqliteDatabase &x = c.x();
            x.insert("pot",
                     Row{{"uuid", "p1"},
                         {"nom", "Tokoname"},
                         {"cover_photo_path", potCover},
                         {"cover_photo_uuid", "pc"},
                         {"updated_at", kLongAgo}});
            x.insert("espece",
                     Row{{"uuid", "e1"},
                         {"nom", "Olivier du jardin"},
                         {"photo_path", speciesPicture},
                         {"cover_photo_uuid", "ps"},
                         {"updated_at", kLongAgo}});
            x.insert("bonsai",
                     Row{{"uuid", "a1"},
                         {"nom", "Olivier"},
                         {"pot_uuid", "p1"},
                         {"espece_uuid", "e1"},
                         {"cover_photo_path", lostCover},
                         {"updated_at", kLongAgo}});
            // This photo and the next name the pot and the species, not the tree. An export that
            // gathered pictures by `bonsai_uuid` would leave them out; they are reached through
            // the tree's `pot_uuid` and `espece_uuid`.
            x.insert("photo",
                     Row{{"uuid", "pc"},
                         {"path", potCover},
                         {"type", "cover"},
                         {"pot_uuid", "p1"},
                         {"created_at", kLongAgo},
                         {"updated_at", kLongAgo}});
            x.insert("photo",
                     Row{{"uuid", "ps"},
                         {"path", speciesPicture},
                         {"type", "espece_cover"},
                         {"espece_uuid", "e1"},
                         {"created_at", kLongAgo},
                         {"updated_at", kLongAgo}});
            TestEnv::writeFile(c.root() + "/" + potCover, "JPEG pot");
            TestEnv::writeFile(c.root() + "/" + speciesPicture, "JPEG feuilles");
        }
        const QString single = c.keep(ImportExportService().exportSingleBonsai("a1"));
        SqliteDatabase &y = c.y();
        const ImportOutcome outcome = ImportExportService().importFromZip(single);
        // Comparing the whole list also shows that the pot's and the species' pictures are not
        // counted missing. The path is the one the sender's row gave.
        QCOMPARE(outcome.summary.missingPictures, QStringList{lostCover});
        const QString potHere = y.scalar("SELECT cover_photo_path FROM pot WHERE uuid = 'p1'").toString();
        QVERIFY2(QFile::exists(c.root() + "/" + potHere), qPrintable(potHere));
        const QString speciesHere = y.scalar("SELECT path FROM photo WHERE uuid = 'ps'").toString();
        QVERIFY2(QFile::exists(c.root() + "/" + speciesHere), qPrintable(speciesHere));
        // The saved report must tell the same as the outcome returned to the caller.
        QCOMPARE(DbSnapshotService::loadReports().first().missingPictures, QStringList{lostCover});
    }

    // A changes a bundled species on day 1, C the same species otherwise on
    // day 5 and another one without changing its text. C keeps its own
    // newer rows; the report tells A's different version apart, with the
    // column that differed, from the identical one.
    void anOlderDifferentVersionKeptBackIsTold()
    {
        TwoComputers c;
        {
            // The first installation plays A and the second one C.
            SqliteDatabase &a = c.x();
            Clock::setNow(at(1, 9));
            a.execute("UPDATE espece SET description = 'version de A', updated_at = ? WHERE uuid = ?",
                      {Clock::nowMs(), kPinNoir});
        }
        const QString fromA = c.keep(ImportExportService().exportAll());
        SqliteDatabase &cc = c.y();
        Clock::setNow(at(5, 9));
        cc.execute("UPDATE espece SET description = 'version de C', updated_at = ? WHERE uuid = ?",
                   {Clock::nowMs(), kPinNoir});
        // Another bundled species, the first by name so that the choice is the same from run to
        // run. It gets a newer time and keeps its text: the version in A's archive is older but
        // identical.
        const QString untouched =
            cc.scalar("SELECT uuid FROM espece WHERE uuid != ? ORDER BY nom LIMIT 1", {kPinNoir}).toString();
        cc.execute("UPDATE espece SET updated_at = ? WHERE uuid = ?", {Clock::nowMs(), untouched});
        Clock::setNow(at(6, 9));
        QCOMPARE(ImportExportService().importFromZip(fromA).kind, ImportOutcome::Kind::Done);

        QCOMPARE(cc.scalar("SELECT description FROM espece WHERE uuid = ?", {kPinNoir}).toString(),
                 QString("version de C"));
        const TableDiff diff = lastDiff("espece");
        QCOMPARE(diff.discardedVersions, QStringList{kPinNoir});
        // The two versions differ in `updated_at` as well, yet the report names just the column
        // whose content differs.
        QCOMPARE(diff.differingFields.value(kPinNoir), QStringList{"description"});
        // The two cases exclude each other: a version dropped with different content is not listed
        // among the rows merely kept, where the identical one belongs.
        QVERIFY(!diff.localKept.contains(kPinNoir));
        QVERIFY(diff.localKept.contains(untouched));
        QCOMPARE(DbSnapshotService::loadReports().first().discardedCount(), qsizetype(1));
    }

    // An upgraded collection holds a bundled row under an uuid of its own,
    // changed by the grower; a fresh installation holds it under the
    // shipped uuid. Importing the collection there takes the grower's
    // values under the shipped uuid, what named the row following it.
    void aGrowersRowMatchedByNameOutranksTheBundledOne_data()
    {
        // The columns are fetched by these names in the test. `column` is the one the grower
        // changes, and `kind` is the word the report puts before the row's name, which must match
        // to the letter, typographic apostrophe included.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("nameColumn");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("kind");
        QTest::newRow("species") << "espece"
                                 << "nom"
                                 << "Érable du Japon"
                                 << "description"
                                 << "Espèce";
        QTest::newRow("task type") << "tache_type"
                                   << "libelle"
                                   << "Achat"
                                   << "couleur"
                                   << "Type d’intervention";
    }
    void aGrowersRowMatchedByNameOutranksTheBundledOne()
    {
        QFETCH(QString, table);
        QFETCH(QString, nameColumn);
        QFETCH(QString, name);
        QFETCH(QString, column);
        QFETCH(QString, kind);
        TwoComputers c;
        // Run on both sides: on X it finds the shipped uuid before the row is changed, and on Y it
        // shows that the name still leads to that uuid after the import.
        const QString sql = QString("SELECT uuid FROM %1 WHERE %2 = ?").arg(table, nameColumn);
        QString shipped;
        {
            SqliteDatabase &x = c.x();
            shipped = x.scalar(sql, {name}).toString();
            // With an empty uuid the UPDATE below would match no row, and the test would no longer
            // check what it is about.
            QVERIFY(!shipped.isEmpty());
            Clock::setNow(at(2, 9));
            // The doubled quote is SQL's way of writing one quote inside a text, so the value
            // stored, and expected on Y, has a single one.
            x.execute(QString("UPDATE %1 SET uuid = 'mine', %2 = 'Feuillage rouge à l''automne', updated_at = ? "
                              "WHERE uuid = ?")
                          .arg(table, column),
                      {Clock::nowMs(), shipped});
            // The tree and the work both name `mine`, but that uuid exists just in the table under
            // test. The end of the test therefore checks the tree for a species and the work for a
            // task type.
            x.insert("bonsai",
                     Row{{"uuid", "b1"}, {"nom", "Momiji"}, {"espece_uuid", "mine"}, {"updated_at", kLongAgo}});
            x.insert("travail",
                     Row{{"uuid", "w1"}, {"bonsai_uuid", "b1"}, {"tache_type_uuid", "mine"}, {"updated_at", kLongAgo}});
        }
        const QString archive = c.keep(ImportExportService().exportAll());
        SqliteDatabase &y = c.y();
        Clock::setNow(at(20, 9));
        // The work and the tree name rows the archive holds under another
        // uuid: the report tells it, and so does the outcome.
        QVERIFY(ImportExportService().importFromZip(archive).merged());

        QCOMPARE(y.scalar(sql, {name}).toString(), shipped);
        QCOMPARE(y.scalar(QString("SELECT %1 FROM %2 WHERE uuid = ?").arg(column, table), {shipped}).toString(),
                 QString("Feuillage rouge à l'automne"));
        // The row keeps the time of the grower's change, the 2nd, and not that of the import, the
        // 20th. A further exchange can then still compare it with other edits.
        QCOMPARE(timeOf(y, table, shipped), at(2, 9).toMSecsSinceEpoch());
        QCOMPARE(y.scalar(QString("SELECT COUNT(*) FROM %1 WHERE uuid = 'mine'").arg(table)).toInt(), 0);
        if (table == "espece")
            QCOMPARE(y.scalar("SELECT espece_uuid FROM bonsai WHERE uuid = 'b1'").toString(), shipped);
        else
            QCOMPARE(y.scalar("SELECT tache_type_uuid FROM travail WHERE uuid = 'w1'").toString(), shipped);
        const QStringList told = DbSnapshotService::loadReports().first().takenByName;
        QCOMPARE(told.size(), 1);
        // For the species the text starts with "Espèce « Érable du Japon » : ". What follows the
        // colon is left free.
        QVERIFY2(told.first().startsWith(QString("%1 « %2 » : ").arg(kind, name)), qPrintable(told.first()));
    }

    // A species or task type that ships with the program, changed on X, is
    // sent to Y, installed after that change: the change reaches Y and the
    // report says it was taken, not that Y's copy was newer.
    void aChangedBundledRowReachesALaterInstallation_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("column");
        QTest::newRow("species") << "espece" << kPinNoir << "description";
        QTest::newRow("task type") << "tache_type" << kAchat << "couleur";
    }
    void aChangedBundledRowReachesALaterInstallation()
    {
        QFETCH(QString, table);
        QFETCH(QString, uuid);
        QFETCH(QString, column);
        TwoComputers c;
        Clock::setNow(at(1, 9));
        {
            SqliteDatabase &x = c.x();
            Clock::setNow(at(2, 9));
            x.execute(QString("UPDATE %1 SET %2 = 'changé sur X', updated_at = ? WHERE uuid = ?").arg(table, column),
                      {Clock::nowMs(), uuid});
        }
        const QString archive = c.keep(ImportExportService().exportAll());
        // Set before `y()` opens for the first time, so that Y is created on the 20th, after X's
        // change of the 2nd. If bundled rows carried the time of installation, Y's would look
        // newer and the change would be refused.
        Clock::setNow(at(20, 9));
        SqliteDatabase &y = c.y();
        QCOMPARE(ImportExportService().importFromZip(archive).kind, ImportOutcome::Kind::Done);
        QCOMPARE(y.scalar(QString("SELECT %1 FROM %2 WHERE uuid = ?").arg(column, table), {uuid}).toString(),
                 QString("changé sur X"));
        QCOMPARE(timeOf(y, table, uuid), at(2, 9).toMSecsSinceEpoch());
        const TableDiff diff = lastDiff(table);
        // The list holds this uuid alone: the other bundled rows travel in the full archive too,
        // but as they are the same on both sides they are not told as updated.
        QCOMPARE(diff.updatedCorrectly, QStringList{uuid});
        QVERIFY(!diff.localKept.contains(uuid));
    }

    // A collection created before carries its creation's time on the rows
    // it was given: those still as shipped take the stamp older than any
    // edit when it is opened; a changed one keeps its content and time, and
    // so does one that shows a picture of the grower's.
    void untouchedBundledRowsOfAnOlderCollectionTakeTheBundledStamp()
    {
        TwoComputers c;
        const qint64 created = at(1, 9).toMSecsSinceEpoch();
        const qint64 edited = at(3, 9).toMSecsSinceEpoch();
        {
            SqliteDatabase &x = c.x();
            // Makes the new database look like an older one: the species and then the task types
            // take the 1st as their time of creation and change. Three rows are then edited on the
            // 3rd, in the text, in the picture's path and in the label.
            x.execute("UPDATE espece SET created_at = ?, updated_at = ?", {created, created});
            x.execute("UPDATE tache_type SET created_at = ?, updated_at = ?", {created, created});
            x.execute("UPDATE espece SET description = 'à ma façon', updated_at = ? WHERE uuid = ?",
                      {edited, kPinNoir});
            // The text stays as shipped and just the picture is the grower's, which must be enough
            // for the row to be left alone.
            x.execute("UPDATE espece SET photo_path = 'photos/especes/e/photo_1.jpg', updated_at = ? WHERE nom = "
                      "'Pin sylvestre'",
                      {edited});
            x.execute("UPDATE tache_type SET libelle = 'Achat en pépinière', updated_at = ? WHERE uuid = ?",
                      {edited, kAchat});
        }
        // Asking for the same side again closes it and opens it anew, and the opening is what
        // restamps the rows. Reading through the earlier reference would check nothing.
        SqliteDatabase &x = c.x();
        QCOMPARE(timeOf(x, "espece", kPinNoir), edited);
        QCOMPARE(x.scalar("SELECT description FROM espece WHERE uuid = ?", {kPinNoir}).toString(),
                 QString("à ma façon"));
        QCOMPARE(x.scalar("SELECT updated_at FROM espece WHERE nom = 'Pin sylvestre'").toLongLong(), edited);
        QCOMPARE(timeOf(x, "tache_type", kAchat), edited);
        QCOMPARE(x.scalar("SELECT libelle FROM tache_type WHERE uuid = ?", {kAchat}).toString(),
                 QString("Achat en pépinière"));
        // No row is left with the time of creation: the edited ones have the 3rd, and the
        // untouched ones the bundled stamp.
        QCOMPARE(x.scalar("SELECT COUNT(*) FROM espece WHERE updated_at = ?", {created}).toInt(), 0);
        QCOMPARE(x.scalar("SELECT COUNT(*) FROM tache_type WHERE updated_at = ?", {created}).toInt(), 0);
        // Completes the zero above, which would also hold for an empty table: more than 40 species
        // are there, with the bundled stamp as their time of creation as well as of change.
        QVERIFY(x.scalar("SELECT COUNT(*) FROM espece WHERE updated_at = ? AND created_at = ?",
                         {DatabaseSeed::kBundledStamp, DatabaseSeed::kBundledStamp})
                    .toInt()
                > 40);
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestImportBetweenComputers)
#include "test_import_between_computers.moc"
