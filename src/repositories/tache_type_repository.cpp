/*
 * Reads and writes the rows of the `tache_type` table. Rows become TacheType records through
 * fromMap, and records become column maps through toMap before an insert or an update. Inserts and
 * updates stamp the row with the current time, and a deletion writes its log entry in the same
 * transaction as the row's removal. Each method holds the database handle in a local variable for
 * as long as it uses the connection.
 */
#include "repositories/tache_type_repository.h"

#include "repositories/tache_type_writes.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "storage/database_core.h"
#include "storage/deletion_log_service.h"
#include "utils/log.h"

namespace ormelune {

TacheTypeRepository &TacheTypeRepository::instance()
{
    static TacheTypeRepository repository;
    return repository;
}

QList<TacheType> TacheTypeRepository::fetchAllTacheTypes()
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    QList<TacheType> out;
    for (const Row &row : db.query(QStringLiteral("SELECT * FROM tache_type ORDER BY libelle COLLATE FRENCH ASC")))
        out.append(TacheType::fromMap(row));
    return out;
}

QString TacheTypeRepository::getTacheTypeLibelle(const QString &uuid)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    const QList<Row> rows = db.query(QStringLiteral("SELECT libelle FROM tache_type WHERE uuid = ? LIMIT 1"), {uuid});
    // "Travail" stands in for a missing row only: a row whose label is NULL gives an empty string.
    if (rows.isEmpty())
        return QStringLiteral("Travail");
    return rows.first().value(QStringLiteral("libelle")).toString();
}

void TacheTypeWrites::insertTacheType(const TacheType &tacheType)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    Row row = tacheType.toMap();
    // Only the key's presence is tested, so a uuid that toMap does supply is stored as it is.
    if (!row.contains(QStringLiteral("uuid")))
        row.insert(QStringLiteral("uuid"), DatabaseCore::genUuid());
    // The column's default (0) would date a new type to 1970.
    row.insert(QStringLiteral("created_at"), Clock::nowMs());
    db.insert(QStringLiteral("tache_type"), DatabaseCore::withUpdatedAt(row));
}

int TacheTypeWrites::updateTacheType(const TacheType &tacheType)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    const Row full = tacheType.toMap();
    Row values;
    for (const auto &[key, value] : full) {
        // A field without a value is left out, so the stored column keeps its content instead of
        // being set to NULL. The uuid selects the row and is not rewritten.
        if (key == QLatin1String("uuid") || !value.isValid() || value.isNull())
            continue;
        values.insert(key, value);
    }
    // The one column an edit can empty: the loop above skips an absent mode, so it is put back
    // here as NULL.
    values.insert(QStringLiteral("substrat_mode"),
                  tacheType.substratMode() ? QVariant(*tacheType.substratMode()) : QVariant());
    values.insert(QStringLiteral("updated_at"), Clock::nowMs());
    // The count is 0 when no row has this uuid; no row is created then.
    const int n = db.update(QStringLiteral("tache_type"), values, QStringLiteral("uuid = ?"), {tacheType.uuid()});
    LOG_DEV(Info, QStringLiteral("🧩 TacheType mis à jour → uuid=%1, lignes=%2").arg(tacheType.uuid()).arg(n));
    return n;
}

int TacheTypeWrites::deleteTacheType(const QString &uuid)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    // A tombstone for a row that still exists would send a wrong deletion
    // to other installations.
    return db.transaction([&] {
        DeletionLogService::instance().log(db, uuid, QStringLiteral("tache_type"));
        return db.execute(QStringLiteral("DELETE FROM tache_type WHERE uuid = ?"), {uuid});
    });
}

} // namespace ormelune
