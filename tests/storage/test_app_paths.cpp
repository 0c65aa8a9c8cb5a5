#include "storage/app_config_service.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/settings_service.h"
#include "support/test_env.h"
#include "utils/errors.h"
#include "utils/helpers.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace ormelune {

class TestAppPaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultRootCreatedWithFolders()
    {
        TestEnv env;
        const QString root = env.initRoot();
        QCOMPARE(root, env.defaultRoot());
        AppPaths::ensureAllFoldersExist();
        for (const char *f : {"photos", "import", "exports", "espece_documents", "biblio_documents"})
            QVERIFY2(QFileInfo(root + "/" + f).isDir(), f);
        QVERIFY(env.log().has(Log::Channel::Console, "📁 Dossier créé : " + root + "/photos"));
        QVERIFY(env.log().has(Log::Channel::Console, "✅ Tous les dossiers sont prêts dans " + root));
        // A second pass only prints its final line.
        env.log().clear();
        AppPaths::ensureAllFoldersExist();
        QCOMPARE(env.log().lines(Log::Channel::Console),
                 QStringList{"✅ Tous les dossiers sont prêts dans " + root});
        // No configuration file is written by a plain start.
        QVERIFY(!QFile::exists(AppConfigService::supportConfigPath()));
    }

    void toRelPath_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("under root") << "ROOT/photos/x.jpg" << "photos/x.jpg";
        QTest::newRow("backslashes under root") << "ROOT\\photos\\a\\b.jpg" << "photos/a/b.jpg";
        QTest::newRow("other machine") << "D:\\old\\trees\\photos\\bonsai_1\\a.jpg" << "photos/bonsai_1/a.jpg";
        QTest::newRow("no marker kept as is") << "C:\\tmp\\image.jpg" << "C:\\tmp\\image.jpg";
        QTest::newRow("marker inside a word") << "/x/myphotos/x" << "photos/x";
        QTest::newRow("root itself") << "ROOT" << "ROOT";
        QTest::newRow("species document") << "/media/usb/espece_documents/u/f.pdf" << "espece_documents/u/f.pdf";
    }
    void toRelPath()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        TestEnv env;
        const QString root = env.initRoot();
        QCOMPARE(AppPaths::toRelPath(input.replace("ROOT", root)), expected.replace("ROOT", root));
    }

    void isRelative_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("relative");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("one char") << "a" << true;
        QTest::newRow("slash") << "/home/x" << false;
        QTest::newRow("share") << "\\\\srv\\x" << false;
        QTest::newRow("drive") << "C:\\x" << false;
        QTest::newRow("relative") << "photos/x.jpg" << true;
    }
    void isRelative()
    {
        QFETCH(QString, path);
        QFETCH(bool, relative);
        QCOMPARE(AppPaths::isRelative(path), relative);
    }

    void toAbsPath()
    {
        TestEnv env;
        QVERIFY_THROWS_EXCEPTION(StateError, AppPaths::toAbsPath("photos/a.jpg"));
        const QString root = env.initRoot();
        QCOMPARE(AppPaths::toAbsPath("photos/a/b.jpg"), root + "/photos/a/b.jpg");
        QCOMPARE(AppPaths::toAbsPath("photos\\a\\b.jpg"), root + "/photos/a/b.jpg");
        QCOMPARE(AppPaths::toAbsPath(""), root);
        QCOMPARE(AppPaths::toAbsPath("/abs/x.jpg"), QString("/abs/x.jpg"));
    }

    void customRootWithAccentsAndQuotes()
    {
        TestEnv env;
        const QString custom = env.home() + "/Mes bonsaïs \"l'été\"/racine";
        AppConfigService::save(AppConfig::defaultConfig().copyWith({.rootMode = RootMode::customFs, .rootPath = custom}));
        AppConfigService::resetCacheForTesting();
        QCOMPARE(env.initRoot(), custom);
        QVERIFY(QFileInfo(custom).isDir());
        QVERIFY(env.log().has(Log::Channel::Console, "📁 Racine (dossier choisi) : " + custom));
    }

    void customRootThatCannotBeCreatedFails()
    {
        TestEnv env;
        TestEnv::writeFile(env.home() + "/file", "x");
        AppConfigService::save(
            AppConfig::defaultConfig().copyWith({.rootMode = RootMode::customFs, .rootPath = env.home() + "/file/sub"}));
        AppConfigService::resetCacheForTesting();
        QVERIFY_THROWS_EXCEPTION(AppError, AppPaths::init());
    }

    void androidModeFailsClearly()
    {
        TestEnv env;
        AppConfigService::save(
            AppConfig::defaultConfig().copyWith({.rootMode = RootMode::androidSaf, .androidSafUri = "content://x"}));
        AppConfigService::resetCacheForTesting();
        try {
            AppPaths::init();
            QFAIL("no failure");
        } catch (const AppError &e) {
            QVERIFY(e.message().startsWith("❌"));
        }
    }

    void portableRootFallsThroughWhenReadOnly()
    {
        TestEnv env;
        AppConfigService::enablePortableMode();
        AppConfigService::resetCacheForTesting();
        const QString portable = env.exeDir() + "/Ormelune";
        AppPaths::setWritableCheckForTesting([portable](const QString &folder) { return folder != portable; });
        const QString root = env.initRoot();
        AppPaths::setWritableCheckForTesting({});
        QCOMPARE(root, env.defaultRoot());
        QVERIFY(env.log().has(Log::Channel::Console, "⚠️ Échec résolution racine portable : "));
    }

    // A relative folder would be taken from wherever the program was started.
    void relativeCustomRootIsRefused_data()
    {
        QTest::addColumn<QString>("rootPath");
        QTest::newRow("plain name") << "collection";
        QTest::newRow("dot") << "./Ormelune";
        QTest::newRow("tilde") << "~/Documents/Ormelune";
        QTest::newRow("empty") << "";
    }
    void relativeCustomRootIsRefused()
    {
        QFETCH(QString, rootPath);
        TestEnv env;
        AppConfigService::save(AppConfig::defaultConfig().copyWith({.rootMode = RootMode::customFs, .rootPath = rootPath}));
        AppConfigService::resetCacheForTesting();
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(env.home()));
        try {
            AppPaths::init();
            QDir::setCurrent(cwd);
            QFAIL("a relative root was taken");
        } catch (const AppError &e) {
            QDir::setCurrent(cwd);
            QVERIFY2(e.message().startsWith("❌") && e.message().contains("n’est pas un chemin absolu"),
                     qPrintable(e.message()));
        }
        QCOMPARE(QDir(env.home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Documents"});
        QVERIFY(!QFileInfo::exists(env.defaultRoot()));
    }

    void portableRoot()
    {
        TestEnv env;
        AppConfigService::enablePortableMode();
        AppConfigService::resetCacheForTesting();
        QCOMPARE(env.initRoot(), env.exeDir() + "/Ormelune");
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestAppPaths)
#include "test_app_paths.moc"
