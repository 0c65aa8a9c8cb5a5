#include "repositories/substrat_repository.h"

#include "repositories/substrat_writes.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "storage/database_core.h"
#include "storage/deletion_log_service.h"
#include "utils/log.h"

#include <QJsonArray>
#include <QJsonDocument>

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

qint64 SubstratRepository::countSubstrats()
{
    return DatabaseCore::instance().database()->scalar(QStringLiteral("SELECT COUNT(*) FROM substrat")).toLongLong();
}

void SubstratWrites::insertSubstrat(const Substrat &substrat)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    db.insert(QStringLiteral("substrat"), DatabaseCore::withUpdatedAt(substrat.toMap()));
    LOG_DEV(Info, QStringLiteral("🧱 Substrat inséré → uuid=") + substrat.uuid());
}

int SubstratWrites::updateSubstrat(const Substrat &substrat)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    Row values;
    for (const auto &[key, value] : substrat.toMap())
        if (key != QLatin1String("uuid") && !isNull(value))
            values.insert(key, value);
    values.insert(QStringLiteral("updated_at"), Clock::nowMs());
    const int n = db.update(QStringLiteral("substrat"), values, QStringLiteral("uuid = ?"), {substrat.uuid()});
    LOG_DEV(Info, QStringLiteral("🪴 Substrat mis à jour → uuid=%1, lignes=%2").arg(substrat.uuid()).arg(n));
    return n;
}

int SubstratWrites::deleteSubstratRow(SqliteDatabase &db, const QString &uuid)
{
    DeletionLogService::instance().log(db, uuid, QStringLiteral("substrat"));
    return db.execute(QStringLiteral("DELETE FROM substrat WHERE uuid = ?"), {uuid});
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

// ---------------------------------------------------------------- the tree's substrate text

namespace {

// The latest finished work first: by its done date (its planned date when it
// has none); among works finished at the same moment, the one entered last,
// by its time of entry (none counts as the oldest), then by its row. Every
// reading of a tree's latest repotting orders its works this way.
const QString kLatestFirst =
    QStringLiteral("COALESCE(t.done_date, t.planned_date) DESC, t.created_at DESC, t.rowid DESC");

// From this many trees, and a quarter of the collection's, their works are
// read in one pass over the table rather than through the index.
constexpr qsizetype kFewTrees = 32;

QVariantList valuesOf(const QStringList &texts)
{
    QVariantList values;
    values.reserve(texts.size());
    for (const QString &text : texts)
        values.append(text);
    return values;
}

// The works a tree's substrate text is made from.
struct SubstratWorks
{
    // Each tree's latest done work of an "auto" type: work → its tree and
    // its moment (done date, else planned date).
    QHash<QString, QPair<QString, qint64>> latest;
    // Every work of a "manual" type, done or not: work → its tree.
    QHash<QString, QString> manual;
};

// Both kinds (the manual ones when asked for) read in one statement. A
// tree's own works, through idx_travail_bonsai_uuid, are a few dozen rows,
// each looked up in the table at random: a programme day of most of the
// collection's trees would so read most of the table, row by row, and one
// pass over the table in its own order costs less. The unary + keeps
// idx_travail_done, every done work of the collection, out of both plans.
SubstratWorks readSubstratWorks(SqliteDatabase &db, const QStringList &bonsaiUuids, bool withManual)
{
    const QString autoType = QStringLiteral("t.tache_type_uuid IN (SELECT uuid FROM tache_type "
                                            "WHERE substrat_mode = 'auto')");
    const QString latestAuto = QStringLiteral("+t.done = 1 AND ") + autoType;
    // Without manual works every row read is an auto one.
    const QString isAuto = withManual ? autoType : QStringLiteral("1");
    const QString kinds = withManual ? QStringLiteral("(%1) OR t.tache_type_uuid IN (SELECT uuid FROM tache_type "
                                                      "WHERE substrat_mode = 'manual')")
                                           .arg(latestAuto)
                                     : latestAuto;
    const auto sql = [&](const QString &access, const QString &trees) {
        return QStringLiteral("SELECT bonsai_uuid, uuid, moment, auto FROM (SELECT t.bonsai_uuid, t.uuid, "
                              "COALESCE(t.done_date, t.planned_date) AS moment, %1 AS auto, "
                              "ROW_NUMBER() OVER (PARTITION BY t.bonsai_uuid, %1 ORDER BY %2) AS place "
                              "FROM travail t%3 WHERE t.bonsai_uuid%4 AND (%5)) WHERE place = 1 OR NOT auto")
            .arg(isAuto, kLatestFirst, access, trees, kinds);
    };

    SubstratWorks works;
    const auto keep = [&](const StatementRow &row) {
        if (row.integer(3) == 1)
            works.latest.insert(row.text(1), {row.text(0), row.value(2).toLongLong()});
        else
            works.manual.insert(row.text(1), row.text(0));
    };
    if (bonsaiUuids.size() >= kFewTrees
        && bonsaiUuids.size() * 4 >= db.scalar(QStringLiteral("SELECT COUNT(*) FROM bonsai")).toLongLong()) {
        const QString trees =
            QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(bonsaiUuids)).toJson(QJsonDocument::Compact));
        db.forEachRow(sql(QStringLiteral(" NOT INDEXED"), QStringLiteral(" IN (SELECT value FROM json_each(?))")),
                      {trees}, keep);
    } else {
        SqliteDatabase::forEachInList(valuesOf(bonsaiUuids), [&](const QString &in, const QVariantList &args) {
            db.forEachRow(sql(QString(), in), args, keep);
        });
    }
    return works;
}

// The works' mix lines, each work's in the order they were written, with
// their substrate's present name and description for a line that keeps no
// copy of its own.
QHash<QString, QList<TravauxSubstrat>> readMixes(SqliteDatabase &db, const QStringList &travailUuids)
{
    QHash<QString, QList<TravauxSubstrat>> mixes;
    SqliteDatabase::forEachInList(valuesOf(travailUuids), [&](const QString &in, const QVariantList &args) {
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
            mixes[row.value(QStringLiteral("travail_uuid")).toString()].append(TravauxSubstrat::fromMap(row));
        }
    });
    return mixes;
}

// The trees' latest auto mixes: a latest work without a mix gives its tree
// none (older works are not searched).
QHash<QString, LastAutoSubstrat> latestMixes(const SubstratWorks &works,
                                             const QHash<QString, QList<TravauxSubstrat>> &mixes)
{
    QHash<QString, LastAutoSubstrat> out;
    for (auto it = works.latest.cbegin(); it != works.latest.cend(); ++it) {
        const auto mix = mixes.constFind(it.key());
        if (mix != mixes.cend() && !mix->isEmpty())
            out.insert(it->first, {QDateTime::fromMSecsSinceEpoch(it->second), *mix});
    }
    return out;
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
    const SubstratWorks works = readSubstratWorks(db, bonsaiUuids, false);
    return latestMixes(works, readMixes(db, works.latest.keys()));
}

SubstratSources SubstratRepository::fetchSubstratSources(const QStringList &bonsaiUuids)
{
    SubstratSources sources;
    if (bonsaiUuids.isEmpty())
        return sources;
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    // The works the texts are made from, and the mixes of them all, in a
    // few statements for every tree. Manual works are looked for only where
    // there is such a type.
    const bool manualTypes =
        db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM tache_type WHERE substrat_mode = 'manual')"))
            .toLongLong()
        == 1;
    const SubstratWorks works = readSubstratWorks(db, bonsaiUuids, manualTypes);
    const QHash<QString, QList<TravauxSubstrat>> mixes = readMixes(db, works.latest.keys() + works.manual.keys());
    sources.latest = latestMixes(works, mixes);
    for (auto it = works.manual.cbegin(); it != works.manual.cend(); ++it)
        if (const auto mix = mixes.constFind(it.key()); mix != mixes.cend() && !mix->isEmpty())
            sources.manualMixes[*it].append(*mix);
    return sources;
}

} // namespace ormelune
