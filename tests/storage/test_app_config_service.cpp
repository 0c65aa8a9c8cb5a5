/*
 * Pins how the configuration is read from and written to disk, by placing exact bytes in the
 * settings file and comparing what load() returns, what unreadableFile() reports and what save()
 * leaves behind. The loaded configuration is held in static state, so a case that must see the
 * file again calls resetCacheForTesting() between writing and loading. Cases that touch the disk
 * build a TestEnv before their first call, while the conversion and copy cases work on values
 * alone. Slots ending in _data supply rows, and the slot of the same name runs once for each row.
 */
#include "storage/app_config_service.h"
#include "support/test_env.h"
#include "utils/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace ormelune {

namespace {

// Gives an empty array both for an empty file and for one that cannot be opened, so a comparison
// with empty content does not prove that the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestAppConfigService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsWrittenInKeyOrder()
    {
        TestEnv env;
        AppConfigService::save(AppConfig::defaultConfig());
        // Compared as raw bytes, so key order, the absence of spaces and the explicit nulls are
        // all part of the expected format. A new key or a reordered one breaks this text even when
        // the parsed values are equal.
        QCOMPARE(readAll(AppConfigService::supportConfigPath()),
                 QByteArray(R"({"root_mode":"defaultLocation","root_path":null,"android_saf_uri":null,)"
                            R"("android_saf_collection_prefix":"","is_portable":false,"bonsai_grid_count":2,)"
                            R"("pot_grid_count":2,"show_welcome_message":true,"bonsai_sort_order":"insertion",)"
                            R"("selected_pdf_preset_uuid":null})"));
    }

    // A file that cannot be read or decoded gives the defaults and is
    // reported, so that start-up can ask before opening another folder.
    void unusableFilesAreReported_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("reported");
        // Valid JSON with every key missing is an ordinary configuration made of defaults. The
        // next row, a file of zero bytes, is not JSON and is reported.
        QTest::newRow("empty object") << QByteArray("{}") << false;
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("malformed") << QByteArray("{\"root_mode\": ") << true;
        QTest::newRow("not an object") << QByteArray("[1,2]") << true;
        // The length is given because the third byte is zero: without it the array would end there
        // and hold 2 bytes instead of 4.
        QTest::newRow("binary junk") << QByteArray("\xff\xfe\x00\x01", 4) << true;
        // The JSON structure is sound here and the fault is a single 0xff byte, which cannot occur
        // in UTF-8. Bad text inside one value therefore condemns the whole file, unlike a value of
        // the wrong type.
        QTest::newRow("unreadable bytes in a value")
            << QByteArray("{\"root_mode\":\"customFs\",\"root_path\":\"/data/\xff\"}") << true;
    }
    void unusableFilesAreReported()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, reported);
        TestEnv env;
        // The file has to be in place before the first load(), since the result is then kept and a
        // later write would go unseen.
        const QString path = TestEnv::writeFile(AppConfigService::supportConfigPath(), content);
        QCOMPARE(AppConfigService::load(), AppConfig::defaultConfig());
        QCOMPARE(AppConfigService::unreadableFile().has_value(), reported);
        // The report is an optional, so its path is read only in rows where it is expected to hold
        // a value.
        if (reported) {
            QCOMPARE(AppConfigService::unreadableFile()->path, path);
            QVERIFY(
                env.log().has(Log::Channel::Console, "⚠️ AppConfig : fichier inutilisable « " + path + " » : "));
        }
        // Loading never rewrites the user's file.
        QCOMPARE(readAll(path), content);
    }

    // One value of the wrong type takes its default alone; the root and the
    // other keys are kept.
    void wrongTypeFallsBackAlone_data()
    {
        QTest::addColumn<QByteArray>("key");
        // Raw JSON text, parsed before it is put in the file: "\"4\"" becomes a string, 4.0 a real
        // number and {} an object.
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("count as text") << QByteArray("bonsai_grid_count") << QByteArray("\"4\"");
        // A real number is refused as a count even when it is whole. The valid configuration also
        // has 4 here, so accepting 4.0 would give 4 where the default 2 is expected.
        QTest::newRow("count as real") << QByteArray("pot_grid_count") << QByteArray("4.0");
        QTest::newRow("flag as number") << QByteArray("show_welcome_message") << QByteArray("0");
        QTest::newRow("order as number") << QByteArray("bonsai_sort_order") << QByteArray("3");
        QTest::newRow("preset as object") << QByteArray("selected_pdf_preset_uuid") << QByteArray("{}");
    }
    void wrongTypeFallsBackAlone()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        TestEnv env;
        // Every value set here differs from its default, so a load that dropped more than the
        // faulty key would not match the expected configuration.
        const AppConfig good =
            AppConfig::defaultConfig().copyWith({.rootMode = RootMode::customFs,
                                                 .rootPath = "/data/collection",
                                                 .bonsaiGridCount = 3,
                                                 .potGridCount = 4,
                                                 .showWelcomeMessage = false,
                                                 .bonsaiSortOrder = "nomAsc",
                                                 .selectedPdfPresetUuid = std::optional<QString>("p1")});
        Json json = good.toJson();
        json[key.toStdString()] = Json::parse(value.toStdString());
        TestEnv::writeFile(AppConfigService::supportConfigPath(), dumpJson(json));
        // The expected result is the valid configuration with the default at the faulty key alone.
        // For "count as text", bonsai_grid_count goes from 3 to the string "4" in the file and
        // must load as 2, with potGridCount still 4.
        Json expected = good.toJson();
        expected[key.toStdString()] = AppConfig::defaultConfig().toJson()[key.toStdString()];

        QCOMPARE(AppConfigService::load(), AppConfig::fromJson(expected));
        QVERIFY(!AppConfigService::unreadableFile());
        QVERIFY(env.log().has(Log::Channel::Console,
                              "⚠️ AppConfig : valeur de type inattendu pour « " + QString(key) + " »"));
    }

    // A root key of the wrong type leaves the collection's folder unknown:
    // reported like an unreadable file, the other keys kept.
    void wrongRootKeyIsReported_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::newRow("path as number") << QByteArray(R"({"root_mode":"customFs","root_path":42,"pot_grid_count":5})")
                                        << "root_path";
        QTest::newRow("mode as number") << QByteArray(R"({"root_mode":1,"root_path":"/d","pot_grid_count":5})")
                                        << "root_mode";
        QTest::newRow("portable flag as text")
            << QByteArray(R"({"is_portable":"oui","pot_grid_count":5})") << "is_portable";
    }
    void wrongRootKeyIsReported()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        TestEnv env;
        TestEnv::writeFile(AppConfigService::supportConfigPath(), content);
        // Both root settings return to their defaults even if just one is faulty: the first row
        // has a valid "customFs" and the second a valid "/d", yet neither survives. The count of 5
        // does.
        QCOMPARE(AppConfigService::load(), AppConfig::defaultConfig().copyWith({.potGridCount = 5}));
        QVERIFY(AppConfigService::unreadableFile());
        QVERIFY2(AppConfigService::unreadableFile()->reason.contains("« " + key + " »"),
                 qPrintable(AppConfigService::unreadableFile()->reason));
    }

    // A file reported unusable is kept aside, never replaced, when the
    // configuration is saved again.
    void saveSetsAnUnusableFileAside()
    {
        TestEnv env;
        const QString path = AppConfigService::supportConfigPath();
        const QByteArray junk("\xff\xfe{root", 7);
        // The second round finds ".illisible" taken by the first, so the new unusable file must go
        // to ".illisible-2" and leave the earlier one in place.
        for (const char *aside : {".illisible", ".illisible-2"}) {
            TestEnv::writeFile(path, junk);
            // In the second round the configuration saved by the first is still cached. Without
            // the reset, load() would return it and the junk just written would go unnoticed.
            AppConfigService::resetCacheForTesting();
            AppConfigService::save(AppConfigService::load().copyWith({.bonsaiSortOrder = "nomAsc"}));
            QCOMPARE(readAll(path + aside), junk);
            // Once the unusable file is set aside and a good one written, the report is withdrawn.
            QVERIFY(!AppConfigService::unreadableFile());
        }
        // Read again from disk, to show that the file now at the normal path is valid and holds
        // the change.
        AppConfigService::resetCacheForTesting();
        QCOMPARE(AppConfigService::load().bonsaiSortOrder, QString("nomAsc"));
        QVERIFY(!AppConfigService::unreadableFile());
    }

    void saveAfterWrongKeyKeepsTheOthers()
    {
        TestEnv env;
        TestEnv::writeFile(AppConfigService::supportConfigPath(), R"({"bonsai_grid_count":"4","pot_grid_count":5})");
        // The save writes the repaired configuration over the file: the text "4" becomes the
        // default 2, the valid 5 is kept and the new sort order is added. A wrong type outside the
        // root keys does not make the file unusable, so no copy is set aside.
        AppConfigService::save(AppConfigService::load().copyWith({.bonsaiSortOrder = "nomAsc"}));
        AppConfigService::resetCacheForTesting();
        const AppConfig c = AppConfigService::load();
        QCOMPARE(c.bonsaiSortOrder, QString("nomAsc"));
        QCOMPARE(c.potGridCount, 5);
        QCOMPARE(c.bonsaiGridCount, 2);
        QVERIFY(!QFileInfo::exists(AppConfigService::supportConfigPath() + ".illisible"));
    }

    void fromJsonReadsEveryKey()
    {
        // Once JSON escapes are decoded, the prefix reads " \a//b/ ". Outer spaces and slashes go,
        // the backslash counts as a separator and the doubled slash becomes one, which leaves
        // "a/b". The unknown key "extra" is ignored.
        const AppConfig c = AppConfig::fromJson(
            Json::parse(R"({"root_mode":"customFs","root_path":"/data/b","android_saf_uri":"content://x",)"
                        R"("android_saf_collection_prefix":" \\a//b/ ","is_portable":true,"bonsai_grid_count":0,)"
                        R"("pot_grid_count":6,"show_welcome_message":false,"bonsai_sort_order":"whatever",)"
                        R"("selected_pdf_preset_uuid":"p1","extra":1})"));
        QCOMPARE(c.rootMode, RootMode::customFs);
        QCOMPARE(c.rootPath, std::optional<QString>("/data/b"));
        QCOMPARE(c.androidSafCollectionPrefix, QString("a/b"));
        QVERIFY(c.isPortable);
        // Zero is kept as given: the default replaces a missing or wrongly typed count, not a
        // small one.
        QCOMPARE(c.bonsaiGridCount, 0);
        QCOMPARE(c.potGridCount, 6);
        QVERIFY(!c.showWelcomeMessage);
        QCOMPARE(c.bonsaiSortOrder, QString("whatever"));
        QCOMPARE(c.selectedPdfPresetUuid, std::optional<QString>("p1"));
        QCOMPARE(AppConfig::fromJson(c.toJson()), c);

        // An unknown root mode falls back to the default location, whereas the unknown sort order
        // above is kept as text.
        QCOMPARE(AppConfig::fromJson(Json::parse(R"({"root_mode":"nope"})")).rootMode, RootMode::defaultLocation);
        QCOMPARE(AppConfig::fromJson(Json::parse(R"({"root_mode":"portable"})")).rootMode, RootMode::portable);
        QCOMPARE(rootModeText(RootMode::customFs), QString("RootMode.customFs"));
    }

    void copyWithKeepsOrClears()
    {
        const AppConfig base = AppConfig::defaultConfig().copyWith(
            {.rootPath = "/x", .selectedPdfPresetUuid = std::optional<QString>("p")});
        QCOMPARE(base.copyWith({}).rootPath, std::optional<QString>("/x"));
        QCOMPARE(base.copyWith({}).selectedPdfPresetUuid, std::optional<QString>("p"));
        // This field has three cases: left out, it keeps the old value; given an empty optional,
        // it clears it; given a filled one, it replaces it. That is why the values are wrapped in
        // std::optional explicitly.
        QCOMPARE(base.copyWith({.selectedPdfPresetUuid = std::optional<QString>()}).selectedPdfPresetUuid,
                 std::optional<QString>());
        // copyWith() normalises the prefix just as fromJson() does: the text /a\\b/ becomes "a/b".
        QCOMPARE(base.copyWith({.androidSafCollectionPrefix = "/a\\\\b/"}).androidSafCollectionPrefix, QString("a/b"));
    }

    void portableModeCopiesStandardSettings()
    {
        TestEnv env;
        AppConfigService::save(
            AppConfig::defaultConfig().copyWith({.rootMode = RootMode::customFs, .potGridCount = 4}));
        // A portable file with another count already exists. The final value of 4 rather than 9
        // shows that enabling portable mode replaces it with the standard settings.
        TestEnv::writeFile(AppConfigService::portableConfigPath(), "{\"pot_grid_count\":9}");
        AppConfigService::enablePortableMode();
        QVERIFY(env.log().has(Log::Channel::Console, "💾 Mode portable activé, config stockée dans : "));
        // Forces load() to choose between the two files on disk, instead of returning the
        // configuration held in memory.
        AppConfigService::resetCacheForTesting();
        const AppConfig c = AppConfigService::load();
        QVERIFY(env.log().has(Log::Channel::Console, "⚙️ AppConfig : fichier portable détecté → "));
        QVERIFY(c.isPortable);
        QCOMPARE(c.rootMode, RootMode::customFs);
        QCOMPARE(c.potGridCount, 4);
    }

    void loadIsCachedForTheRun()
    {
        TestEnv env;
        QCOMPARE(AppConfigService::load().potGridCount, 2);
        // Written behind the service's back after a first load. The count stays 2 because nothing
        // reset the cache.
        TestEnv::writeFile(AppConfigService::supportConfigPath(), "{\"pot_grid_count\":7}");
        QCOMPARE(AppConfigService::load().potGridCount, 2);
    }
};

} // namespace ormelune

// The .moc file is included below because a Q_OBJECT class declared in a .cpp file needs its
// generated code compiled in the same unit.
QTEST_MAIN(ormelune::TestAppConfigService)
#include "test_app_config_service.moc"
