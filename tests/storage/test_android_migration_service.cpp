#include "platform/clock.h"
#include "storage/android_migration_service.h"
#include "storage/app_config_service.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/database_file_check.h"
#include "support/test_env.h"
#include "utils/json_util.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace ormelune {

namespace {

QString markerOf(const QString &path)
{
    SqliteDatabase copy(path);
    return copy.scalar("SELECT group_concat(nom) FROM (SELECT nom FROM bonsai ORDER BY nom)").toString();
}

void addTree(const QString &name)
{
    DatabaseCore::instance().database()->execute("INSERT INTO bonsai (uuid, nom) VALUES (?, ?)",
                                                 {DatabaseCore::genUuid(), name});
}

} // namespace

class TestAndroidMigrationService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        DatabaseCore::instance().close();
        SqliteDatabase::clearFaultsForTesting();
        AndroidMigrationService::setStepHookForTesting({});
    }

    void rotatesTwoCopiesWithManifest()
    {
        TestEnv env;
        QTemporaryDir dir;
        // Quotes, spaces and accents in the root must not disturb the copy.
        const QString root = dir.path() + QStringLiteral("/Collection d'Élise \"été\"");
        qputenv("BONSAI_DATA_PATH", root.toUtf8());
        const QString folder = root + "/backup_auto";

        addTree("A");
        AndroidMigrationService::writeAutoBackup();
        QVERIFY(QFile::exists(folder + "/latest.db"));
        QVERIFY(!QFile::exists(folder + "/previous.db"));
        QFile manifest(folder + "/manifest.json");
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        const QByteArray written = manifest.readAll();
        QVERIFY2(
            written.startsWith(
                R"({"version":1,"latest":"2026-03-15T10:00:00.000","db":"ormelune.db","note":"Copie automatique au démarrage. Restaurer via import ZIP.","db_state":{"change_counter":)"),
            written.constData());
        QVERIFY(env.log().has(Log::Channel::Console, "✅ [BackupAuto] Rotation backup_auto/ effectuée."));

        addTree("B");
        AndroidMigrationService::writeAutoBackup();
        addTree("C");
        Clock::advanceMs(1500);
        AndroidMigrationService::writeAutoBackup();
        QCOMPARE(markerOf(folder + "/previous.db"), QStringLiteral("A,B"));
        QCOMPARE(markerOf(folder + "/latest.db"), QStringLiteral("A,B,C"));
        QVERIFY(!QFile::exists(folder + "/latest.db.new"));
        QVERIFY(!QFile::exists(folder + "/latest.db.new.part"));
        QFile again(folder + "/manifest.json");
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromStdString(parseJson(again.readAll())["latest"].get<std::string>()),
                 QStringLiteral("2026-03-15T10:00:01.500"));
    }

    void fullDiskKeepsEarlierCopiesAndStartUpGoesOn()
    {
        TestEnv env;
        const QString root = env.initRoot();
        const QString folder = root + "/backup_auto";
        // Enough data that the copy cannot fit under the file-size limit below.
        auto db = DatabaseCore::instance().database();
        db->transaction([&] {
            for (int i = 0; i < 3000; ++i)
                db->execute("INSERT INTO bonsai (uuid, nom, notes) VALUES (?, ?, ?)",
                            {DatabaseCore::genUuid(), QStringLiteral("Arbre %1").arg(i), QString(300, QChar(u'é'))});
        });
        AndroidMigrationService::writeAutoBackup();
        addTree("zz-second");
        AndroidMigrationService::writeAutoBackup();
        const QByteArray latestBefore = QFile(folder + "/latest.db").exists() ? [&] {
            QFile f(folder + "/latest.db");
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }() : QByteArray();
        QVERIFY(QFile::exists(folder + "/previous.db"));
        const qint64 previousSize = QFileInfo(folder + "/previous.db").size();

        // A change since latest.db, so that this start copies again.
        db->execute("UPDATE bonsai SET notes = 'rempoté' WHERE nom = 'zz-second'");
        // Every file write beyond 64 KiB now fails, as on a full disk: both
        // VACUUM INTO and the fallback copy fail.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        env.log().clear();
        const AndroidMigrationService::Outcome outcome = AndroidMigrationService::writeAutoBackup();
        setrlimit(RLIMIT_FSIZE, &old);

        QCOMPARE(outcome.kind, AndroidMigrationService::Outcome::Kind::Failed);
        QVERIFY2(outcome.failure.startsWith("❌ La copie automatique de votre collection n’a pas pu être faite")
                     && outcome.failure.contains(folder) && outcome.failure.contains("sont conservées"),
                 qPrintable(outcome.failure));
        QFile latest(folder + "/latest.db");
        QVERIFY(latest.open(QIODevice::ReadOnly));
        QCOMPARE(latest.readAll(), latestBefore);
        QCOMPARE(QFileInfo(folder + "/previous.db").size(), previousSize);
        QVERIFY(markerOf(folder + "/latest.db").contains("zz-second"));
        // The live database is untouched and still usable.
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM bonsai").toInt(), 3001);

        // Once space is back, the next start after a change rotates normally.
        addTree("zz-third");
        QCOMPARE(AndroidMigrationService::writeAutoBackup().kind, AndroidMigrationService::Outcome::Kind::Written);
        QVERIFY(markerOf(folder + "/previous.db").contains("zz-second"));
    }

    void unchangedDatabaseKeepsBothCopies()
    {
        TestEnv env;
        const QString root = env.initRoot();
        const QString folder = root + "/backup_auto";
        addTree("A");
        AndroidMigrationService::writeAutoBackup();
        addTree("B");
        AndroidMigrationService::writeAutoBackup();
        const auto bytesOf = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray manifest = bytesOf(folder + "/manifest.json");
        const QDateTime latestTime = QFileInfo(folder + "/latest.db").lastModified();

        // Reopened and read, not changed: nothing is copied again and the
        // older copy stays.
        DatabaseCore::instance().close();
        DatabaseCore::instance().database()->query("SELECT COUNT(*) FROM bonsai");
        env.log().clear();
        Clock::advanceMs(60000);
        QCOMPARE(AndroidMigrationService::writeAutoBackup().kind, AndroidMigrationService::Outcome::Kind::Unchanged);
        QCOMPARE(markerOf(folder + "/previous.db"), QStringLiteral("A"));
        QCOMPARE(markerOf(folder + "/latest.db"), QStringLiteral("A,B"));
        QCOMPARE(bytesOf(folder + "/manifest.json"), manifest);
        QCOMPARE(QFileInfo(folder + "/latest.db").lastModified(), latestTime);

        // A manifest that records no state (an earlier program), a missing
        // latest.db or any change: a new copy each time.
        const QByteArray withoutState =
            R"({"version":1,"latest":"2026-03-15T10:00:00.000","db":"ormelune.db","note":"n"})";
        TestEnv::writeFile(folder + "/manifest.json", withoutState);
        AndroidMigrationService::writeAutoBackup();
        QCOMPARE(markerOf(folder + "/previous.db"), QStringLiteral("A,B"));
        QVERIFY(QFile::remove(folder + "/latest.db"));
        env.log().clear();
        QCOMPARE(AndroidMigrationService::writeAutoBackup().kind, AndroidMigrationService::Outcome::Kind::Written);
        QCOMPARE(markerOf(folder + "/latest.db"), QStringLiteral("A,B"));
        DatabaseCore::instance().database()->execute("UPDATE bonsai SET nom = 'C' WHERE nom = 'B'");
        AndroidMigrationService::writeAutoBackup();
        QCOMPARE(markerOf(folder + "/previous.db"), QStringLiteral("A,B"));
        QCOMPARE(markerOf(folder + "/latest.db"), QStringLiteral("A,C"));
    }

    // The same collection in files with other times (touched by a sync
    // tool, or the whole folder copied elsewhere by a move) is no new state:
    // nothing is copied, and the older previous.db stays.
    void aNewFileTimeIsNoNewState_data()
    {
        QTest::addColumn<bool>("folderCopied");
        QTest::newRow("the database's time changed") << false;
        QTest::newRow("the collection copied to another folder") << true;
    }
    void aNewFileTimeIsNoNewState()
    {
        QFETCH(bool, folderCopied);
        TestEnv env;
        QString root = env.initRoot();
        addTree("A");
        AndroidMigrationService::writeAutoBackup();
        addTree("B");
        AndroidMigrationService::writeAutoBackup();
        DatabaseCore::instance().close();
        if (folderCopied) {
            const QString moved = env.home() + "/Disque externe/Collection";
            for (const char *name :
                 {"ormelune.db", "backup_auto/latest.db", "backup_auto/previous.db", "backup_auto/manifest.json"}) {
                QVERIFY(QDir().mkpath(QFileInfo(moved + "/" + name).absolutePath()));
                QVERIFY(QFile::copy(root + "/" + name, moved + "/" + name));
            }
            AppConfigService::save(
                AppConfig::defaultConfig().copyWith({.rootMode = RootMode::customFs, .rootPath = moved}));
            AppPaths::resetForTesting();
            AppPaths::init();
            QCOMPARE(AppPaths::getRoot(), moved);
            root = moved;
        }
        // Later times, whatever the copy gave them.
        for (const char *name : {"ormelune.db", "backup_auto/latest.db"}) {
            QFile file(root + "/" + name);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
        }

        QCOMPARE(AndroidMigrationService::writeAutoBackup().kind, AndroidMigrationService::Outcome::Kind::Unchanged);
        QCOMPARE(markerOf(root + "/backup_auto/previous.db"), QStringLiteral("A"));
        QCOMPARE(markerOf(root + "/backup_auto/latest.db"), QStringLiteral("A,B"));
        // A real change is copied all the same.
        addTree("C");
        QCOMPARE(AndroidMigrationService::writeAutoBackup().kind, AndroidMigrationService::Outcome::Kind::Written);
        QCOMPARE(markerOf(root + "/backup_auto/previous.db"), QStringLiteral("A,B"));
    }

    // A latest.db that no longer opens (a sync tool, a cut copy, a bad disk)
    // is set aside, never rotated over the sound previous.db. latest.db is
    // trusted by the change counter and size its manifest records, so a start with
    // nothing changed reads neither copy; it is checked when it is about to
    // become previous.db, which catches damage neither shows.
    void damagedLatestIsSetAsideAndPreviousKept_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("emptied") << "empty";
        QTest::newRow("not a database") << "garbage";
        QTest::newRow("cut in half") << "cut";
        QTest::newRow("pages overwritten, header and size kept") << "in place";
    }
    void damagedLatestIsSetAsideAndPreviousKept()
    {
        QFETCH(QString, damage);
        TestEnv env;
        const QString folder = env.initRoot() + "/backup_auto";
        auto db = DatabaseCore::instance().database();
        db->transaction([&] {
            for (int i = 0; i < 400; ++i)
                addTree(QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0')));
        });
        AndroidMigrationService::writeAutoBackup();
        addTree("B");
        AndroidMigrationService::writeAutoBackup();
        const QString first = markerOf(folder + "/previous.db");

        const QByteArray latestPath = QFile::encodeName(folder + "/latest.db");
        struct stat before
        { };
        QCOMPARE(::stat(latestPath.constData(), &before), 0);
        QFile latest(folder + "/latest.db");
        QVERIFY(latest.open(QIODevice::ReadWrite));
        QByteArray damaged;
        if (damage == "in place") {
            latest.seek(4096 * 2);
            latest.write(QByteArray(4096 * 8, '\x5a'));
            latest.seek(0);
            damaged = latest.readAll();
        } else {
            if (damage == "garbage")
                damaged = QByteArray(8192, 'x');
            else if (damage == "cut")
                damaged = latest.read(latest.size() / 2);
            latest.resize(0);
            latest.write(damaged);
        }
        latest.close();
        if (damage == "in place") {
            const timespec times[2] = {before.st_atim, before.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, latestPath.constData(), times, 0), 0);
            DatabaseCore::instance().close();
            QCOMPARE(AndroidMigrationService::writeAutoBackup().kind,
                     AndroidMigrationService::Outcome::Kind::Unchanged);
        }

        addTree("C");
        env.log().clear();
        AndroidMigrationService::writeAutoBackup();
        QCOMPARE(markerOf(folder + "/previous.db"), first);
        QVERIFY(markerOf(folder + "/latest.db").endsWith(",B,C"));
        const QStringList aside = QDir(folder).entryList({"latest_endommage_*.db"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(folder + "/" + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);
        QVERIFY(env.log().has(Log::Channel::Console,
                              "⚠️ [BackupAuto] latest.db ne s’ouvre pas : mis de côté sous"));

        // A latest.db that is not as written is replaced even when the
        // database did not change.
        DatabaseCore::instance().close();
        TestEnv::writeFile(folder + "/latest.db", "");
        AndroidMigrationService::writeAutoBackup();
        QVERIFY(markerOf(folder + "/latest.db").endsWith(",B,C"));
        QCOMPARE(markerOf(folder + "/previous.db"), first);
    }

    // A crash at any step of the copy and rotation leaves two sound copies
    // at every moment, and the next start ends with the two latest states:
    // no generation is lost to the crash.
    void crashAtEachStepCostsNoGeneration_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("after the copy") << "copie";
        QTest::newRow("after the manifest") << "manifeste";
        QTest::newRow("between the two renames") << "rotation";
    }
    void crashAtEachStepCostsNoGeneration()
    {
        QFETCH(QString, step);
        TestEnv env;
        const QString folder = env.initRoot() + "/backup_auto";
        addTree("A");
        AndroidMigrationService::writeAutoBackup();
        addTree("B");
        AndroidMigrationService::writeAutoBackup();
        addTree("C");

        AndroidMigrationService::setStepHookForTesting([&](const char *reached) {
            if (step == QLatin1String(reached))
                throw std::runtime_error("killed");
        });
        AndroidMigrationService::writeAutoBackup();
        AndroidMigrationService::setStepHookForTesting({});

        QSet<QString> sound;
        for (const QString &name : QDir(folder).entryList({"*.db*"}, QDir::Files)) {
            const QString path = folder + "/" + name;
            if (DatabaseFileCheck::isSoundCopy(path))
                sound.insert(markerOf(path));
        }
        QVERIFY2(sound.size() >= 2, qPrintable(QStringList(sound.values()).join(" | ")));

        // The next start, on the database as the crash left it.
        DatabaseCore::instance().close();
        AndroidMigrationService::writeAutoBackup();
        QCOMPARE(markerOf(folder + "/latest.db"), QStringLiteral("A,B,C"));
        QCOMPARE(markerOf(folder + "/previous.db"), QStringLiteral("A,B"));
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(left == QStringList({"latest.db", "manifest.json", "previous.db"}), qPrintable(left.join(", ")));
        // And the one after, unchanged, keeps them.
        DatabaseCore::instance().close();
        AndroidMigrationService::writeAutoBackup();
        QCOMPARE(markerOf(folder + "/previous.db"), QStringLiteral("A,B"));
    }

    // What a start writes itself (its open's repairs before the copy is
    // looked at, its care refresh after) costs no new copy at the next start,
    // and latest.db keeps the collection as it was before: a refresh that
    // went wrong can be undone from it.
    void startupWritesCostNoCopy()
    {
        TestEnv env;
        const QString folder = env.initRoot() + "/backup_auto";
        auto db = DatabaseCore::instance().database();
        db->execute("CREATE TABLE repaired (n INTEGER)");
        // One start: the open's repair, the copy, the refresh (which may
        // write nothing).
        const auto start = [&](const QString &refreshed) {
            DatabaseCore::instance().close();
            AndroidMigrationService::noteDatabaseBeforeOpen();
            db = DatabaseCore::instance().database();
            db->execute("INSERT INTO repaired VALUES (1)");
            const auto kind = AndroidMigrationService::writeAutoBackup().kind;
            if (!refreshed.isEmpty())
                db->execute("INSERT INTO bonsai (uuid, nom) VALUES (?, ?)", {DatabaseCore::genUuid(), refreshed});
            AndroidMigrationService::noteStartupWrites();
            return kind;
        };
        using Kind = AndroidMigrationService::Outcome::Kind;
        addTree("A");
        AndroidMigrationService::writeAutoBackup();
        addTree("B");
        QCOMPARE(start("r1"), Kind::Written);
        QCOMPARE(start("r2"), Kind::Unchanged);
        QCOMPARE(start(QString()), Kind::Unchanged);
        QCOMPARE(start("r3"), Kind::Unchanged);
        QCOMPARE(markerOf(folder + "/latest.db"), QStringLiteral("A,B"));
        QCOMPARE(markerOf(folder + "/previous.db"), QStringLiteral("A"));

        // The grower's own change is copied, with what the refreshes wrote;
        // the collection from before them becomes previous.db.
        addTree("C");
        QCOMPARE(start(QString()), Kind::Written);
        QCOMPARE(markerOf(folder + "/latest.db"), QStringLiteral("A,B,C,r1,r2,r3"));
        QCOMPARE(markerOf(folder + "/previous.db"), QStringLiteral("A,B"));

        // Writes after a start whose copy failed are not taken for the
        // start's own: the next start copies.
        addTree("D");
        QVERIFY(QFile::rename(folder + "/manifest.json", folder + "/manifest.keep"));
        QVERIFY(QDir().mkpath(folder + "/manifest.json")); // the manifest cannot be written
        QCOMPARE(AndroidMigrationService::writeAutoBackup().kind, Kind::Failed);
        QVERIFY(QDir(folder + "/manifest.json").removeRecursively());
        QVERIFY(QFile::rename(folder + "/manifest.keep", folder + "/manifest.json"));
        db->execute("INSERT INTO bonsai (uuid, nom) VALUES (?, ?)", {DatabaseCore::genUuid(), QStringLiteral("r4")});
        AndroidMigrationService::noteStartupWrites();
        QCOMPARE(AndroidMigrationService::writeAutoBackup().kind, Kind::Written);
        QCOMPARE(markerOf(folder + "/latest.db"), QStringLiteral("A,B,C,D,r1,r2,r3,r4"));
    }

    void failureBeforeAnyCopyIsLoggedNotThrown()
    {
        TestEnv env;
        const QString root = env.initRoot();
        // A file where the folder should be.
        TestEnv::writeFile(root + "/backup_auto", "pas un dossier");
        const AndroidMigrationService::Outcome outcome = AndroidMigrationService::writeAutoBackup();
        QCOMPARE(outcome.kind, AndroidMigrationService::Outcome::Kind::Failed);
        QVERIFY2(outcome.failure.startsWith("❌"), qPrintable(outcome.failure));
        QVERIFY(QFileInfo(root + "/backup_auto").isFile());
        QVERIFY(env.log().has(Log::Channel::Console, "⚠️ [BackupAuto] Erreur non bloquante : "));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestAndroidMigrationService)
#include "test_android_migration_service.moc"
