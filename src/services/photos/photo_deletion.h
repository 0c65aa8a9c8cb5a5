#pragma once

#include <QString>

namespace ormelune {

// A picture the grower deletes from a viewer, a gallery or a page: its rows
// first (with their tombstone, the covers of trees, pots, works and species
// that named it repaired), in one transaction; then its file, only once
// nothing stored names it, only inside photos/, with its folder when that
// was the folder's last file; then the decoded copies kept for painting.
namespace PhotoDeletion {

// Every row naming `path`. A failure of the rows is thrown and leaves the
// file; a failure of the file is logged (the picture is gone from the
// collection, only its file stays behind).
void deleteByPath(const QString &path);
// The row `uuid` only (another owner's row naming the same file keeps it),
// then the file at `path` when nothing names it any more.
void deleteByUuid(const QString &uuid, const QString &path);
// The row `uuid` only, then the file that row named, on the same terms;
// nothing when the row is gone already.
void deleteByUuid(const QString &uuid);

// The rows alone, for a use case that removes the file itself once its own
// transaction is committed: the row `uuid` with its tombstone and the covers
// that named it cleared, in one transaction (joining the caller's). Returns
// the rows deleted; `path`, when given, receives the path the row named.
int deleteRow(const QString &uuid, QString *path = nullptr);

} // namespace PhotoDeletion

} // namespace ormelune
