/*
 * Saves a tree or pot form in a child process that is killed at a chosen step, then reopens the
 * database in the parent, runs the rename recovery and checks that rows and files agree. The
 * parent seeds and closes the database, the child saves and dies, and the parent plays the next
 * start; the data root on disk is all they share. The kill point moves forward by one on each
 * pass, with fresh data, until a child reaches the end of its save.
 */
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/pot_repository.h"
#include "services/catalogue/bonsai_service.h"
#include "services/catalogue/owner_save.h"
#include "services/catalogue/pot_service.h"
#include "services/photos/photo_rename_recovery.h"
#include "services/photos/photo_service.h"
#include "storage/database_core.h"
#include "storage/rename_journal.h"
#include "support/crash_child.h"
#include "support/image_fixtures.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QtTest>

namespace ormelune {

// A tree's form saved renamed, with a species typed that has no sheet and a
// new cover, and a pot's form renamed with a new cover, the program killed
// (SIGKILL, in a child) at every step boundary of the save: the next start
// finds the save whole or not at all, every stored path naming its picture,
// in the folder the name the row holds gives.

namespace {

// Folders are named kind, uuid, then the owner's name without accents: Chêne with uuid t1 gives
// bonsai_t1_Chene. The helpers below rely on that layout.
const QString kTreeCover = "photos/bonsai_t1_Chene/photo_1.jpg";
const QString kPotCover = "photos/pot_p1_Rond/photo_4.jpg";

QString newPicture(const TestEnv &env)
{
    // Kept outside the data root, like a picture the user picks. The child rebuilds this same path
    // from HOME, so the two must change together.
    return env.home() + "/pictures/nouvelle.jpg";
}

void seed(SqliteDatabase &db, const TestEnv &env, const QString &root)
{
    // Empties the species table so that the one typed in the tree's form, Quercus ilex, has no
    // sheet before the save.
    db.execute("DELETE FROM espece");
    db.insert("bonsai",
              Row{{"uuid", "t1"},
                  {"nom", "Chêne"},
                  {"cover_photo_path", kTreeCover},
                  {"cover_photo_uuid", "c"},
                  {"created_at", qint64(1)},
                  {"updated_at", qint64(1)}});
    db.insert("pot",
              Row{{"uuid", "p1"},
                  {"nom", "Rond"},
                  {"cover_photo_path", kPotCover},
                  {"cover_photo_uuid", "pc"},
                  {"created_at", qint64(1)},
                  {"updated_at", qint64(1)}});
    // Each entry holds uuid, path, type and the name of the owner column. Both owners get a cover
    // and a second picture, so the rename has to carry more than the cover; the tree's second one
    // sits in a subfolder.
    const QList<std::tuple<QString, QString, QString, QString>> photos{
        {"c", kTreeCover, "cover", "bonsai_uuid"},
        {"g", "photos/bonsai_t1_Chene/faces/photo_2.jpg", "gauche", "bonsai_uuid"},
        {"pc", kPotCover, "cover", "pot_uuid"},
        {"pp", "photos/pot_p1_Rond/photo_5.jpg", "pot", "pot_uuid"},
    };
    for (const auto &[uuid, path, type, owner] : photos) {
        // Real files are written for all the stored paths, otherwise `broken` would report the
        // seed itself.
        ImageFixtures::write(root + "/" + path, ImageFixtures::jpeg(ImageFixtures::marked(40, 30)));
        db.insert("photo",
                  Row{{"uuid", uuid}, {"path", path}, {"type", type}, {owner, owner == "pot_uuid" ? "p1" : "t1"}});
    }
    ImageFixtures::write(newPicture(env), ImageFixtures::jpeg(ImageFixtures::marked(60, 40)));
}

// The child: the parent's data root, the form saved, and the process killed
// at the `killAt`-th step boundary.
int runCrashChild(const QString &kind, int killAt)
{
    // The same `boundary` is handed to three hooks, so photo steps, journal checkpoints and save
    // steps are counted in one sequence, in the order the save reaches them.
    return CrashChild::runChild(killAt, [&kind](const std::function<void()> &boundary) {
        PhotoService::setPauseForTesting([boundary](int) { boundary(); });
        RenameJournal::setCheckpointHookForTesting([boundary](const QString &) { boundary(); });
        OwnerSaves::setStepHookForTesting([boundary](const char *) { boundary(); });
        const QString picture = qEnvironmentVariable("HOME") + "/pictures/nouvelle.jpg";
        if (kind == "bonsai") {
            BonsaiService::saveForm({.opened = BonsaiRepository::instance().fetchBonsaiByUuid("t1"),
                                     .edited = Bonsai("Chêne vert", {.uuid = "t1", .espece = "Quercus ilex"}),
                                     .picture = picture});
        } else {
            const std::optional<Pot> opened = PotRepository::instance().fetchPotByUuid("p1");
            // The creation time repeats the seeded value, so the edited pot differs from the
            // stored one by its name and the new picture.
            PotService::saveForm(
                {.opened = opened, .edited = Pot("Ovale", {.uuid = "p1", .createdAt = 1}), .picture = picture});
        }
    });
}

QStringList ownerFolders(const QString &root, const QString &kind, const QString &uuid)
{
    QStringList out;
    // The underscore after the uuid matters: bonsai_t1_ matches bonsai_t1_Chene but not a folder
    // of a tree t10. Paths come back relative to the root, like the stored ones.
    for (const QString &name : QDir(root + "/photos").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (name.startsWith(kind + "_" + uuid + "_"))
            out << "photos/" + name;
    return out;
}

// Stored paths that name no file.
QStringList broken(SqliteDatabase &db, const QString &root)
{
    QStringList out;
    // Each query selects a single column, which is why the first entry of a row is enough. Owners
    // without a cover are skipped, since a NULL path would be counted as missing.
    for (const char *sql :
         {"SELECT path FROM photo", "SELECT cover_photo_path FROM bonsai WHERE cover_photo_path IS NOT NULL",
          "SELECT cover_photo_path FROM pot WHERE cover_photo_path IS NOT NULL"})
        for (const Row &r : db.query(sql))
            if (!QFileInfo::exists(root + "/" + r.entries().first().second.toString()))
                out << r.entries().first().second.toString();
    return out;
}

} // namespace

class TestFormSaveKilled : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedSaveIsWholeOrNotAtAll_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("oldCover");
        QTest::newRow("tree form") << "bonsai"
                                   << "Chêne vert" << kTreeCover;
        QTest::newRow("pot form") << "pot"
                                  << "Ovale" << kPotCover;
    }
    void killedSaveIsWholeOrNotAtAll()
    {
        QFETCH(QString, kind);
        QFETCH(QString, newName);
        QFETCH(QString, oldCover);
        const QString uuid = kind == "pot" ? "p1" : "t1";
        bool finishedAlone = false;
        int savedKills = 0, unsavedKills = 0;
        // If a save has 12 boundaries, passes 1 to 12 are killed and pass 13 finishes, which ends
        // the loop. The limit of 40 keeps a child that never finishes from looping for ever; the
        // check after the loop then fails.
        for (int killAt = 1; !finishedAlone && killAt <= 40; ++killAt) {
            TestEnv env;
            const QString root = env.initRoot();
            auto db = DatabaseCore::instance().database();
            // The check macros return from the function on failure, so the closing is left to a
            // guard. Declared after `env` and `db`, it runs before either is destroyed.
            const auto closeDb = qScopeGuard([&db] {
                db.reset();
                DatabaseCore::instance().close();
            });
            seed(*db, env, root);
            // The parent lets go of the database before starting the child, so the child opens it
            // afresh and the later reopening reads what is really on disk.
            db.reset();
            DatabaseCore::instance().close();

            // No value means the child was killed; a value is its exit code, which must be 0.
            const std::optional<int> exit = CrashChild::run(env, {"--crash-child", kind, QString::number(killAt)});
            finishedAlone = exit.has_value();
            const QString at = QString("%1, arrêt n°%2").arg(kind).arg(killAt);
            QVERIFY2(!exit || *exit == 0, qPrintable(at));

            // The next start.
            db = DatabaseCore::instance().database();
            // Must come before the checks: a kill in the middle of a rename can leave folder and
            // rows in disagreement until the journal has been dealt with.
            PhotoRenameRecovery::recoverInterruptedRenames();

            const Row owner =
                db->query(QString("SELECT nom, cover_photo_path, cover_photo_uuid FROM %1").arg(kind)).first();
            // The name tells which side the kill fell on, and the checks below require everything
            // else to agree with it.
            const bool saved = owner.value("nom").toString() == newName;
            const QString cover = owner.value("cover_photo_path").toString();
            (saved ? savedKills : unsavedKills) += finishedAlone ? 0 : 1;
            // A child that ran to its end must have saved; only a killed one may leave the old
            // name.
            QVERIFY2(saved || !finishedAlone, qPrintable(at));
            // Whole or not at all: the name, the species and the cover together.
            QCOMPARE(cover != oldCover, saved);
            // The join counts the sheet only if it exists and the tree is linked to it, so a saved
            // tree without its link fails.
            if (kind == "bonsai")
                QCOMPARE(db->scalar("SELECT COUNT(*) FROM bonsai b JOIN espece e ON e.uuid = b.espece_uuid "
                                    "WHERE e.nom = 'Quercus ilex'")
                             .toInt(),
                         saved ? 1 : 0);
            // The owner's cover uuid and cover path must designate the same photo row, on either
            // side of the save.
            QCOMPARE(db->scalar("SELECT COUNT(*) FROM photo WHERE uuid = ? AND path = ?",
                                {owner.value("cover_photo_uuid"), cover})
                         .toInt(),
                     1);
            // The pictures are where the name the row holds puts them, and
            // every stored path names its picture.
            QCOMPARE(ownerFolders(root, kind, uuid).size(), 1);
            QVERIFY2(cover.startsWith(ownerFolders(root, kind, uuid).first() + "/"), qPrintable(at + " : " + cover));
            QVERIFY2(broken(*db, root).isEmpty(), qPrintable(at + " : " + broken(*db, root).join(", ")));
            // The new cover takes the place of the old one: 4 photos are seeded and 4 remain,
            // saved or not.
            QCOMPARE(db->scalar("SELECT COUNT(*) FROM photo").toInt(), 4);
            QVERIFY2(!QFileInfo::exists(RenameJournal::filePath()), qPrintable(at));
        }
        QVERIFY(finishedAlone);
        // With at least two kills on each side, the boundaries are shown to fall both before and
        // after the point where the save takes effect; otherwise the checks above could pass on
        // one outcome alone.
        QVERIFY(savedKills >= 2);
        QVERIFY(unsavedKills >= 2);
    }
};

} // namespace ormelune

// The test starts its own executable again as the child, so it needs its own main: the lambda
// receives the kind and the kill step, in the order they are passed to `CrashChild::run`.
int main(int argc, char *argv[])
{
    using namespace ormelune;
    return CrashChild::testMain<TestFormSaveKilled>(
        argc, argv, [](const QStringList &args) { return runCrashChild(args.value(0), args.value(1).toInt()); });
}

#include "test_form_save_killed.moc"
