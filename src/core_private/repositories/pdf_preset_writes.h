#pragma once

#ifndef ORMELUNE_CORE_BUILD
#error "A repository's writes are the core library's: a screen or a widget writes through a service."
#endif

#include "platform/sqlite_database.h"
#include "repositories/pdf_preset_repository.h"

namespace ormelune {

// PdfPresetRepository's writes, declared apart from the reads the interface includes: only
// the core compiles a call to them, and a use case reaches them through its service.
namespace PdfPresetWrites {

// Inserts or updates the preset. With setAsDefault the other presets lose
// the flag first, in the same transaction, so a failed save leaves the
// previous default in place. Without it an existing preset keeps its flag.
void upsertPdfPreset(const QString &uuid, const QString &name, const QString &json, bool setAsDefault = false);
// False (nothing deleted) for an unknown uuid or the default preset.
bool deletePdfPreset(const QString &uuid);

} // namespace PdfPresetWrites

} // namespace ormelune
