#pragma once

#include "utils/row.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ormelune {

class SqliteDatabase;

// The one write behind a tree's or a pot's form, and behind a new cover
// chosen on its page: the owner's rows and its new cover in one
// transaction, the picture copied in before it and the pictures it
// replaces removed after the commit. A rename is journaled before the
// transaction and its folder follows after the commit (a crash in between
// is finished at the next start).
struct OwnerSave
{
    QString kind; // "bonsai" or "pot"
    QString uuid;
    QString storedName;             // the name its picture folder has now; the new name for a new owner
    std::optional<QString> newName; // set when the save renames it
    QString picture;                // a file chosen as its new cover; empty keeps the cover
    // The owner's own rows, inside the transaction; none for a cover alone.
    std::function<void(SqliteDatabase &db)> writeRows;
};

namespace OwnerSaves {

// Runs the save. A picture that is missing or does not read as one is
// refused (AppError for the grower) before anything is stored or removed.
// Throws, with nothing stored, when anything before the commit fails; once
// committed it never throws (what cannot be tidied is logged).
void run(const OwnerSave &save);

// The form's columns whose value differs between the row as the form opened
// it and the row it saves: only those are written, so a save that changed
// nothing keeps the row's time and a column changed elsewhere meanwhile is
// not written back.
Row changedColumns(const Row &opened, const Row &edited, const QStringList &columns);

// Test seam: called at each step boundary ("placed", "committed",
// "replaced removed"), for the kill tests.
void setStepHookForTesting(std::function<void(const char *step)> hook);

} // namespace OwnerSaves

} // namespace ormelune
