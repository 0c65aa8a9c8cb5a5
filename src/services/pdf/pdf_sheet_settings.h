#pragma once

#include "utils/json_util.h"

#include <QString>

namespace ormelune {

// What the sheet editor keeps: a tree's own settings and the named presets.
namespace PdfSheetSettings {

// The tree's sheet settings, as the editor leaves them.
void saveForTree(const QString &bonsaiUuid, const Json &settings);
// Inserts or updates a preset; with setAsDefault it alone becomes the
// default, in one transaction.
void savePreset(const QString &uuid, const QString &name, const QString &json, bool setAsDefault = false);
// False (nothing deleted) for an unknown preset or the default one.
bool deletePreset(const QString &uuid);

} // namespace PdfSheetSettings

} // namespace ormelune
