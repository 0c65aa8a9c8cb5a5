/*
 * Checks that a rename cut short by a kill is completed or undone as a whole at the next start.
 * The parent process seeds a data root, closes its database and runs a child on that root; the
 * child saves the rename form and is killed at a chosen step. The parent then reopens the
 * database, runs the recovery and compares folders, picture bytes and cover paths with the name
 * now in the row. The kill point moves one step later each round until a child finishes by itself.
 */
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/pot_repository.h"
#include "screens/collection/add_bonsai_screen.h"
#include "screens/collection/add_pot_screen.h"
#include "services/photos/photo_rename_recovery.h"
#include "services/photos/photo_service.h"
#include "storage/database_core.h"
#include "storage/rename_journal.h"
#include "support/crash_child.h"
#include "support/test_env.h"
#include "widgets/navigator.h"
#include "widgets/screen_page.h"

#include <QApplication>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace ormelune {

// A tree or pot renamed from its form, the program killed (SIGKILL, in a
// child) at every step boundary of the save and at the pause before the
// folder moves: the next start leaves the pictures in the folder that the
// name the row holds gives, every stored path naming its own picture.

namespace {

struct Case
{
    // Also used as the table name in SQL, the prefix of the folder names and the prefix of the
    // form's widget names, so its spelling must match all three.
    QString kind; // "bonsai" or "pot"
    QString uuid;
    QString newName;
    QString expectedNew; // folder of the new name
    QString expectedOld; // folder of the old name
};

// Any kind other than "bonsai" gets the pot case. The uuids and old folders must agree with what
// seed() writes.
Case caseFor(const QString &kind)
{
    if (kind == "bonsai")
        return {kind, "t1", "Chêne vert", "photos/bonsai_t1_Chene_vert", "photos/bonsai_t1_Chene"};
    return {kind, "p1", "Ovale", "photos/pot_p1_Ovale", "photos/pot_p1_Rond"};
}

void put(const QString &root, const QString &rel, const QByteArray &bytes)
{
    TestEnv::writeFile(root + "/" + rel, bytes);
}

// Fills one tree and one pot with pictures at several depths: directly in the folder, in faces/
// and in a job's folder under travaux/. Covers are stored on the tree, the pot and the job, so a
// rename has paths to update in four tables.
void seed(SqliteDatabase &db, const QString &root)
{
    const QString tree = "photos/bonsai_t1_Chene";
    const QString work = tree + "/travaux/travail_w1_Taille";
    db.insert("bonsai",
              Row{{"uuid", "t1"},
                  {"nom", "Chêne"},
                  {"cover_photo_path", tree + "/photo_1.jpg"},
                  {"created_at", qint64(1)},
                  {"updated_at", qint64(1)}});
    db.insert("tache_type", Row{{"uuid", "tt"}, {"libelle", "Taille"}});
    db.insert("travail",
              Row{{"uuid", "w1"},
                  {"bonsai_uuid", "t1"},
                  {"tache_type_uuid", "tt"},
                  {"planned_date", qint64(5)},
                  {"cover_photo_path", work + "/photo_3.jpg"}});
    db.insert("pot",
              Row{{"uuid", "p1"},
                  {"nom", "Rond"},
                  {"cover_photo_path", "photos/pot_p1_Rond/photo_4.jpg"},
                  {"created_at", qint64(1)},
                  {"updated_at", qint64(1)}});
    const QList<std::tuple<QString, QString, QString, QString>> photos{
        {"c", tree + "/photo_1.jpg", "cover", "bonsai_uuid"},
        {"g", tree + "/faces/photo_2.jpg", "gauche", "bonsai_uuid"},
        {"w", work + "/photo_3.jpg", "travail", "bonsai_uuid"},
        {"pc", "photos/pot_p1_Rond/photo_4.jpg", "cover", "pot_uuid"},
        {"pp", "photos/pot_p1_Rond/photo_5.jpg", "pot", "pot_uuid"},
    };
    for (const auto &[uuid, path, type, owner] : photos) {
        // Each file holds its own row's uuid, for example "picture g", so two swapped files show
        // up as well as a lost one.
        put(root, path, "picture " + uuid.toUtf8());
        db.insert("photo",
                  Row{{"uuid", uuid}, {"path", path}, {"type", type}, {owner, owner == "pot_uuid" ? "p1" : "t1"}});
    }
}

// The child: the parent's data root, its form saved with the new name, and
// the process killed at the `killAt`-th step boundary or pause.
int runCrashChild(const QString &kind, int killAt)
{
    CrashChild::adoptParentRoot();
    DatabaseCore::instance().database();
    const auto boundary = CrashChild::killAtStep(killAt);
    // The pause hook and the journal hook both call the same boundary, which lets a single number
    // select a kill point of either sort.
    PhotoService::setPauseForTesting([boundary](int) { boundary(); });
    RenameJournal::setCheckpointHookForTesting([boundary](const QString &) { boundary(); });

    Navigator nav;
    nav.push(new ScreenPage("Collection"));
    bool done = false;
    ScreenPage *form = nullptr;
    if (kind == "bonsai")
        form = new AddBonsaiScreen(BonsaiRepository::instance().fetchBonsaiByUuid("t1"));
    else
        form = new AddPotScreen(PotRepository::instance().fetchPotByUuid("p1"));
    nav.push(form, [&done](bool) { done = true; });
    nav.show();
    QCoreApplication::processEvents();
    form->findChild<QLineEdit *>(kind + "NameEdit")->setText(caseFor(kind).newName);
    QTest::mouseClick(form->findChild<QPushButton *>(kind + "SaveButton"), Qt::LeftButton);
    QDeadlineTimer deadline(20000);
    // The save ends through the event loop, when the form is popped and its callback sets done.
    // Without this pumping the child would never see the end; after 20 seconds it gives up and
    // returns 2, which the parent treats as a failure.
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done ? 0 : 2;
}

// Returns every folder of the owner, whatever name follows the uuid. If a rename left both the old
// and the new folder, the list has two entries and the comparison with a single one fails. The
// closing underscore keeps "t1" from matching "t10".
QStringList ownerFolders(const QString &root, const QString &kind, const QString &uuid)
{
    QStringList out;
    for (const QString &name : QDir(root + "/photos").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (name.startsWith(kind + "_" + uuid + "_"))
            out << "photos/" + name;
    return out;
}

// Maps each photo's uuid to the bytes found at its stored path. Paths are left out, so the maps
// before and after a rename are equal when each row still leads to its own picture. An unreadable
// file gives "<missing>", which no seeded picture contains.
QHash<QString, QByteArray> rowBytes(SqliteDatabase &db, const QString &root)
{
    QHash<QString, QByteArray> out;
    for (const Row &r : db.query("SELECT uuid, path FROM photo")) {
        QFile f(root + "/" + r.value("path").toString());
        out.insert(r.value("uuid").toString(), f.open(QIODevice::ReadOnly) ? f.readAll() : "<missing>");
    }
    return out;
}

QStringList brokenCovers(SqliteDatabase &db, const QString &root)
{
    QStringList broken;
    for (const char *sql : {"SELECT cover_photo_path FROM bonsai", "SELECT cover_photo_path FROM pot",
                            "SELECT cover_photo_path FROM travail"})
        for (const Row &r : db.query(sql))
            if (!QFileInfo::exists(root + "/" + r.entries().first().second.toString()))
                broken << r.entries().first().second.toString();
    return broken;
}

} // namespace

class TestRenameKilled : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedSaveIsFinishedAtNextStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("tree form") << "bonsai";
        QTest::newRow("pot form") << "pot";
    }
    void killedSaveIsFinishedAtNextStart()
    {
        QFETCH(QString, kind);
        const Case c = caseFor(kind);
        bool finishedAlone = false;
        int renamedKills = 0;
        // If a save had 5 boundaries, rounds 1 to 5 would be killed and round 6 would finish and
        // end the loop. The limit of 30 stops a child that never finishes alone from looping
        // forever.
        for (int killAt = 1; !finishedAlone && killAt <= 30; ++killAt) {
            TestEnv env;
            const QString root = env.initRoot();
            auto db = DatabaseCore::instance().database();
            // Runs even when a failed check returns early, and before env is destroyed because it
            // is declared after it. The capture by reference also covers the handle reopened after
            // the child.
            const auto closeDb = qScopeGuard([&db] {
                db.reset();
                DatabaseCore::instance().close();
            });
            seed(*db, root);
            const QHash<QString, QByteArray> before = rowBytes(*db, root);
            // The parent lets go of the database before the child opens the same root.
            db.reset();
            DatabaseCore::instance().close();

            const std::optional<int> exit = CrashChild::run(env, {"--crash-child", kind, QString::number(killAt)});
            finishedAlone = exit.has_value();
            // No exit code means the child was killed, as intended; a child that did exit must
            // have returned 0.
            QVERIFY2(!exit || *exit == 0, qPrintable(QString::number(exit.value_or(0))));

            // The next start.
            db = DatabaseCore::instance().database();
            PhotoRenameRecovery::recoverInterruptedRenames();

            const QString at = QString("%1, arrêt n°%2").arg(kind).arg(killAt);
            const QString name =
                db->scalar(QString("SELECT nom FROM %1 WHERE uuid = ?").arg(kind), {c.uuid}).toString();
            const bool renamed = name == c.newName;
            // A killed save may keep the old name, but one that ran to its end must have stored
            // the new one.
            QVERIFY2(renamed || !finishedAlone, qPrintable(at));
            if (renamed && !finishedAlone)
                ++renamedKills;
            // The pictures are where the name the row holds puts them.
            QCOMPARE(ownerFolders(root, kind, c.uuid), QStringList{renamed ? c.expectedNew : c.expectedOld});
            QCOMPARE(rowBytes(*db, root), before);
            QVERIFY2(brokenCovers(*db, root).isEmpty(), qPrintable(at + " : " + brokenCovers(*db, root).join(", ")));
            QVERIFY2(!QFileInfo::exists(RenameJournal::filePath()), qPrintable(at));
        }
        QVERIFY(finishedAlone);
        // Requires at least two kills that still end with the new name, so the test cannot pass on
        // kills that all came before the name was stored.
        QVERIFY(renamedKills >= 2);
    }
};

} // namespace ormelune

// The same program serves as parent and child: with "--crash-child", a kind and a step number it
// runs the child and no tests. The application object comes first because both roles need it for
// widgets.
int main(int argc, char *argv[])
{
    using namespace ormelune;
    QApplication app(argc, argv);
    if (argc >= 4 && qstrcmp(argv[1], "--crash-child") == 0)
        return runCrashChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]).toInt());
    TestRenameKilled test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_rename_killed.moc"
