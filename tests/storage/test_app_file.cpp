/*
 * Exercises file access under the collection root, then the reminder settings and the text folding
 * used for comparisons. The AppFile cases, apart from the first, call initRoot() before using
 * relative paths, and check results through plain Qt file calls as well as through AppFile. Two
 * cases place a FileSizeLimit around the writes to imitate a full disk, and leave its scope before
 * checking that the old content survived.
 */
#include "storage/app_config_service.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/settings_service.h"
#include "support/file_size_limit.h"
#include "support/test_env.h"
#include "utils/errors.h"
#include "utils/helpers.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

namespace ormelune {

class TestAppFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void needsARoot()
    {
        // No root is set up here. Operations that need one throw StateError, while toFileOrNull()
        // answers with an empty optional, for callers that can do without a file.
        TestEnv env;
        QVERIFY_THROWS_EXCEPTION(StateError, AppFile::exists("photos/x.jpg"));
        QVERIFY_THROWS_EXCEPTION(StateError, AppFile::deleteFile("photos/x.jpg"));
        QVERIFY(!AppFile::toFileOrNull("photos/x.jpg").has_value());
    }

    void writeReadListAndCopy()
    {
        TestEnv env;
        const QString root = env.initRoot();
        // The folder photos/new has not been made beforehand: the write creates the missing
        // parents itself.
        AppFile::writeBytes("photos/new/x.jpg", "abc");
        QCOMPARE(AppFile::readBytes("photos/new/x.jpg"), QByteArray("abc"));
        QVERIFY(AppFile::exists("photos/new/x.jpg"));
        QVERIFY(!AppFile::exists("photos/new")); // a folder is not a file
        AppFile::writeBytes("photos/new/x.jpg", "replaced");
        // An absolute path under the root reaches the same file as the relative one.
        QCOMPARE(AppFile::readBytes(root + "/photos/new/x.jpg"), QByteArray("replaced"));

        AppFile::writeBytes("import/a.zip", "z");
        AppFile::createDirectory("import/b");
        auto entries = AppFile::listDirectory("import");
        // Sorted before the comparison, because directory order is not something the test can
        // count on.
        std::sort(entries.begin(), entries.end(), [](auto &a, auto &b) { return a.name < b.name; });
        QCOMPARE(entries, (QList<AppFileEntry>{{"a.zip", false}, {"b", true}}));
        // Listing a folder that does not exist gives an empty list, not an error.
        QVERIFY(AppFile::listDirectory("nothing/here").isEmpty());

        const QString outside = env.home() + "/source.jpg";
        TestEnv::writeFile(outside, "pic");
        AppFile::copyFrom(outside, "photos/deep/er/copy.jpg");
        QCOMPARE(AppFile::readBytes("photos/deep/er/copy.jpg"), QByteArray("pic"));
        // Copying out of the collection does not create the destination's folders, unlike
        // copyFrom(), which has just made photos/deep/er.
        QVERIFY_THROWS_EXCEPTION(AppError, AppFile::copyTo("photos/deep/er/copy.jpg", env.home() + "/no/dir/x.jpg"));
        QVERIFY_THROWS_EXCEPTION(AppError, AppFile::readBytes("photos/missing.jpg"));
        // Nothing to delete is no error.
        AppFile::deleteFile("photos/missing.jpg");
        AppFile::deleteDirectory("photos/missing");
    }

    void deletionsStayInsideTheRoot_data()
    {
        QTest::addColumn<QString>("target"); // ROOT and HOME are replaced
        QTest::addColumn<bool>("isDir");
        QTest::newRow("absolute outside") << "HOME/keep.txt" << false;
        // The first ".." only returns from photos to the root; the next two climb above it. The
        // path starts inside the collection, so it has to be resolved before it is judged.
        QTest::newRow("dot-dot escape") << "photos/../../../keep.txt" << false;
        // Backslashes count as separators on every platform. Taken as plain characters, they would
        // hide the same climb inside one odd file name.
        QTest::newRow("backslash escape") << "photos\\..\\..\\..\\keep.txt" << false;
        QTest::newRow("root itself") << "ROOT" << true;
        // An empty relative path resolves to the root, so deleting it would take the whole
        // collection.
        QTest::newRow("empty path is the root") << "" << true;
        QTest::newRow("folder outside") << "HOME/keepdir" << true;
        // The path looks confined as text, but photos/link is a symbolic link to the home folder.
        // A check that did not follow links would let keep.txt be deleted.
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
        // The calls above are not wrapped in a try, so a refused deletion must return normally and
        // show itself through the log entry alone.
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
        // Given with backslashes and still found on disk: separators are converted while the
        // space, accent and quotes in the names stay untouched.
        AppFile::deleteFile("photos\\a b\\é'x\".jpg");
        QVERIFY(!QFile::exists(root + "/photos/a b/é'x\".jpg"));
        AppFile::deleteDirectory("photos/a b");
        QVERIFY(!QFileInfo::exists(root + "/photos/a b"));
        // Deleting the now empty subfolder must not remove its parent.
        QVERIFY(QFileInfo(root + "/photos").isDir());
        // Confined to a named folder.
        TestEnv::writeFile(root + "/exports/r.txt", "r");
        // The file is inside the collection but outside the folder passed as the limit, so the
        // call returns false and leaves it alone.
        QVERIFY(!AppFile::deleteFileWithin("exports/r.txt", root + "/photos"));
        QVERIFY(QFile::exists(root + "/exports/r.txt"));
    }

    // A write cut short (a full disk) must neither replace the file nor pass
    // for a success; nothing of the attempt is left beside the file.
    void cutWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("write") << "write";
        QTest::newRow("copy") << "copy";
        QTest::newRow("writeBytes") << "writeBytes";
        QTest::newRow("copyFrom") << "copyFrom";
        QTest::newRow("configuration") << "config";
        QTest::newRow("pieces") << "pieces";
        QTest::newRow("pieces, producer stops") << "stopped";
    }
    void cutWriteKeepsTheOldFile()
    {
        QFETCH(QString, how);
        TestEnv env;
        const QString root = env.initRoot();
        const QString target =
            how == "config" ? AppConfigService::supportConfigPath() : root + "/photos/arbre/photo_1.jpg";
        const QString folder = QFileInfo(target).absolutePath();
        // Old and new pictures have the same length and differ only in their letter, so a
        // comparison of contents is needed to tell which one is there. The configuration case
        // starts from a small valid file and tries to save a 9000-character root path.
        const QByteArray old = how == "config" ? QByteArray(R"({"bonsai_grid_count":3})") : QByteArray(9000, 'o');
        TestEnv::writeFile(target, old);
        const QString source = TestEnv::writeFile(env.home() + "/picked.jpg", QByteArray(9000, 'n'));
        // Hidden files are listed too, so that a temporary file left under a dotted name would
        // show up in the comparison at the end.
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);

        // Declared outside the inner block because the size limit ends with that block: the
        // outcome is recorded under the limit and checked once it is lifted.
        bool failed = false;
        {
            // Room for less than half of the new content.
            FileSizeLimit full(4096);
            try {
                if (how == "write")
                    AppFile::writeFileAtomically(target, QByteArray(9000, 'n'));
                else if (how == "copy")
                    AppFile::copyFileAtomically(source, target);
                else if (how == "writeBytes")
                    AppFile::writeBytes("photos/arbre/photo_1.jpg", QByteArray(9000, 'n'));
                else if (how == "copyFrom")
                    AppFile::copyFrom(source, "photos/arbre/photo_1.jpg");
                else if (how == "pieces" || how == "stopped")
                    AppFile::writeFileAtomically(target, [&](const AppFile::PieceWriter &put) {
                        // 90 pieces of 100 bytes make the same 9000 bytes. The limit of 4096 is
                        // crossed within the 41st piece, after 4000 bytes have fitted.
                        for (int i = 0; i < 90; ++i) {
                            put(QByteArray(100, 'n'));
                            // Stops after six pieces, 600 bytes, well under the limit. The failure
                            // then comes from the producer and not from the disk, and the partial
                            // file must be discarded all the same.
                            if (how == "stopped" && i == 5)
                                throw AppError::forGrower(QStringLiteral("arrêt au milieu"));
                        }
                    });
                else
                    AppConfigService::save(
                        AppConfig::defaultConfig().copyWith({.rootPath = QString(9000, QLatin1Char('x'))}));
            } catch (const AppError &e) {
                // Only AppError counts as a proper failure. Another exception type would leave
                // this handler and fail the test.
                failed = true;
                QVERIFY2(e.message().startsWith("❌"), qPrintable(e.message()));
            }
        }
        QVERIFY2(failed, "a cut write reported success");
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), old);
        // The same names as before means that neither a temporary file nor a partial copy remains.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
    }

    void notifTime()
    {
        TestEnv env;
        QCOMPARE(SettingsService::getNotifTime(), QTime(9, 0));
        SettingsService::setNotifTime(QTime(7, 30));
        QCOMPARE(SettingsService::getNotifTime(), QTime(7, 30));
        {
            // The inner scope matters: QSettings writes its pending changes when it is destroyed,
            // so the values are in the file before they are read back.
            QSettings s(SettingsService::storePath(), QSettings::IniFormat);
            s.setValue("notif_hour", 31);
            s.setValue("notif_minute", -4);
        }
        // Each part is brought into its range separately: hour 31 becomes 23 and minute -4 becomes
        // 0. The stored values do not send the time back to the 09:00 default.
        QCOMPARE(SettingsService::getNotifTime(), QTime(23, 0));
    }

    // A reminder time that could not be written is reported, and the store
    // keeps what it held.
    void notifTimeOnAFullDisk()
    {
        TestEnv env;
        SettingsService::setNotifTime(QTime(7, 30));
        SettingsService::setHiddenTacheTypeUuids({"a", "b"});
        QFile store(SettingsService::storePath());
        QVERIFY(store.open(QIODevice::ReadOnly));
        const QByteArray before = store.readAll();
        store.close();

        {
            // 16 bytes cannot hold even the names of the two reminder keys, so both setters must
            // fail.
            FileSizeLimit full(16);
            QVERIFY_THROWS_EXCEPTION(AppError, SettingsService::setNotifTime(QTime(6, 15)));
            QVERIFY_THROWS_EXCEPTION(AppError, SettingsService::setHiddenTacheTypeUuids({"c"}));
        }
        QVERIFY(store.open(QIODevice::ReadOnly));
        QCOMPARE(store.readAll(), before);
        // The getters are checked as well as the bytes, since a refused value could otherwise
        // linger in memory and be returned as if it had been stored.
        QCOMPARE(SettingsService::getNotifTime(), QTime(7, 30));
        QCOMPARE(SettingsService::hiddenTacheTypeUuids(), QStringList({"a", "b"}));

        // With the limit gone the same time is accepted. The list must still be a and b: the
        // refused "c" may not slip in with the next successful write.
        SettingsService::setNotifTime(QTime(6, 15));
        QCOMPARE(SettingsService::getNotifTime(), QTime(6, 15));
        QCOMPARE(SettingsService::hiddenTacheTypeUuids(), QStringList({"a", "b"}));
    }

    void normalize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Outer blanks are removed, inner runs and tabs become one space, and letters lose case
        // and accent.
        QTest::newRow("accents and spaces") << "  Érable   du\tJapon  "
                                            << "erable du japon";
        QTest::newRow("ligature kept") << "Cœur"
                                       << "cœur";
        QTest::newRow("only spaces") << " \t \n"
                                     << "";
        // One output letter for each input letter, 15 in all, covering the accents that are
        // folded.
        QTest::newRow("all folds") << "ÉÈÊËÀÂÄÎÏÔÖÙÛÜÇ"
                                   << "eeeeaaaiioouuuc";
        // Ÿ is lowercased but keeps its diaeresis, and the apostrophe and hyphen stay. The folding
        // is a fixed set of letters, not a general removal of accents.
        QTest::newRow("others kept") << "Ÿ l'If-2"
                                     << "ÿ l'if-2";
    }
    void normalize()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(normalizeForCompare(input), expected);
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestAppFile)
#include "test_app_file.moc"
