#pragma once

#include "models/pdf_config.h"

#include <QString>

namespace ormelune {

// What the sheet editor keeps: a tree's own choices and the named presets.
namespace PdfSheetSettings {

// The tree's choices (works picked, their order, their pictures), as the
// editor leaves them.
void saveForTree(const QString &bonsaiUuid, const PdfBonsaiSettings &settings);
// The editor's layout stored as the preset `uuid` under the name it has (a
// preset not stored yet is named "Préréglage"), a new preset when `uuid` is
// empty; with setAsDefault it alone becomes the default, in one
// transaction. Returns the preset's uuid.
QString savePreset(const QString &uuid, const PdfConfig &config, bool setAsDefault);
// A new preset named `name`, the default left as it is. Returns its uuid.
QString createPreset(const QString &name, const PdfConfig &config);
// False (nothing deleted) for an unknown preset or the default one.
bool deletePreset(const QString &uuid);

} // namespace PdfSheetSettings

} // namespace ormelune
