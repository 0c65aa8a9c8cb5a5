/*
 * Reads and writes the species table, and keeps each species' cover in line with the photo table.
 * Creation looks for a species of the same normalised name first and hands back its uuid, so
 * callers must go on with the returned uuid and not the one they brought. Edits made here stamp
 * `updated_at`, whereas the cover pass deliberately leaves it alone. Methods that take a
 * SqliteDatabase run on the caller's connection and open no transaction of their own; the others
 * ask the core for the connection on each call.
 */
#include "repositories/espece_repository.h"

#include "repositories/espece_writes.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/deletion_log_service.h"
#include "utils/errors.h"
#include "utils/helpers.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>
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

// Folds a missing column and an SQL NULL into an empty string, so callers need a single isEmpty()
// test.
QString textOf(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// An empty optional becomes an invalid QVariant, which is bound as SQL NULL; this is how a column
// gets cleared.
QVariant nullable(const std::optional<QString> &v)
{
    return v ? QVariant(*v) : QVariant();
}

QList<Espece> toEspeces(const QList<Row> &rows)
{
    QList<Espece> out;
    out.reserve(rows.size());
    for (const Row &row : rows)
        out.append(Espece::fromMap(row));
    return out;
}

} // namespace

EspeceRepository &EspeceRepository::instance()
{
    static EspeceRepository repository(DatabaseCore::instance());
    return repository;
}

std::shared_ptr<SqliteDatabase> EspeceRepository::database()
{
    return m_core.database();
}

QList<Espece> EspeceRepository::fetchAllEspeces()
{
    // FRENCH is not one of SQLite's built-in collations: it has to be registered on the connection
    // before this runs, or the statement fails to prepare. The same holds for the other sorted
    // queries here.
    return toEspeces(database()->query(QStringLiteral("SELECT * FROM espece ORDER BY nom COLLATE FRENCH ASC")));
}

qint64 EspeceRepository::countEspeces()
{
    return database()->scalar(QStringLiteral("SELECT COUNT(*) FROM espece")).toLongLong();
}

std::optional<Espece> EspeceRepository::fetchEspeceByUuid(const QString &uuid)
{
    const auto rows = database()->query(QStringLiteral("SELECT * FROM espece WHERE uuid = ? LIMIT 1"), {uuid});
    if (rows.isEmpty())
        return std::nullopt;
    return Espece::fromMap(rows.first());
}

QList<Espece> EspeceRepository::fetchEspecesUsedByBonsais()
{
    // The join yields one row per tree, so a species with three trees would appear three times
    // without DISTINCT.
    return toEspeces(database()->query(
        QStringLiteral("SELECT DISTINCT e.* FROM espece e INNER JOIN bonsai b ON b.espece_uuid = e.uuid "
                       "ORDER BY e.nom COLLATE FRENCH ASC")));
}

QList<Bonsai> EspeceRepository::fetchBonsaisForEspece(const Espece &espece)
{
    const auto rows = database()->query(
        QStringLiteral("SELECT * FROM bonsai WHERE espece_uuid = ? ORDER BY nom COLLATE FRENCH ASC"), {espece.uuid()});
    QList<Bonsai> out;
    out.reserve(rows.size());
    for (const Row &row : rows)
        out.append(Bonsai::fromMap(row));
    return out;
}

qint64 EspeceRepository::countBonsaisForEspece(const Espece &espece)
{
    const auto rows =
        database()->query(QStringLiteral("SELECT COUNT(*) AS c FROM bonsai WHERE espece_uuid = ?"), {espece.uuid()});
    if (rows.isEmpty())
        return 0;
    return rows.first().value(QStringLiteral("c")).toLongLong();
}

std::optional<QString> EspeceRepository::findByNormalizedName(SqliteDatabase &db, const QString &nom)
{
    // The comparison is done here and not in SQL because normalizeForCompare is a C++ function. It
    // reads the name of every species, so calling it in a loop costs a full table pass each time.
    // If several species share the normalised name, the first row SQLite returns wins, and the
    // query sets no order.
    const QString wanted = normalizeForCompare(nom);
    for (const Row &row : db.query(QStringLiteral("SELECT uuid, nom FROM espece"))) {
        if (normalizeForCompare(textOf(row.value(QStringLiteral("nom")))) == wanted)
            return textOf(row.value(QStringLiteral("uuid")));
    }
    return std::nullopt;
}

QString EspeceWrites::insertEspece(const Espece &espece)
{
    // A blank name creates nothing and returns an empty string, which callers must tell apart from
    // a uuid.
    const QString nom = espece.nom().trimmed();
    if (nom.isEmpty())
        return {};
    auto db = database();
    // On a match the stored species is left untouched: the description, type and other fields of
    // the one passed in are not merged into it.
    if (auto existing = EspeceRepository::instance().findByNormalizedName(*db, nom))
        return *existing;
    db->insert(QStringLiteral("espece"), DatabaseCore::withUpdatedAt(espece.toMap()), ConflictRule::Ignore);
    return espece.uuid();
}

QString EspeceWrites::insertEspeceIfMissing(const QString &nom, const std::optional<QString> &description,
                                            const std::optional<QString> &type)
{
    const QString trimmed = nom.trimmed();
    if (trimmed.isEmpty())
        return {};
    auto db = database();
    if (auto existing = EspeceRepository::instance().findByNormalizedName(*db, trimmed))
        return *existing;
    // The uuid is made only once no species of that name was found. One reading of the clock
    // serves both times, so a new row starts with `created_at` equal to `updated_at`.
    const QString uuid = DatabaseCore::genUuid();
    const qint64 now = Clock::nowMs();
    db->insert(QStringLiteral("espece"),
               Row{{"uuid", uuid},
                   {"nom", trimmed},
                   {"description", nullable(description)},
                   {"type", nullable(type)},
                   {"created_at", now},
                   {"updated_at", now}},
               ConflictRule::Ignore);
    return uuid;
}

int EspeceWrites::updateEspece(const Espece &espece)
{
    Row values;
    // Null fields are skipped, so a partly filled Espece changes just what it carries: with only a
    // description set, the stored type survives. The price is that this method cannot empty a
    // column; updateEspeceSheet does that.
    for (const auto &[key, value] : espece.toMap()) {
        if (key != QLatin1String("uuid") && value.isValid() && !value.isNull())
            values.insert(key, value);
    }
    values.insert(QStringLiteral("updated_at"), Clock::nowMs());
    const int n = database()->update(QStringLiteral("espece"), values, QStringLiteral("uuid = ?"), {espece.uuid()});
    LOG_DEV(Info, QStringLiteral("🌿 Espèce mise à jour → uuid=%1, lignes=%2").arg(espece.uuid()).arg(n));
    return n;
}

int EspeceWrites::updateEspeceSheet(const Espece &espece)
{
    // Unlike updateEspece, an empty optional is written as NULL here, so clearing a field on the
    // sheet clears it in the table. The caller must therefore pass the whole sheet, or the fields
    // left out are lost. Name and cover are not among the columns written.
    const Row values{{"type", nullable(espece.type)},
                     {"description", nullable(espece.description)},
                     {"data_json", nullable(espece.dataJson)},
                     {"updated_at", Clock::nowMs()}};
    const int n = database()->update(QStringLiteral("espece"), values, QStringLiteral("uuid = ?"), {espece.uuid()});
    LOG_DEV(Info, QStringLiteral("🌿 Fiche espèce enregistrée → uuid=%1, lignes=%2").arg(espece.uuid()).arg(n));
    return n;
}

void EspeceWrites::setCoverPhoto(const QString &especeUuid, const std::optional<QString> &path,
                                 const QVariant &photoUuid, qint64 now)
{
    // Path and photo uuid are written together so that they name the same photo; an empty path
    // with a null uuid removes the cover. The time comes from the caller, which lets it give one
    // moment to several writes.
    database()->update(QStringLiteral("espece"),
                       Row{{"photo_path", nullable(path)}, {"cover_photo_uuid", photoUuid}, {"updated_at", now}},
                       QStringLiteral("uuid = ?"), {especeUuid});
}

int EspeceWrites::deleteEspeceRow(const QString &uuid)
{
    auto db = database();
    // The log entry and the removal stand or fall together: a deletion without its entry, or an
    // entry for a species still there, cannot be left behind. Only the species' own row goes;
    // trees, photos and documents that point to it are the caller's concern.
    return db->transaction([&] {
        DeletionLogService::instance().log(*db, uuid, QStringLiteral("espece"));
        return db->remove(QStringLiteral("espece"), QStringLiteral("uuid = ?"), {uuid});
    });
}

void EspeceWrites::clearCoversNaming(const QString &path, const std::optional<QString> &photoUuid, qint64 now)
{
    auto db = database();
    // A species showing this path loses both the path and the uuid. The empty path is skipped,
    // since it would match every species whose `photo_path` is an empty string.
    if (!path.isEmpty())
        db->update(QStringLiteral("espece"),
                   Row{{"photo_path", QVariant()}, {"cover_photo_uuid", QVariant()}, {"updated_at", now}},
                   QStringLiteral("photo_path = ?"), {path});
    // Catches the species that know the photo by uuid but hold another path: they lose the uuid
    // and keep their path. Rows cleared just above no longer match, their uuid being NULL by now.
    if (photoUuid && !photoUuid->isEmpty())
        db->update(QStringLiteral("espece"), Row{{"cover_photo_uuid", QVariant()}, {"updated_at", now}},
                   QStringLiteral("cover_photo_uuid = ?"), {*photoUuid});
}

void EspeceWrites::updateEspeceCoverPhotoPaths()
{
    LOG_DEV(Info, QStringLiteral("🔄 Mise à jour covers espèces..."));
    auto db = database();
    // Every species' photos in one pass over the photo table (espece_uuid
    // has no index: a query per species would read the whole table each
    // time), newest first within each species.
    QHash<QString, QList<Row>> bySpecies;
    // COALESCE dates a photo never edited by its creation. Rows are appended in query order, so
    // each list stays newest first, which the choice below counts on.
    for (const Row &p : db->query(QStringLiteral("SELECT espece_uuid, path, type, uuid FROM photo "
                                                 "WHERE espece_uuid IS NOT NULL AND espece_uuid != '' "
                                                 "ORDER BY espece_uuid, COALESCE(updated_at, created_at) DESC")))
        bySpecies[textOf(p.value(QStringLiteral("espece_uuid")))].append(p);
    // One transaction for the whole pass: either every species gets its cover or none changes, and
    // SQLite commits once instead of once per species.
    db->transaction([&] {
        for (const Row &species : db->query(QStringLiteral("SELECT uuid, nom FROM espece"))) {
            const QString uuid = textOf(species.value(QStringLiteral("uuid")));
            if (uuid.isEmpty())
                continue;
            // A local copy that must outlive `chosen`, which points into it. A species without
            // photos is passed over and keeps the cover it has.
            const QList<Row> photos = bySpecies.value(uuid);
            if (photos.isEmpty())
                continue;
            const Row *chosen = nullptr;
            for (const Row &photo : photos) {
                const QString type = textOf(photo.value(QStringLiteral("type")));
                // The list is newest first, so stopping at the first match takes the latest cover.
                // With photos A (plain, newest), B ("cover") and C ("espece_cover", oldest), B is
                // chosen; without B and C, A is.
                if (type == QLatin1String("espece_cover") || type == QLatin1String("cover")) {
                    chosen = &photo;
                    break;
                }
            }
            // A cover-typed row without a path hands over to the newest photo.
            if (!chosen || textOf(chosen->value(QStringLiteral("path"))).isEmpty())
                chosen = &photos.first();
            const QString path = textOf(chosen->value(QStringLiteral("path")));
            // Reached when the newest photo has no path either. Older photos are not tried, and
            // the stored cover stays.
            if (path.isEmpty())
                continue;
            const QVariant photoUuid =
                chosen->value(QStringLiteral("uuid")).isNull() ? QVariant() : chosen->value(QStringLiteral("uuid"));
            // Only a cover that changes is written, and the species keeps its
            // time: a cover chosen here, like a path rewritten to this
            // computer's folders, is no edit of the grower's, and must not
            // outrank the other computer's edits of the species.
            db->execute(QStringLiteral("UPDATE espece SET photo_path = ?, cover_photo_uuid = ? WHERE uuid = ? "
                                       "AND (photo_path IS NOT ? OR cover_photo_uuid IS NOT ?)"),
                        {path, photoUuid, uuid, path, photoUuid});
        }
    });
}

bool EspeceWrites::insertPackEspece(SqliteDatabase &db, const Row &row)
{
    // With ConflictRule::Ignore a row that clashes with an existing one is dropped and insert
    // gives 0, so false means that nothing was added.
    return db.insert(QStringLiteral("espece"), row, ConflictRule::Ignore) != 0;
}

int EspeceWrites::updatePackColumns(SqliteDatabase &db, const QString &uuid, const Row &values)
{
    // Writes the given columns as they are; `updated_at` changes only if the caller put it in
    // `values`.
    return db.update(QStringLiteral("espece"), values, QStringLiteral("uuid = ?"), {uuid});
}

void EspeceWrites::deleteAbsorbedEspece(SqliteDatabase &db, const QString &uuid)
{
    // The deletion and its log entry are two statements, so the caller's transaction is what keeps
    // them together.
    db.execute(QStringLiteral("DELETE FROM espece WHERE uuid = ?"), {uuid});
    DeletionLogService::instance().log(db, uuid, QStringLiteral("espece"));
}

} // namespace ormelune
