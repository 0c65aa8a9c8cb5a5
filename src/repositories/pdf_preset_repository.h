#pragma once

#include "utils/row.h"

#include <QList>
#include <QString>
#include <optional>

namespace ormelune {

// The named settings presets of the PDF sheet editor (table `pdf_presets`),
// handed out as rows. A preset's `json` is stored and returned exactly as
// given. Database errors reach the caller.
class PdfPresetRepository
{
public:
    static PdfPresetRepository &instance();

    // The first row with is_default = 1, or none.
    std::optional<Row> getDefaultPdfPresetRow();
    // Every preset, most recently saved first.
    QList<Row> listPdfPresets();
    std::optional<Row> getPdfPresetByUuid(const QString &uuid);
    // Inserts or updates the preset. With setAsDefault the other presets lose
    // the flag first, in the same transaction, so a failed save leaves the
    // previous default in place. Without it an existing preset keeps its flag.
    void upsertPdfPreset(const QString &uuid, const QString &name, const QString &json, bool setAsDefault = false);
    // False (nothing deleted) for an unknown uuid or the default preset.
    bool deletePdfPreset(const QString &uuid);

private:
    PdfPresetRepository() = default;
};

} // namespace ormelune
