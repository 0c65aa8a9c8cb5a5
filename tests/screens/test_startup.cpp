/*
 * Runs the start-up sequence and checks what it leaves on disk, in the window and in the two log
 * channels. Startup::run() hands back the shell itself, while Startup::launch() hands back a plain
 * main window that can be an error window instead. A test builds its TestEnv first, puts in place
 * the state the start must find, then starts. That declaration order also matters at the end,
 * since locals are destroyed in reverse and the window goes before the environment it ran in.
 */
#include "screens/bonsai_app.h"
#include "screens/home_screen.h"
#include "screens/startup.h"
#include "services/app_config_service.h"
#include "services/notification_service.h"
#include "support/test_env.h"
#include "widgets/image_box.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QtTest>

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshProfileShowsHomePage()
    {
        TestEnv env;
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        const QString root = env.defaultRoot();

        for (const char *folder : {"photos", "import", "exports", "espece_documents", "biblio_documents"})
            QVERIFY2(QDir(root + "/" + folder).exists(), folder);

        QCOMPARE(shell->windowTitle(), QStringLiteral("Ormelune"));
        QVERIFY(QTest::qWaitForWindowExposed(shell.get()));
        QCOMPARE(shell->navigator()->currentPage(), shell->homeScreen());
        QVERIFY(!shell->homeScreen()->isBackVisible());

        for (const char *name : {"bonsai.jpg", "pot.jpg"}) {
            const QString copied = root + "/photos/home/" + name;
            // canRead() looks at the content, so an empty file fails here where a check for
            // existence would pass.
            QVERIFY2(QImageReader(copied).canRead(), name);
        }
        // Each tile decodes its picture no larger than it is shown.
        for (const char *kind : {"bonsai", "pot"}) {
            auto *box = shell->findChild<ImageBox *>(QLatin1String(kind) + "TileImage");
            QVERIFY(box);
            // The picture may arrive after the window is exposed, so this polls. Without the wait,
            // a null image of size 0 x 0 would pass the size comparison below and prove nothing.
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
        // Together with the line before, this pins the message to one channel: it is not enough
        // that it was logged somewhere.
        QVERIFY(!env.log().has(Log::Channel::Console, "✅ Base initialisée"));
        QVERIFY(env.log().has(Log::Channel::Console,
                              "🔕 Notifications locales uniquement sur Android / iOS. Init ignorée sur windows."));
    }

    void existingHomePictureIsKept()
    {
        TestEnv env;
        // Plain text, not a JPEG, so a start that replaced only unreadable pictures would be
        // caught too.
        const QByteArray own = "the grower's own picture";
        TestEnv::writeFile(env.defaultRoot() + "/photos/home/bonsai.jpg", own);

        std::unique_ptr<BonsaiApp> shell = Startup::run();

        QFile kept(env.defaultRoot() + "/photos/home/bonsai.jpg");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), own);
        // The missing picture is still supplied: the choice is made for each file, not for the
        // folder as a whole.
        QVERIFY(QImageReader(env.defaultRoot() + "/photos/home/pot.jpg").canRead());
    }

    void failedStepShowsFrenchMessage()
    {
        TestEnv env;
        AppConfigService::save(
            AppConfig::defaultConfig().copyWith({.rootMode = RootMode::androidSaf, .androidSafUri = "content://x"}));
        // Without this, the start could be served a configuration held in memory instead of the
        // one just saved.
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

    void pendingPayloadWaitsForNavigator()
    {
        TestEnv env;
        QStringList handled;
        NotificationService::setPayloadHandler([&](const QString &p) { handled.append(p); });
        // The check asks for the navigator at the moment it is called, so its answer turns true
        // once the shell has made one.
        NotificationService::setNavigatorReadyCheck([] { return Navigator::instance() != nullptr; });
        NotificationService::setPendingLaunchPayload("travail-1");

        NotificationService::tryConsumePendingLaunchPayload();
        QVERIFY(env.log().has(Log::Channel::Console, "⏳ Navigator pas encore prêt, payload conservé"));
        QCOMPARE(NotificationService::pendingLaunchPayload(), QStringLiteral("travail-1"));

        // The shell offers it once its first frame is up.
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        // Delivery comes through the event loop after run() has returned, hence the polling.
        // Comparing the whole list also shows that the payload was handled once, not twice.
        QTRY_COMPARE(handled, QStringList{"travail-1"});
        QVERIFY(env.log().has(Log::Channel::Console, "🧭 Consommation payload notification → travail-1"));
        QVERIFY(NotificationService::pendingLaunchPayload().isEmpty());
        // The handler holds a reference to the local list `handled`, and the service keeps it
        // beyond this test, so it is replaced before the list goes out of scope.
        NotificationService::setPayloadHandler({});
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
