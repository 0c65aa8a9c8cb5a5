#include "services/pdf/pdf_sheet_settings.h"

#include "repositories/bonsai_repository.h"
#include "repositories/pdf_preset_repository.h"

namespace ormelune {

void PdfSheetSettings::saveForTree(const QString &bonsaiUuid, const Json &settings)
{
    BonsaiRepository::instance().saveBonsaiPdfSettings(bonsaiUuid, settings);
}

void PdfSheetSettings::savePreset(const QString &uuid, const QString &name, const QString &json, bool setAsDefault)
{
    PdfPresetRepository::instance().upsertPdfPreset(uuid, name, json, setAsDefault);
}

bool PdfSheetSettings::deletePreset(const QString &uuid)
{
    return PdfPresetRepository::instance().deletePdfPreset(uuid);
}

} // namespace ormelune
