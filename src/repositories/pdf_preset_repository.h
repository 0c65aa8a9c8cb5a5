#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace ormelune {

// One saved preset. `json` is returned exactly as stored; a NULL name or
// settings text reads as none.
struct PdfPreset
{
    QString uuid;
    std::optional<QString> name;
    std::optional<QString> json;
    bool isDefault = false;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
};

// The named settings presets of the PDF sheet editor (table `pdf_presets`).
// A preset's `json` is stored and returned exactly as given. Database errors
// reach the caller.
// Its writes are in PdfPresetWrites (repositories/pdf_preset_writes.h), which only the core includes.
class PdfPresetRepository
{
public:
    static PdfPresetRepository &instance();

    // The first preset marked as the default, or none.
    std::optional<PdfPreset> getDefaultPdfPreset();
    // Every preset, most recently saved first.
    QList<PdfPreset> listPdfPresets();
    std::optional<PdfPreset> getPdfPresetByUuid(const QString &uuid);

private:
    PdfPresetRepository() = default;
};

} // namespace ormelune
