#include "repositories/substrat_repository.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "storage/database_core.h"
#include "storage/deletion_log_service.h"
#include "services/catalogue/substrat_service.h"
#include "utils/log.h"

namespace {

bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

} // namespace

SubstratRepository &SubstratRepository::instance()
{
    static SubstratRepository repository;
    return repository;
}

QList<Substrat> SubstratRepository::fetchAllSubstrats()
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    QList<Substrat> out;
    for (const Row &row : db.query(QStringLiteral("SELECT * FROM substrat ORDER BY nom ASC")))
        out.append(Substrat::fromMap(row));
    return out;
}

void SubstratRepository::insertSubstrat(const Substrat &substrat)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    db.insert(QStringLiteral("substrat"), DatabaseCore::withUpdatedAt(substrat.toMap()));
    Log::dev(QStringLiteral("🧱 Substrat inséré → uuid=") + substrat.uuid());
}

int SubstratRepository::updateSubstrat(const Substrat &substrat)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    Row values;
    for (const auto &[key, value] : substrat.toMap())
        if (key != QLatin1String("uuid") && !isNull(value))
            values.insert(key, value);
    values.insert(QStringLiteral("updated_at"), Clock::nowMs());
    const int n = db.update(QStringLiteral("substrat"), values, QStringLiteral("uuid = ?"), {substrat.uuid()});
    Log::dev(QStringLiteral("🪴 Substrat mis à jour → uuid=%1, lignes=%2").arg(substrat.uuid()).arg(n));
    return n;
}

int SubstratRepository::deleteSubstrat(const QString &uuid)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    // Deleting the substrate while a failed update left lines pointing at it
    // would leave dangling references; all three steps stand or fall together.
    return db.transaction([&] {
        DeletionLogService::instance().log(db, uuid, QStringLiteral("substrat"));
        db.execute(QStringLiteral("UPDATE travaux_substrat SET substrat_uuid = NULL, updated_at = ? "
                                  "WHERE substrat_uuid = ?"),
                   {Clock::nowMs(), uuid});
        return db.execute(QStringLiteral("DELETE FROM substrat WHERE uuid = ?"), {uuid});
    });
}

bool SubstratRepository::substratNameExists(const QString &name, const std::optional<QString> &excludeUuid)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    const QString key = name.trimmed().toLower();
    for (const Row &row : db.query(QStringLiteral("SELECT uuid, nom FROM substrat"))) {
        if (excludeUuid && row.value(QStringLiteral("uuid")).toString() == *excludeUuid)
            continue;
        if (row.value(QStringLiteral("nom")).toString().trimmed().toLower() == key)
            return true;
    }
    return false;
}

QList<Row> SubstratRepository::fetchTravauxLinkedToSubstrat(const QString &substratUuid)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    return db.query(QStringLiteral("SELECT b.nom AS bonsai_nom, t.planned_date AS travail_date, "
                                   "tt.libelle AS tache_type_libelle FROM travaux_substrat ts "
                                   "JOIN travail t ON t.uuid = ts.travail_uuid "
                                   "JOIN bonsai b ON b.uuid = t.bonsai_uuid "
                                   "LEFT JOIN tache_type tt ON tt.uuid = t.tache_type_uuid "
                                   "WHERE ts.substrat_uuid = ? ORDER BY t.planned_date DESC"),
                    {substratUuid});
}

QList<TravauxSubstrat> SubstratRepository::fetchTravauxSubstratsForTravail(const QString &travailUuid)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    const QList<Row> rows =
        db.query(QStringLiteral("SELECT ts.*, s.nom AS current_nom, s.description AS current_description "
                                "FROM travaux_substrat ts LEFT JOIN substrat s ON s.uuid = ts.substrat_uuid "
                                "WHERE ts.travail_uuid = ? ORDER BY ts.rowid"),
                 {travailUuid});
    QList<TravauxSubstrat> out;
    for (Row row : rows) {
        if (isNull(row.value(QStringLiteral("substrat_nom"))))
            row.insert(QStringLiteral("substrat_nom"), row.value(QStringLiteral("current_nom")));
        if (isNull(row.value(QStringLiteral("substrat_description"))))
            row.insert(QStringLiteral("substrat_description"), row.value(QStringLiteral("current_description")));
        out.append(TravauxSubstrat::fromMap(row));
    }
    return out;
}

void SubstratRepository::insertTravauxSubstrat(const TravauxSubstrat &line)
{
    SubstratService::checkPourcentage(line.pourcentage());
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    Row row = line.toMap();
    const QString substratUuid = row.value(QStringLiteral("substrat_uuid")).toString();
    if (isNull(row.value(QStringLiteral("substrat_nom"))) && !substratUuid.isEmpty()) {
        const QList<Row> found = db.query(
            QStringLiteral("SELECT nom, description FROM substrat WHERE uuid = ? LIMIT 1"), {substratUuid});
        if (!found.isEmpty()) {
            row.insert(QStringLiteral("substrat_nom"), found.first().value(QStringLiteral("nom")));
            row.insert(QStringLiteral("substrat_description"), found.first().value(QStringLiteral("description")));
        }
    }
    Row values;
    for (const auto &[key, value] : row)
        if (!isNull(value))
            values.insert(key, value);
    db.insert(QStringLiteral("travaux_substrat"), DatabaseCore::withUpdatedAt(values),
              ConflictRule::Replace);
    Log::dev(QStringLiteral("🪴 TravauxSubstrat inséré → uuid=") + line.uuid());
}

void SubstratRepository::deleteTravauxSubstratsForTravail(const QString &travailUuid)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    db.transaction([&] {
        for (const Row &row :
             db.query(QStringLiteral("SELECT uuid FROM travaux_substrat WHERE travail_uuid = ?"), {travailUuid}))
            DeletionLogService::instance().log(db, row.value(QStringLiteral("uuid")).toString(),
                                               QStringLiteral("travaux_substrat"));
        db.execute(QStringLiteral("DELETE FROM travaux_substrat WHERE travail_uuid = ?"), {travailUuid});
    });
}

int SubstratRepository::deleteTravauxSubstrat(const QString &uuid)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    return db.transaction([&] {
        // A tombstone for a line this installation never had would travel in
        // transfers and delete it elsewhere.
        if (!db.scalar(QStringLiteral("SELECT 1 FROM travaux_substrat WHERE uuid = ? LIMIT 1"), {uuid}).isValid())
            return 0;
        DeletionLogService::instance().log(db, uuid, QStringLiteral("travaux_substrat"));
        const int n = db.execute(QStringLiteral("DELETE FROM travaux_substrat WHERE uuid = ?"), {uuid});
        Log::dev(QStringLiteral("🗑️ TravauxSubstrat supprimé → uuid=") + uuid);
        return n;
    });
}

void SubstratRepository::replaceTravailMix(const QString &travailUuid, const QList<TravauxSubstrat> &lines)
{
    for (const TravauxSubstrat &line : lines)
        SubstratService::checkPourcentage(line.pourcentage());
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    db.transaction([&] {
        const QString ofExisting = QStringLiteral("travail_uuid = ? AND substrat_uuid IN (SELECT uuid FROM substrat)");
        for (const Row &row : db.query(QStringLiteral("SELECT uuid FROM travaux_substrat WHERE ") + ofExisting,
                                       {travailUuid}))
            DeletionLogService::instance().log(db, row.value(QStringLiteral("uuid")).toString(),
                                               QStringLiteral("travaux_substrat"));
        db.execute(QStringLiteral("DELETE FROM travaux_substrat WHERE ") + ofExisting, {travailUuid});
        for (const TravauxSubstrat &line : lines)
            insertTravauxSubstrat(line);
    });
}
