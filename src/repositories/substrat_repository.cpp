#include "repositories/substrat_repository.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "storage/database_core.h"
#include "storage/deletion_log_service.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QSet>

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
    const QList<Row> rows = db.query(QStringLiteral("SELECT b.nom AS bonsai_nom, t.planned_date AS travail_date, "
                                                    "tt.libelle AS tache_type_libelle FROM travaux_substrat ts "
                                                    "JOIN travail t ON t.uuid = ts.travail_uuid "
                                                    "JOIN bonsai b ON b.uuid = t.bonsai_uuid "
                                                    "LEFT JOIN tache_type tt ON tt.uuid = t.tache_type_uuid "
                                                    "WHERE ts.substrat_uuid = ? ORDER BY t.planned_date DESC"),
                                     {substratUuid});
    QList<SubstratUse> uses;
    uses.reserve(rows.size());
    for (const Row &row : rows) {
        const QVariant date = row.value(QStringLiteral("travail_date"));
        uses.append({row.value(QStringLiteral("bonsai_nom")).toString(),
                     date.isNull() || !date.isValid() ? std::nullopt : std::optional<qint64>(date.toLongLong()),
                     row.value(QStringLiteral("tache_type_libelle")).toString()});
    }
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

// The latest finished work first: by its done date (its planned date when it
// has none); among works finished at the same moment, the one entered last,
// by its time of entry (none counts as the oldest), then by its row. Every
// reading of a tree's latest repotting orders its works this way.
const QString kLatestFirst =
    QStringLiteral("COALESCE(t.done_date, t.planned_date) DESC, t.created_at DESC, t.rowid DESC");

// Mix lines with their substrate's present name and description, for a line
// that keeps no copy of its own.
const QString kMixColumns = QStringLiteral("SELECT ts.*, s.nom AS current_nom, s.description AS current_description");
const QString kMixLines =
    QStringLiteral(" FROM travaux_substrat ts LEFT JOIN substrat s ON s.uuid = ts.substrat_uuid ");

TravauxSubstrat mixLineOf(Row row)
{
    if (isNull(row.value(QStringLiteral("substrat_nom"))))
        row.insert(QStringLiteral("substrat_nom"), row.value(QStringLiteral("current_nom")));
    if (isNull(row.value(QStringLiteral("substrat_description"))))
        row.insert(QStringLiteral("substrat_description"), row.value(QStringLiteral("current_description")));
    return TravauxSubstrat::fromMap(row);
}

QVariantList valuesOf(const QStringList &texts)
{
    QVariantList values;
    values.reserve(texts.size());
    for (const QString &text : texts)
        values.append(text);
    return values;
}

// The texts of the mixes of the trees' works of a "manual" type, by tree:
// only the grower's own "apply" puts such a text on a tree.
QHash<QString, QSet<QString>> handAppliedMixes(SqliteDatabase &db, const QStringList &bonsaiUuids)
{
    QHash<QString, QPair<QString, QList<TravauxSubstrat>>> byWork;
    SqliteDatabase::forEachInList(valuesOf(bonsaiUuids), [&](const QString &in, const QVariantList &args) {
        const QList<Row> rows =
            db.query(kMixColumns + QStringLiteral(", t.bonsai_uuid AS mix_tree") + kMixLines
                         + QStringLiteral("JOIN travail t ON t.uuid = ts.travail_uuid "
                                          "JOIN tache_type tt ON tt.uuid = t.tache_type_uuid "
                                          "WHERE t.bonsai_uuid")
                         + in + QStringLiteral(" AND tt.substrat_mode = 'manual' ORDER BY ts.rowid"),
                     args);
        for (const Row &row : rows) {
            auto &work = byWork[row.value(QStringLiteral("travail_uuid")).toString()];
            work.first = row.value(QStringLiteral("mix_tree")).toString();
            work.second.append(mixLineOf(row));
        }
    });
    QHash<QString, QSet<QString>> texts;
    for (auto it = byWork.cbegin(); it != byWork.cend(); ++it)
        texts[it->first].insert(TravauxSubstrat::formatMixAsText(it->second));
    return texts;
}

} // namespace

std::optional<LastAutoSubstrat> SubstratRepository::fetchLastAutoSubstrat(const QString &bonsaiUuid)
{
    const QHash<QString, LastAutoSubstrat> found = fetchLastAutoSubstrats({bonsaiUuid});
    const auto it = found.constFind(bonsaiUuid);
    return it == found.cend() ? std::nullopt : std::optional<LastAutoSubstrat>(*it);
}

QHash<QString, LastAutoSubstrat> SubstratRepository::fetchLastAutoSubstrats(const QStringList &bonsaiUuids)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    struct Latest
    {
        QString tree;
        qint64 ms = 0;
    };
    // Each tree's latest done work of an auto type, through
    // idx_travail_bonsai_uuid: a tree's own works are a few dozen rows;
    // without statistics SQLite would rather walk idx_travail_done, every
    // done work of the collection, which the unary + keeps out of the plan.
    QHash<QString, Latest> latestByWork;
    SqliteDatabase::forEachInList(valuesOf(bonsaiUuids), [&](const QString &in, const QVariantList &args) {
        const QList<Row> rows =
            db.query(QStringLiteral("SELECT bonsai_uuid, uuid, moment FROM (SELECT t.bonsai_uuid, t.uuid, "
                                    "COALESCE(t.done_date, t.planned_date) AS moment, "
                                    "ROW_NUMBER() OVER (PARTITION BY t.bonsai_uuid ORDER BY ")
                         + kLatestFirst
                         + QStringLiteral(") AS place FROM travail t JOIN tache_type tt ON tt.uuid = t.tache_type_uuid "
                                          "WHERE t.bonsai_uuid")
                         + in + QStringLiteral(" AND tt.substrat_mode = 'auto' AND +t.done = 1) WHERE place = 1"),
                     args);
        for (const Row &row : rows)
            latestByWork.insert(row.value(QStringLiteral("uuid")).toString(),
                                {row.value(QStringLiteral("bonsai_uuid")).toString(),
                                 row.value(QStringLiteral("moment")).toLongLong()});
    });
    // Their mixes, each in the order its lines were written. A latest work
    // without a mix gives its tree none: older works are not searched.
    QStringList works;
    works.reserve(latestByWork.size());
    for (auto it = latestByWork.cbegin(); it != latestByWork.cend(); ++it)
        works.append(it.key());
    QHash<QString, LastAutoSubstrat> out;
    SqliteDatabase::forEachInList(valuesOf(works), [&](const QString &in, const QVariantList &args) {
        const QList<Row> rows = db.query(kMixColumns + kMixLines + QStringLiteral("WHERE ts.travail_uuid") + in
                                             + QStringLiteral(" ORDER BY ts.rowid"),
                                         args);
        for (const Row &row : rows) {
            const Latest &latest = latestByWork[row.value(QStringLiteral("travail_uuid")).toString()];
            LastAutoSubstrat &last = out[latest.tree];
            last.date = QDateTime::fromMSecsSinceEpoch(latest.ms);
            last.mix.append(mixLineOf(row));
        }
    });
    return out;
}

void SubstratRepository::resyncSubstratForBonsai(const QString &bonsaiUuid)
{
    resyncSubstratForBonsais({bonsaiUuid});
}

void SubstratRepository::resyncSubstratForBonsais(const QStringList &bonsaiUuids)
{
    if (bonsaiUuids.isEmpty())
        return;
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    const qint64 now = Clock::nowMs();
    // Every tree or none, with the change that asked for it when it has a
    // transaction open: a tree left with a stale text is never committed.
    db.transaction([&] {
        const QHash<QString, LastAutoSubstrat> latest = fetchLastAutoSubstrats(bonsaiUuids);
        // The texts they hold now: a tree is written, and its updated_at
        // stamped, only when its text changes, so an edit of the tree made
        // on another computer is not outdated by a work's edit here.
        QHash<QString, QVariant> held;
        SqliteDatabase::forEachInList(valuesOf(bonsaiUuids), [&](const QString &in, const QVariantList &args) {
            for (const Row &row : db.query(QStringLiteral("SELECT uuid, substrat FROM bonsai WHERE uuid") + in, args))
                held.insert(row.value(QStringLiteral("uuid")).toString(), row.value(QStringLiteral("substrat")));
        });
        const QString write = QStringLiteral("UPDATE bonsai SET substrat = ?, updated_at = ? WHERE uuid = ?");
        QStringList withoutMix;
        QSet<QString> seen;
        for (const QString &bonsaiUuid : bonsaiUuids) {
            const auto stored = held.constFind(bonsaiUuid);
            if (stored == held.cend() || seen.contains(bonsaiUuid))
                continue;
            seen.insert(bonsaiUuid);
            const auto last = latest.constFind(bonsaiUuid);
            if (last == latest.cend()) {
                if (!stored->toString().isEmpty())
                    withoutMix.append(bonsaiUuid);
                continue;
            }
            const QString text = TravauxSubstrat::formatMixAsText(last->mix);
            if (!isNull(*stored) && stored->toString() == text)
                continue;
            db.execute(write, {text, now, bonsaiUuid});
            Log::dev(QStringLiteral("🌱 Substrat bonsaï %1 resynced → %2").arg(bonsaiUuid, text));
        }
        // Without an auto mix the text goes, unless it is the mix of one of
        // the tree's "manual" works (applied by hand, which no resync may wipe).
        const QHash<QString, QSet<QString>> byHand = handAppliedMixes(db, withoutMix);
        for (const QString &bonsaiUuid : std::as_const(withoutMix)) {
            const QString current = held.value(bonsaiUuid).toString();
            if (byHand.value(bonsaiUuid).contains(current)) {
                Log::dev(
                    QStringLiteral("🌱 Substrat bonsaï %1 gardé (appliqué à la main) : %2").arg(bonsaiUuid, current));
                continue;
            }
            db.execute(write, {QVariant(), now, bonsaiUuid});
            Log::dev(QStringLiteral("🌱 Substrat bonsaï %1 vidé (aucun travail auto done)").arg(bonsaiUuid));
        }
    });
}

void SubstratRepository::setBonsaiSubstrat(const QString &bonsaiUuid, const QString &text)
{
    DatabaseCore::instance().database()->execute(
        QStringLiteral("UPDATE bonsai SET substrat = ?, updated_at = ? WHERE uuid = ?"),
        {text, Clock::nowMs(), bonsaiUuid});
}

} // namespace ormelune
