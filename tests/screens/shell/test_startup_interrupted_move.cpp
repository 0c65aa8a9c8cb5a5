#include "platform/pickers.h"
#include "platform/sqlite_database.h"
#include "screens/shell/bonsai_app.h"
#include "screens/shell/collection_folder_dialog.h"
#include "screens/shell/startup.h"
#include "services/transfer/collection_mover.h"
#include "services/transfer/interrupted_move.h"
#include "services/transfer/old_root_emptying.h"
#include "storage/app_config_service.h"
#include "storage/app_paths.h"
#include "storage/collection_lock.h"
#include "storage/database_core.h"
#include "support/disk_refusal.h"
#include "support/screenshots.h"
#include "support/sqlite_disk_refusal.h"
#include "support/test_env.h"
#include "widgets/confirm_dialog.h"
#include "widgets/notice_banner.h"
#include "widgets/overlay_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <cerrno>

namespace ormelune {

namespace {

// Forgets what one start resolved, as a new run of the program would.
void restart()
{
    DatabaseCore::instance().close();
    CollectionLock::release();
    AppPaths::resetForTesting();
    AppConfigService::resetCacheForTesting();
}

void nameInConfiguration(const QString &folder)
{
    AppConfigService::save(AppConfig::defaultConfig().copyWith({.rootMode = RootMode::customFs, .rootPath = folder}));
    AppConfigService::resetCacheForTesting();
}

// A first start made the collection in the default folder, with a tree and
// its picture.
QString collectionInTheDefaultFolder(TestEnv &env)
{
    env.installShippedAssets();
    Startup::run().reset();
    DatabaseCore::instance().database()->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin noir"}});
    TestEnv::writeFile(env.defaultRoot() + "/photos/bonsai_b1_Pin_noir/photo_1.jpg", "one of many");
    restart();
    return env.defaultRoot();
}

// The collection copied whole into `target` and the old folder noted there:
// what a move stopped before the configuration named the target leaves.
void copyAndNote(const QString &root, const QString &target)
{
    CollectionMover::Plan plan = CollectionMover::planCollectionCopy(root, target);
    plan.targetCreated = true;
    CollectionMover::Created created;
    const std::atomic_bool cancelled{false};
    CollectionMover::copyAndVerify(plan, created, {}, cancelled);
    OldRootEmptying::note(root, target);
}

QString toldText(BonsaiApp &shell)
{
    auto *told = shell.findChild<OverlayDialog *>("interruptedMoveDialog");
    return told ? told->findChild<QLabel *>("messageDialogText")->text() : QString();
}

QStringList banners(BonsaiApp &shell)
{
    QStringList texts;
    for (NoticeBanner *banner : shell.findChildren<NoticeBanner *>())
        texts << banner->text();
    return texts;
}

} // namespace

class TestStartupInterruptedMove : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        restart();
        ConfirmDialog::clearQueuedAnswers();
        CollectionFolderDialog::clearQueuedAnswers();
    }

    // A move stopped once its copy was whole and noted in the new folder,
    // whose disk was then not plugged in: the start on the old folder says
    // so in view, and the grower goes on working there (after naming it at
    // the missing-folder question, when the configuration already named the
    // new folder). Once the new folder is opened again, the start does not
    // empty the old one: it says both hold a collection and which is newer,
    // and deletes it only when the grower says so.
    void oldFolderUsedSinceIsAskedAbout_data()
    {
        QTest::addColumn<bool>("switched");
        QTest::addColumn<bool>("deleteOld");
        QTest::newRow("new folder named again by hand") << false << false;
        QTest::newRow("old folder chosen at the missing-folder question") << true << false;
        QTest::newRow("the grower deletes the old folder") << false << true;
    }
    void oldFolderUsedSinceIsAskedAbout()
    {
        QFETCH(bool, switched);
        QFETCH(bool, deleteOld);
        TestEnv env;
        const QString root = collectionInTheDefaultFolder(env);
        const QString disk = env.home() + "/Disque externe";
        const QString target = disk + "/Ma collection";
        copyAndNote(root, target);
        if (switched)
            nameInConfiguration(target);
        QVERIFY(QDir().rename(disk, disk + " (débranché)"));

        if (switched) {
            CollectionFolderDialog::queueAnswer(CollectionFolderDialog::Choice::ChooseFolder);
            Pickers::queueAnswer(QStringList{root});
        }
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QVERIFY(CollectionMover::samePath(AppPaths::getRoot(), root));
        const QStringList shown = banners(*shell);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith("⚠️ Le déplacement de votre collection vers « " + target
                                          + " », commencé le 15/03/2026 à 10:00, a été interrompu, et ce dossier est "
                                            "introuvable (disque débranché ?)."),
                 qPrintable(shown.first()));
        // The grower's work in the old folder: a tree and its picture.
        DatabaseCore::instance().database()->insert("bonsai", Row{{"uuid", "b2"}, {"nom", "Érable"}});
        const QString added = root + "/photos/bonsai_b2_Erable/photo_1.jpg";
        TestEnv::writeFile(added, "the grower's own");
        shell.reset();
        restart();

        // The disk is back and the new folder named again.
        QVERIFY(QDir().rename(disk + " (débranché)", disk));
        nameInConfiguration(target);
        ConfirmDialog::queueAnswer(deleteOld);
        shell = Startup::run();
        QVERIFY(shell);
        QCOMPARE(ConfirmDialog::lastTitle(), QString("Deux dossiers contiennent votre collection"));
        const QString question = ConfirmDialog::lastQuestion();
        QVERIFY2(question.contains("La plus récente est celle de « " + root + " »"), qPrintable(question));
        QVERIFY(CollectionMover::samePath(AppPaths::getRoot(), target));
        QVERIFY(!OldRootEmptying::isNoted(target));
        QTRY_VERIFY(!toldText(*shell).isEmpty());
        if (deleteOld) {
            QVERIFY(!QFileInfo::exists(root));
            return;
        }
        QVERIFY2(toldText(*shell).startsWith("Les deux dossiers sont gardés, rien n’a été supprimé."),
                 qPrintable(toldText(*shell)));
        QVERIFY(QFileInfo::exists(added));
        QCOMPARE(SqliteDatabase(root + "/ormelune.db").scalar("SELECT nom FROM bonsai WHERE uuid = 'b2'").toString(),
                 QString("Érable"));
        QVERIFY(!InterruptedMove::pointsTo(root, target));

        // Asked once: the next start opens the new folder without a word.
        shell.reset();
        restart();
        ConfirmDialog::clearQueuedAnswers();
        shell = Startup::run();
        QVERIFY(shell);
        QCOMPARE(ConfirmDialog::lastQuestion(), QString());
        QCoreApplication::processEvents();
        QVERIFY(toldText(*shell).isEmpty());
        QVERIFY(QFileInfo::exists(added));
    }

    // A start that meets a stopped move whose other folder is missing (a
    // disk not plugged in) says so in view, not on the console only, and
    // opens the collection all the same.
    void aMissingOtherFolderIsToldInView_data()
    {
        QTest::addColumn<bool>("fromTheNewFolder");
        QTest::addColumn<QString>("told");
        QTest::newRow("the copy's folder missing")
            << false << "⚠️ Le déplacement de votre collection vers « %2 »";
        QTest::newRow("the old folder missing")
            << true
            << "⚠️ Votre collection a été déplacée vers « %2 », où elle est "
               "ouverte, mais l’ancien dossier « %1 » est "
               "introuvable (disque débranché ?) : il n’a pas été vidé.";
    }
    void aMissingOtherFolderIsToldInView()
    {
        QFETCH(bool, fromTheNewFolder);
        QFETCH(QString, told);
        TestEnv env;
        QString root = collectionInTheDefaultFolder(env);
        QString target = env.home() + "/Disque externe/Ma collection";
        copyAndNote(root, target);
        QString missing = target;
        if (fromTheNewFolder) {
            // The configuration names the new folder; the old one was on the
            // disk now missing.
            const QString old = env.home() + "/Vieux disque/Ormelune";
            QVERIFY(QDir().mkpath(env.home() + "/Vieux disque"));
            QVERIFY(QDir().rename(root, old));
            TestEnv::writeFile(target + "/" + OldRootEmptying::noteName(),
                               R"({"old_root":")" + old.toUtf8() + R"(","started_at":0})");
            nameInConfiguration(target);
            root = old;
            missing = env.home() + "/Vieux disque";
        } else {
            missing = env.home() + "/Disque externe";
        }
        QVERIFY(QDir().rename(missing, missing + " (débranché)"));

        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        const QStringList shown = banners(*shell);
        QCOMPARE(shown.size(), 1);
        told.replace("%1", root).replace("%2", target);
        QVERIFY2(shown.first().startsWith(told), qPrintable(shown.first()));
        QCoreApplication::processEvents();
        QVERIFY(toldText(*shell).isEmpty());
    }

    // Stopped after the configuration named the new folder, before anything
    // of the old one was deleted: the start empties it and says just that.
    void stoppedBeforeTheEmptyingIsToldSo()
    {
        TestEnv env;
        const QString root = collectionInTheDefaultFolder(env);
        const QString target = env.home() + "/Disque externe/Ma collection";
        copyAndNote(root, target);
        nameInConfiguration(target);

        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QTRY_VERIFY(!toldText(*shell).isEmpty());
        const QString told = toldText(*shell);
        QVERIFY2(told.startsWith("Le déplacement de votre collection vers « " + target
                                 + " » a été interrompu juste après la copie, avant que l’ancien dossier « " + root
                                 + " » ne soit vidé"),
                 qPrintable(told));
        QVERIFY2(!told.contains("était vidé"), qPrintable(told));
        QVERIFY(!QFileInfo::exists(root));
        QCOMPARE(DatabaseCore::instance().database()->scalar("SELECT nom FROM bonsai WHERE uuid = 'b1'").toString(),
                 QString("Pin noir"));
    }

    // The configuration leads to a half copy (with its database or not yet):
    // named there by hand, or the default folder a move back to it was
    // filling, reached because the configuration became unreadable. The
    // start never opens it, and asks about it as a half copy, never as a
    // folder without a collection: it names the folder that holds the whole
    // collection and opens that one, taking the half copy away.
    void halfCopyIsNeverOpened_data()
    {
        QTest::addColumn<bool>("viaUnreadableConfiguration");
        QTest::addColumn<bool>("withDatabase");
        QTest::newRow("folder named by hand") << false << true;
        QTest::newRow("folder named by hand, no database copied yet") << false << false;
        QTest::newRow("unreadable configuration, default folder") << true << true;
    }
    void halfCopyIsNeverOpened()
    {
        QFETCH(bool, viaUnreadableConfiguration);
        QFETCH(bool, withDatabase);
        TestEnv env;
        QString root, target;
        if (viaUnreadableConfiguration) {
            collectionInTheDefaultFolder(env);
            root = env.home() + "/Collection";
            QVERIFY(QDir().rename(env.defaultRoot(), root));
            target = env.defaultRoot();
        } else {
            root = collectionInTheDefaultFolder(env);
            target = env.home() + "/Disque externe/Ma collection";
        }
        nameInConfiguration(root);
        // Half copied: the picture, and the database or not.
        InterruptedMove::pointTo(root, target, {"ormelune.db", "photos"}, true);
        QVERIFY(QDir().mkpath(target));
        InterruptedMove::markUnfinished(target, root, {"ormelune.db", "photos"}, true);
        TestEnv::writeFile(target + "/photos/bonsai_b1_Pin_noir/photo_1.jpg", "one of many");
        if (withDatabase)
            QVERIFY(QFile::copy(root + "/ormelune.db", target + "/ormelune.db"));

        if (viaUnreadableConfiguration) {
            TestEnv::writeFile(AppConfigService::supportConfigPath(), "{ pas du JSON");
            AppConfigService::resetCacheForTesting();
            ConfirmDialog::queueAnswer(true); // "Continuer avec le dossier par défaut"
        } else {
            nameInConfiguration(target);
        }
        ConfirmDialog::queueAnswer(true); // "Ouvrir la collection complète"
        // Were the folder taken for one without a collection, the grower
        // would quit there.
        CollectionFolderDialog::queueAnswer(CollectionFolderDialog::Choice::Quit);
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QCOMPARE(CollectionFolderDialog::lastQuestion(), QString());
        QCOMPARE(ConfirmDialog::lastTitle(), QString("Copie inachevée de la collection"));
        const QString question = ConfirmDialog::lastQuestion();
        QVERIFY2(question.startsWith("❌ Le dossier « " + target + " » contient une copie inachevée"),
                 qPrintable(question));
        QVERIFY2(question.contains("Votre collection complète se trouve dans :\n" + root + "\n"), qPrintable(question));
        QVERIFY(CollectionMover::samePath(AppPaths::getRoot(), root));
        QCOMPARE(DatabaseCore::instance().database()->scalar("SELECT nom FROM bonsai WHERE uuid = 'b1'").toString(),
                 QString("Pin noir"));
        QVERIFY(QFileInfo::exists(root + "/photos/bonsai_b1_Pin_noir/photo_1.jpg"));
        // Opening the whole collection took the half copy away.
        QVERIFY(!InterruptedMove::unfinishedSource(target));
        QVERIFY(!QFileInfo::exists(target + "/ormelune.db"));
        // The next start opens the whole collection without a question.
        shell.reset();
        restart();
        ConfirmDialog::clearQueuedAnswers();
        CollectionFolderDialog::clearQueuedAnswers();
        shell = Startup::run();
        QVERIFY(shell);
        QCOMPARE(ConfirmDialog::lastQuestion(), QString());
        QVERIFY(CollectionMover::samePath(AppPaths::getRoot(), root));
    }

    // The program was killed while it copied the collection to an external
    // disk: the next start takes the half copy away from that disk, opens
    // the collection where it always was, and says so in a message that
    // stays until the grower has read it. The start after that says nothing.
    void halfCopyIsTakenAwayAndTold()
    {
        TestEnv env;
        env.installShippedAssets();
        Startup::run().reset();
        const QString root = env.defaultRoot();
        DatabaseCore::instance().database()->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin noir"}});
        DatabaseCore::instance().close();
        const QString target = env.home() + "/Disque externe/Ma collection";
        QVERIFY(QDir().mkpath(target));
        TestEnv::writeFile(root + "/photos/bonsai_b1_Pin_noir/photo_1.jpg", "one of many");
        InterruptedMove::pointTo(root, target);
        InterruptedMove::markUnfinished(target, root, {"ormelune.db", "photos"}, true);
        QVERIFY(QFile::copy(root + "/ormelune.db", target + "/ormelune.db"));
        TestEnv::writeFile(target + "/photos/bonsai_b1_Pin_noir/photo_1.jpg", "one of many");

        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QTRY_VERIFY(shell->findChild<OverlayDialog *>("interruptedMoveDialog"));
        auto *told = shell->findChild<OverlayDialog *>("interruptedMoveDialog");
        QTRY_VERIFY(told->isVisible());
        QCOMPARE(told->findChild<QLabel *>("messageDialogTitle")->text(),
                 QString("Déplacement de la collection interrompu"));
        QCOMPARE(told->findChild<QLabel *>("messageDialogText")->text(),
                 "Le déplacement de votre collection vers « " + target
                     + " », commencé le 15/03/2026 à 10:00, a été interrompu avant la fin de la copie (programme "
                       "arrêté, coupure de courant…).\n\nLa copie inachevée a été retirée de ce dossier. Votre "
                       "collection est complète et toujours dans « "
                     + root + " » : vous pouvez recommencer le déplacement depuis « Emplacement de la collection ».");
        saveScreenshotAtWidths(shell.get(), "startup_interrupted_move");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!told->isVisible());

        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(QFileInfo::exists(env.home() + "/Disque externe"));
        QVERIFY(!QFileInfo::exists(root + "/" + InterruptedMove::pointerName()));
        QCOMPARE(DatabaseCore::instance().database()->scalar("SELECT nom FROM bonsai WHERE uuid = 'b1'").toString(),
                 QString("Pin noir"));

        shell.reset();
        DatabaseCore::instance().close();
        shell = Startup::run();
        QVERIFY(shell);
        QCoreApplication::processEvents();
        QVERIFY(!shell->findChild<OverlayDialog *>("interruptedMoveDialog"));
    }

    // The same start finds a half copy to take away and cannot write its
    // own copy (a full disk): the grower reads both. The message about the
    // move comes over the page; the banner about the copy stays behind it,
    // whole, and is still there once the message is closed.
    void halfCopyAndFailedCopyAreBothTold()
    {
        TestEnv env;
        env.installShippedAssets();
        Startup::run().reset();
        const QString root = env.defaultRoot();
        DatabaseCore::instance().database()->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin noir"}});
        DatabaseCore::instance().close();
        CollectionLock::release();
        const QString target = env.home() + "/Disque externe/Ma collection";
        QVERIFY(QDir().mkpath(target));
        InterruptedMove::pointTo(root, target);
        InterruptedMove::markUnfinished(target, root, {"ormelune.db"}, true);
        QVERIFY(QFile::copy(root + "/ormelune.db", target + "/ormelune.db"));
        // A change since the last copy: this start copies, and the disk is full.
        SqliteDatabase(root + "/ormelune.db").execute("INSERT INTO bonsai (uuid, nom) VALUES ('b2', 'Érable')");

        std::unique_ptr<BonsaiApp> shell;
        {
            DiskRefusal disk(ENOSPC);
            SqliteDiskRefusal database(SqliteDiskRefusal::Kind::DiskFull);
            shell = Startup::run();
            DatabaseCore::instance().close();
        }
        QVERIFY(shell);
        QVERIFY(QTest::qWaitForWindowExposed(shell.get()));
        QPointer<NoticeBanner> banner = shell->findChild<NoticeBanner *>();
        QVERIFY(banner);
        QTRY_VERIFY(shell->findChild<OverlayDialog *>("interruptedMoveDialog"));
        auto *told = shell->findChild<OverlayDialog *>("interruptedMoveDialog");
        QTRY_VERIFY(told->isVisible());
        QVERIFY(banner->isVisible());
        const QString copyFailure = banner->text();
        QVERIFY2(copyFailure.startsWith("❌ La copie automatique de votre collection n’a pas pu être faite"),
                 qPrintable(copyFailure));
        // The message's card lies inside the window, below nothing.
        QVERIFY(shell->rect().contains(told->panelGeometry()));
        QCOMPARE(OverlayDialog::topIn(shell.get()), told);
        saveScreenshotAtWidths(shell.get(), "startup_interrupted_move_and_failed_copy");

        // Return reads the message and closes it, not the banner behind.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!told->isVisible());
        // Whatever else the start put over the page (the welcome) is closed too.
        while (OverlayDialog *other = OverlayDialog::topIn(shell.get())) {
            QTest::keyClick(other, Qt::Key_Escape);
            QTRY_VERIFY(OverlayDialog::topIn(shell.get()) != other);
        }
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->text(), copyFailure);
        QVERIFY(!QFileInfo::exists(target));
        QTest::mouseClick(banner->findChild<QPushButton *>("noticeBannerClose"), Qt::LeftButton);
        QVERIFY(!banner->isVisible());
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestStartupInterruptedMove)
#include "test_startup_interrupted_move.moc"
