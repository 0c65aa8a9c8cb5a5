#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace ormelune {

class SqliteDatabase;

// The pictures a new cover or face replaces: their photo rows go with their
// tombstones inside the caller's transaction, their files after it.
class CoverReplacement
{
public:
    // Deletes the photo rows that `where` (with `args`) selects, each with
    // its tombstone in the deletion log, inside the caller's transaction on
    // `db`: the picture a new cover or face replaces is then removed on the
    // other installation too after a transfer. Returns the paths those rows
    // named, for the caller to delete once its transaction has committed.
    static QStringList removeReplacedRows(SqliteDatabase &db, const QString &where, const QVariantList &args);
};

} // namespace ormelune
