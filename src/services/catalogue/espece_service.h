#pragma once

#include "models/espece.h"

#include <QString>
#include <optional>

namespace ormelune {

// The use cases of a species that reach beyond its rows.
namespace EspeceService {

// A species the grower adds by its name: created unless one of the same
// name (accents and letter case aside) exists. Returns the uuid of the
// new or existing species, "" for a blank name (nothing written).
QString addEspece(const QString &nom, const std::optional<QString> &description, const std::optional<QString> &type);
// The expert editor's save: the sheet's type, description and data, an
// absent value clearing its column. `shownDescription`: the description the
// editor showed when it opened (a pack's long notes among them), which
// passes as it is.
void saveSheet(const Espece &espece, const std::optional<QString> &shownDescription = std::nullopt);

// Deletes the species, its photo rows, its attachments and detaches the
// trees and library references that name it, all in one transaction with
// the tombstones; its files are removed after the commit. Returns the
// number of `espece` rows deleted.
int deleteEspece(const QString &uuid);
// Sets (or, with no path, clears) the species' cover and re-types its
// photos accordingly, in one transaction. No picture file is touched.
void updateEspeceCoverPhoto(const QString &especeUuid, const std::optional<QString> &path);

} // namespace EspeceService

} // namespace ormelune
