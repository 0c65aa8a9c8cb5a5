#include "platform/pickers.h"
#include "platform/sqlite_database.h"
#include "screens/settings/storage_location_screen.h"
#include "services/transfer/collection_mover.h"
#include "services/transfer/interrupted_move.h"
#include "storage/app_config_service.h"
#include "storage/app_paths.h"
#include "storage/collection_lock.h"
#include "storage/database_core.h"
#include "support/crash_child.h"
#include "support/test_env.h"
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

qint64 photoRows()
{
    return DatabaseCore::instance().database()->scalar("SELECT COUNT(*) FROM photo").toLongLong();
}

// The child: the parent's collection moved to `target` from the storage
// page, killed at the `killAt`-th file or mark of the copy.
int runCrashChild(const QString &target, int killAt)
{
    CrashChild::adoptParentRoot();
    CollectionLock::acquire(AppPaths::getRoot());
    DatabaseCore::instance().database();
    const auto boundary = CrashChild::killAtStep(killAt);
    CollectionMover::setBeforeFileHookForTesting([boundary](int, const std::atomic_bool &) { boundary(); });
    CollectionMover::setStepHookForTesting([boundary](const char *) { boundary(); });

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
    void killedMoveLeavesNoHalfCopy()
    {
        bool finishedAlone = false;
        int told = 0;
        for (int killAt = 1; !finishedAlone && killAt <= 30; ++killAt) {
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
            QCOMPARE(CollectionMover::samePath(opened, target), finishedAlone);
            QCOMPARE(filesUnder(opened), before);
            QCOMPARE(photoRows(), qint64(5));
            QVERIFY2(!QFileInfo::exists(opened + "/" + InterruptedMove::pointerName()), qPrintable(at));
            if (finishedAlone) {
                QVERIFY(!message);
                QVERIFY(!QFileInfo::exists(root));
                continue;
            }
            // No half copy is left in the target: it is gone, or it is whole
            // and unmarked (the copy was on the disk, the switch not made).
            QVERIFY2(!InterruptedMove::unfinishedSource(target), qPrintable(at));
            const FileMap left = filesUnder(target);
            QVERIFY2(left.isEmpty() || left == before, qPrintable(at + " : " + left.keys().join(", ")));
            QCOMPARE(QFileInfo::exists(target + "/ormelune.db"), !left.isEmpty());
            if (message) {
                ++told;
                QVERIFY2(message->contains("La copie inachevée a été retirée de ce dossier."), qPrintable(*message));
                QVERIFY(!QFileInfo::exists(target));
            }
        }
        QVERIFY(finishedAlone);
        // Killed between its two marks or at any file, the copy was half made.
        QVERIFY2(told >= 6, qPrintable(QString::number(told)));
    }
};

} // namespace ormelune

int main(int argc, char *argv[])
{
    using namespace ormelune;
    QApplication app(argc, argv);
    if (argc >= 4 && qstrcmp(argv[1], "--crash-child") == 0)
        return runCrashChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]).toInt());
    TestStorageMoveKilled test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_storage_move_killed.moc"
