/*
 * Deletes the photo rows a query selects, with a tombstone for each that has a uuid, and hands
 * back their paths; the rows are read first, because nothing tells their uuids and paths once they
 * are removed.
 */
#include "services/photos/cover_replacement.h"

#include "platform/sqlite_database.h"
#include "storage/deletion_log_service.h"

namespace ormelune {

QStringList CoverReplacement::removeReplacedRows(SqliteDatabase &db, const QString &where, const QVariantList &args)
{
    return db.transaction([&] {
        QStringList paths;
        for (const Row &old :
             db.queryTable(QStringLiteral("photo"), {QStringLiteral("uuid"), QStringLiteral("path")}, where, args)) {
            const QVariant uuid = old.value(QStringLiteral("uuid"));
            if (uuid.isValid() && !uuid.isNull())
                DeletionLogService::instance().log(db, uuid.toString(), QStringLiteral("photo"));
            const QVariant path = old.value(QStringLiteral("path"));
            // A row without a path adds an empty string, so the list keeps one entry per row.
            paths.append(path.isValid() && !path.isNull() ? path.toString() : QString());
        }
        db.remove(QStringLiteral("photo"), where, args);
        return paths;
    });
}

} // namespace ormelune
