/*
 * Checks the rules for saved PDF presets: a save that sets the default flag takes it from the
 * previous holder, a failed save changes nothing, and a default can't be deleted. Presets are
 * written through PdfPresetWrites and read back through the repository or straight from the table.
 * The clock is moved by hand between saves, so that timestamps and list order can be predicted.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/pdf_preset_repository.h"
#include "repositories/pdf_preset_writes.h"
#include "storage/database_core.h"
#include "support/db_fixture.h"

#include <QtTest>
#include <sqlite3.h>

namespace ormelune {

namespace {

struct Fixture : DbFixture
{
    // Returns every flagged uuid, not just one, so a second default left behind by a save would
    // show up. getDefaultPdfPreset() gives a single preset and would hide it.
    QStringList defaults()
    {
        QStringList out;
        for (const Row &r : db->query("SELECT uuid FROM pdf_presets WHERE is_default = 1 ORDER BY uuid"))
            out << r["uuid"].toString();
        return out;
    }
};

} // namespace

class TestPdfPresetRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void upsertKeepsOneDefault()
    {
        Fixture f;
        auto &repo = PdfPresetRepository::instance();
        const qint64 t0 = Clock::nowMs();
        PdfPresetWrites::upsertPdfPreset("p1", "Expo", R"({"a":4.0,"b":[1]})", true);
        Clock::advanceMs(1000);
        PdfPresetWrites::upsertPdfPreset("p2", "Fiche", "{}");
        QCOMPARE(f.defaults(), QStringList{"p1"});

        // Saved again without the flag: still the default, created_at kept,
        // settings text returned exactly as given.
        Clock::advanceMs(1000);
        PdfPresetWrites::upsertPdfPreset("p1", "Expo 2", R"({"a":4.0})");
        const PdfPreset p1 = *repo.getPdfPresetByUuid("p1");
        QCOMPARE(p1.name, std::optional<QString>("Expo 2"));
        QCOMPARE(p1.json, std::optional<QString>(R"({"a":4.0})"));
        QVERIFY(p1.isDefault);
        // p1 was created at t0 and saved again after two advances of 1000 ms, so its update time
        // is t0 + 2000. p2 was saved at t0 + 1000 and therefore follows it in the list.
        QCOMPARE(p1.createdAt, t0);
        QCOMPARE(p1.updatedAt, Clock::nowMs());
        QCOMPARE(repo.getDefaultPdfPreset()->uuid, QString("p1"));
        QStringList order;
        for (const PdfPreset &p : repo.listPdfPresets())
            order << p.uuid;
        QCOMPARE(order, (QStringList{"p1", "p2"})); // latest saved first

        Clock::advanceMs(1000);
        // An existing preset can take over the flag too, and p1 must lose it in the same save.
        PdfPresetWrites::upsertPdfPreset("p2", "Fiche", "{}", true);
        QCOMPARE(f.defaults(), QStringList{"p2"});
        QVERIFY(!repo.getPdfPresetByUuid("none").has_value());
    }

    void failedSaveKeepsThePreviousDefault_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("failingStatement");
        QTest::newRow("new preset") << "p2"
                                    << "INSERT INTO pdf_presets";
        // p3 is already stored when the fault is set, so its save goes through an UPDATE, while
        // the unknown p2 needs an INSERT.
        QTest::newRow("existing preset") << "p3"
                                         << "UPDATE pdf_presets SET name";
    }
    void failedSaveKeepsThePreviousDefault()
    {
        QFETCH(QString, uuid);
        QFETCH(QString, failingStatement);
        Fixture f;
        auto &repo = PdfPresetRepository::instance();
        PdfPresetWrites::upsertPdfPreset("p1", "Expo", "{}", true);
        PdfPresetWrites::upsertPdfPreset("p3", "Autre", "{}");
        // Set only after the two ordinary saves, since the INSERT of p1 would otherwise match the
        // failing statement. SQLITE_FULL is SQLite's error for a full disk.
        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, failingStatement);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, PdfPresetWrites::upsertPdfPreset(uuid, "Nouveau", "{}", true));
        // Moving the flag and writing the preset stand or fall together: had the flag been cleared
        // from p1 before the failure and not restored, there would be no default left.
        QCOMPARE(f.defaults(), QStringList{"p1"});
        QCOMPARE(repo.listPdfPresets().size(), 2);
    }

    void deleteRefusesTheDefault()
    {
        Fixture f;
        auto &repo = PdfPresetRepository::instance();
        PdfPresetWrites::upsertPdfPreset("p1", "Expo", "{}", true);
        PdfPresetWrites::upsertPdfPreset("p2", "Fiche", "{}");
        // The result tells whether a row was deleted: false for the default and for an unknown
        // uuid, true for an ordinary preset.
        QVERIFY(!PdfPresetWrites::deletePdfPreset("p1"));
        QVERIFY(!PdfPresetWrites::deletePdfPreset("nobody"));
        QVERIFY(PdfPresetWrites::deletePdfPreset("p2"));
        QCOMPARE(repo.listPdfPresets().size(), 1);
        // Deleting a preset leaves no tombstone.
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM deletion_log").toLongLong(), 0);

        // Two defaults can come with an import; the first one SQLite yields wins.
        f.db->execute("INSERT INTO pdf_presets (uuid, name, json, is_default) VALUES ('p9', 'Importé', '{}', 1)");
        QVERIFY(repo.getDefaultPdfPreset().has_value());
        // A flagged preset is refused even though p1 is also a default and would remain.
        QVERIFY(!PdfPresetWrites::deletePdfPreset("p9"));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestPdfPresetRepository)
#include "test_pdf_preset_repository.moc"
