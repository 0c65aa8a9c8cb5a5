#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/settings_service.h"
#include "support/test_env.h"
#include "utils/errors.h"
#include "utils/helpers.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

class TestAppFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void needsARoot()
    {
        TestEnv env;
        QVERIFY_THROWS_EXCEPTION(StateError, AppFile::exists("photos/x.jpg"));
        QVERIFY_THROWS_EXCEPTION(StateError, AppFile::deleteFile("photos/x.jpg"));
        QVERIFY(!AppFile::toFileOrNull("photos/x.jpg").has_value());
    }

    void writeReadListAndCopy()
    {
        TestEnv env;
        const QString root = env.initRoot();
        AppFile::writeBytes("photos/new/x.jpg", "abc");
        QCOMPARE(AppFile::readBytes("photos/new/x.jpg"), QByteArray("abc"));
        QVERIFY(AppFile::exists("photos/new/x.jpg"));
        QVERIFY(!AppFile::exists("photos/new"));   // a folder is not a file
        AppFile::writeBytes("photos/new/x.jpg", "replaced");
        QCOMPARE(AppFile::readBytes(root + "/photos/new/x.jpg"), QByteArray("replaced"));

        AppFile::writeBytes("import/a.zip", "z");
        AppFile::createDirectory("import/b");
        auto entries = AppFile::listDirectory("import");
        std::sort(entries.begin(), entries.end(), [](auto &a, auto &b) { return a.name < b.name; });
        QCOMPARE(entries, (QList<AppFileEntry>{{"a.zip", false}, {"b", true}}));
        QVERIFY(AppFile::listDirectory("nothing/here").isEmpty());

        const QString outside = env.home() + "/source.jpg";
        TestEnv::writeFile(outside, "pic");
        AppFile::copyFrom(outside, "photos/deep/er/copy.jpg");
        QCOMPARE(AppFile::readBytes("photos/deep/er/copy.jpg"), QByteArray("pic"));
        QVERIFY_THROWS_EXCEPTION(AppError, AppFile::copyTo("photos/deep/er/copy.jpg", env.home() + "/no/dir/x.jpg"));
        QVERIFY_THROWS_EXCEPTION(AppError, AppFile::readBytes("photos/missing.jpg"));
        // Nothing to delete is no error.
        AppFile::deleteFile("photos/missing.jpg");
        AppFile::deleteDirectory("photos/missing");
    }

    void deletionsStayInsideTheRoot_data()
    {
        QTest::addColumn<QString>("target");   // ROOT and HOME are replaced
        QTest::addColumn<bool>("isDir");
        QTest::newRow("absolute outside") << "HOME/keep.txt" << false;
        QTest::newRow("dot-dot escape") << "photos/../../../keep.txt" << false;
        QTest::newRow("backslash escape") << "photos\\..\\..\\..\\keep.txt" << false;
        QTest::newRow("root itself") << "ROOT" << true;
        QTest::newRow("empty path is the root") << "" << true;
        QTest::newRow("folder outside") << "HOME/keepdir" << true;
        QTest::newRow("link leading out") << "photos/link/keep.txt" << false;
    }
    void deletionsStayInsideTheRoot()
    {
        QFETCH(QString, target);
        QFETCH(bool, isDir);
        TestEnv env;
        const QString root = env.initRoot();
        TestEnv::writeFile(env.home() + "/keep.txt", "precious");
        TestEnv::writeFile(env.home() + "/keepdir/a.txt", "precious");
        TestEnv::writeFile(root + "/photos/p.jpg", "x");
        QFile::link(env.home(), root + "/photos/link");
        target.replace("ROOT", root).replace("HOME", env.home());
        if (isDir)
            AppFile::deleteDirectory(target);
        else
            AppFile::deleteFile(target);
        QVERIFY(QFile::exists(env.home() + "/keep.txt"));
        QVERIFY(QFile::exists(env.home() + "/keepdir/a.txt"));
        QVERIFY(QFile::exists(root + "/photos/p.jpg"));
        QVERIFY(env.log().has(Log::Channel::Console, "🚨"));
    }

    void deletionInsideWorks()
    {
        TestEnv env;
        const QString root = env.initRoot();
        TestEnv::writeFile(root + "/photos/a b/é'x\".jpg", "x");
        AppFile::deleteFile("photos\\a b\\é'x\".jpg");
        QVERIFY(!QFile::exists(root + "/photos/a b/é'x\".jpg"));
        AppFile::deleteDirectory("photos/a b");
        QVERIFY(!QFileInfo::exists(root + "/photos/a b"));
        QVERIFY(QFileInfo(root + "/photos").isDir());
        // Confined to a named folder.
        TestEnv::writeFile(root + "/exports/r.txt", "r");
        QVERIFY(!AppFile::deleteFileWithin("exports/r.txt", root + "/photos"));
        QVERIFY(QFile::exists(root + "/exports/r.txt"));
    }

    void notifTime()
    {
        TestEnv env;
        QCOMPARE(SettingsService::getNotifTime(), QTime(9, 0));
        SettingsService::setNotifTime(QTime(7, 30));
        QCOMPARE(SettingsService::getNotifTime(), QTime(7, 30));
        {
            QSettings s(SettingsService::storePath(), QSettings::IniFormat);
            s.setValue("notif_hour", 31);
            s.setValue("notif_minute", -4);
        }
        QCOMPARE(SettingsService::getNotifTime(), QTime(23, 0));
    }

    void normalize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("accents and spaces") << "  Érable   du\tJapon  " << "erable du japon";
        QTest::newRow("ligature kept") << "Cœur" << "cœur";
        QTest::newRow("only spaces") << " \t \n" << "";
        QTest::newRow("all folds") << "ÉÈÊËÀÂÄÎÏÔÖÙÛÜÇ" << "eeeeaaaiioouuuc";
        QTest::newRow("others kept") << "Ÿ l'If-2" << "ÿ l'if-2";
    }
    void normalize()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(normalizeForCompare(input), expected);
    }
};

QTEST_MAIN(TestAppFile)
#include "test_app_file.moc"
