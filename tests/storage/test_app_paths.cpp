/*
 * Checks how the collection's root folder is chosen from the configuration, how paths are
 * converted to and from it, and what happens when it is absent or refuses files. Cases that need a
 * particular configuration store it first, usually drop the cached copy, then resolve the root
 * through init(), getRoot() or initRoot(). The failure cases look at the disk as well as at the
 * exception, because a folder silently created elsewhere would look like an empty collection. The
 * resolved root, the configuration, the database connection and the writable check outlive a
 * single call, so the order of set-up and clean-up matters.
 */
#include "services/photos/photo_crop.h"
#include "services/photos/photo_service.h"
#include "storage/app_config_service.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/settings_service.h"
#include "storage/work_folder.h"
#include "support/disk_refusal.h"
#include "support/image_fixtures.h"
#include "support/test_env.h"
#include "utils/errors.h"
#include "utils/helpers.h"
#include "widgets/failure_text.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cerrno>
#include <functional>
#include <map>
#include <optional>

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
        // The log was cleared just before, so the single line expected below belongs to this pass:
        // folders that already exist are not announced again.
        AppPaths::ensureAllFoldersExist();
        QCOMPARE(env.log().lines(Log::Channel::Console), QStringList{"✅ Tous les dossiers sont prêts dans " + root});
        // No configuration file is written by a plain start.
        QVERIFY(!QFile::exists(AppConfigService::supportConfigPath()));
    }

    void toRelPath_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("under root") << "ROOT/photos/x.jpg"
                                    << "photos/x.jpg";
        QTest::newRow("backslashes under root") << "ROOT\\photos\\a\\b.jpg"
                                                << "photos/a/b.jpg";
        // The path does not start with the current root, so it is cut at the known folder name:
        // what precedes "photos" is dropped and the separators become slashes. References recorded
        // on another machine can then be found here.
        QTest::newRow("other machine") << "D:\\old\\trees\\photos\\bonsai_1\\a.jpg"
                                       << "photos/bonsai_1/a.jpg";
        // With no known folder name in it, the text comes back unchanged, backslashes included.
        QTest::newRow("no marker kept as is") << "C:\\tmp\\image.jpg"
                                              << "C:\\tmp\\image.jpg";
        // The folder name is searched for as plain text, not as a whole path segment, so
        // "myphotos/x" is cut in the middle of a word.
        QTest::newRow("marker inside a word") << "/x/myphotos/x"
                                              << "photos/x";
        // The root has no relative form and stays absolute, not an empty string.
        QTest::newRow("root itself") << "ROOT"
                                     << "ROOT";
        QTest::newRow("species document") << "/media/usb/espece_documents/u/f.pdf"
                                          << "espece_documents/u/f.pdf";
    }
    void toRelPath()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        TestEnv env;
        const QString root = env.initRoot();
        // The placeholder is replaced in the expected text too, which matters for the row where
        // the root is returned as is.
        QCOMPARE(AppPaths::toRelPath(input.replace("ROOT", root)), expected.replace("ROOT", root));
    }

    void isRelative_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("relative");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("one char") << "a" << true;
        QTest::newRow("slash") << "/home/x" << false;
        // Network shares and drive letters count as absolute on every platform, although Linux
        // itself would treat such text as relative names.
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
        // Before a root is set up, a relative path cannot be resolved, and the call throws instead
        // of guessing a folder.
        QVERIFY_THROWS_EXCEPTION(StateError, AppPaths::toAbsPath("photos/a.jpg"));
        const QString root = env.initRoot();
        QCOMPARE(AppPaths::toAbsPath("photos/a/b.jpg"), root + "/photos/a/b.jpg");
        QCOMPARE(AppPaths::toAbsPath("photos\\a\\b.jpg"), root + "/photos/a/b.jpg");
        // An empty relative path stands for the root itself, with no trailing slash. An absolute
        // path, as on the next line, passes through untouched.
        QCOMPARE(AppPaths::toAbsPath(""), root);
        QCOMPARE(AppPaths::toAbsPath("/abs/x.jpg"), QString("/abs/x.jpg"));
    }

    void customRootWithAccentsAndQuotes()
    {
        TestEnv env;
        const QString custom = env.home() + "/Mes bonsaïs \"l'été\"/racine";
        // The folder is made in advance because a chosen root that is missing is refused, not
        // created.
        QVERIFY(QDir().mkpath(custom));
        AppConfigService::save(
            AppConfig::defaultConfig().copyWith({.rootMode = RootMode::customFs, .rootPath = custom}));
        // Makes initRoot() work from the saved file, so the accents and quotes in the path also go
        // through JSON and back.
        AppConfigService::resetCacheForTesting();
        QCOMPARE(env.initRoot(), custom);
        QVERIFY(env.log().has(Log::Channel::Console, "📁 Racine (dossier choisi) : " + custom));
    }

    // A chosen folder that is not there (a disk not plugged in) is not made
    // again, empty: neither there nor in the default folder. It is made only
    // when asked for.
    void missingCustomRootIsNotCreated()
    {
        TestEnv env;
        const QString custom = env.home() + "/media/Disque/Ormelune";
        AppConfigService::save(
            AppConfig::defaultConfig().copyWith({.rootMode = RootMode::customFs, .rootPath = custom}));
        AppConfigService::resetCacheForTesting();
        // Both ways of resolving the root are tried in turn. The second must fail like the first,
        // which also shows that a failed attempt leaves no root behind.
        const std::function<void()> resolutions[] = {[] { AppPaths::init(); }, [] { AppPaths::getRoot(); }};
        for (const auto &resolve : resolutions) {
            try {
                resolve();
                QFAIL("a missing folder was taken for the collection");
            } catch (const CollectionFolderError &e) {
                QCOMPARE(e.kind(), CollectionFolderError::Kind::Missing);
                QCOMPARE(e.folder(), custom);
                QVERIFY2(e.message().startsWith("❌ Le dossier de la collection « " + custom + " » est introuvable"),
                         qPrintable(e.message()));
            }
            // The first missing parent is checked, not just the final folder, so a partly created
            // path is noticed too.
            QVERIFY(!QFileInfo::exists(env.home() + "/media"));
            QVERIFY(!QFileInfo::exists(env.defaultRoot()));
            QVERIFY(!AppPaths::cachedRoot());
        }
        // The same configuration now succeeds because creation is asked for explicitly, and
        // getRoot() returns the folder that init() settled on.
        AppPaths::init(AppPaths::MissingRoot::create);
        QCOMPARE(AppPaths::getRoot(), custom);
        QVERIFY(QFileInfo(custom).isDir());
    }

    // The collection's disk unplugged while the program runs: no write
    // makes the collection's folders again at the empty mount point, each
    // is told as the disk problem it is.
    void goneRootIsNotMadeAgain_data()
    {
        QTest::addColumn<QString>("write");
        // These names are the keys of the map in the test below. One without an entry there would
        // make at() throw std::out_of_range, so both lists must change together.
        for (const char *write : {"photos folder", "home pictures folder", "species documents folder", "file written",
                                  "work folder", "database reopened", "tree cover", "work picture", "crop"})
            QTest::newRow(write) << QString(write);
    }
    void goneRootIsNotMadeAgain()
    {
        QFETCH(QString, write);
        TestEnv env;
        const QString root = env.initRoot();
        // The tree and its work entry are inserted while the folder still exists: the picture
        // cases refer to them by b1 and w1.
        auto db = DatabaseCore::instance().database();
        db->insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin"}});
        db->insert("travail", Row{{"uuid", "w1"}, {"bonsai_uuid", "b1"}, {"planned_date", qint64(1)}});
        // Lets go of the test's own handle before the folder holding the collection is removed.
        db.reset();
        // The picture lies outside the root, so it survives the removal and a failed import cannot
        // be blamed on a missing source.
        const QString picture =
            ImageFixtures::write(env.home() + "/images/nouvelle.jpg", ImageFixtures::jpeg(ImageFixtures::marked(8, 8)));
        QVERIFY(QDir(root).removeRecursively());

        const std::map<QString, std::function<void()>> writes{
            {"photos folder", [] { AppPaths::getPhotosDir(); }},
            {"home pictures folder", [] { AppPaths::getHomePhotosDir(); }},
            {"species documents folder", [] { AppPaths::getEspeceDocumentsDir(); }},
            {"file written", [] { AppFile::writeBytes("photos/bonsai_b1_Pin/note.txt", "x"); }},
            {"work folder", [] { WorkFolder::make("copie_"); }},
            {"database reopened",
             [] {
                 // Closed first so that the next call has to open the database again, rather than
                 // hand back the connection already open.
                 DatabaseCore::instance().close();
                 DatabaseCore::instance().database();
             }},
            {"tree cover", [&] { PhotoService::savePhoto(picture, "bonsai", "b1", "Pin"); }},
            {"work picture", [&] { PhotoService::addTravailPhoto(picture, "w1"); }},
            {"crop", [] { PhotoCrop::replacePicture("photos/bonsai_b1_Pin/photo_1.jpg", "cropped"); }},
        };
        try {
            writes.at(write)();
            QFAIL("a write went through with the collection's folder gone");
        } catch (const std::exception &e) {
            // The writers may throw different exception types, so the standard base class is
            // caught and the cause is classified from it. The casts let a mismatch print as
            // numbers.
            QCOMPARE(int(failureCause(e)), int(FailureCause::DiskProblem));
            QVERIFY2(failureText(e).contains("Vérifiez qu’il est bien branché"), qPrintable(failureText(e)));
        }
        // Checked after the attempt: neither the root nor a subfolder, which would need it, may
        // have been made again.
        QVERIFY(!QFileInfo::exists(root));
        // The database object is shared by the whole process, so it is closed before the next row
        // sets up its own root.
        DatabaseCore::instance().close();
    }

    void customRootThatCannotBeCreatedFails()
    {
        TestEnv env;
        // A regular file stands where a parent folder would be needed, so "file/sub" cannot be
        // created. Asking for creation must fail as well as the plain call.
        TestEnv::writeFile(env.home() + "/file", "x");
        AppConfigService::save(AppConfig::defaultConfig().copyWith(
            {.rootMode = RootMode::customFs, .rootPath = env.home() + "/file/sub"}));
        AppConfigService::resetCacheForTesting();
        QVERIFY_THROWS_EXCEPTION(AppError, AppPaths::init());
        QVERIFY_THROWS_EXCEPTION(AppError, AppPaths::init(AppPaths::MissingRoot::create));
    }

    // Without a home folder the grower reads what is missing in plain words;
    // the variables the program looked at go to the log.
    void noHomeFolderIsToldPlainly()
    {
        TestEnv env;
        // Removes the variable from which the default folder is derived, so getDefaultRoot() has
        // nothing to build on.
        qunsetenv("HOME");
        try {
            AppPaths::getDefaultRoot();
            QFAIL("no failure");
        } catch (const AppError &e) {
            QVERIFY(e.isForGrower());
            QCOMPARE(e.reason(),
                     "Votre dossier personnel est introuvable : le dossier par défaut de la collection ne "
                     "peut pas être choisi");
        }
        QVERIFY(env.log().has(Log::Channel::Console,
                              "❌ Dossier par défaut inconnu : ni USERPROFILE ni HOME ne sont définis"));
    }

    void androidModeFailsClearly()
    {
        TestEnv env;
        // The configuration itself is accepted and saved; it is resolving the root in this mode
        // that must end in a readable error.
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

    // A portable folder that cannot take files is refused with the reason;
    // the folder the configuration named before portable mode is not opened
    // instead.
    void unusablePortableRootOpensNothingElse_data()
    {
        QTest::addColumn<int>("refusal"); // what the disk says; 0: the folder refuses by itself
        QTest::addColumn<QString>("cause");
        QTest::newRow("read-only disk") << EROFS << "le disque est en lecture seule";
        QTest::newRow("permissions") << EACCES << "accès refusé (droits d’accès)";
        QTest::newRow("folder refusing") << 0 << "le dossier refuse l’écriture";
    }
    void unusablePortableRootOpensNothingElse()
    {
        QFETCH(int, refusal);
        QFETCH(QString, cause);
        TestEnv env;
        const QString before = env.home() + "/Avant";
        // Enabling portable mode copies these settings, so the earlier folder is still named in
        // the configuration in use. That gives a wrong fallback somewhere to go, and the checks at
        // the end would notice it.
        AppConfigService::save(
            AppConfig::defaultConfig().copyWith({.rootMode = RootMode::customFs, .rootPath = before}));
        AppConfigService::enablePortableMode();
        AppConfigService::resetCacheForTesting();
        const QString portable = env.exeDir() + "/Ormelune";
        // Held in an optional so that the simulated refusal exists only in rows with an error
        // code. Once built, it lasts until the function ends.
        std::optional<DiskRefusal> disk;
        // In the row with 0, the replaced check refuses the portable folder and accepts all
        // others, so a fallback to another folder would succeed and be caught by the test.
        if (refusal)
            disk.emplace(refusal);
        else
            AppPaths::setWritableCheckForTesting([portable](const QString &folder) { return folder != portable; });
        try {
            AppPaths::init();
            QFAIL("an unusable portable folder was taken, or another one instead");
        } catch (const CollectionFolderError &e) {
            QCOMPARE(e.kind(), CollectionFolderError::Kind::PortableUnusable);
            QCOMPARE(e.folder(), portable);
            QCOMPARE(e.cause(), cause);
            QVERIFY2(e.message().contains("aucune autre collection n’a été ouverte"), qPrintable(e.message()));
        }
        // The replaced check would otherwise stay in force for the tests that follow.
        AppPaths::setWritableCheckForTesting({});
        QVERIFY(!AppPaths::cachedRoot());
        QVERIFY(!QFileInfo::exists(before));
        QVERIFY(!QFileInfo::exists(env.defaultRoot()));
        QVERIFY(env.log().has(Log::Channel::Console, "⚠️ Échec résolution racine portable : "));
    }

    // A relative folder would be taken from wherever the program was started.
    void relativeCustomRootIsRefused_data()
    {
        QTest::addColumn<QString>("rootPath");
        QTest::newRow("plain name") << "collection";
        QTest::newRow("dot") << "./Ormelune";
        // The tilde is a shell convention and is not expanded here, so this path is as relative as
        // the others.
        QTest::newRow("tilde") << "~/Documents/Ormelune";
        QTest::newRow("empty") << "";
    }
    void relativeCustomRootIsRefused()
    {
        QFETCH(QString, rootPath);
        TestEnv env;
        AppConfigService::save(
            AppConfig::defaultConfig().copyWith({.rootMode = RootMode::customFs, .rootPath = rootPath}));
        AppConfigService::resetCacheForTesting();
        const QString cwd = QDir::currentPath();
        // Moves into the test's home folder, so that a relative root wrongly accepted would be
        // created where the listing below can see it.
        QVERIFY(QDir::setCurrent(env.home()));
        try {
            AppPaths::init();
            // The working directory belongs to the whole process. It is restored before QFAIL,
            // which leaves the function, and in the handler before the checks, which may leave it
            // too.
            QDir::setCurrent(cwd);
            QFAIL("a relative root was taken");
        } catch (const AppError &e) {
            QDir::setCurrent(cwd);
            QVERIFY2(e.message().startsWith("❌") && e.message().contains("n’est pas un chemin absolu"),
                     qPrintable(e.message()));
        }
        // "Documents" is the one entry expected in the home folder. A folder named "collection",
        // "Ormelune" or "~" here would mean that the relative path had been used.
        QCOMPARE(QDir(env.home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Documents"});
        QVERIFY(!QFileInfo::exists(env.defaultRoot()));
    }

    void portableRoot()
    {
        TestEnv env;
        AppConfigService::enablePortableMode();
        AppConfigService::resetCacheForTesting();
        // In portable mode the root is the Ormelune folder beside the program, with no rootPath
        // needed in the configuration.
        QCOMPARE(env.initRoot(), env.exeDir() + "/Ormelune");
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestAppPaths)
#include "test_app_paths.moc"
