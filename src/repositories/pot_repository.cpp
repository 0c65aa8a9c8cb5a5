/*
 * Serves the table pot: the reading half turns rows into Pot values, the writing half inserts,
 * updates and deletes them. Neither half keeps rows; the connection is asked for on each call,
 * except in the writes that receive one from their caller and so can join its transaction. A cover
 * is held in two places, as a path and photo uuid on the pot's row and as rows of the table photo,
 * and several methods here fill or clear the first from the second. The path rewrite and the cover
 * re-synchronisation leave updated_at as it stood, while the other updates set it.
 */
#include "repositories/pot_repository.h"

#include "repositories/pot_writes.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "storage/database_core.h"
#include "storage/deletion_log_service.h"
#include "utils/errors.h"
#include "utils/helpers.h"
#include "utils/log.h"

#include <QHash>

namespace ormelune {

namespace {

// The connection the writes run on, asked for on every call as the reads do.
std::shared_ptr<SqliteDatabase> database()
{
    return DatabaseCore::instance().database();
}

} // namespace

namespace {

QList<Pot> toPots(const QList<Row> &rows)
{
    QList<Pot> out;
    out.reserve(rows.size());
    for (const Row &r : rows)
        out.append(Pot::fromMap(r));
    return out;
}

// NULL and absent columns both become an empty string, so callers test isEmpty() once instead of
// handling two cases.
QString textOf(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

} // namespace

PotRepository &PotRepository::instance()
{
    static PotRepository repo;
    return repo;
}

std::shared_ptr<SqliteDatabase> PotRepository::database()
{
    return DatabaseCore::instance().database();
}

QList<Pot> PotRepository::fetchAllPots()
{
    return toPots(database()->query(QStringLiteral("SELECT * FROM pot ORDER BY nom COLLATE FRENCH ASC")));
}

QList<Pot> PotRepository::searchPots(const QString &query)
{
    // The query goes through the same normalisation as the stored texts below; comparing a raw
    // query with normalised columns would miss matches. The filter runs here and not in SQL
    // because normalizeForCompare is a C++ function.
    const QString q = normalizeForCompare(query);
    if (q.isEmpty())
        return fetchAllPots();
    QList<Pot> out;
    for (const Row &row : database()->query(QStringLiteral("SELECT * FROM pot ORDER BY nom COLLATE FRENCH ASC"))) {
        for (const char *column : {"nom", "forme", "taille", "couleur", "materiau", "notes"}) {
            if (normalizeForCompare(textOf(row.value(QLatin1String(column)))).contains(q)) {
                out.append(Pot::fromMap(row));
                // One matching column is enough; going on would list the same pot again, for
                // example when both nom and notes contain the text.
                break;
            }
        }
    }
    return out;
}

std::optional<Pot> PotRepository::fetchPotByUuid(const QString &uuid)
{
    auto db = database();
    const auto rows = db->queryTable("pot", {}, "uuid = ?", {uuid}, {}, 1);
    if (rows.isEmpty())
        return std::nullopt;
    Pot pot = Pot::fromMap(rows.first());
    // The path is completed in the returned value only, and nothing is written back. Only photos
    // of type 'cover' count here, without an order, whereas fetchCoverPhotoPath also takes
    // 'pot_cover' and picks the newest.
    if (pot.coverPhotoPath().value_or(QString()).isEmpty() && !pot.uuid().isEmpty()) {
        const auto covers = db->queryTable("photo", {"path"}, "pot_uuid = ? AND type = 'cover'", {pot.uuid()}, {}, 1);
        if (!covers.isEmpty())
            pot = pot.copyWith({.coverPhotoPath = textOf(covers.first().value("path"))});
    }
    return pot;
}

std::optional<QString> PotRepository::fetchCoverPhotoPath(const QString &potUuid)
{
    auto db = database();
    // Two steps: the newest photo marked as a cover, and only if there is none, the newest photo
    // of whatever type. A cover from last year therefore wins over an ordinary photo taken today.
    auto rows = db->queryTable("photo", {"path"}, "pot_uuid = ? AND type IN ('cover', 'pot_cover')", {potUuid},
                               "created_at DESC", 1);
    if (rows.isEmpty())
        rows = db->queryTable("photo", {"path"}, "pot_uuid = ?", {potUuid}, "created_at DESC", 1);
    if (rows.isEmpty())
        return std::nullopt;
    // A chosen row whose path is NULL gives nothing, and no older photo is tried in its place.
    const QVariant path = rows.first().value("path");
    if (!path.isValid() || path.isNull())
        return std::nullopt;
    return path.toString();
}

QList<Pot> PotRepository::fetchAvailablePotsForBonsai(const QString &bonsaiUuid)
{
    // NOT EXISTS leaves out a pot as soon as one other tree refers to it. The condition b.uuid !=
    // ? keeps the given tree from blocking its own pot, so its form can still offer the current
    // choice.
    return toPots(database()->query(QStringLiteral("SELECT p.* FROM pot p WHERE NOT EXISTS "
                                                   "(SELECT 1 FROM bonsai b WHERE b.pot_uuid = p.uuid AND b.uuid != ?) "
                                                   "ORDER BY p.nom COLLATE FRENCH ASC"),
                                    {bonsaiUuid}));
}

// Compares names in their normalised form, so two spellings that normalise alike count as the same
// name. The pot being edited is skipped by uuid; otherwise saving it under its unchanged name
// would be refused as a duplicate.
bool PotRepository::potNameExists(const QString &name, const std::optional<QString> &editedUuid)
{
    const QString wanted = normalizeForCompare(name);
    for (const Row &row : database()->queryTable("pot", {"uuid", "nom"})) {
        if (editedUuid && textOf(row.value("uuid")) == *editedUuid)
            continue;
        if (normalizeForCompare(textOf(row.value("nom"))) == wanted)
            return true;
    }
    return false;
}

void PotWrites::insertPot(const Pot &pot)
{
    Row row = pot.toMap();
    const qint64 now = Clock::nowMs();
    // A creation time the pot already carries is kept, and only a missing one becomes now. The
    // value updated_at is always now, whatever toMap() put in the row.
    row.insert("created_at", pot.createdAt().value_or(now));
    row.insert("updated_at", now);
    database()->insert("pot", row);
}

int PotWrites::updatePot(const Pot &pot)
{
    Row row = pot.toMap();
    // The uuid selects the row and is not among the values to set.
    row.remove("uuid");
    // Without this, a pot built without its creation time would overwrite the stored one with
    // whatever toMap() gives for it.
    if (!pot.createdAt())
        row.remove("created_at");
    row.insert("updated_at", Clock::nowMs());
    const int changed = database()->update("pot", row, "uuid = ?", {pot.uuid()});
    LOG_DEV(Info, QStringLiteral("🏺 Pot mis à jour → uuid=%1, lignes=%2").arg(pot.uuid()).arg(changed));
    return changed;
}

// Updates only the columns given, so the others keep their stored values. Each key must be one of
// the form's six columns; the check covers all keys before the update, so one unknown key throws
// and nothing is written. Returns the number of rows changed, 0 when no pot has this uuid.
int PotWrites::updatePotColumns(const QString &uuid, const Row &columns)
{
    static const QSet<QString> formColumns{"nom", "forme", "taille", "couleur", "materiau", "notes"};
    for (const QString &key : columns.keys()) {
        if (!formColumns.contains(key))
            throw AppError::forGrower(QStringLiteral("Colonne inconnue du formulaire de pot : ") + key);
    }
    return database()->update("pot", DatabaseCore::withUpdatedAt(columns), "uuid = ?", {uuid});
}

void PotWrites::updatePotCoverPhoto(const QString &uuid, const std::optional<QString> &path,
                                    const std::optional<QString> &photoUuid)
{
    // A missing path or photo uuid is written as NULL, so calling with neither removes the cover.
    // Both columns are set together, unlike in setCoverPath, which can leave the photo uuid alone.
    database()->update("pot",
                       Row{{"cover_photo_path", path ? QVariant(*path) : QVariant()},
                           {"cover_photo_uuid", photoUuid ? QVariant(*photoUuid) : QVariant()},
                           {"updated_at", Clock::nowMs()}},
                       "uuid = ?", {uuid});
}

void PotWrites::setCoverPath(const QString &uuid, const QString &path, const QString &photoUuid, qint64 now)
{
    setCoverPath(*database(), uuid, path, photoUuid, now);
}

// Sets the path and, when photoUuid is not empty, the photo uuid; an empty one leaves the stored
// cover_photo_uuid untouched. The time comes from the caller, so several rows changed in one
// operation can carry the same updated_at. Returns the number of rows changed.
int PotWrites::setCoverPath(SqliteDatabase &db, const QString &uuid, const QString &path, const QString &photoUuid,
                            qint64 now)
{
    Row values{{QStringLiteral("cover_photo_path"), path}};
    if (!photoUuid.isEmpty())
        values.insert(QStringLiteral("cover_photo_uuid"), photoUuid);
    values.insert(QStringLiteral("updated_at"), now);
    return db.update("pot", values, QStringLiteral("uuid = ?"), {uuid});
}

// Narrows the work in SQL to covers whose path contains part, then lets remap decide for each: a
// path it returns is stored, no result leaves the row alone. Pots with a NULL cover never match,
// since instr on NULL gives NULL. Rows are addressed by rowid, and updated_at is not touched.
void PotWrites::rewriteCoverPaths(SqliteDatabase &db, const QString &part, const PathRemap &remap)
{
    for (const Row &row : db.query(QStringLiteral("SELECT rowid AS rid, cover_photo_path AS p FROM pot "
                                                  "WHERE instr(cover_photo_path, ?) > 0"),
                                   {part}))
        if (const auto moved = remap(row.value(QStringLiteral("p")).toString()))
            db.execute(QStringLiteral("UPDATE pot SET cover_photo_path = ? WHERE rowid = ?"),
                       {*moved, row.value(QStringLiteral("rid"))});
}

std::optional<QString> PotRepository::fetchStoredCoverPath(const QString &uuid)
{
    // Reads the pot's own column only, without the fallback to the photo table. No row gives
    // nothing, while a row with a NULL cover gives an empty string, so callers can tell an unknown
    // pot from one without cover.
    const auto rows = database()->queryTable("pot", {"cover_photo_path"}, "uuid = ?", {uuid}, {}, 1);
    if (rows.isEmpty())
        return std::nullopt;
    return textOf(rows.first().value("cover_photo_path"));
}

void PotWrites::deletePotRow(const QString &uuid)
{
    auto db = database();
    // The log entry and the removal share one transaction, so that a deletion is not recorded
    // without being done, nor done without being recorded.
    db->transaction([&] {
        DeletionLogService::instance().log(*db, uuid, QStringLiteral("pot"));
        db->remove("pot", "uuid = ?", {uuid});
    });
}

void PotWrites::clearCoversNaming(const QString &path, const std::optional<QString> &photoUuid, qint64 now)
{
    auto db = database();
    // Pots showing this path lose both columns, since the photo uuid belongs to the same cover.
    if (!path.isEmpty())
        db->update("pot", Row{{"cover_photo_path", QVariant()}, {"cover_photo_uuid", QVariant()}, {"updated_at", now}},
                   "cover_photo_path = ?", {path});
    // Catches pots that name the photo by uuid but hold another path: they lose the uuid and keep
    // their path. Pots cleared by the step above have a NULL uuid by now and no longer match.
    if (photoUuid && !photoUuid->isEmpty())
        db->update("pot", Row{{"cover_photo_uuid", QVariant()}, {"updated_at", now}}, "cover_photo_uuid = ?",
                   {*photoUuid});
}

void PotWrites::updatePotCoverPhotoPaths()
{
    auto db = database();
    // Every pot's photos in one pass over the photo table (pot_uuid has no
    // index: a query per pot would read the whole table each time), newest
    // first within each pot.
    QHash<QString, QList<Row>> byPot;
    for (const Row &p : db->query(QStringLiteral("SELECT pot_uuid, path, type, uuid FROM photo "
                                                 "WHERE pot_uuid IS NOT NULL AND pot_uuid != '' "
                                                 "ORDER BY pot_uuid, created_at DESC")))
        byPot[textOf(p.value("pot_uuid"))].append(p);
    for (const Row &pot : db->queryTable("pot", {"uuid", "nom"})) {
        const QString uuid = textOf(pot.value("uuid"));
        if (uuid.isEmpty())
            continue;
        const QList<Row> photos = byPot.value(uuid);
        if (photos.isEmpty())
            continue;
        // The list is newest first, so the first photo is the fallback, and the loop stops at the
        // first cover type it meets, which is the newest cover. With an ordinary photo of May and
        // covers of March and January, the one of March is chosen.
        const Row *chosen = &photos.first();
        for (const Row &p : photos) {
            const QString type = textOf(p.value("type"));
            if (type == QLatin1String("cover") || type == QLatin1String("pot_cover")) {
                chosen = &p;
                break;
            }
        }
        const QString path = textOf(chosen->value("path"));
        // A chosen photo without path leaves the pot's present cover in place rather than blanking
        // it.
        if (path.isEmpty())
            continue;
        const QString photoUuid = textOf(chosen->value("uuid"));
        // Only a cover that changes is written, and the pot keeps its time:
        // a cover chosen here, like a path rewritten to this computer's
        // folders, is no edit of the grower's.
        if (photoUuid.isEmpty())
            db->execute(
                QStringLiteral("UPDATE pot SET cover_photo_path = ? WHERE uuid = ? AND cover_photo_path IS NOT ?"),
                {path, uuid, path});
        else
            db->execute(QStringLiteral("UPDATE pot SET cover_photo_path = ?, cover_photo_uuid = ? WHERE uuid = ? "
                                       "AND (cover_photo_path IS NOT ? OR cover_photo_uuid IS NOT ?)"),
                        {path, photoUuid, uuid, path, photoUuid});
    }
}

} // namespace ormelune
