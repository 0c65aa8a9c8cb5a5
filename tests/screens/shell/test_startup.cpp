#include "screens/shell/bonsai_app.h"
#include "screens/collection/home_screen.h"
#include "screens/shell/startup.h"
#include "storage/app_config_service.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "repositories/espece_repository.h"
#include "repositories/notification_service.h"
#include "repositories/tache_type_repository.h"
#include "support/test_env.h"
#include "widgets/confirm_dialog.h"
#include "widgets/image_box.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QMainWindow>
#include <QtTest>

namespace {

using FileMap = QMap<QString, QByteArray>;   // relative path → bytes

FileMap filesUnder(const QString &root)
{
    FileMap files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            files.insert(QDir(root).relativeFilePath(path), f.readAll());
    }
    return files;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        ConfirmDialog::clearQueuedAnswers();
        DatabaseCore::instance().close();
    }

    void freshProfileShowsHomePage()
    {
        TestEnv env;
        env.installShippedAssets();
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        const QString root = env.defaultRoot();
        QVERIFY2(ConfirmDialog::lastQuestion().isEmpty(), "a plain first start asks nothing");

        for (const char *folder : {"photos", "import", "exports", "espece_documents", "biblio_documents"})
            QVERIFY2(QDir(root + "/" + folder).exists(), folder);

        QCOMPARE(shell->windowTitle(), QStringLiteral("Ormelune"));
        QVERIFY(QTest::qWaitForWindowExposed(shell.get()));
        QCOMPARE(shell->navigator()->currentPage(), shell->homeScreen());
        QVERIFY(!shell->homeScreen()->isBackVisible());

        for (const char *name : {"bonsai.jpg", "pot.jpg"}) {
            const QString copied = root + "/photos/home/" + name;
            QVERIFY2(QImageReader(copied).canRead(), name);
        }
        // Each tile decodes its picture no larger than it is shown.
        for (const char *kind : {"bonsai", "pot"}) {
            auto *box = shell->findChild<ImageBox *>(QLatin1String(kind) + "TileImage");
            QVERIFY(box);
            QTRY_VERIFY(!box->shownImage().isNull());
            const QSize decoded = box->shownImage().size();
            const QSize full = QImageReader(box->path()).size();
            QVERIFY(decoded.width() <= full.width() && decoded.height() <= full.height());
        }

        // The summary line names the database, the photos and the exports of
        // the resolved root, in that order; the end of the sequence is in the
        // developer log.
        const QString summary = "🧭 db=" + root + "/ormelune.db | photos=" + root + "/photos | exports=" + root
                                + "/exports";
        QVERIFY2(env.log().lines(Log::Channel::Console).contains(summary),
                 qPrintable(env.log().lines(Log::Channel::Console).join('\n')));
        QVERIFY(env.log().has(Log::Channel::Developer, "✅ Base initialisée"));
        QVERIFY(!env.log().has(Log::Channel::Console, "✅ Base initialisée"));
        QVERIFY(env.log().has(Log::Channel::Console,
                              "🔕 Notifications locales uniquement sur Android / iOS. Init ignorée sur ce système."));
    }

    void existingHomePictureIsKept()
    {
        TestEnv env;
        env.installShippedAssets();
        const QByteArray own = "the grower's own picture";
        TestEnv::writeFile(env.defaultRoot() + "/photos/home/bonsai.jpg", own);

        std::unique_ptr<BonsaiApp> shell = Startup::run();

        QFile kept(env.defaultRoot() + "/photos/home/bonsai.jpg");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), own);
        QVERIFY(QImageReader(env.defaultRoot() + "/photos/home/pot.jpg").canRead());
    }

    void failedStepShowsFrenchMessage()
    {
        TestEnv env;
        env.installShippedAssets();
        AppConfigService::save(
            AppConfig::defaultConfig().copyWith({.rootMode = RootMode::androidSaf, .androidSafUri = "content://x"}));
        AppConfigService::resetCacheForTesting();

        std::unique_ptr<QMainWindow> window = Startup::launch();

        QVERIFY(!qobject_cast<BonsaiApp *>(window.get()));
        QCOMPARE(window->objectName(), QStringLiteral("startupErrorWindow"));
        QVERIFY(window->isVisible());
        auto *message = window->findChild<QLabel *>("startupErrorMessage");
        QVERIFY(message);
        QVERIFY2(message->text().startsWith("❌ Échec du démarrage (dossier de données) : "), qPrintable(message->text()));
        QVERIFY(message->text().contains("Android"));
        QVERIFY(window->findChild<QLabel *>("startupErrorHint")->text().contains("journal"));
        QVERIFY(env.log().has(Log::Channel::Console, "❌ Échec du démarrage (dossier de données)"));
        // Nothing after the failed step ran.
        QVERIFY(!env.log().hasAnywhere("✅ Base initialisée"));
        QVERIFY(!Navigator::instance());
    }

    // A configuration that cannot be read leaves the collection's folder
    // unknown: the start stops and asks before any folder is opened.
    void unreadableConfigurationAsksFirst()
    {
        TestEnv env;
        env.installShippedAssets();
        const QString custom = env.home() + "/Ma collection";
        const QByteArray broken = "{\"root_mode\":\"customFs\",\"root_path\":\"" + custom.toUtf8() + "\xff\"}";
        const QString config = TestEnv::writeFile(AppConfigService::supportConfigPath(), broken);

        ConfirmDialog::queueAnswer(false);
        QVERIFY(!Startup::launch());
        const QString question = ConfirmDialog::lastQuestion();
        QVERIFY2(question.contains("« " + config + " » ne peut pas être utilisé") && question.contains(env.defaultRoot()),
                 qPrintable(question));
        QVERIFY(env.log().has(Log::Channel::Console, "👋 Démarrage interrompu à la demande de l’utilisateur."));
        QVERIFY(!QFileInfo::exists(env.defaultRoot()));
        QVERIFY(!QFileInfo::exists(custom));

        // Going on opens the default folder; the file stays for the grower.
        AppConfigService::resetCacheForTesting();
        ConfirmDialog::queueAnswer(true);
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QCOMPARE(AppPaths::getRoot(), env.defaultRoot());
        QVERIFY(QFileInfo::exists(env.defaultRoot() + "/ormelune.db"));
        QFile kept(config);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), broken);
    }

    // One preference of the wrong type does not cost the grower the folder
    // of their collection.
    void wrongPreferenceKeepsTheRoot()
    {
        TestEnv env;
        env.installShippedAssets();
        const QString custom = env.home() + "/Ma collection";
        TestEnv::writeFile(AppConfigService::supportConfigPath(),
                           R"({"root_mode":"customFs","root_path":")" + custom.toUtf8() + R"(","bonsai_grid_count":"4"})");
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(ConfirmDialog::lastQuestion().isEmpty());
        QCOMPARE(AppPaths::getRoot(), custom);
        QVERIFY(QFileInfo::exists(custom + "/ormelune.db"));
        QVERIFY(!QFileInfo::exists(env.defaultRoot()));
    }

    void relativeRootStopsTheStart()
    {
        TestEnv env;
        env.installShippedAssets();
        TestEnv::writeFile(AppConfigService::supportConfigPath(), R"({"root_mode":"customFs","root_path":"collection"})");
        std::unique_ptr<QMainWindow> window = Startup::launch();
        QCOMPARE(window->objectName(), QStringLiteral("startupErrorWindow"));
        const QString message = window->findChild<QLabel *>("startupErrorMessage")->text();
        QVERIFY2(message.startsWith("❌ Échec du démarrage (dossier de données) : ")
                     && message.contains("n’est pas un chemin absolu"),
                 qPrintable(message));
        QVERIFY(!QFileInfo::exists(env.defaultRoot()));
    }

    // The database has gone while its start-up copies are there: nothing is
    // created and the copies are not rotated unless the grower asks for a
    // new collection, and even then backup_auto/ is left as it is.
    void missingCollectionWithBackupsAsksFirst()
    {
        TestEnv env;
        env.installShippedAssets();
        const QString root = env.defaultRoot();
        const QString backups = root + "/backup_auto";
        TestEnv::writeFile(backups + "/latest.db", "this morning's copy");
        TestEnv::writeFile(backups + "/previous.db", "yesterday's copy");
        TestEnv::writeFile(backups + "/manifest.json", "{}");
        const FileMap before = filesUnder(backups);

        ConfirmDialog::queueAnswer(false);
        QVERIFY(!Startup::launch());
        const QString question = ConfirmDialog::lastQuestion();
        for (const QString &named : {root + "/ormelune.db", backups + "/latest.db", backups + "/previous.db"})
            QVERIFY2(question.contains(named), qPrintable(question));
        QVERIFY(!QFileInfo::exists(root + "/ormelune.db"));
        QCOMPARE(filesUnder(backups), before);

        AppPaths::resetForTesting();
        AppConfigService::resetCacheForTesting();
        ConfirmDialog::queueAnswer(true);
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QVERIFY(QFileInfo::exists(root + "/ormelune.db"));
        QCOMPARE(filesUnder(backups), before);
        QVERIFY(env.log().has(Log::Channel::Console, "⚠️ [BackupAuto] Nouvelle collection : backup_auto/ laissé tel quel"));
        // A copy of them is kept out of reach of the next starts' rotation.
        const QStringList kept = QDir(root).entryList({"backup_auto_conserve_*"}, QDir::Dirs);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(filesUnder(root + "/" + kept.first()),
                 FileMap({{"latest.db", "this morning's copy"}, {"previous.db", "yesterday's copy"}}));
    }

    // A program that cannot read its seed data (a copied binary, a broken
    // install) says so and makes no collection: an empty one would stay empty.
    void missingSeedDataCreatesNoCollection()
    {
        TestEnv env;   // no assets beside the stand-in executable
        const std::unique_ptr<QMainWindow> window = Startup::launch();
        QVERIFY(window);
        QCOMPARE(window->objectName(), QStringLiteral("startupErrorWindow"));
        auto *message = window->findChild<QLabel *>("startupErrorMessage");
        QVERIFY(message);
        QVERIFY2(message->text().startsWith("❌ Les données de départ d’Ormelune sont introuvables"),
                 qPrintable(message->text()));
        QVERIFY(message->text().contains("Aucune collection n’a été créée"));
        QVERIFY(!QFileInfo::exists(env.defaultRoot() + "/ormelune.db"));

        // Once the assets are back, the same start makes a seeded collection.
        env.installShippedAssets();
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QVERIFY(!EspeceRepository::instance().fetchAllEspeces().isEmpty());
        QVERIFY(!TacheTypeRepository::instance().fetchAllTacheTypes().isEmpty());
    }

    void pendingPayloadWaitsForNavigator()
    {
        TestEnv env;
        env.installShippedAssets();
        QStringList handled;
        NotificationService::setPayloadHandler([&](const QString &p) { handled.append(p); });
        NotificationService::setNavigatorReadyCheck([] { return Navigator::instance() != nullptr; });
        NotificationService::setPendingLaunchPayload("travail-1");

        NotificationService::tryConsumePendingLaunchPayload();
        QVERIFY(env.log().has(Log::Channel::Console, "⏳ Navigator pas encore prêt, payload conservé"));
        QCOMPARE(NotificationService::pendingLaunchPayload(), QStringLiteral("travail-1"));

        // The shell offers it once its first frame is up.
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QTRY_COMPARE(handled, QStringList{"travail-1"});
        QVERIFY(env.log().has(Log::Channel::Console, "🧭 Consommation payload notification → travail-1"));
        QVERIFY(NotificationService::pendingLaunchPayload().isEmpty());
        NotificationService::setPayloadHandler({});
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
