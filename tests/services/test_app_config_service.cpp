/*
 * Exercises the application settings from three sides: the JSON text on disk, the conversion to
 * and from AppConfig, and the switch to portable mode. Tests that touch files create a TestEnv
 * first and write the settings file before the first load(), because load() keeps its result for
 * the rest of the run. Where a test must see what is really on disk, it calls
 * resetCacheForTesting() between saving and loading.
 */
#include "services/app_config_service.h"
#include "support/test_env.h"
#include "utils/errors.h"

#include <QFile>
#include <QtTest>

namespace {

QByteArray readAll(const QString &path)
{
    // The result is empty both for an empty file and for one that cannot be opened.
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
        // Comparing the whole text fixes the key order, the compact layout and the nulls written
        // for unset values. A new setting or a changed default has to be entered here too.
        QCOMPARE(readAll(AppConfigService::supportConfigPath()),
                 QByteArray(R"({"root_mode":"defaultLocation","root_path":null,"android_saf_uri":null,)"
                            R"("android_saf_collection_prefix":"","is_portable":false,"bonsai_grid_count":2,)"
                            R"("pot_grid_count":2,"show_welcome_message":true,"bonsai_sort_order":"insertion",)"
                            R"("selected_pdf_preset_uuid":null})"));
    }

    // One value of the wrong type discards the whole file, not just that key. Several rows carry a
    // valid pot_grid_count of 5, yet the default configuration is expected. A count must be a JSON
    // integer, so 4.0 is refused, and 1 does not pass for true.
    void badFilesGiveDefaults_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("malformed") << QByteArray("{\"root_mode\": ");
        QTest::newRow("not an object") << QByteArray("[1,2]");
        QTest::newRow("count as text") << QByteArray(R"({"bonsai_grid_count":"4","pot_grid_count":5})");
        QTest::newRow("count as real") << QByteArray(R"({"bonsai_grid_count":4.0,"pot_grid_count":5})");
        QTest::newRow("flag as number") << QByteArray(R"({"is_portable":1,"pot_grid_count":5})");
        // The length is given because the data holds a zero byte, where a plain C string would end
        // after two bytes.
        QTest::newRow("binary junk") << QByteArray("\xff\xfe\x00\x01", 4);
    }
    void badFilesGiveDefaults()
    {
        QFETCH(QByteArray, content);
        TestEnv env;
        const QString path = TestEnv::writeFile(AppConfigService::supportConfigPath(), content);
        QCOMPARE(AppConfigService::load(), AppConfig::defaultConfig());
        // Loading never rewrites the user's file.
        QCOMPARE(readAll(path), content);
    }

    void saveAfterBadFileRewritesFromDefaults()
    {
        TestEnv env;
        // The pot count of 5 is readable but falls with the rest of the file. The save below
        // therefore writes the default 2 along with the new sort order.
        TestEnv::writeFile(AppConfigService::supportConfigPath(), R"({"bonsai_grid_count":"4","pot_grid_count":5})");
        AppConfigService::save(AppConfigService::load().copyWith({.bonsaiSortOrder = "nomAsc"}));
        // Without this, load() could answer from memory and the test would say nothing about the
        // saved file.
        AppConfigService::resetCacheForTesting();
        const AppConfig c = AppConfigService::load();
        QCOMPARE(c.bonsaiSortOrder, QString("nomAsc"));
        QCOMPARE(c.potGridCount, 2);
    }

    // Values are taken as they come if their type is right: a grid count of 0 and an unknown sort
    // order both pass, and an unknown key is ignored. Only the collection prefix is rewritten on
    // the way in.
    void fromJsonReadsEveryKey()
    {
        const AppConfig c = AppConfig::fromJson(Json::parse(
            R"({"root_mode":"customFs","root_path":"/data/b","android_saf_uri":"content://x",)"
            R"("android_saf_collection_prefix":" \\a//b/ ","is_portable":true,"bonsai_grid_count":0,)"
            R"("pot_grid_count":6,"show_welcome_message":false,"bonsai_sort_order":"whatever",)"
            R"("selected_pdf_preset_uuid":"p1","extra":1})"));
        QCOMPARE(c.rootMode, RootMode::customFs);
        QCOMPARE(c.rootPath, std::optional<QString>("/data/b"));
        // The JSON value decodes to " \a//b/ ". Outer spaces go, the backslash counts as a slash,
        // doubled slashes become one and those at the ends are dropped.
        QCOMPARE(c.androidSafCollectionPrefix, QString("a/b"));
        QVERIFY(c.isPortable);
        QCOMPARE(c.bonsaiGridCount, 0);
        QCOMPARE(c.potGridCount, 6);
        QVERIFY(!c.showWelcomeMessage);
        QCOMPARE(c.bonsaiSortOrder, QString("whatever"));
        QCOMPARE(c.selectedPdfPresetUuid, std::optional<QString>("p1"));
        QCOMPARE(AppConfig::fromJson(c.toJson()), c);

        // An unknown mode falls back to the default location instead of raising an error.
        QCOMPARE(AppConfig::fromJson(Json::parse(R"({"root_mode":"nope"})")).rootMode, RootMode::defaultLocation);
        QCOMPARE(AppConfig::fromJson(Json::parse(R"({"root_mode":"portable"})")).rootMode, RootMode::portable);
        // This text form has the type name in front, unlike the bare "customFs" used in the JSON.
        QCOMPARE(rootModeText(RootMode::customFs), QString("RootMode.customFs"));
    }

    void copyWithKeepsOrClears()
    {
        const AppConfig base = AppConfig::defaultConfig().copyWith(
            {.rootPath = "/x", .selectedPdfPresetUuid = std::optional<QString>("p")});
        QCOMPARE(base.copyWith({}).rootPath, std::optional<QString>("/x"));
        QCOMPARE(base.copyWith({}).selectedPdfPresetUuid, std::optional<QString>("p"));
        // Leaving a field out keeps the old value, while passing an empty optional clears it. The
        // type is spelled out so that the argument counts as given but empty.
        QCOMPARE(base.copyWith({.selectedPdfPresetUuid = std::optional<QString>()}).selectedPdfPresetUuid,
                 std::optional<QString>());
        QCOMPARE(base.copyWith({.androidSafCollectionPrefix = "/a\\\\b/"}).androidSafCollectionPrefix, QString("a/b"));
    }

    void portableModeCopiesStandardSettings()
    {
        TestEnv env;
        AppConfigService::save(AppConfig::defaultConfig().copyWith({.rootMode = RootMode::customFs, .potGridCount = 4}));
        // An older portable file is already there with another count. Enabling portable mode must
        // replace it with the current settings, so 4 is expected below and not 9.
        TestEnv::writeFile(AppConfigService::portableConfigPath(), "{\"pot_grid_count\":9}");
        AppConfigService::enablePortableMode();
        QVERIFY(env.log().has(Log::Channel::Console, "💾 Mode portable activé, config stockée dans : "));
        // The next load() has to choose its file afresh, and the log line checked after it shows
        // that the portable one was picked.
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
        TestEnv::writeFile(AppConfigService::supportConfigPath(), "{\"pot_grid_count\":7}");
        // The 7 now on disk is not seen, since the first load() fixed the answer. Code that edits
        // the file directly cannot count on load() noticing.
        QCOMPARE(AppConfigService::load().potGridCount, 2);
    }
};

QTEST_MAIN(TestAppConfigService)
#include "test_app_config_service.moc"
