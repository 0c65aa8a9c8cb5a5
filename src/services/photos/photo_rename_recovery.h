#pragma once

#include "storage/rename_journal.h"

#include <QList>

namespace ormelune {

class SqliteDatabase;

// Start-up: mends the picture moves that a crash cut short, from the entries
// the RenameJournal still holds. Decided from what is on disk and in the
// rows, never by deleting a picture:
// - every stored path (photo rows, covers of trees, pots and works) that
//   names a missing file is linked to the place a journaled move took that
//   file to (or back to the place it came from), when a file is there;
// - a rename of a tree's or pot's folder whose old folder is still there is
//   finished: what is left of it joins the owner's current folder;
// - an old folder left empty is removed (an empty one only).
// Each entry is removed once mended; one that cannot be mended is logged and
// kept for the next start. Never throws.
namespace PhotoRenameRecovery {

void recoverInterruptedRenames();

// Links the stored paths that name a missing file to where `moves` took
// it, when a file is there; one transaction. Returns the paths rewritten.
int relinkMovedPaths(SqliteDatabase &db, const QList<RenameJournal::Move> &moves);

} // namespace PhotoRenameRecovery

} // namespace ormelune
