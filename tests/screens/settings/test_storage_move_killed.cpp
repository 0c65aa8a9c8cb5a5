#include "platform/pickers.h"
#include "platform/sqlite_database.h"
#include "screens/settings/storage_location_screen.h"
#include "screens/shell/bonsai_app.h"
#include "screens/shell/startup.h"
#include "services/transfer/collection_mover.h"
#include "services/transfer/interrupted_move.h"
#include "storage/app_config_service.h"
#include "storage/app_paths.h"
#include "storage/collection_lock.h"
#include "storage/database_core.h"
#include "support/crash_child.h"
#include "support/test_env.h"
#include "widgets/confirm_dialog.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QDirIterator>
#include <QPushButton>
#include <QtTest>

namespace ormelune {

// A collection moved from the storage page, the program killed (SIGKILL, in
// a child) before each file of the copy and at each of its marks: the next
// start finds the collection whole where the configuration says, and no half
// copy anywhere that a grower could open.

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

void seed(const QString &root)
{
    auto db = DatabaseCore::instance().database();
    const QString tree = "photos/bonsai_b1_Pin/";
    const QString work = tree + "travaux/travail_t1_Pin_Taille/";
    db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin"}, {"cover_photo_path", tree + "cover.jpg"}});
    db->insert("photo", Row{{"uuid", "ph1"}, {"path", tree + "cover.jpg"}, {"type", "cover"}, {"bonsai_uuid", "b1"}});
    for (int i = 1; i <= 4; ++i) {
        const QString path = work + QStringLiteral("photo_%1.jpg").arg(i);
        TestEnv::writeFile(root + "/" + path, QByteArray(2000 + i, char('a' + i)));
        db->insert(
            "photo",
            Row{{"uuid", QStringLiteral("w%1").arg(i)}, {"path", path}, {"type", "travail"}, {"bonsai_uuid", "b1"}});
    }
    TestEnv::writeFile(root + "/" + tree + "cover.jpg", QByteArray(3000, 'c'));
    TestEnv::writeFile(root + "/backup_auto/latest.db", "auto");
}

void useFolder(const QString &folder)
{
    AppConfigService::resetCacheForTesting();
    AppConfigService::save(AppConfig::defaultConfig().copyWith({.rootMode = RootMode::customFs, .rootPath = folder}));
    AppConfigService::resetCacheForTesting();
}

qint64 photoRows()
{
    return DatabaseCore::instance().database()->scalar("SELECT COUNT(*) FROM photo").toLongLong();
}

// The child: the parent's collection moved to `target` from the storage
// page, killed at the `killAt`-th file or mark of the copy.
int runCrashChild(const QString &target, int killAt, const QByteArray &killAtNamedStep)
{
    CrashChild::adoptParentRoot();
    CollectionLock::acquire(AppPaths::getRoot());
    DatabaseCore::instance().database();
    if (killAtNamedStep.isEmpty()) {
        const auto boundary = CrashChild::killAtStep(killAt);
        CollectionMover::setBeforeFileHookForTesting([boundary](int, const std::atomic_bool &) { boundary(); });
        CollectionMover::setStepHookForTesting([boundary](const char *) { boundary(); });
    } else {
        const auto kill = CrashChild::killAtStep(1);
        CollectionMover::setStepHookForTesting([kill, killAtNamedStep](const char *step) {
            if (killAtNamedStep == step)
                kill();
        });
    }

    StorageLocationScreen screen;
    screen.show();
    Pickers::queueAnswer(QStringList{target});
    StorageLocationScreen::queueMoveActionAnswer(StorageLocationScreen::MoveAction::moveCollection);
    QTest::mouseClick(screen.findChild<QPushButton *>("pickDirectoryButton"), Qt::LeftButton);
    QDeadlineTimer deadline(60000);
    while ((screen.isAsking() || screen.isBusy()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    SnackBar *bar = SnackBar::find(&screen);
    return bar && bar->text().startsWith(QStringLiteral("Collection déplacée avec succès")) ? 0 : 2;
}

} // namespace

class TestStorageMoveKilled : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Killed at any step, the next start opens the whole collection, takes
    // away what the move left (a half copy, a whole copy never switched to,
    // a target holding only its lock) or finishes emptying the old folder,
    // and says so.
    void killedMoveLeavesNoHalfCopy()
    {
        bool finishedAlone = false;
        int killedBefore = 0, killedAfter = 0;
        for (int killAt = 1; !finishedAlone && killAt <= 60; ++killAt) {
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
            CollectionLock::acquire(opened);
            const std::optional<QString> message = InterruptedMove::settle();
            const auto release = qScopeGuard([] {
                DatabaseCore::instance().close();
                CollectionLock::release();
            });

            // The collection is whole where the configuration says.
            const bool switched = CollectionMover::samePath(opened, target);
            QCOMPARE(filesUnder(opened), before);
            QCOMPARE(photoRows(), qint64(5));
            QVERIFY2(!QFileInfo::exists(opened + "/" + InterruptedMove::pointerName()), qPrintable(at));
            QVERIFY2(!QFileInfo::exists(opened + "/" + InterruptedMove::oldRootNoteName()), qPrintable(at));
            if (finishedAlone) {
                QVERIFY(switched);
                QVERIFY(!message);
                QVERIFY(!QFileInfo::exists(root));
                continue;
            }
            QVERIFY2(message, qPrintable(at + " : rien n’est dit"));
            if (switched) {
                // Killed while the old folder was emptied: the start finished it.
                ++killedAfter;
                QVERIFY2(message->contains("a été interrompu pendant que l’ancien dossier « " + root + " » était vidé"),
                         qPrintable(*message));
                QVERIFY2(!QFileInfo::exists(root), qPrintable(at));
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
        // Killed at each mark, at any file, after the copy and at each item
        // of the old folder.
        QVERIFY2(killedBefore >= 8, qPrintable(QString::number(killedBefore)));
        QVERIFY2(killedAfter >= 5, qPrintable(QString::number(killedAfter)));
    }

    // A copy whole on the disk but never switched to, on a disk that was not
    // plugged in at the next start: picking that folder again is the same
    // move, not a refusal; the old copy is recognised and replaced.
    void wholeCopyIsRecognisedWhenPickedAgain()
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

        // Picked again from the storage page of the whole collection.
        AppConfigService::resetCacheForTesting();
        AppPaths::resetForTesting();
        AppPaths::init();
        CollectionLock::acquire(AppPaths::getRoot());
        DatabaseCore::instance().database();
        const auto release = qScopeGuard([] {
            DatabaseCore::instance().close();
            CollectionLock::release();
        });
        StorageLocationScreen screen;
        screen.show();
        Pickers::queueAnswer(QStringList{target});
        StorageLocationScreen::queueMoveActionAnswer(StorageLocationScreen::MoveAction::moveCollection);
        QTest::mouseClick(screen.findChild<QPushButton *>("pickDirectoryButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!screen.isAsking() && !screen.isBusy(), 60000);
        SnackBar *bar = SnackBar::find(&screen);
        QVERIFY(bar);
        QVERIFY2(bar->text().startsWith("Collection déplacée avec succès"), qPrintable(bar->text()));
        QVERIFY(CollectionMover::samePath(AppPaths::getRoot(), target));
        QCOMPARE(filesUnder(target), before);
        QVERIFY(!QFileInfo::exists(root));
    }

    // The configuration leads to a half copy: named there by hand, or the
    // default folder a move back to it was filling, reached because the
    // configuration became unreadable. The start never opens it: it names
    // the folder that holds the whole collection and opens that one.
    void halfCopyIsNeverOpened_data()
    {
        QTest::addColumn<bool>("viaUnreadableConfiguration");
        QTest::newRow("folder named by hand") << false;
        QTest::newRow("unreadable configuration, default folder") << true;
    }
    void halfCopyIsNeverOpened()
    {
        QFETCH(bool, viaUnreadableConfiguration);
        TestEnv env;
        env.installShippedAssets();
        QString root, target;
        if (viaUnreadableConfiguration) {
            root = env.home() + "/Collection";
            QVERIFY(QDir().mkpath(root));
            useFolder(root);
            AppPaths::init();
            target = env.defaultRoot();
        } else {
            root = env.initRoot();
            target = env.home() + "/Disque externe/Ma collection";
        }
        seed(root);
        const FileMap before = filesUnder(root);
        DatabaseCore::instance().close();
        QVERIFY(!CrashChild::run(env, {"--crash-child", target, "5"}));
        QVERIFY(InterruptedMove::unfinishedSource(target));

        if (viaUnreadableConfiguration) {
            TestEnv::writeFile(AppConfigService::supportConfigPath(), "{ pas du JSON");
            AppConfigService::resetCacheForTesting();
            ConfirmDialog::queueAnswer(true); // "Continuer avec le dossier par défaut"
        } else {
            useFolder(target);
        }
        AppPaths::resetForTesting();
        ConfirmDialog::queueAnswer(true); // "Ouvrir la collection complète"
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        const auto release = qScopeGuard([] {
            DatabaseCore::instance().close();
            CollectionLock::release();
            ConfirmDialog::clearQueuedAnswers();
        });
        QVERIFY(shell);
        QCOMPARE(ConfirmDialog::lastTitle(), QString("Copie inachevée de la collection"));
        const QString question = ConfirmDialog::lastQuestion();
        QVERIFY2(question.startsWith("❌ Le dossier « " + target + " » contient une copie inachevée"),
                 qPrintable(question));
        QVERIFY2(question.contains("Votre collection complète se trouve dans :\n" + root + "\n"), qPrintable(question));
        QVERIFY(CollectionMover::samePath(AppPaths::getRoot(), root));
        QCOMPARE(photoRows(), qint64(5));
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (it.key().startsWith("photos/"))
                QCOMPARE(filesUnder(root).value(it.key()), it.value());
        // Opening the whole collection took the half copy away.
        QVERIFY(!InterruptedMove::unfinishedSource(target));
        QVERIFY(!QFileInfo::exists(target + "/ormelune.db"));
        // The next start opens the whole collection without a question.
        shell.reset();
        DatabaseCore::instance().close();
        CollectionLock::release();
        AppConfigService::resetCacheForTesting();
        AppPaths::resetForTesting();
        ConfirmDialog::clearQueuedAnswers();
        shell = Startup::run();
        QVERIFY(shell);
        QCOMPARE(ConfirmDialog::lastQuestion(), QString());
        QVERIFY(CollectionMover::samePath(AppPaths::getRoot(), root));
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
        QVERIFY(!CrashChild::run(env, {"--crash-child", target, "5"}));
        QVERIFY(InterruptedMove::unfinishedSource(target));
        // What opening it as the collection and adding a picture left there.
        QVERIFY(QDir().mkpath(target + "/.ormelune_tmp"));
        const QString added = "photos/bonsai_b1_Pin/photo_ajoutee.jpg";
        TestEnv::writeFile(target + "/" + added, "the grower's own");
        const QByteArray halfDatabase = [&] {
            QFile f(target + "/ormelune.db");
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(!halfDatabase.isEmpty());

        // "Utiliser ce dossier" on the old folder, then the next start.
        useFolder(root);
        AppPaths::resetForTesting();
        AppPaths::init();
        CollectionLock::acquire(AppPaths::getRoot());
        const std::optional<QString> message = InterruptedMove::settle();
        const auto release = qScopeGuard([] { CollectionLock::release(); });

        QVERIFY(message);
        const QString aside = target + "/copie_inachevee_20260315_100000";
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
        QVERIFY(!InterruptedMove::settle());
    }
};

} // namespace ormelune

int main(int argc, char *argv[])
{
    using namespace ormelune;
    QApplication app(argc, argv);
    if (argc >= 4 && qstrcmp(argv[1], "--crash-child") == 0)
        return runCrashChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]).toInt(),
                             argc >= 5 ? QByteArray(argv[4]) : QByteArray());
    TestStorageMoveKilled test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_storage_move_killed.moc"
