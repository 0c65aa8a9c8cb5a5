#pragma once

#include <QString>

namespace ormelune {

// A picture the grower deletes from a viewer or a gallery: its rows first
// (with their tombstone, the covers that named it repaired), in one
// transaction; then its file, only once nothing stored names it, only inside
// photos/, with its folder when that was the folder's last file; then the
// decoded copies kept for painting.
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

} // namespace PhotoDeletion

} // namespace ormelune
