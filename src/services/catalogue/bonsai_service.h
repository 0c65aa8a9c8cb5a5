#pragma once

#include "models/bonsai.h"
#include "models/espece.h"
#include "services/catalogue/owner_form.h"

#include <QString>
#include <optional>

namespace ormelune {

// What the tree form holds when the grower saves it.
using BonsaiFormSave = OwnerFormSave<Bonsai>;

// The use cases of a tree that reach beyond its rows.
namespace BonsaiService {

// Saves the form as OwnerSaves::saveForm does (only the fields the grower
// changed from `opened`, so that what another screen changed meanwhile, a
// cover deleted in the gallery, stays as stored), with, in the same
// transaction, the species typed without a sheet (created when missing)
// and its link. Throws with nothing saved; once it returns, the tree is
// saved. Returns the tree as stored (none when it cannot be read back).
std::optional<Bonsai> saveForm(const BonsaiFormSave &form);

// A new cover chosen on the tree's page, stored the same way.
void replaceCover(const QString &uuid, const QString &picture);

// The tree now stands in the pot `potUuid` (a repotting's pot, or one
// chosen on its page); unlinkPot: in no pot.
void linkPot(const QString &uuid, const QString &potUuid);
void unlinkPot(const QString &uuid);

// The species the tree is linked to. When that species now names itself
// otherwise, the tree's species text (`espece`) takes its name.
std::optional<Espece> followLinkedEspece(const Bonsai &bonsai);

// Deletes the tree with its care-programme links, photo rows, works and
// their mix lines, and its tombstone, in one transaction with the
// grouped reminders of the programme days it had works to do on (rebuilt
// without it: CultureTemplateService::rebuildProgrammeDays); then its
// reminders; then its picture folders, once the rows are really gone. A
// failure in the transaction leaves the tree whole and every file in
// place. An unknown uuid gets no tombstone and deletes no row, but its
// leftover reminders and folders still go (a retried delete finishes its
// clean-up); it returns 0. Database errors reach the caller.
int deleteBonsai(const QString &uuid);

} // namespace BonsaiService

} // namespace ormelune
