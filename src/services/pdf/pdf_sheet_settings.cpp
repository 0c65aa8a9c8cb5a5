/*
 * Turns the sheet editor's settings and layouts into JSON and hands them to the write functions of
 * the repositories, keeping no state of its own between calls.
 */
#include "services/pdf/pdf_sheet_settings.h"

#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/bonsai_writes.h"
#include "repositories/pdf_preset_repository.h"
#include "repositories/pdf_preset_writes.h"
#include "storage/database_core.h"
#include "storage/text_bounds.h"

#include <QUuid>

namespace ormelune {

namespace {

QString configText(const PdfConfig &config)
{
    return QString::fromStdString(config.toJson().dump());
}

QString freshUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

void PdfSheetSettings::saveForTree(const QString &bonsaiUuid, const PdfBonsaiSettings &settings)
{
    BonsaiWrites::saveBonsaiPdfSettings(bonsaiUuid, settings.toJson());
}

QString PdfSheetSettings::savePreset(const QString &uuid, const PdfConfig &config, bool setAsDefault)
{
    auto &presets = PdfPresetRepository::instance();
    // A uuid passed in is kept even when no preset has it yet; the upsert below then stores the
    // preset under it.
    const QString stored = uuid.isEmpty() ? freshUuid() : uuid;
    // The upsert takes the name along with the layout, so the current name is read in the same
    // transaction that writes it back.
    DatabaseCore::instance().database()->transaction([&] {
        QString name = QStringLiteral("Préréglage");
        // A stored preset that has no name falls back to the default one too.
        if (const auto preset = presets.getPdfPresetByUuid(stored); preset && preset->name)
            name = *preset->name;
        PdfPresetWrites::upsertPdfPreset(stored, name, configText(config), setAsDefault);
    });
    return stored;
}

QString PdfSheetSettings::createPreset(const QString &name, const PdfConfig &config)
{
    // The name comes from the caller here, so it is checked against its column's bounds before
    // anything is written.
    TextBounds::require(QStringLiteral("Nom du préréglage"), QStringLiteral("pdf_presets"), QStringLiteral("name"),
                        name);
    const QString uuid = freshUuid();
    PdfPresetWrites::upsertPdfPreset(uuid, name, configText(config), false);
    return uuid;
}

bool PdfSheetSettings::deletePreset(const QString &uuid)
{
    return PdfPresetWrites::deletePdfPreset(uuid);
}

} // namespace ormelune
