#include "platform/sqlite_database.h"
#include "screens/shell/bonsai_app.h"
#include "screens/shell/startup.h"
#include "services/transfer/interrupted_move.h"
#include "storage/collection_lock.h"
#include "storage/database_core.h"
#include "support/disk_refusal.h"
#include "support/screenshots.h"
#include "support/sqlite_disk_refusal.h"
#include "support/test_env.h"
#include "widgets/notice_banner.h"
#include "widgets/overlay_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <cerrno>

namespace ormelune {

class TestStartupInterruptedMove : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        DatabaseCore::instance().close();
        CollectionLock::release();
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
