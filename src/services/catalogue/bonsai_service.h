#pragma once

#include "models/bonsai.h"
#include "models/espece.h"

#include <QString>
#include <optional>

namespace ormelune {

// What the tree form holds when the grower saves it.
struct BonsaiFormSave
{
    std::optional<Bonsai> opened; // the tree as the form showed it; none for a new tree
    Bonsai edited;                // the form's fields now (its cover columns are not read)
    QString picture;              // a file chosen as the new cover; empty keeps the cover
};

// The use cases of a tree that reach beyond its rows.
namespace BonsaiService {

// Saves the form in one call: the row (only the fields the grower
// changed from `opened`, so that what another screen changed meanwhile,
// a cover deleted in the gallery, stays as stored), the species typed
// without a sheet (created when missing) and its link, and the new cover
// in one transaction; the picture copied in before it, a rename's folder
// and the replaced cover's file after the commit (OwnerSaves::run).
// Throws with nothing saved; once it returns, the tree is saved. Returns
// the tree as stored (none when it cannot be read back).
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
