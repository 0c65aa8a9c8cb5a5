#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace ormelune {

class SqliteDatabase;

// After a tree's or a pot's new cover was stored, the picture it replaces
// goes: its photo row when that row is one of the owner's covers (a face or
// a work photo that happened to be shown as the cover stays), then its file
// when nothing stored names it any more, only inside photos/.
class CoverReplacement
{
public:
    // `kind` is "bonsai" or "pot". Nothing happens for an empty old path or
    // one equal to the new path. Failures are logged with `failureLine` and
    // not passed on: the new cover is stored whatever happens here.
    static void removeOldCover(const QString &kind, const QString &ownerUuid, const QString &oldPath,
                               const QString &newPath, const QString &doneLine, const QString &failureLine);

    // Deletes the photo rows that `where` (with `args`) selects, each with
    // its tombstone in the deletion log, inside the caller's transaction on
    // `db`: the picture a new cover or face replaces is then removed on the
    // other installation too after a transfer. Returns the paths those rows
    // named, for the caller to delete once its transaction has committed.
    static QStringList removeReplacedRows(SqliteDatabase &db, const QString &where, const QVariantList &args);
};

} // namespace ormelune
