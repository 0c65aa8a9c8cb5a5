#pragma once

#include "utils/row.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

namespace ormelune {

class SqliteDatabase;

// One tombstone as the deletion-log screen shows it.
struct PendingDeletion
{
    QString uuid;
    QString type;        // table the object was deleted from
    QDateTime deletedAt; // local date-time
    QString label;       // text shown to the user
    // The object here was changed after this deletion (edited elsewhere and
    // come back with an import): applying it would lose that change.
    bool changedSince = false;
    // Deleted on this computer (or applied here), then brought back by an
    // import because it was changed elsewhere since: no deletion of another
    // computer's.
    bool returnedHere = false;
};

// A row of `table` belongs to the row of `owner` its `column` names:
// deleting the owner deletes it too.
struct OwnedRows
{
    const char *table, *column, *owner;
};

// Keeps a tombstone (uuid, type, deleted_at) for every object the user
// deletes, so that a deletion made here can travel to another installation in
// a transfer archive and be applied there. The first recorded deletion of a
// pair wins.
class DeletionLogService
{
public:
    static DeletionLogService &instance();

    // Records the deletion of `uuid` from table `type` on `db`, inside the
    // caller's transaction when one is open there, so the tombstone commits or
    // rolls back with the deletion. An empty uuid or type writes nothing.
    // A failed tombstone is logged and the deletion goes on; the failure is
    // passed on only when it made SQLite roll back the caller's transaction
    // (full disk, I/O error), since the rest would then run outside it.
    void log(SqliteDatabase &db, const QString &uuid, const QString &type);
    // The same for every row of `type` that `where` selects (written by the
    // caller, with `args` for its values), before a cascade deletes them.
    void logWhere(SqliteDatabase &db, const QString &type, const QString &where, const QVariantList &args);

    // Which rows belong to which: a deletion removes, and tombstones, the
    // rows of its owner; a merge keeps them out with it. Reminders last.
    static const QList<OwnedRows> &ownedRows();
    // The type of the marks left by the programme works the grower deleted:
    // they travel with the log, keeping those works from being planned
    // again, but name no row to apply or transmit, so no list shows them.
    static QString programmeWorkMarkType() { return QStringLiteral("travail_programme"); }

    // Stores the tombstones of an imported archive (rows with `uuid`, `type`,
    // `deleted_at`). A pair already known keeps its local time. Only whole
    // numbers (or their decimal text) are taken as `deleted_at`; any other
    // row is skipped with a log line. A failed row is logged and the next one
    // follows; only a failure that rolled back the caller's transaction is
    // passed on.
    void mergeFrom(SqliteDatabase &db, const QList<Row> &rows);

    // Number of tombstones; 0 on any error.
    qint64 getTotalCount();
    // Tombstones whose object no longer exists here, newest first; empty on
    // any error.
    QList<PendingDeletion> getTransmittable();
    // Tombstones whose object exists here (deletions not yet applied), newest
    // first, each labelled with the object's name; empty on any error.
    QList<PendingDeletion> getPendingSuggestions();

    // Remembers the objects an import brought back although deleted here
    // (per type, their uuids), so that the suggestions tell those deletions
    // from the ones made elsewhere. A failure is logged: only the words of
    // the list depend on it.
    void noteReturned(const QHash<QString, QStringList> &returnedByType);
    // The file at the data root where they are kept; it moves with the
    // collection.
    static QString returnedFileName();

    // Forgets one tombstone. Database errors reach the caller.
    void dismiss(const QString &uuid, const QString &type);
    // Forgets every tombstone. Database errors reach the caller.
    void clearAll();

private:
    DeletionLogService() = default;
    QString getLabel(SqliteDatabase &db, const QString &uuid, const QString &type);
};

} // namespace ormelune
