/*
 * Reads and changes the rows of the `photo` table, each tying a picture's path to its owners
 * through the bonsai, pot, espece and travail columns. Reads turn rows into records, models or
 * bare paths, and two of them also drop pictures whose file is absent. Deletes by uuid, path or
 * owner log a tombstone in the same transaction as the removal. The files themselves are not
 * touched: several deletes hand back the paths instead. Methods that take a `db` work on the
 * caller's connection, while the others ask DatabaseCore for it at each call.
 */
#include "repositories/photo_repository.h"

#include "repositories/photo_writes.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/deletion_log_service.h"
#include "utils/json_util.h"
#include "utils/log.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QTime>
#include <tuple>

namespace ormelune {

namespace {

// The connection the writes run on, asked for on every call as the reads do.
std::shared_ptr<SqliteDatabase> database()
{
    return DatabaseCore::instance().database();
}

} // namespace

namespace {

// NULL and invalid values become an empty string, so callers test for "no value" with isEmpty()
// alone.
QString textOf(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// Integers pass straight through; other values go by their text. " 1700 " gives 1700, while NULL,
// "" and "12.5" give 0.
qint64 integerOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::LongLong)
        return v.toLongLong();
    bool ok = false;
    const qint64 n = textOf(v).trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// created_at as the gallery orders it: text holding a whole number counts as
// that number; anything else as 1 January 1970, 00:00 local time.
qint64 galleryDateOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return v.toLongLong();
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (ok && v.isValid())
        return n;
    // Local midnight is not 0 in general: in a zone one hour ahead of UTC at that date it is
    // -3,600,000. The fallback therefore differs from the 0 of integerOf.
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
}

// The date comes from the caller because the two kinds of reader convert `created_at` with
// different fallbacks. `path` is copied as stored, without resolving it or changing its
// separators.
PhotoRecord photoRecordOf(const Row &row, qint64 createdAt)
{
    return PhotoRecord{textOf(row.value("uuid")),         textOf(row.value("path")),
                       textOf(row.value("type")),         createdAt,
                       textOf(row.value("bonsai_uuid")),  textOf(row.value("pot_uuid")),
                       textOf(row.value("travail_uuid")), textOf(row.value("tache_type_uuid"))};
}

// Deletes the photo rows `where` selects, each with its tombstone, and
// returns the paths they named (NULL as empty).
QStringList removeWithTombstones(SqliteDatabase &db, const QString &where, const QVariantList &args)
{
    // Reading, logging and removing share one transaction, so `where` selects the same rows both
    // times and a failure that throws keeps the tombstones from standing without their delete.
    // `where` becomes part of the SQL text: values belong in `args`.
    return db.transaction([&] {
        QStringList paths;
        for (const Row &old :
             db.queryTable(QStringLiteral("photo"), {QStringLiteral("uuid"), QStringLiteral("path")}, where, args)) {
            const QVariant uuid = old.value(QStringLiteral("uuid"));
            // A row without a uuid has nothing to log under, yet it is still removed and its path
            // still returned.
            if (uuid.isValid() && !uuid.isNull())
                DeletionLogService::instance().log(db, uuid.toString(), QStringLiteral("photo"));
            const QVariant path = old.value(QStringLiteral("path"));
            // One entry per removed row, so the list may hold empty strings that a caller must
            // skip before using them as paths.
            paths.append(path.isValid() && !path.isNull() ? path.toString() : QString());
        }
        db.remove(QStringLiteral("photo"), where, args);
        return paths;
    });
}

} // namespace

PhotoRepository &PhotoRepository::instance()
{
    static PhotoRepository repo;
    return repo;
}

std::shared_ptr<SqliteDatabase> PhotoRepository::database()
{
    return DatabaseCore::instance().database();
}

// Gives the work's pictures by ascending `created_at`, leaving out rows without a path and rows
// whose file cannot be found. The table is not changed by a failed lookup.
QList<PhotoRecord> PhotoRepository::fetchPhotosForTravailUuid(const QString &travailUuid)
{
    const auto rows = database()->queryTable("photo", {}, "travail_uuid = ?", {travailUuid}, "created_at ASC");
    QList<PhotoRecord> out;
    for (const Row &row : rows) {
        const QString stored = textOf(row.value("path"));
        if (stored.isEmpty())
            continue;
        QString path = stored;
        // Separators are unified on a copy, only for the disk check: a stored "a\b.jpg" is looked
        // up as "a/b.jpg", but the record returned still says "a\b.jpg".
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString abs = AppPaths::isRelative(path) ? AppPaths::toAbsPath(path) : path;
        if (!QFileInfo(abs).isFile()) {
            // A missing file may be an unplugged disk or a half-copied
            // collection: the row stays for the audit to report.
            LOG_DEV(Warning, QStringLiteral("⚠️ Photo introuvable sur le disque, entrée conservée : ") + stored);
            continue;
        }
        out.append(photoRecordOf(row, integerOf(row.value("created_at"))));
    }
    return out;
}

QList<PhotoRecord> PhotoRepository::fetchPhotosForTravail(const QString &travailUuid)
{
    return fetchPhotosForTravailUuid(travailUuid);
}

// Applies the disk check of fetchPhotosForTravailUuid to records already loaded, such as those of
// fetchPhotosForTravaux, which does not look at the disk. The order of the input is kept, and so
// is the stored spelling of each path.
QList<PhotoRecord> PhotoRepository::photosOnDisk(const QList<PhotoRecord> &photos)
{
    QList<PhotoRecord> out;
    out.reserve(photos.size());
    for (const PhotoRecord &photo : photos) {
        QString path = photo.path;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString abs = AppPaths::isRelative(path) ? AppPaths::toAbsPath(path) : path;
        if (!QFileInfo(abs).isFile()) {
            // A missing file may be an unplugged disk or a half-copied
            // collection: the row stays for the audit to report.
            LOG_DEV(Warning,
                    QStringLiteral("⚠️ Photo introuvable sur le disque, entrée conservée : ") + photo.path);
            continue;
        }
        out.append(photo);
    }
    return out;
}

// Groups the pictures of many works by work uuid. A work without pictures has no key in the
// result, so an absent key means none. Within a work, equal dates fall back on `rowid`, which
// keeps the order stable.
QHash<QString, QList<PhotoRecord>> PhotoRepository::fetchPhotosForTravaux(const QStringList &travailUuids)
{
    QHash<QString, QList<PhotoRecord>> out;
    if (travailUuids.isEmpty())
        return out;
    // The works go in as one JSON array of texts: one statement, whatever
    // their count, and no value spliced into the SQL.
    Json list = Json::array();
    for (const QString &uuid : travailUuids)
        list.push_back(toStd(uuid));
    database()->forEachRow(
        QStringLiteral("SELECT uuid, path, type, created_at, bonsai_uuid, pot_uuid, travail_uuid, tache_type_uuid "
                       "FROM photo WHERE travail_uuid IN (SELECT value FROM json_each(?)) "
                       "AND path IS NOT NULL AND path != '' ORDER BY created_at ASC, rowid ASC"),
        {QString::fromUtf8(dumpJson(list))}, [&](const StatementRow &row) {
            // Columns are read by position here, so the numbers below must follow the order of the
            // SELECT list: 0 is `uuid`, 3 is `created_at`, 6 is `travail_uuid`.
            const auto text = [&row](int column) {
                return row.kind(column) == StatementRow::Kind::Null ? QString() : row.text(column);
            };
            PhotoRecord photo{text(0), text(1), text(2), integerOf(row.value(3)), text(4), text(5), text(6), text(7)};
            // The key is looked up before the record is moved: std::move is only a cast, and the
            // move itself happens inside append.
            out[photo.travailUuid].append(std::move(photo));
        });
    return out;
}

// Newest first, with the pictures of the tree's works included, since `travail_uuid` is not
// filtered. Missing files are not checked for, so a record may name a picture that is not on the
// disk.
QList<PhotoRecord> PhotoRepository::fetchBonsaiPhotosWithFaces(const QString &bonsaiUuid)
{
    QList<PhotoRecord> out;
    for (const Row &row : database()->queryTable("photo", {}, "bonsai_uuid = ?", {bonsaiUuid}, "created_at DESC"))
        out.append(photoRecordOf(row, galleryDateOf(row.value("created_at"))));
    return out;
}

// Relies on the `bonsai_uuid` of the photo row itself: a work's picture that does not carry the
// tree's uuid does not count here.
QSet<QString> PhotoRepository::fetchTravailUuidsWithPhotos(const QString &bonsaiUuid)
{
    QSet<QString> out;
    for (const Row &row :
         database()->query(QStringLiteral("SELECT DISTINCT travail_uuid FROM photo WHERE bonsai_uuid = ? "
                                          "AND travail_uuid IS NOT NULL AND travail_uuid != ''"),
                           {bonsaiUuid}))
        out.insert(textOf(row.value("travail_uuid")));
    return out;
}

QList<PhotoUuidPath> PhotoRepository::fetchUuidPathsForTravail(const QString &travailUuid)
{
    QList<PhotoUuidPath> out;
    for (const Row &row :
         database()->queryTable("photo", {"path", "uuid"}, "travail_uuid = ?", {travailUuid}, "created_at ASC")) {
        PhotoUuidPath item{textOf(row.value("path")), textOf(row.value("uuid"))};
        // Rows without a uuid are dropped, whereas an empty path is kept, so callers must still
        // test `path`.
        if (!item.uuid.isEmpty())
            out.append(item);
    }
    return out;
}

// Returns one entry per row, empty for a NULL path; fetchPathsByEspeceUuid below leaves such
// entries out.
QStringList PhotoRepository::fetchPathsForTravail(const QString &travailUuid)
{
    QStringList out;
    for (const Row &row :
         database()->queryTable("photo", {"path"}, "travail_uuid = ?", {travailUuid}, "created_at ASC"))
        out.append(textOf(row.value("path")));
    return out;
}

// Considers only pictures attached to the tree directly, with a NULL `travail_uuid`, and of
// exactly the given type. A NULL path comes back as an empty string.
QString PhotoRepository::fetchNewestBonsaiPhotoPath(const QString &bonsaiUuid, const QString &type)
{
    return textOf(
        database()->scalar(QStringLiteral("SELECT path FROM photo WHERE bonsai_uuid = ? AND travail_uuid IS NULL "
                                          "AND type = ? ORDER BY created_at DESC LIMIT 1"),
                           {bonsaiUuid, type}));
}

QString PhotoRepository::fetchPhotoPath(const QString &uuid)
{
    return textOf(database()->scalar(QStringLiteral("SELECT path FROM photo WHERE uuid = ? LIMIT 1"), {uuid}));
}

QStringList PhotoRepository::fetchPathsByEspeceUuid(const QString &especeUuid)
{
    QStringList out;
    for (const Row &row :
         database()->queryTable("photo", {"path"}, "espece_uuid = ?", {especeUuid}, "created_at DESC")) {
        const QString path = textOf(row.value("path"));
        if (!path.isEmpty())
            out.append(path);
    }
    return out;
}

QList<PhotoModel> PhotoRepository::fetchPhotosByPotUuid(const QString &potUuid)
{
    QList<PhotoModel> out;
    // Pictures added in one go may share their millisecond: the one
    // recorded last still comes first.
    for (const Row &row : database()->queryTable("photo", {}, "pot_uuid = ?", {potUuid}, "created_at DESC, rowid DESC"))
        out.append(PhotoModel::fromMap(row));
    return out;
}

QString PhotoRepository::fetchPotPhotoUuidByPath(const QString &potUuid, const QString &path)
{
    return database()
        ->scalar(QStringLiteral("SELECT uuid FROM photo WHERE pot_uuid = ? AND path = ? LIMIT 1"), {potUuid, path})
        .toString();
}

// Deletes the row and reports its path through `path`. The path has to be read before the removal,
// since the row is its only source here. With no such row, no tombstone is logged and `path` stays
// empty.
int PhotoWrites::deletePhotoRow(const QString &uuid, QString &path)
{
    auto db = database();
    return db->transaction([&] {
        path.clear();
        try {
            const auto rows = db->queryTable("photo", {"path"}, "uuid = ?", {uuid}, {}, 1);
            if (!rows.isEmpty()) {
                DeletionLogService::instance().log(*db, uuid, QStringLiteral("photo"));
                path = textOf(rows.first().value("path"));
            }
        } catch (const std::exception &) {
            // A delete whose tombstone SQLite rolled back must not commit
            // without it; any other failure leaves the delete and the cover
            // repair to go on.
            if (db->transactionLost())
                throw;
            // After a failure that lets the delete go on, the caller gets an empty path even
            // though the row may be removed.
            path.clear();
        }
        return db->remove("photo", "uuid = ?", {uuid});
    });
}

// The counterpart of deletePhotoRow for callers that know the path: here the uuid is what comes
// back. The path is compared exactly as stored, so another separator or an absolute form of the
// same file does not match.
int PhotoWrites::deletePhotoRowsByPath(const QString &path, std::optional<QString> &uuid)
{
    auto db = database();
    return db->transaction([&] {
        uuid.reset();
        try {
            const QString found =
                textOf(db->scalar(QStringLiteral("SELECT uuid FROM photo WHERE path = ? LIMIT 1"), {path}));
            // A row without a uuid is deleted without a tombstone, and `uuid` stays none.
            if (!found.isEmpty()) {
                DeletionLogService::instance().log(*db, found, QStringLiteral("photo"));
                uuid = found;
            }
        } catch (const std::exception &) {
            // Same rule as in deletePhotoRow: once the transaction is gone, carrying on would run
            // the delete outside it.
            if (db->transactionLost())
                throw;
            uuid.reset();
        }
        return db->remove("photo", "path = ?", {path});
    });
}

// The paths of the removed rows are dropped here, as in the two methods below, so a caller that
// needs them must read them before this call.
void PhotoWrites::deleteRowsForBonsai(const QString &bonsaiUuid)
{
    auto db = database();
    removeWithTombstones(*db, QStringLiteral("bonsai_uuid = ?"), {bonsaiUuid});
}

void PhotoWrites::deleteRowsForPot(const QString &potUuid)
{
    auto db = database();
    removeWithTombstones(*db, QStringLiteral("pot_uuid = ?"), {potUuid});
}

void PhotoWrites::deleteRowsForEspece(const QString &especeUuid)
{
    auto db = database();
    removeWithTombstones(*db, QStringLiteral("espece_uuid = ?"), {especeUuid});
}

QString PhotoRepository::fetchPhotoUuidByPath(const QString &path)
{
    return database()->scalar(QStringLiteral("SELECT uuid FROM photo WHERE path = ? LIMIT 1"), {path}).toString();
}

// Returns the raw value, so the caller can tell a NULL from a text; the other lookups by path turn
// it into a string.
QVariant PhotoRepository::fetchEspecePhotoUuidByPath(const QString &especeUuid, const QString &path)
{
    return database()->scalar(QStringLiteral("SELECT uuid FROM photo WHERE espece_uuid = ? AND path = ? LIMIT 1"),
                              {especeUuid, path});
}

// Old covers are demoted before the new one is promoted. In the other order, the demotion would
// also hit the new cover. A picture that was the cover already goes to 'pot' and back to 'cover'.
// An empty `photoUuid` leaves the pot with no picture typed as cover.
void PhotoWrites::retypePotCover(const QString &potUuid, const QString &photoUuid, qint64 now)
{
    auto db = database();
    db->execute(QStringLiteral("UPDATE photo SET type = 'pot', updated_at = ? WHERE pot_uuid = ? AND type = 'cover'"),
                {now, potUuid});
    if (!photoUuid.isEmpty())
        db->execute(QStringLiteral("UPDATE photo SET type = 'cover', updated_at = ? WHERE uuid = ?"), {now, photoUuid});
}

// Works like retypePotCover, but finds the new cover by path within the espece. A none or empty
// path only demotes, and a path that matches no row of the espece has the same outcome.
void PhotoWrites::retypeEspeceCover(const QString &especeUuid, const std::optional<QString> &path, qint64 now)
{
    auto db = database();
    db->execute(QStringLiteral("UPDATE photo SET type = 'espece', updated_at = ? "
                               "WHERE espece_uuid = ? AND type = 'espece_cover'"),
                {now, especeUuid});
    if (path && !path->isEmpty())
        db->execute(QStringLiteral("UPDATE photo SET type = 'espece_cover', updated_at = ? "
                                   "WHERE espece_uuid = ? AND path = ?"),
                    {now, especeUuid, *path});
}

void PhotoWrites::touchPhotoByPath(const QString &path, qint64 stamp)
{
    database()->execute(QStringLiteral("UPDATE photo SET updated_at = ? WHERE path = ?"), {stamp, path});
}

// Stamps are cast to integers before MAX, because as texts '9' would rank above '10'. With no row
// for the path, MAX is NULL and COALESCE makes it 0.
qint64 PhotoRepository::latestUpdateOfPath(const QString &path)
{
    return database()
        ->scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(updated_at AS INTEGER)), 0) FROM photo WHERE path = ?"),
                 {path})
        .toLongLong();
}

// True only when a row of that path holds this very stamp; a later one does not count.
bool PhotoRepository::pathUpdatedAt(const QString &path, qint64 stamp)
{
    return database()
               ->scalar(QStringLiteral("SELECT COUNT(*) FROM photo WHERE path = ? AND updated_at = ?"), {path, stamp})
               .toLongLong()
        > 0;
}

// ---------------------------------------------------------------- the photos of works, as their works change

void PhotoWrites::redateTravailPhotos(const QString &travailUuid, qint64 createdAt,
                                      const std::optional<QString> &tacheTypeUuid)
{
    // A none type writes NULL, so it clears the stored type rather than leaving it alone. All
    // pictures of the work receive the same `created_at`.
    database()->update("photo",
                       Row{{"created_at", createdAt},
                           {"tache_type_uuid", tacheTypeUuid ? QVariant(*tacheTypeUuid) : QVariant()},
                           {"updated_at", Clock::nowMs()}},
                       "travail_uuid = ?", {travailUuid});
}

void PhotoWrites::redateTravauxPhotos(const QStringList &travailUuids, qint64 createdAt)
{
    auto db = database();
    QVariantList works;
    works.reserve(travailUuids.size());
    for (const QString &uuid : travailUuids)
        works.append(uuid);
    // Taken once, outside the callback, so every picture gets the same stamp however many times
    // the callback runs.
    const qint64 now = Clock::nowMs();
    SqliteDatabase::forEachInList(works, [&](const QString &in, const QVariantList &args) {
        // The type is read from the `travail` row as it stands now, so a change to the works'
        // types must be written before this call. A picture whose work has no row gets NULL. The
        // bound values follow the placeholders: date, stamp, then the works of `in`.
        db->execute(QStringLiteral("UPDATE photo SET created_at = ?, updated_at = ?, tache_type_uuid = "
                                   "(SELECT t.tache_type_uuid FROM travail t WHERE t.uuid = photo.travail_uuid) "
                                   "WHERE travail_uuid")
                        + in,
                    QVariantList{createdAt, now} + args);
    });
}

// Removes the pictures of works except those serving as a cover, which are detached from the work
// and kept. The order matters: covers leave the work first, then the remaining paths are
// collected, then the rows are deleted. The result pairs each work with the paths removed, so a
// kept cover's path is not listed on account of its own row.
QList<QPair<QString, QStringList>> PhotoWrites::removeTravauxPhotoRows(SqliteDatabase &db,
                                                                       const QStringList &travailUuids)
{
    QList<QPair<QString, QStringList>> removed;
    QVariantList values;
    values.reserve(travailUuids.size());
    for (const QString &uuid : travailUuids)
        values.append(uuid);
    SqliteDatabase::forEachInList(values, [&](const QString &in, const QVariantList &args) {
        const QVariantList nowAndWorks = QVariantList{Clock::nowMs()} + args;
        // Trees come before pots. A picture rescued for a tree has a NULL `travail_uuid` from then
        // on, so the pot pass no longer matches it. One rescued for a pot also loses its
        // `bonsai_uuid`.
        for (const auto &[table, owner, cleared] :
             {std::tuple{"bonsai", "bonsai_uuid", ""}, std::tuple{"pot", "pot_uuid", ", bonsai_uuid = NULL"}}) {
            // An owner claims a picture by uuid or by path, and owners without a uuid are passed
            // over because the picture could not be attached to them.
            const QString names = QStringLiteral("FROM %1 o WHERE IFNULL(o.uuid, '') <> '' AND (o.cover_photo_uuid = "
                                                 "photo.uuid OR o.cover_photo_path = photo.path)")
                                      .arg(QLatin1String(table));
            // All four texts go into a single arg() call, so they are substituted in one pass.
            // `names` is used twice: once to pick the new owner and once to limit the update to
            // pictures that have one. The stamp is the first placeholder, hence its place at the
            // head of `nowAndWorks`.
            db.execute(QStringLiteral("UPDATE photo SET travail_uuid = NULL, %1 = (SELECT o.uuid %2 LIMIT 1)%3, "
                                      "updated_at = ? WHERE travail_uuid%4 AND EXISTS (SELECT 1 %2)")
                           .arg(QLatin1String(owner), names, QLatin1String(cleared), in),
                       nowAndWorks);
        }

        QHash<QString, QStringList> paths;
        for (const Row &photo : db.queryTable("photo", {"travail_uuid", "path"}, "travail_uuid" + in, args)) {
            const QString path = textOf(photo.value("path"));
            if (!path.isEmpty())
                paths[textOf(photo.value("travail_uuid"))].append(path);
        }
        // Walking `args` gives the works in input order, which the hash does not keep. take()
        // empties the entry, so a repeated uuid is listed once; works with no path left are
        // omitted.
        for (const QVariant &work : args) {
            const QString uuid = work.toString();
            if (paths.contains(uuid))
                removed.append({uuid, paths.take(uuid)});
        }
        // Rows without a path go too, although they do not appear in the result.
        db.remove("photo", "travail_uuid" + in, args);
    });
    return removed;
}

// The pictures stay and only lose their type. The result is the count given by execute.
int PhotoWrites::clearTacheType(const QString &tacheTypeUuid)
{
    return database()->execute(
        QStringLiteral("UPDATE photo SET tache_type_uuid = NULL, updated_at = ? WHERE tache_type_uuid = ?"),
        {Clock::nowMs(), tacheTypeUuid});
}

// Moves the pictures from one espece to another without deleting rows, so no tombstone is involved
// and each keeps its uuid, path and type, including a cover type.
int PhotoWrites::repointEspece(SqliteDatabase &db, const QString &from, const QString &to, qint64 now)
{
    return db.execute(QStringLiteral("UPDATE photo SET espece_uuid = ?, updated_at = ? WHERE espece_uuid = ?"),
                      {to, now, from});
}

// ---------------------------------------------------------------- a new picture and the pictures it replaces

void PhotoWrites::insertPhotoRow(SqliteDatabase &db, const Row &row, ConflictRule rule)
{
    // The row goes in as given: no uuid, date or type is filled in here, and `rule` is passed on
    // for a conflict.
    db.insert(QStringLiteral("photo"), row, rule);
}

QStringList PhotoWrites::removeOwnerPhotosOfType(SqliteDatabase &db, const QString &ownerColumn,
                                                 const QString &ownerUuid, const QString &type)
{
    // `ownerColumn` is joined into the SQL text because a placeholder cannot stand for a column
    // name. It must therefore be a name fixed in the code; the uuid and the type are bound as
    // values.
    return removeWithTombstones(db, ownerColumn + QStringLiteral(" = ? AND type = ?"), {ownerUuid, type});
}

QStringList PhotoWrites::removeOwnerCovers(SqliteDatabase &db, const QString &ownerColumn, const QString &ownerUuid,
                                           const QString &formerCoverType)
{
    // NULL needs its own test, since `NULL IN (...)` is not true in SQL. The outer parentheses
    // keep the OR within the owner; without them, untyped or cover pictures of other owners would
    // be deleted too.
    return removeWithTombstones(db, ownerColumn + QStringLiteral(" = ? AND (type IS NULL OR type IN ('', 'cover', ?))"),
                                {ownerUuid, formerCoverType});
}

// Passes each path containing `part` to `remap` and stores the answer; none leaves the row alone.
// `updated_at` is not changed.
void PhotoWrites::rewritePaths(SqliteDatabase &db, const QString &part, const PathRemap &remap)
{
    // instr compares literally and by case, so a '%' or '_' in `part` is no wildcard as it would
    // be with LIKE. NULL paths are not selected. Rows are addressed by `rowid`, which works even
    // for one without a uuid.
    for (const Row &row :
         db.query(QStringLiteral("SELECT rowid AS rid, path AS p FROM photo WHERE instr(path, ?) > 0"), {part}))
        if (const auto moved = remap(row.value(QStringLiteral("p")).toString()))
            db.execute(QStringLiteral("UPDATE photo SET path = ? WHERE rowid = ?"),
                       {*moved, row.value(QStringLiteral("rid"))});
}

} // namespace ormelune
