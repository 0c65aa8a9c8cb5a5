/*
 * Reads and writes the trees of the `bonsai` table. The list reads share one SQL builder and
 * stream their rows straight into records or into the search index, while single look-ups go
 * through a map of the row. Most writes touch chosen columns of one tree and stamp updated_at; the
 * exceptions are cover repairs and path rewrites, which are not the grower's edits. Links to pots,
 * species and photos are plain uuid columns, so reads must expect a link whose target is gone, and
 * the detach methods clear them by the target's uuid.
 */
#include "repositories/bonsai_repository.h"

#include "repositories/bonsai_writes.h"

#include "models/positional_row_reader.h"
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "storage/database_core.h"
#include "utils/errors.h"
#include "utils/helpers.h"
#include "utils/log.h"

#include <QSet>
#include <algorithm>
#include <array>

namespace ormelune {

namespace {

// The connection the writes run on, asked for on every call as the reads do.
std::shared_ptr<SqliteDatabase> database()
{
    return DatabaseCore::instance().database();
}

} // namespace

namespace {

// What a list read takes of each tree.
enum class ListColumns
{
    Records,       // the whole tree and its species' type
    RecordsAndKeys // and the linked species' name, for the search's keys
};

// The trees in one of the list orders. Every read of an order goes through
// the same joins, so that trees the order ranks equal come in the same
// order whatever is read of them.
QString listSql(BonsaiRepository::ListOrder order, ListColumns columns)
{
    using Order = BonsaiRepository::ListOrder;
    // b.* brings the tree's own columns; the species' columns are given aliases so that they do
    // not collide with the tree's, such as nom.
    QString sql = QStringLiteral("SELECT b.*, e.type AS espece_type");
    if (columns == ListColumns::RecordsAndKeys)
        sql += QStringLiteral(", e.nom AS _e_nom");
    const bool byAnciennete = order == Order::AncienneteAscending || order == Order::AncienneteDescending;
    // One indexed look-up per tree (idx_travail_bonsai_uuid): several times
    // cheaper on a large collection than joining an aggregate over every
    // work. The unary + keeps SQLite from answering MIN() by walking
    // idx_travail_planned_date until it meets the tree, which it may try on
    // a file without statistics. planned_date is NOT NULL, so a NULL minimum
    // means a tree without works, which stays last in both directions. The
    // readers take the tree's columns by name: the minimum is left unread.
    if (byAnciennete)
        sql += QStringLiteral(
            ", (SELECT MIN(+t.planned_date) FROM travail t WHERE t.bonsai_uuid = b.uuid) AS _min_planned");
    // LEFT JOIN keeps the trees that have no species or whose linked species no longer exists; an
    // inner join would drop them from the lists.
    sql += QStringLiteral(" FROM bonsai b LEFT JOIN espece e ON e.uuid = b.espece_uuid ");
    switch (order) {
    case Order::Insertion: return sql + QStringLiteral("ORDER BY b.created_at DESC");
    // FRENCH is not one of SQLite's built-in collations: it must be registered on the connection,
    // or the statement fails to prepare.
    case Order::NameAscending: return sql + QStringLiteral("ORDER BY b.nom COLLATE FRENCH ASC");
    case Order::NameDescending: return sql + QStringLiteral("ORDER BY b.nom COLLATE FRENCH DESC");
    case Order::AncienneteAscending:
        // IS NULL gives 0 or 1, and sorting on it first puts trees with works ahead. Minimums 300,
        // NULL and 100 come out as 100, 300, NULL here, and as 300, 100, NULL in the descending
        // case.
        return sql + QStringLiteral("ORDER BY (_min_planned IS NULL) ASC, _min_planned ASC");
    case Order::AncienneteDescending:
        return sql + QStringLiteral("ORDER BY (_min_planned IS NULL) ASC, _min_planned DESC");
    }
    return sql;
}

// Lists of trees go from the statement straight into their records: the
// grid, group entry and the calendar read every tree at once.
QList<Bonsai> readBonsais(SqliteDatabase &db, BonsaiRepository::ListOrder order, int limit = -1)
{
    QList<Bonsai> out;
    // Each list holds every tree once: grown a tree at a time, it would move
    // thousands of records again and again.
    out.reserve(limit >= 0 ? qsizetype(limit)
                           : qsizetype(db.scalar(QStringLiteral("SELECT COUNT(*) FROM bonsai")).toLongLong()));
    // One reader serves the whole pass, so it must not be shared with a statement whose columns
    // are laid out differently.
    Bonsai::RowsReader reader;
    const auto add = [&](const StatementRow &row) { out.append(reader.read(row)); };
    if (limit < 0)
        db.forEachRow(listSql(order, ListColumns::Records), {}, add);
    else
        db.forEachRow(listSql(order, ListColumns::Records) + QStringLiteral(" LIMIT ?"), {limit}, add);
    return out;
}

// NULL and a missing value both become an empty string; the tests below treat an empty uuid or
// path as none.
QString textOf(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// The columns updateBonsaiColumns() accepts. A column added to the table must be added here too,
// or updates naming it throw.
const QSet<QString> &bonsaiColumns()
{
    static const QSet<QString> columns{"uuid",
                                       "nom",
                                       "espece",
                                       "espece_uuid",
                                       "age",
                                       "diametre",
                                       "hauteur",
                                       "largeur",
                                       "notes",
                                       "cover_photo_path",
                                       "cover_photo_uuid",
                                       "pdf_settings_json",
                                       "pot_uuid",
                                       "substrat",
                                       "created_at",
                                       "updated_at"};
    return columns;
}

} // namespace

BonsaiRepository &BonsaiRepository::instance()
{
    static BonsaiRepository repo;
    return repo;
}

std::shared_ptr<SqliteDatabase> BonsaiRepository::database()
{
    return DatabaseCore::instance().database();
}

QList<Bonsai> BonsaiRepository::fetchAllBonsais(int limit)
{
    return readBonsais(*database(), ListOrder::Insertion, limit);
}

QList<Bonsai> BonsaiRepository::fetchAllBonsaisByName(bool ascending, int limit)
{
    return readBonsais(*database(), ascending ? ListOrder::NameAscending : ListOrder::NameDescending, limit);
}

QList<Bonsai> BonsaiRepository::fetchAllBonsaisByAnciennete(bool ascending, int limit)
{
    return readBonsais(*database(), ascending ? ListOrder::AncienneteAscending : ListOrder::AncienneteDescending,
                       limit);
}

// Builds the index in one pass over the trees, in the list's order. Each entry receives three
// keys: the tree's name, the species text typed on the tree and the linked species' name.
BonsaiSearchIndex BonsaiRepository::loadSearchIndex(ListOrder order)
{
    // The text never reaches SQL: every tree is read and compared in memory,
    // so wildcards and quotes in it are plain characters.
    // The trees go from the statement straight into the index, read by
    // position: the grid reads its list and its keys in this one pass on a
    // worker with every load. The search ranks by the stored names itself,
    // so any order of the list serves it.
    auto db = database();
    BonsaiSearchIndex index;
    // The count only sizes the memory in advance; a tree added before the read below is still
    // indexed.
    index.reserve(qsizetype(db->scalar(QStringLiteral("SELECT COUNT(*) FROM bonsai")).toLongLong()));
    Bonsai::RowsReader reader;
    std::array<PositionalRowReader::Column, 3> keys{{{"nom"}, {"espece"}, {"_e_nom"}}};
    bool located = false;
    const auto textAt = [](const StatementRow &row, const PositionalRowReader::Column &c) {
        // A negative index marks a column the statement does not have; its key is then empty.
        return c.index < 0 ? QString() : textOf(row.value(c.index));
    };
    db->forEachRow(listSql(order, ListColumns::RecordsAndKeys), {}, [&](const StatementRow &row) {
        // Column positions are the same for all rows of a statement, so they are looked up by name
        // on the first row and reused.
        if (!located) {
            PositionalRowReader::locate(row, keys);
            located = true;
        }
        // The callable holds the row and the reader by reference, so it may run only inside add(),
        // while the statement still stands on this row.
        index.add(textAt(row, keys[0]), textAt(row, keys[1]), textAt(row, keys[2]), [&] { return reader.read(row); });
    });
    return index;
}

std::optional<Bonsai> BonsaiRepository::fetchBonsaiByUuid(const QString &uuid)
{
    // Read from bonsai alone, without the join of the lists, so the row carries no espece_type.
    const auto rows = database()->queryTable("bonsai", {}, "uuid = ?", {uuid}, {}, 1);
    if (rows.isEmpty())
        return std::nullopt;
    return Bonsai::fromMap(rows.first());
}

// Returns names by uuid. A uuid with no row, or whose row cannot be read, has no entry, so callers
// must not count on as many names as uuids.
QHash<QString, QString> BonsaiRepository::fetchBonsaiNames(const QStringList &uuids)
{
    QVariantList values;
    values.reserve(uuids.size());
    for (const QString &uuid : uuids)
        values.append(uuid);
    auto db = database();
    QHash<QString, QString> names;
    // Each call receives the IN text and its matching values and adds to the same hash, so the
    // result does not depend on how the uuids are divided.
    SqliteDatabase::forEachInList(values, [&](const QString &in, const QVariantList &args) {
        for (const Row &row : db->query(QStringLiteral("SELECT * FROM bonsai WHERE uuid") + in, args)) {
            try {
                // The whole tree is built rather than its name alone, so a row fromMap() refuses
                // with an AppError is logged and skipped without losing the others. Other
                // exceptions still go up.
                const Bonsai tree = Bonsai::fromMap(row);
                names.insert(tree.uuid(), tree.nom());
            } catch (const AppError &e) {
                LOG_DEV(Warning,
                        QStringLiteral("⚠️ Bonsaï illisible : ") + row.value("uuid").toString()
                            + QStringLiteral(" — ") + errorText(e));
            }
        }
    });
    return names;
}

std::optional<Bonsai> BonsaiRepository::fetchBonsaiByPotUuid(const QString &potUuid)
{
    // No order is given: if two trees hold the same pot, which one is returned is not defined.
    const auto rows = database()->queryTable("bonsai", {}, "pot_uuid = ?", {potUuid}, {}, 1);
    if (rows.isEmpty())
        return std::nullopt;
    return Bonsai::fromMap(rows.first());
}

// nullopt covers both a tree without a link and a link whose species row is gone.
std::optional<Espece> BonsaiRepository::fetchEspeceLiee(const Bonsai &bonsai)
{
    const QString especeUuid = bonsai.especeUuid().value_or(QString());
    if (especeUuid.isEmpty())
        return std::nullopt;
    const auto rows = database()->queryTable("espece", {}, "uuid = ?", {especeUuid}, {}, 1);
    if (rows.isEmpty())
        return std::nullopt;
    return Espece::fromMap(rows.first());
}

bool BonsaiRepository::hasPot(const QString &uuid)
{
    auto db = database();
    const QString potUuid =
        textOf(db->scalar(QStringLiteral("SELECT pot_uuid FROM bonsai WHERE uuid = ? LIMIT 1"), {uuid}));
    if (potUuid.isEmpty())
        return false;
    // The pot itself is looked up, so a tree still holding the uuid of a deleted pot counts as
    // having none.
    return db->scalar(QStringLiteral("SELECT 1 FROM pot WHERE uuid = ? LIMIT 1"), {potUuid}).isValid();
}

// Compares normalized names in memory, because SQL cannot apply normalizeForCompare(). When a tree
// is being edited, its own uuid is passed so that keeping its name is not reported as a duplicate.
bool BonsaiRepository::bonsaiNameExists(const QString &name, const std::optional<QString> &editedUuid)
{
    const QString wanted = normalizeForCompare(name);
    for (const Row &row : database()->queryTable("bonsai", {"uuid", "nom"})) {
        if (editedUuid && textOf(row.value("uuid")) == *editedUuid)
            continue;
        if (normalizeForCompare(textOf(row.value("nom"))) == wanted)
            return true;
    }
    return false;
}

std::optional<Json> BonsaiRepository::getBonsaiPdfSettings(const QString &uuid)
{
    const QVariant v =
        database()->scalar(QStringLiteral("SELECT pdf_settings_json FROM bonsai WHERE uuid = ? LIMIT 1"), {uuid});
    const QString text = textOf(v);
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const QByteArray utf8 = text.toUtf8();
    // The last argument turns parse errors into a discarded value instead of an exception. Broken
    // text, like valid JSON that is not an object, such as [1], then reads as no settings.
    Json decoded = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (decoded.is_discarded() || !decoded.is_object())
        return std::nullopt;
    return decoded;
}

void BonsaiWrites::insertBonsai(const Bonsai &bonsai)
{
    auto db = database();
    Row row = bonsai.toMap();
    const QString typed = bonsai.espece().value_or(QString()).trimmed();
    // A typed species is looked up only when the tree has no link yet; an explicit link is never
    // replaced by one found by name.
    if (bonsai.especeUuid().value_or(QString()).isEmpty() && !typed.isEmpty()) {
        // Exact name only: a species whose name differs in case or accents is
        // another sheet.
        const QVariant found = db->scalar(QStringLiteral("SELECT uuid FROM espece WHERE nom = ? LIMIT 1"), {typed});
        // The link goes into the row only: the bonsai passed in is const and does not learn it, so
        // a caller needing it must read the tree again.
        if (found.isValid())
            row.insert("espece_uuid", found);
    }
    const qint64 now = Clock::nowMs();
    // Both times are set here, over whatever the record carried. Since Replace lets an existing
    // uuid be overwritten, inserting a tree again also resets its created_at.
    row.insert("created_at", now);
    row.insert("updated_at", now);
    db->insert("bonsai", row, ConflictRule::Replace);
}

// Writes all the columns of toMap() except the key, so the record must be current. The result is
// the number of rows changed: 0 means no tree has this uuid.
int BonsaiWrites::updateBonsai(const Bonsai &bonsai)
{
    Row row = bonsai.toMap();
    row.remove("uuid");
    const int changed = database()->update("bonsai", DatabaseCore::withUpdatedAt(row), "uuid = ?", {bonsai.uuid()});
    LOG_DEV(Info, QStringLiteral("🔁 Bonsaï mis à jour → uuid=%1, lignes=%2").arg(bonsai.uuid()).arg(changed));
    return changed;
}

// Writes this tree only; another tree holding the pot keeps it. To move a pot, call detachPot()
// before, since calling it after would clear the new link too.
void BonsaiWrites::linkPot(const QString &uuid, const QString &potUuid)
{
    database()->update("bonsai", Row{{"pot_uuid", potUuid}, {"updated_at", Clock::nowMs()}}, "uuid = ?", {uuid});
}

void BonsaiWrites::unlinkPot(const QString &uuid)
{
    database()->update("bonsai", Row{{"pot_uuid", QVariant()}, {"updated_at", Clock::nowMs()}}, "uuid = ?", {uuid});
}

// Changes the link and leaves the typed text in espece as it was; setEspeceName() is the
// counterpart that changes only the text.
void BonsaiWrites::linkEspece(const QString &uuid, const QString &especeUuid)
{
    database()->update("bonsai", Row{{"espece_uuid", especeUuid}, {"updated_at", Clock::nowMs()}}, "uuid = ?", {uuid});
}

void BonsaiWrites::updateEspeceLink(const QString &uuid, const Row &columns)
{
    updateBonsaiColumns(uuid, columns);
}

int BonsaiWrites::updateBonsaiColumns(const QString &uuid, const Row &columns)
{
    // SQLite binds values but not column names, so each name is checked against the known list.
    // The check ends before the update starts: one unknown key leaves the row untouched.
    for (const QString &key : columns.keys()) {
        if (!bonsaiColumns().contains(key))
            throw AppError::forGrower(QStringLiteral("Colonne inconnue de la table bonsai : ") + key);
    }
    return database()->update("bonsai", DatabaseCore::withUpdatedAt(columns), "uuid = ?", {uuid});
}

void BonsaiWrites::setEspeceName(const QString &uuid, const QString &nom)
{
    updateEspeceLink(uuid, Row{{QStringLiteral("espece"), nom}});
}

void BonsaiWrites::updateCoverPhoto(const QString &uuid, const std::optional<QString> &path,
                                    const std::optional<QString> &photoUuid)
{
    // Both columns are always written, and an absent value becomes NULL. Passing a path without a
    // photo uuid therefore drops the old uuid, where setCoverPath() would keep it.
    database()->update("bonsai",
                       Row{{"cover_photo_path", path ? QVariant(*path) : QVariant()},
                           {"cover_photo_uuid", photoUuid ? QVariant(*photoUuid) : QVariant()},
                           {"updated_at", Clock::nowMs()}},
                       "uuid = ?", {uuid});
}

void BonsaiWrites::saveBonsaiPdfSettings(const QString &uuid, const Json &settings)
{
    // Replaces the stored settings as a whole; keys missing from the new object are not merged
    // from the old one.
    database()->update(
        "bonsai", Row{{"pdf_settings_json", QString::fromUtf8(dumpJson(settings))}, {"updated_at", Clock::nowMs()}},
        "uuid = ?", {uuid});
}

bool BonsaiRepository::bonsaiExists(const QString &uuid)
{
    return database()->scalar(QStringLiteral("SELECT 1 FROM bonsai WHERE uuid = ? LIMIT 1"), {uuid}).isValid();
}

int BonsaiWrites::deleteBonsaiRow(const QString &uuid)
{
    // Removes the tree's row and nothing else: this method writes no deletion log entry and
    // deletes no file. 0 means there was no such tree.
    return database()->remove("bonsai", "uuid = ?", {uuid});
}

// Clears the pot from whichever trees hold it. The time comes from the caller, so that several
// writes of one operation can share it.
void BonsaiWrites::detachPot(const QString &potUuid, qint64 now)
{
    database()->update("bonsai", Row{{"pot_uuid", QVariant()}, {"updated_at", now}}, "pot_uuid = ?", {potUuid});
}

void BonsaiWrites::detachEspece(const QString &especeUuid, qint64 now)
{
    // Clears the species text along with the link, so the name of the detached species does not
    // remain on its trees.
    database()->execute(
        QStringLiteral("UPDATE bonsai SET espece_uuid = NULL, espece = NULL, updated_at = ? WHERE espece_uuid = ?"),
        {now, especeUuid});
}

void BonsaiWrites::clearCoversNaming(const QString &path, const std::optional<QString> &photoUuid, qint64 now)
{
    auto db = database();
    // The guard keeps an empty path from matching trees whose cover path is empty, which would be
    // restamped for nothing.
    if (!path.isEmpty())
        db->update("bonsai",
                   Row{{"cover_photo_path", QVariant()}, {"cover_photo_uuid", QVariant()}, {"updated_at", now}},
                   "cover_photo_path = ?", {path});
    // Catches trees that name the photo by uuid under another path: they lose the uuid but keep
    // their path. Those cleared just above no longer match, so they are not written twice.
    if (photoUuid && !photoUuid->isEmpty())
        db->update("bonsai", Row{{"cover_photo_uuid", QVariant()}, {"updated_at", now}}, "cover_photo_uuid = ?",
                   {*photoUuid});
}

// Sets each tree's cover from its most recent photo of type cover. Trees without such a photo, or
// whose photo has an empty path, keep what they have.
void BonsaiWrites::updateCoverPhotoPaths()
{
    LOG_DEV(Info, QStringLiteral("🔄 Mise à jour covers bonsaïs..."));
    auto db = database();
    for (const Row &tree : db->queryTable("bonsai", {"uuid", "nom"})) {
        const QString uuid = textOf(tree.value("uuid"));
        if (uuid.isEmpty())
            continue;
        const auto rows =
            db->query(QStringLiteral("SELECT path, uuid FROM photo WHERE bonsai_uuid = ? AND type = 'cover' "
                                     "ORDER BY COALESCE(updated_at, created_at) DESC LIMIT 1"),
                      {uuid});
        if (rows.isEmpty())
            continue;
        const QString path = textOf(rows.first().value("path"));
        if (path.isEmpty())
            continue;
        const QVariant photoUuid =
            textOf(rows.first().value("uuid")).isEmpty() ? QVariant() : rows.first().value("uuid");
        // Only a cover that changes is written, and the tree keeps its time:
        // a cover chosen here, like a path rewritten to this computer's
        // folders, is no edit of the grower's.
        db->execute(QStringLiteral("UPDATE bonsai SET cover_photo_path = ?, cover_photo_uuid = ? WHERE uuid = ? "
                                   "AND (cover_photo_path IS NOT ? OR cover_photo_uuid IS NOT ?)"),
                    {path, photoUuid, uuid, path, photoUuid});
    }
}

// ---------------------------------------------------------------- the tree's substrate text

QHash<QString, std::optional<QString>> BonsaiRepository::fetchSubstratTexts(const QStringList &uuids)
{
    QVariantList values;
    values.reserve(uuids.size());
    for (const QString &uuid : uuids)
        values.append(uuid);
    auto db = database();
    QHash<QString, std::optional<QString>> held;
    SqliteDatabase::forEachInList(values, [&](const QString &in, const QVariantList &args) {
        db->forEachRow(
            QStringLiteral("SELECT uuid, substrat FROM bonsai WHERE uuid") + in, args, [&](const StatementRow &row) {
                // Positions follow the SELECT above: 0 is uuid and 1 is substrat. Changing its
                // columns means changing these too.
                const QVariant text = row.value(1);
                held.insert(row.text(0),
                            text.isNull() || !text.isValid() ? std::nullopt : std::optional<QString>(text.toString()));
            });
    });
    return held;
}

void BonsaiWrites::setSubstratText(const QString &uuid, const std::optional<QString> &text)
{
    database()->execute(QStringLiteral("UPDATE bonsai SET substrat = ?, updated_at = ? WHERE uuid = ?"),
                        {text ? QVariant(*text) : QVariant(), Clock::nowMs(), uuid});
}

// Moves all trees from one species to another on the connection given, so it takes part in any
// transaction the caller has open there. The espece text of each tree is not changed.
int BonsaiWrites::repointEspece(SqliteDatabase &db, const QString &from, const QString &to, qint64 now)
{
    return db.execute(QStringLiteral("UPDATE bonsai SET espece_uuid = ?, updated_at = ? WHERE espece_uuid = ?"),
                      {to, now, from});
}

int BonsaiWrites::setCoverPath(SqliteDatabase &db, const QString &uuid, const QString &path, const QString &photoUuid,
                               qint64 now)
{
    Row values{{QStringLiteral("cover_photo_path"), path}};
    // An empty uuid leaves the stored cover_photo_uuid as it is rather than clearing it.
    if (!photoUuid.isEmpty())
        values.insert(QStringLiteral("cover_photo_uuid"), photoUuid);
    values.insert(QStringLiteral("updated_at"), now);
    return db.update(QStringLiteral("bonsai"), values, QStringLiteral("uuid = ?"), {uuid});
}

// Passes each cover path containing `part` to remap and writes back the ones it changes; a path
// for which it returns nothing stays. updated_at is not touched.
void BonsaiWrites::rewriteCoverPaths(SqliteDatabase &db, const QString &part, const PathRemap &remap)
{
    // instr() looks for plain text, so % and _ in a folder name are not wildcards as they would be
    // with LIKE. A NULL cover gives NULL and is left out.
    for (const Row &row : db.query(QStringLiteral("SELECT rowid AS rid, cover_photo_path AS p FROM bonsai "
                                                  "WHERE instr(cover_photo_path, ?) > 0"),
                                   {part}))
        if (const auto moved = remap(row.value(QStringLiteral("p")).toString()))
            db.execute(QStringLiteral("UPDATE bonsai SET cover_photo_path = ? WHERE rowid = ?"),
                       {*moved, row.value(QStringLiteral("rid"))});
}
} // namespace ormelune
