#pragma once

#include <QString>

namespace ormelune {

class SqliteDatabase;

// Deletes a picture file only when nothing stored names it any more: two
// photo rows may share one file (an import, a work copied to several trees)
// and a cover may name a file whose row is gone. Called after the row that
// named it was deleted.
class PhotoFileGuard
{
public:
    // True when a photo row, or the cover of a tree, pot, work or species,
    // names the file (in its stored form or its other, root-relative or
    // absolute, form).
    static bool isReferenced(SqliteDatabase &db, const QString &path);
    // Deletes the file through AppFile when it exists and nothing names it;
    // returns true when it was deleted. Deletion errors are thrown. A path
    // that leads out of photos/ (the database, a backup) is refused with a
    // "🚨" line and nothing is deleted.
    static bool deleteIfUnreferenced(const QString &path);
    // The absolute place of a stored picture that is about to be rewritten in
    // place (a crop). A path that leads out of photos/ is refused: logged
    // with "🚨" and thrown as an AppError.
    static QString writablePath(const QString &path);
};

} // namespace ormelune
