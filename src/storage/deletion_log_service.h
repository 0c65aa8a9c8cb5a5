#pragma once

#include "utils/row.h"

#include <QDateTime>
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

    // Forgets one tombstone. Database errors reach the caller.
    void dismiss(const QString &uuid, const QString &type);
    // Forgets every tombstone. Database errors reach the caller.
    void clearAll();

private:
    DeletionLogService() = default;
    QString getLabel(SqliteDatabase &db, const QString &uuid, const QString &type);
};

} // namespace ormelune
