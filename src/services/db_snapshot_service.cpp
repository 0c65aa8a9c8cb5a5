/*
 * Captures the uuids, update times and display names of eight tables in memory, so that two states
 * of a database can be compared. The capture walks the fixed table list and queries each table
 * once for its rows, then a second time for names where the table has a name column. A failure
 * stays within its table, and the others are still read.
 */
#include "services/db_snapshot_service.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "utils/log.h"

DbSnapshotService &DbSnapshotService::instance()
{
    static DbSnapshotService service;
    return service;
}

const QStringList &DbSnapshotService::tables()
{
    static const QStringList t = {QStringLiteral("bonsai"), QStringLiteral("travail"),   QStringLiteral("photo"),
                                  QStringLiteral("espece"), QStringLiteral("pot"),       QStringLiteral("substrat"),
                                  QStringLiteral("tache_type"), QStringLiteral("travaux_substrat")};
    return t;
}

DbSnapshot DbSnapshotService::capture(SqliteDatabase &db, const QString &label)
{
    // Works, photos and mix lines have no entry here: the lookup then gives an empty column name,
    // and the names query is skipped.
    static const QHash<QString, QString> nameColumns = {
        {QStringLiteral("espece"), QStringLiteral("nom")}, {QStringLiteral("substrat"), QStringLiteral("nom")},
        {QStringLiteral("bonsai"), QStringLiteral("nom")}, {QStringLiteral("pot"), QStringLiteral("nom")},
        {QStringLiteral("tache_type"), QStringLiteral("libelle")}};
    DbSnapshot snapshot;
    snapshot.label = label;
    for (const QString &table : tables()) {
        TableSnapshot t;
        t.table = table;
        try {
            // SQL cannot bind a table name as a parameter, so it is put into the text; it comes
            // only from the fixed list.
            for (const Row &r : db.query(QStringLiteral("SELECT uuid, updated_at FROM %1").arg(table))) {
                const QVariant uuid = r.value(QStringLiteral("uuid"));
                const QVariant updated = r.value(QStringLiteral("updated_at"));
                // Throwing abandons the whole table, not just this row; an invalid variant passes
                // here and is skipped below.
                if (uuid.isValid() && uuid.typeId() != QMetaType::QString)
                    throw AppError(QStringLiteral("uuid non textuel"));
                if (updated.isValid() && updated.typeId() != QMetaType::LongLong)
                    throw AppError(QStringLiteral("updated_at non entier"));
                if (!uuid.isValid() || uuid.toString().isEmpty())
                    continue;
                // A row without an update time is kept and counts as 0.
                t.rows.append({uuid.toString(), updated.isValid() ? updated.toLongLong() : 0});
            }
            if (const QString column = nameColumns.value(table); !column.isEmpty()) {
                for (const Row &r : db.query(QStringLiteral("SELECT uuid, %1 AS n FROM %2").arg(column, table))) {
                    const QString uuid = r.value(QStringLiteral("uuid")).toString();
                    const QString name = r.value(QStringLiteral("n")).toString();
                    if (!uuid.isEmpty() && !name.isEmpty())
                        t.names.insert(uuid, name);
                }
            }
        } catch (const std::exception &e) {
            Log::dev(QStringLiteral("⚠️ [snapshot] Lecture table %1 échouée : %2").arg(table, errorText(e)));
            // What was read before the failure is dropped too, so a table is never half captured:
            // if the names query fails, the rows already collected go as well.
            t.rows.clear();
            t.names.clear();
        }
        // A failed table is appended too, which keeps the snapshot's tables in the order of the
        // list.
        snapshot.tables.append(t);
    }
    snapshot.capturedAt = Clock::now();
    return snapshot;
}
