#pragma once

#include "models/pot.h"
#include "services/catalogue/owner_form.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ormelune {

// What the pot form holds when the grower saves it.
using PotFormSave = OwnerFormSave<Pot>;

// The use cases of a pot that reach beyond its rows.
namespace PotService {

// Saves the form as OwnerSaves::saveForm does: the row (only the fields
// the grower changed from `opened`) and the new cover in one transaction.
// Throws with nothing saved; once it returns, the pot is saved. Returns
// the pot as stored (none when it cannot be read back).
std::optional<Pot> saveForm(const PotFormSave &form);

// A new cover chosen on the pot's page, stored the same way.
void replaceCover(const QString &uuid, const QString &picture);

// A picture deleted from the pot's page: the pot's rows `rowUuids`
// (with their tombstones) and the pot's cover when it names `path`, in
// one transaction; then the file, when nothing names it any more.
void deletePicture(const QString &potUuid, const QStringList &rowUuids, const QString &path);

// In one transaction: the pot's photo rows, the trees' links, the pot and
// its tombstone; then its photo folders, then the files its rows and
// cover named elsewhere under photos/ (a file still named by another row
// or cover stays; anything outside photos/ is refused). An unknown uuid
// gets no tombstone and deletes no row, but its leftover folders still
// go. Database errors reach the caller, with every row and file kept.
void deletePot(const QString &uuid);

} // namespace PotService

} // namespace ormelune
