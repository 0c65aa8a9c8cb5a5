/*
 * Saves sheet settings as presets in a fresh database and reads the rows back through the
 * repository, to check which name each preset ends up with and which one is the default.
 */
#include "repositories/pdf_preset_repository.h"
#include "repositories/pdf_preset_writes.h"
#include "services/pdf/pdf_sheet_settings.h"
#include "support/db_fixture.h"

#include <QtTest>

namespace ormelune {

namespace {

// A distinctive title scale lets a test recognise which config was stored.
PdfConfig scaled(double titleScale)
{
    PdfConfig config;
    config.titleScale = titleScale;
    return config;
}

std::optional<PdfPreset> preset(const QString &uuid)
{
    return PdfPresetRepository::instance().getPdfPresetByUuid(uuid);
}

} // namespace

class TestPdfSheetSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A preset saved again keeps its name; one not stored yet, or none
    // selected, is stored under "Préréglage"; only one is the default.
    void presetsKeepTheirNames()
    {
        DbFixture f;
        PdfPresetWrites::upsertPdfPreset("expo", "Expo", "{}", true);

        // Passing false does not take the default flag away from a preset that already has it.
        QCOMPARE(PdfSheetSettings::savePreset("expo", scaled(1.5), false), QString("expo"));
        QCOMPARE(preset("expo")->name.value_or(QString()), QString("Expo"));
        QVERIFY(preset("expo")->isDefault);
        QCOMPARE(PdfConfig::fromJson(Json::parse(preset("expo")->json->toStdString())).titleScale, 1.5);

        // An empty uuid means that no preset is selected, so a new one is created and its uuid
        // returned.
        const QString fresh = PdfSheetSettings::savePreset(QString(), scaled(1.0), true);
        QVERIFY(!fresh.isEmpty() && fresh != "expo");
        QCOMPARE(preset(fresh)->name.value_or(QString()), QString("Préréglage"));
        QVERIFY(preset(fresh)->isDefault);
        // Making the new preset the default must clear the flag on the old one.
        QVERIFY(!preset("expo")->isDefault);

        // An unknown uuid is kept for the new row, not replaced by a generated one.
        QCOMPARE(PdfSheetSettings::savePreset("gone", scaled(1.0), false), QString("gone"));
        QCOMPARE(preset("gone")->name.value_or(QString()), QString("Préréglage"));

        const QString named = PdfSheetSettings::createPreset("Carnet", scaled(1.2));
        QCOMPARE(preset(named)->name.value_or(QString()), QString("Carnet"));
        QVERIFY(!preset(named)->isDefault);
        QCOMPARE(PdfPresetRepository::instance().getDefaultPdfPreset()->uuid, fresh);
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestPdfSheetSettings)
#include "test_pdf_sheet_settings.moc"
