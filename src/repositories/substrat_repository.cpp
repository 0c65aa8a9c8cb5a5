#include "repositories/substrat_repository.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "storage/database_core.h"
#include "storage/deletion_log_service.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace ormelune {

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
    for (const Row &row : db.query(QStringLiteral("SELECT * FROM substrat ORDER BY nom COLLATE FRENCH ASC")))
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

QList<SubstratUse> SubstratRepository::fetchTravauxLinkedToSubstrat(const QString &substratUuid)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    // Newest first by the day each work falls on: the day it was done, else
    // the day it is planned for.
    const QList<Row> rows = db.query(
        QStringLiteral("SELECT b.nom AS bonsai_nom, t.planned_date AS travail_date, "
                       "CASE WHEN t.done = 1 AND t.done_date >= 1 THEN t.done_date END AS done_date, "
                       "tt.libelle AS tache_type_libelle FROM travaux_substrat ts "
                       "JOIN travail t ON t.uuid = ts.travail_uuid "
                       "JOIN bonsai b ON b.uuid = t.bonsai_uuid "
                       "LEFT JOIN tache_type tt ON tt.uuid = t.tache_type_uuid "
                       "WHERE ts.substrat_uuid = ? "
                       "ORDER BY CASE WHEN t.done = 1 AND t.done_date >= 1 THEN t.done_date ELSE t.planned_date END "
                       "DESC, t.planned_date DESC"),
        {substratUuid});
    const auto moment = [](const QVariant &v) {
        return v.isNull() || !v.isValid() ? std::nullopt : std::optional<qint64>(v.toLongLong());
    };
    QList<SubstratUse> uses;
    uses.reserve(rows.size());
    for (const Row &row : rows)
        uses.append({row.value(QStringLiteral("bonsai_nom")).toString(),
                     moment(row.value(QStringLiteral("travail_date"))),
                     row.value(QStringLiteral("tache_type_libelle")).toString(),
                     moment(row.value(QStringLiteral("done_date")))});
    return uses;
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
    TravauxSubstrat::checkPourcentage(line.pourcentage());
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    Row row = line.toMap();
    const QString substratUuid = row.value(QStringLiteral("substrat_uuid")).toString();
    if (isNull(row.value(QStringLiteral("substrat_nom"))) && !substratUuid.isEmpty()) {
        const QList<Row> found =
            db.query(QStringLiteral("SELECT nom, description FROM substrat WHERE uuid = ? LIMIT 1"), {substratUuid});
        if (!found.isEmpty()) {
            row.insert(QStringLiteral("substrat_nom"), found.first().value(QStringLiteral("nom")));
            row.insert(QStringLiteral("substrat_description"), found.first().value(QStringLiteral("description")));
        }
    }
    Row values;
    for (const auto &[key, value] : row)
        if (!isNull(value))
            values.insert(key, value);
    db.insert(QStringLiteral("travaux_substrat"), DatabaseCore::withUpdatedAt(values), ConflictRule::Replace);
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
        TravauxSubstrat::checkPourcentage(line.pourcentage());
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    db.transaction([&] {
        const QString ofExisting = QStringLiteral("travail_uuid = ? AND substrat_uuid IN (SELECT uuid FROM substrat)");
        for (const Row &row :
             db.query(QStringLiteral("SELECT uuid FROM travaux_substrat WHERE ") + ofExisting, {travailUuid}))
            DeletionLogService::instance().log(db, row.value(QStringLiteral("uuid")).toString(),
                                               QStringLiteral("travaux_substrat"));
        db.execute(QStringLiteral("DELETE FROM travaux_substrat WHERE ") + ofExisting, {travailUuid});
        for (const TravauxSubstrat &line : lines)
            insertTravauxSubstrat(line);
    });
}

// ---------------------------------------------------------------- the tree's substrate text

namespace {

// True when `text` is the mix of one of the tree's works of a "manual" type:
// only the user's own "apply" puts such a text on the tree.
bool isHandAppliedMix(SqliteDatabase &db, const QString &bonsaiUuid, const QString &text)
{
    const QList<Row> works = db.query(QStringLiteral("SELECT t.uuid FROM travail t "
                                                     "JOIN tache_type tt ON tt.uuid = t.tache_type_uuid "
                                                     "WHERE t.bonsai_uuid = ? AND tt.substrat_mode = 'manual'"),
                                      {bonsaiUuid});
    for (const Row &work : works) {
        const QList<TravauxSubstrat> mix = SubstratRepository::instance().fetchTravauxSubstratsForTravail(
            work.value(QStringLiteral("uuid")).toString());
        if (!mix.isEmpty() && TravauxSubstrat::formatMixAsText(mix) == text)
            return true;
    }
    return false;
}

} // namespace

std::optional<LastAutoSubstrat> SubstratRepository::fetchLastAutoSubstrat(const QString &bonsaiUuid)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    // The tree's own works, through idx_travail_bonsai_uuid, are a few dozen
    // rows; without statistics SQLite would rather walk idx_travail_done, every
    // done work of the collection. The unary + keeps that index out of the plan.
    const QList<Row> rows =
        db.query(QStringLiteral("SELECT t.uuid, t.done_date, t.planned_date FROM travail t "
                                "JOIN tache_type tt ON tt.uuid = t.tache_type_uuid "
                                "WHERE t.bonsai_uuid = ? AND tt.substrat_mode = 'auto' AND +t.done = 1 "
                                "ORDER BY COALESCE(t.done_date, t.planned_date) DESC LIMIT 1"),
                 {bonsaiUuid});
    if (rows.isEmpty())
        return std::nullopt;
    const Row &row = rows.first();
    const QVariant done = row.value(QStringLiteral("done_date"));
    const qint64 ms = (isNull(done) ? row.value(QStringLiteral("planned_date")) : done).toLongLong();
    QList<TravauxSubstrat> mix = fetchTravauxSubstratsForTravail(row.value(QStringLiteral("uuid")).toString());
    if (mix.isEmpty())
        return std::nullopt;
    return LastAutoSubstrat{QDateTime::fromMSecsSinceEpoch(ms), std::move(mix)};
}

QHash<QString, LastAutoSubstrat> SubstratRepository::fetchLastAutoSubstrats(const QStringList &bonsaiUuids)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    QVariantList trees;
    for (const QString &uuid : bonsaiUuids)
        trees.append(uuid);
    // Each tree's latest done work of an auto type: SQLite takes the bare
    // columns from the row that holds the MAX. Through
    // idx_travail_bonsai_uuid, as for one tree.
    struct Latest
    {
        QString tree;
        qint64 ms = 0;
    };
    QHash<QString, Latest> latestByWork;
    SqliteDatabase::forEachInList(trees, [&](const QString &in, const QVariantList &args) {
        const QList<Row> rows = db.query(
            QStringLiteral("SELECT t.bonsai_uuid, t.uuid, MAX(COALESCE(t.done_date, t.planned_date)) AS moment "
                           "FROM travail t JOIN tache_type tt ON tt.uuid = t.tache_type_uuid "
                           "WHERE t.bonsai_uuid")
                + in + QStringLiteral(" AND tt.substrat_mode = 'auto' AND +t.done = 1 GROUP BY t.bonsai_uuid"),
            args);
        for (const Row &row : rows)
            latestByWork.insert(row.value(QStringLiteral("uuid")).toString(),
                                {row.value(QStringLiteral("bonsai_uuid")).toString(),
                                 row.value(QStringLiteral("moment")).toLongLong()});
    });
    // Their mixes, in the order one work's read gives them.
    QVariantList works;
    for (auto it = latestByWork.cbegin(); it != latestByWork.cend(); ++it)
        works.append(it.key());
    QHash<QString, LastAutoSubstrat> out;
    SqliteDatabase::forEachInList(works, [&](const QString &in, const QVariantList &args) {
        const QList<Row> rows =
            db.query(QStringLiteral("SELECT ts.*, s.nom AS current_nom, s.description AS current_description "
                                    "FROM travaux_substrat ts LEFT JOIN substrat s ON s.uuid = ts.substrat_uuid "
                                    "WHERE ts.travail_uuid")
                         + in + QStringLiteral(" ORDER BY ts.rowid"),
                     args);
        for (Row row : rows) {
            if (isNull(row.value(QStringLiteral("substrat_nom"))))
                row.insert(QStringLiteral("substrat_nom"), row.value(QStringLiteral("current_nom")));
            if (isNull(row.value(QStringLiteral("substrat_description"))))
                row.insert(QStringLiteral("substrat_description"), row.value(QStringLiteral("current_description")));
            const Latest &latest = latestByWork[row.value(QStringLiteral("travail_uuid")).toString()];
            LastAutoSubstrat &last = out[latest.tree];
            last.date = QDateTime::fromMSecsSinceEpoch(latest.ms);
            last.mix.append(TravauxSubstrat::fromMap(row));
        }
    });
    return out;
}

void SubstratRepository::resyncSubstratForBonsais(const QStringList &bonsaiUuids)
{
    QHash<QString, LastAutoSubstrat> latest;
    bool read = true;
    try {
        latest = fetchLastAutoSubstrats(bonsaiUuids);
    } catch (const std::exception &e) {
        // Each tree is then read on its own, as after a single work's write.
        Log::dev(QStringLiteral("⚠️ Lecture groupée des substrats échouée : ") + errorText(e));
        read = false;
    }
    for (const QString &bonsaiUuid : bonsaiUuids) {
        try {
            if (!read) {
                resyncSubstratForBonsai(bonsaiUuid);
                continue;
            }
            const auto found = latest.constFind(bonsaiUuid);
            resyncSubstratForBonsai(bonsaiUuid,
                                    found == latest.cend() ? std::nullopt : std::optional<LastAutoSubstrat>(*found));
        } catch (const std::exception &e) {
            Log::dev(QStringLiteral("⚠️ Resync substrat échoué (bonsaiUuid=") + bonsaiUuid
                     + QStringLiteral(") : ") + errorText(e));
        }
    }
}

void SubstratRepository::resyncSubstratForBonsai(const QString &bonsaiUuid)
{
    resyncSubstratForBonsai(bonsaiUuid, fetchLastAutoSubstrat(bonsaiUuid));
}

void SubstratRepository::resyncSubstratForBonsai(const QString &bonsaiUuid, const std::optional<LastAutoSubstrat> &last)
{
    const qint64 now = Clock::nowMs();
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    if (last && !last->mix.isEmpty()) {
        const QString text = TravauxSubstrat::formatMixAsText(last->mix);
        // The tree is written only when its text changes: an unchanged tree
        // keeps its updated_at, so an edit of it made on another computer is
        // not outdated by a work's edit here.
        db.execute(
            QStringLiteral("UPDATE bonsai SET substrat = ?, updated_at = ? WHERE uuid = ? AND substrat IS NOT ?"),
            {text, now, bonsaiUuid, text});
        Log::dev(QStringLiteral("🌱 Substrat bonsaï %1 resynced → %2").arg(bonsaiUuid, text));
        return;
    }
    const QString current =
        db.scalar(QStringLiteral("SELECT substrat FROM bonsai WHERE uuid = ?"), {bonsaiUuid}).toString();
    if (!current.isEmpty() && isHandAppliedMix(db, bonsaiUuid, current)) {
        Log::dev(QStringLiteral("🌱 Substrat bonsaï %1 gardé (appliqué à la main) : %2").arg(bonsaiUuid, current));
        return;
    }
    db.execute(QStringLiteral(
                   "UPDATE bonsai SET substrat = NULL, updated_at = ? WHERE uuid = ? AND COALESCE(substrat, '') != ''"),
               {now, bonsaiUuid});
    Log::dev(QStringLiteral("🌱 Substrat bonsaï %1 vidé (aucun travail auto done)").arg(bonsaiUuid));
}

void SubstratRepository::setBonsaiSubstrat(const QString &bonsaiUuid, const QString &text)
{
    DatabaseCore::instance().database()->execute(
        QStringLiteral("UPDATE bonsai SET substrat = ?, updated_at = ? WHERE uuid = ?"),
        {text, Clock::nowMs(), bonsaiUuid});
}

} // namespace ormelune
