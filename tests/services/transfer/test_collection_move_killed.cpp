#include "platform/sqlite_database.h"
#include "services/transfer/collection_move.h"
#include "services/transfer/collection_mover.h"
#include "services/transfer/interrupted_move.h"
#include "services/transfer/old_root_emptying.h"
#include "storage/app_config_service.h"
#include "storage/app_paths.h"
#include "storage/collection_lock.h"
#include "storage/database_core.h"
#include "support/crash_child.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QtTest>

namespace ormelune {

// A collection moved by the move service, the program killed (SIGKILL, in a
// child) before each file of the copy and at each step and mark of the move:
// the next start finds the collection whole where the configuration says, no
// half copy anywhere that a grower could open, and an old folder emptied
// only when nothing in it changed since the copy.

namespace {

using FileMap = QMap<QString, QByteArray>;

// The collection's files, its database and lock apart (the database is
// written by each start).
FileMap filesUnder(const QString &root)
{
    FileMap files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        if (rel == QLatin1String("ormelune.db") || rel == CollectionLock::fileName())
            continue;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            files.insert(rel, f.readAll());
    }
    return files;
}

const QString kTree = "photos/bonsai_b1_Pin/";

void seed(const QString &root)
{
    auto db = DatabaseCore::instance().database();
    const QString work = kTree + "travaux/travail_t1_Pin_Taille/";
    db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin"}, {"cover_photo_path", kTree + "cover.jpg"}});
    db->insert("photo", Row{{"uuid", "ph1"}, {"path", kTree + "cover.jpg"}, {"type", "cover"}, {"bonsai_uuid", "b1"}});
    for (int i = 1; i <= 4; ++i) {
        const QString path = work + QStringLiteral("photo_%1.jpg").arg(i);
        TestEnv::writeFile(root + "/" + path, QByteArray(2000 + i, char('a' + i)));
        db->insert(
            "photo",
            Row{{"uuid", QStringLiteral("w%1").arg(i)}, {"path", path}, {"type", "travail"}, {"bonsai_uuid", "b1"}});
    }
    TestEnv::writeFile(root + "/" + kTree + "cover.jpg", QByteArray(3000, 'c'));
    TestEnv::writeFile(root + "/backup_auto/latest.db", "auto");
}

void useFolder(const QString &folder)
{
    AppConfigService::resetCacheForTesting();
    AppConfigService::save(AppConfig::defaultConfig().copyWith({.rootMode = RootMode::customFs, .rootPath = folder}));
    AppConfigService::resetCacheForTesting();
    AppPaths::resetForTesting();
    AppPaths::init();
}

qint64 photoRows()
{
    return DatabaseCore::instance().database()->scalar("SELECT COUNT(*) FROM photo").toLongLong();
}

// What a start says about stopped moves; no question may be asked.
std::optional<QString> startSays()
{
    const InterruptedMove::Settled settled = InterruptedMove::settle([](const OldRootEmptying::Question &q) {
        qWarning("question inattendue : %s", qPrintable(q.text));
        return false;
    });
    const QStringList said = settled.told + settled.notices;
    return said.isEmpty() ? std::nullopt : std::optional<QString>(said.join("\n\n"));
}

// The child: the parent's collection moved to `target` (or, with `kind`
// "portable", beside the executable) by the service, killed at the
// `killAt`-th file, mark or step of the move, or at the step named
// `killAtNamedStep`.
int runCrashChild(const QString &target, int killAt, const QByteArray &killAtNamedStep, const QByteArray &kind)
{
    CrashChild::adoptParentRoot();
    CollectionLock::acquire(AppPaths::getRoot());
    DatabaseCore::instance().database();
    std::function<void(const char *)> atStep;
    if (killAtNamedStep.isEmpty()) {
        const auto boundary = CrashChild::killAtStep(killAt);
        CollectionMover::setBeforeFileHookForTesting([boundary](int, const std::atomic_bool &) { boundary(); });
        atStep = [boundary](const char *) { boundary(); };
    } else {
        const auto kill = CrashChild::killAtStep(1);
        atStep = [kill, killAtNamedStep](const char *step) {
            if (killAtNamedStep == step)
                kill();
        };
    }
    CollectionMover::setStepHookForTesting(atStep);
    CollectionMove::setStepHookForTesting(atStep);
    OldRootEmptying::setStepHookForTesting(atStep);
    try {
        if (kind == "portable")
            CollectionMove(CollectionMove::Kind::toPortable, AppPaths::getRoot(), CollectionMove::portableFolder())
                .run();
        else
            CollectionMove(CollectionMove::Kind::toFolder, AppPaths::getRoot(), target).run();
    } catch (const std::exception &) {
        return 2;
    }
    return 0;
}

// A move stopped once its copy was whole and noted in the target, before
// the configuration named it: what a kill there leaves.
void stopAfterTheNote(const QString &root, const QString &target)
{
    CollectionMove move(CollectionMove::Kind::toFolder, root, target);
    const std::atomic_bool running{false};
    while (move.step() != CollectionMove::Step::switchRoots)
        move.runStep({}, running);
    CollectionLock::release(target);
}

} // namespace

class TestCollectionMoveKilled : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        DatabaseCore::instance().close();
        CollectionLock::release();
    }

    // Killed at any step, the next start opens the whole collection, takes
    // away what the move left (a half copy, a whole copy never switched to,
    // a target holding only its lock) or finishes emptying the old folder,
    // says truly how far the move went, and leaves nothing of the old
    // folder, not even its lock.
    void killedMoveLeavesNoHalfCopy()
    {
        bool finishedAlone = false;
        int killedBefore = 0, killedBeforeEmptying = 0, killedWhileEmptying = 0;
        for (int killAt = 1; !finishedAlone && killAt <= 80; ++killAt) {
            TestEnv env;
            const QString root = env.initRoot();
            seed(root);
            const FileMap before = filesUnder(root);
            DatabaseCore::instance().close();
            const QString target = env.home() + "/Disque externe/Ma collection";

            const std::optional<int> exit = CrashChild::run(env, {"--crash-child", target, QString::number(killAt)});
            finishedAlone = exit.has_value();
            const QString at = QStringLiteral("arrêt n°%1").arg(killAt);
            QVERIFY2(!exit || *exit == 0, qPrintable(at + " : code " + QString::number(exit.value_or(0))));

            // The next start, as far as it concerns the collection's folder.
            AppConfigService::resetCacheForTesting();
            AppPaths::resetForTesting();
            AppPaths::init();
            const QString opened = AppPaths::getRoot();
            const bool oldDatabaseThere = QFileInfo::exists(root + "/ormelune.db");
            CollectionLock::acquire(opened);
            const std::optional<QString> message = startSays();
            const auto release = qScopeGuard([] {
                DatabaseCore::instance().close();
                CollectionLock::release();
            });

            // The collection is whole where the configuration says.
            const bool switched = CollectionMover::samePath(opened, target);
            QCOMPARE(filesUnder(opened), before);
            QCOMPARE(photoRows(), qint64(5));
            QVERIFY2(!QFileInfo::exists(opened + "/" + InterruptedMove::pointerName()), qPrintable(at));
            QVERIFY2(!QFileInfo::exists(opened + "/" + OldRootEmptying::noteName()), qPrintable(at));
            if (finishedAlone) {
                QVERIFY(switched);
                QVERIFY(!message);
                QVERIFY(!QFileInfo::exists(root));
                continue;
            }
            if (!message) {
                // Killed before the move made anything.
                QVERIFY2(!switched && !QFileInfo::exists(target), qPrintable(at + " : rien n’est dit"));
                continue;
            }
            if (switched) {
                // The start finished emptying the old folder, lock and all,
                // and says whether the emptying had begun.
                QVERIFY2(!QFileInfo::exists(root), qPrintable(at + " : " + filesUnder(root).keys().join(", ")));
                const QString said = oldDatabaseThere
                    ? "a été interrompu juste après la copie, avant que l’ancien dossier « " + root + " » ne soit vidé"
                    : "a été interrompu pendant que l’ancien dossier « " + root + " » était vidé";
                QVERIFY2(message->contains(said), qPrintable(at + " : " + *message));
                ++(oldDatabaseThere ? killedBeforeEmptying : killedWhileEmptying);
                continue;
            }
            // Killed before the switch: nothing of the copy is left in the
            // target, not even its lock, and the folder it made is gone.
            ++killedBefore;
            QVERIFY2(message->contains("La copie inachevée a été retirée de ce dossier.")
                         || message->contains("La copie a été retirée de ce dossier.")
                         || message->contains("Rien n’a été copié."),
                     qPrintable(*message));
            QVERIFY2(!QFileInfo::exists(target), qPrintable(at + " : " + filesUnder(target).keys().join(", ")));
        }
        QVERIFY(finishedAlone);
        // Killed at each mark and step, at any file, after the copy and
        // through the old folder's emptying.
        QVERIFY2(killedBefore >= 10, qPrintable(QString::number(killedBefore)));
        QVERIFY2(killedBeforeEmptying >= 3, qPrintable(QString::number(killedBeforeEmptying)));
        QVERIFY2(killedWhileEmptying >= 5, qPrintable(QString::number(killedWhileEmptying)));
    }

    // The portable switch killed after its copy began and before the
    // configuration named the folder beside the program, or killed writing
    // the mark of a move to another folder: the next start takes the copy
    // away with the folder it made, and says how far the move went. The
    // running program's work folder (a task's copy in it) is never copied,
    // nor read as the grower's use of the copy.
    void moveKilledBeforeItsSwitchIsTakenBack_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("killAt");
        QTest::addColumn<QByteArray>("step");
        QTest::addColumn<QString>("said");
        const QString half = "La copie inachevée a été retirée de ce dossier.";
        const QString whole = "La copie a été retirée de ce dossier.";
        const QString none = "Rien n’a été copié.";
        QTest::newRow("portable, target marked") << QByteArray("portable") << 0 << QByteArray("cible marquée") << half;
        QTest::newRow("portable, third file") << QByteArray("portable") << 8 << QByteArray() << half;
        QTest::newRow("portable, copy written") << QByteArray("portable") << 0 << QByteArray("copie écrite") << half;
        QTest::newRow("portable, copy whole") << QByteArray("portable") << 0 << QByteArray("cible terminée") << whole;
        QTest::newRow("portable, noted") << QByteArray("portable") << 0 << QByteArray("bascule") << whole;
        QTest::newRow("folder, writing the target's mark")
            << QByteArray("folder") << 0 << QByteArray("source marquée") << none;
    }
    void moveKilledBeforeItsSwitchIsTakenBack()
    {
        QFETCH(QByteArray, kind);
        QFETCH(int, killAt);
        QFETCH(QByteArray, step);
        QFETCH(QString, said);
        TestEnv env;
        const QString root = env.initRoot();
        seed(root);
        TestEnv::writeFile(root + "/.ormelune_tmp/export_abc123/ormelune.db", QByteArray(5000, 'x'));
        const FileMap before = filesUnder(root);
        DatabaseCore::instance().close();
        const QString target =
            kind == "portable" ? CollectionMove::portableFolder() : env.home() + "/Disque externe/Ma collection";
        QStringList args{"--crash-child", target, QString::number(killAt)};
        if (!step.isEmpty() || kind == "portable")
            args << QString::fromUtf8(step) << QString::fromUtf8(kind);
        QVERIFY(!CrashChild::run(env, args));
        QVERIFY(InterruptedMove::pointsTo(root, target));
        if (kind == "folder") {
            // What a kill while the mark was written leaves: its private file.
            QVERIFY(!InterruptedMove::unfinishedSource(target));
            TestEnv::writeFile(target + "/." + InterruptedMove::markName() + ".ecriture-0123456789ab", "{\"sou");
        }

        AppConfigService::resetCacheForTesting();
        AppPaths::resetForTesting();
        AppPaths::init();
        QVERIFY(CollectionMover::samePath(AppPaths::getRoot(), root));
        CollectionLock::acquire(root);
        const std::optional<QString> message = startSays();

        QVERIFY(message);
        QVERIFY2(message->contains(said), qPrintable(*message));
        QVERIFY2(!message->contains("a servi"), qPrintable(*message));
        QVERIFY2(!QFileInfo::exists(target),
                 qPrintable(QDir(target).entryList(QDir::AllEntries | QDir::Hidden).join(", ")));
        QCOMPARE(filesUnder(root), before);
        QCOMPARE(photoRows(), qint64(5));
        QVERIFY(!InterruptedMove::pointsTo(root, target));
    }

    // A copy whole on the disk but never switched to, on a disk that was not
    // plugged in at the next start: moving there again is the same move, not
    // a refusal; the old copy is recognised and replaced.
    void wholeCopyIsRecognisedWhenMovedAgain()
    {
        TestEnv env;
        const QString root = env.initRoot();
        seed(root);
        const FileMap before = filesUnder(root);
        DatabaseCore::instance().close();
        const QString target = env.home() + "/Disque externe/Ma collection";
        // Killed right after the copy was whole on the disk.
        QVERIFY(!CrashChild::run(env, {"--crash-child", target, "0", "cible terminée"}));
        QVERIFY(QFileInfo::exists(target + "/ormelune.db"));
        QVERIFY(!InterruptedMove::unfinishedSource(target));
        QVERIFY(InterruptedMove::pointsTo(root, target));

        AppConfigService::resetCacheForTesting();
        AppPaths::resetForTesting();
        AppPaths::init();
        CollectionLock::acquire(AppPaths::getRoot());
        DatabaseCore::instance().database();
        QVERIFY(!CollectionMove::refusal(CollectionMove::Kind::toFolder, root, target));
        CollectionMove(CollectionMove::Kind::toFolder, root, target).run();

        QVERIFY(CollectionMover::samePath(AppPaths::getRoot(), target));
        QCOMPARE(filesUnder(target), before);
        QCOMPARE(photoRows(), qint64(5));
        QVERIFY(!QFileInfo::exists(root));
    }

    // A half copy the grower worked in (opened as the collection by an
    // earlier version, a picture added) is never taken away as a half copy
    // when the whole collection opens again: it is set aside, still marked,
    // and the grower is told where.
    void usedHalfCopyIsSetAside()
    {
        TestEnv env;
        const QString root = env.initRoot();
        seed(root);
        DatabaseCore::instance().close();
        const QString target = env.home() + "/Disque externe/Ma collection";
        QVERIFY(!CrashChild::run(env, {"--crash-child", target, "8"}));
        QVERIFY(InterruptedMove::unfinishedSource(target));
        // What opening it as the collection and adding a picture left there.
        QVERIFY(QDir().mkpath(target + "/.ormelune_tmp"));
        const QString added = kTree + "photo_ajoutee.jpg";
        TestEnv::writeFile(target + "/" + added, "the grower's own");
        const QByteArray halfDatabase = [&] {
            QFile f(target + "/ormelune.db");
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(!halfDatabase.isEmpty());

        // "Utiliser ce dossier" on the old folder, then the next start.
        useFolder(root);
        CollectionLock::acquire(AppPaths::getRoot());
        const std::optional<QString> message = startSays();

        QVERIFY(message);
        const QString aside = target + "/copie_inachevee_20260315-100000";
        QVERIFY2(message->contains("Rien n’en a été supprimé : elle est mise de côté dans « " + aside + " »"),
                 qPrintable(*message));
        QCOMPARE(QFile(aside + "/" + added).size(), qint64(QByteArray("the grower's own").size()));
        QFile database(aside + "/ormelune.db");
        QVERIFY(database.open(QIODevice::ReadOnly));
        QCOMPARE(database.readAll(), halfDatabase);
        // Still marked where it stands: never opened as a collection.
        QVERIFY(InterruptedMove::unfinishedSource(aside));
        QVERIFY(!InterruptedMove::unfinishedSource(target));
        QVERIFY(!QFileInfo::exists(target + "/ormelune.db"));
        QVERIFY(!QFileInfo::exists(root + "/" + InterruptedMove::pointerName()));
        // Told once.
        QVERIFY(!startSays());
    }

    // A move stopped after its copy was noted in the new folder, the old one
    // used meanwhile (the new folder's disk was not plugged in), then the
    // new folder opened: the old folder is emptied only when nothing in it
    // changed, and otherwise only when the grower says so, keeping both
    // being the answer that deletes nothing. Either way both folders stop
    // knowing of each other.
    void oldFolderUsedSinceIsNeverEmptiedUnasked_data()
    {
        QTest::addColumn<QString>("use");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("deleteOld");
        QTest::newRow("nothing changed since the copy") << ""
                                                        << "" << false;
        QTest::newRow("a work recorded") << "database"
                                         << "sa base « ormelune.db » a été modifiée" << false;
        QTest::newRow("a picture added") << "added"
                                         << "« " + kTree + "photo_ajoutee.jpg » y a été ajouté ou modifié" << false;
        QTest::newRow("a picture written again, same size")
            << "rewritten"
            << "« " + kTree + "cover.jpg » y a été ajouté ou modifié" << false;
        QTest::newRow("an old picture put back, missing from the copy")
            << "put back"
            << "« " + kTree + "ancienne.jpg » ne se trouve pas tel quel dans le nouveau dossier" << false;
        QTest::newRow("a work recorded, the grower deletes the old folder")
            << "database"
            << "sa base « ormelune.db » a été modifiée" << true;
    }
    void oldFolderUsedSinceIsNeverEmptiedUnasked()
    {
        QFETCH(QString, use);
        QFETCH(QString, reason);
        QFETCH(bool, deleteOld);
        TestEnv env;
        const QString root = env.initRoot();
        seed(root);
        DatabaseCore::instance().close();
        const QString target = env.home() + "/Disque externe/Ma collection";
        stopAfterTheNote(root, target);
        QVERIFY(OldRootEmptying::isNoted(target));

        // The grower works in the old folder.
        if (use == "database") {
            SqliteDatabase(root + "/ormelune.db").execute("INSERT INTO bonsai (uuid, nom) VALUES ('b2', 'Érable')");
        } else if (use == "added") {
            TestEnv::writeFile(root + "/" + kTree + "photo_ajoutee.jpg", "new");
        } else if (use == "rewritten") {
            QFile cover(root + "/" + kTree + "cover.jpg");
            QVERIFY(cover.open(QIODevice::ReadWrite));
            cover.write(QByteArray(3000, 'C'));
            QVERIFY(cover.setFileTime(QDateTime::currentDateTime().addSecs(120), QFileDevice::FileModificationTime));
        } else if (use == "put back") {
            QFile old(TestEnv::writeFile(root + "/" + kTree + "ancienne.jpg", "from a card"));
            QVERIFY(old.open(QIODevice::ReadWrite));
            QVERIFY(old.setFileTime(QDateTime(QDate(2020, 5, 1), QTime(9, 0)), QFileDevice::FileModificationTime));
        }
        FileMap oldBefore = filesUnder(root);
        oldBefore.remove(InterruptedMove::pointerName()); // the move's own, gone with it
        CollectionLock::release();

        // The new folder opened (by hand, or "Utiliser ce dossier"), then a
        // start there.
        useFolder(target);
        CollectionLock::acquire(target);
        QStringList asked;
        const InterruptedMove::Settled settled =
            InterruptedMove::settle([&asked, deleteOld](const OldRootEmptying::Question &q) {
                asked << q.title << q.text << q.deleteLabel << q.keepLabel;
                return deleteOld;
            });

        const bool used = !use.isEmpty();
        QCOMPARE(asked.size(), used ? 4 : 0);
        QVERIFY(settled.notices.isEmpty());
        QCOMPARE(settled.told.size(), 1);
        QVERIFY(!OldRootEmptying::isNoted(target));
        QVERIFY(!InterruptedMove::pointsTo(root, target));
        if (!used) {
            QVERIFY(!QFileInfo::exists(root));
            QVERIFY2(settled.told.first().contains("Rien n’avait changé dans l’ancien dossier depuis la copie"),
                     qPrintable(settled.told.first()));
            return;
        }
        QCOMPARE(asked.at(0), QString("Deux dossiers contiennent votre collection"));
        QVERIFY2(asked.at(1).startsWith("❌ Le déplacement de votre collection de « " + root + " » vers « " + target
                                        + " » ne s’est pas terminé, et l’ancien dossier a servi depuis : " + reason
                                        + ". Les deux dossiers contiennent donc chacun une collection"),
                 qPrintable(asked.at(1)));
        QVERIFY2(asked.at(1).contains("La collection ouverte maintenant est celle de « " + target + " »"),
                 qPrintable(asked.at(1)));
        QCOMPARE(asked.mid(2), (QStringList{"Supprimer l’ancien dossier", "Garder les deux dossiers"}));
        if (deleteOld) {
            QVERIFY(!QFileInfo::exists(root));
            QVERIFY2(settled.told.first().startsWith("L’ancien dossier « " + root + " » a été vidé à votre demande"),
                     qPrintable(settled.told.first()));
            return;
        }
        // Both kept, whole: the old folder as the grower left it.
        QVERIFY2(settled.told.first().startsWith("Les deux dossiers sont gardés, rien n’a été supprimé."),
                 qPrintable(settled.told.first()));
        QCOMPARE(filesUnder(root), oldBefore);
        QVERIFY(QFileInfo::exists(root + "/ormelune.db"));
        if (use == "database")
            QCOMPARE(
                SqliteDatabase(root + "/ormelune.db").scalar("SELECT nom FROM bonsai WHERE uuid = 'b2'").toString(),
                QString("Érable"));
        // Nothing more is said or asked at the next start, on either folder.
        QVERIFY(!startSays());
        CollectionLock::release();
        useFolder(root);
        CollectionLock::acquire(root);
        QVERIFY(!startSays());
        QVERIFY(QFileInfo::exists(target + "/ormelune.db"));
    }
};

} // namespace ormelune

int main(int argc, char *argv[])
{
    using namespace ormelune;
    QCoreApplication app(argc, argv);
    if (argc >= 4 && qstrcmp(argv[1], "--crash-child") == 0)
        return runCrashChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]).toInt(),
                             argc >= 5 ? QByteArray(argv[4]) : QByteArray(),
                             argc >= 6 ? QByteArray(argv[5]) : QByteArray());
    TestCollectionMoveKilled test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_collection_move_killed.moc"
