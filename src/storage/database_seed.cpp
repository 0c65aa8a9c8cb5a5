/*
 * Fills a new database with the species and task types shipped as JSON, and later finds shipped
 * rows that still hold their original values. requireSeedData checks the files up front and
 * throws; the two seed functions log a failure and return normally. especeRow and tacheTypeRow
 * turn one JSON entry into a Row without times, and seeding and restamping share them, so that a
 * comparison uses the same values an insert would write. Both give their rows the same stamp,
 * kBundledStamp.
 */
#include "storage/database_seed.h"

#include "platform/sqlite_database.h"
#include "storage/database_core.h"
#include "utils/json_util.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace ormelune {

namespace {

QByteArray readAsset(const QString &name)
{
    const QString path = DatabaseCore::assetsDataDir() + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("fichier introuvable ou illisible : %1 (%2)").arg(path, f.errorString()));
    return f.readAll();
}

// An optional text field: absent (or null) gives nothing, a text gives itself
// trimmed, any other type is an error that stops the seed.
std::optional<QString> optionalText(const Json &obj, const char *key)
{
    // A text that is empty after trimming still counts as present, so callers that need content
    // test isEmpty() as well.
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw AppError(QStringLiteral("« %1 » doit être un texte").arg(QLatin1String(key)));
    return fromStd(it->get<std::string>()).trimmed();
}

// Text form of any JSON value (a number 12 gives "12"), trimmed; absent or
// null gives nothing.
std::optional<QString> textForm(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    // A string is taken directly because dump() would wrap it in quotes.
    if (it->is_string())
        return fromStd(it->get<std::string>()).trimmed();
    return fromStd(it->dump()).trimmed();
}

QVariant orNull(const std::optional<QString> &v)
{
    return v ? QVariant(*v) : QVariant();
}

QString packIdOf(const Json &pack)
{
    // Only an absent or null pack_id takes the default; an empty text is kept and another type
    // throws.
    return optionalText(pack, "pack_id").value_or(QStringLiteral("pack_officiel_v1"));
}

// The row a species entry of the pack gives, without its times; none for an
// entry that is skipped. Throws on a field of the wrong type.
std::optional<Row> especeRow(const Json &e, const QString &packId)
{
    if (!e.is_object())
        return std::nullopt;
    const auto uuid = optionalText(e, "uuid");
    const auto nom = optionalText(e, "nom");
    if (!uuid || uuid->isEmpty() || !nom || nom->isEmpty())
        return std::nullopt;
    Row row{{QStringLiteral("uuid"), *uuid}, {QStringLiteral("nom"), *nom}};
    if (const auto v = optionalText(e, "nom_scientifique"))
        row.insert(QStringLiteral("nom_scientifique"), *v);
    if (const auto v = optionalText(e, "type"))
        row.insert(QStringLiteral("type"), *v);
    if (const auto v = optionalText(e, "description"))
        row.insert(QStringLiteral("description"), *v);
    // An object is stored as its JSON text and a non-empty string as it stands, untrimmed; any
    // other value leaves the column out of the row instead of throwing as the fields above do.
    if (const auto it = e.find("data_json"); it != e.end()) {
        if (it->is_object())
            row.insert(QStringLiteral("data_json"), QString::fromUtf8(dumpJson(*it)));
        else if (it->is_string() && !it->get<std::string>().empty())
            row.insert(QStringLiteral("data_json"), fromStd(it->get<std::string>()));
    }
    row.insert(QStringLiteral("is_from_pack"), qint64(1));
    row.insert(QStringLiteral("source_pack"), packId);
    return row;
}

// The row a task-type entry of the catalogue gives, without its times; none
// for an entry that is skipped. Every column is named, an absent one NULL.
std::optional<Row> tacheTypeRow(const Json &t)
{
    if (!t.is_object())
        return std::nullopt;
    const QString uuid = textForm(t, "uuid").value_or(QString());
    const QString nom = textForm(t, "nom").value_or(QString());
    if (uuid.isEmpty() || nom.isEmpty())
        return std::nullopt;
    QString couleur = textForm(t, "couleur").value_or(QString());
    // An empty text would be stored as such, since the table's default applies only to a column
    // left out of the insert.
    if (couleur.isEmpty())
        couleur = QStringLiteral("#9E9E9E");
    // Column names differ from the JSON keys: nom goes to libelle and id to slug. A missing
    // substrat_mode becomes an explicit NULL, so the table's default '0' does not take effect.
    return Row{{QStringLiteral("uuid"), uuid},
               {QStringLiteral("libelle"), nom},
               {QStringLiteral("couleur"), couleur},
               {QStringLiteral("categorie"), textForm(t, "categorie").value_or(QStringLiteral("divers"))},
               {QStringLiteral("slug"), orNull(textForm(t, "id"))},
               {QStringLiteral("substrat_mode"), orNull(textForm(t, "substrat_mode"))}};
}

Json speciesPack()
{
    return parseJson(readAsset(QStringLiteral("especes_pack_v1.json")));
}

bool holdsSpecies(const Json &pack)
{
    // The order matters: operator[] on a const object must not be asked for a missing key, so
    // contains() goes first.
    return pack.is_object() && pack.contains("especes") && pack["especes"].is_array();
}

Json taskTypeList()
{
    const Json info = parseJson(readAsset(QStringLiteral("tache_types_info.json")));
    if (!info.is_object())
        throw AppError(QStringLiteral("tache_types_info.json : un objet JSON est attendu"));
    // A missing list counts as empty, but a null one is not an array and throws.
    const Json techniques = info.contains("techniques") ? info["techniques"] : Json::array();
    if (!techniques.is_array())
        throw AppError(QStringLiteral("tache_types_info.json : « techniques » doit être une liste"));
    return techniques;
}

void seedFromPackV1(SqliteDatabase &db, const Json &pack)
{
    const QString packId = packIdOf(pack);
    int count = 0;
    for (const Json &e : pack["especes"]) {
        std::optional<Row> row = especeRow(e, packId);
        if (!row)
            continue;
        row->insert(QStringLiteral("created_at"), DatabaseSeed::kBundledStamp);
        row->insert(QStringLiteral("updated_at"), DatabaseSeed::kBundledStamp);
        // An entry that clashes with a row already there is passed over without an error. espece
        // has two such constraints, the uuid and the unique nom.
        db.insert(QStringLiteral("espece"), *row, ConflictRule::Ignore);
        ++count;
    }
    LOG_DEV(Info, QStringLiteral("🌿 Seed pack \"%1\" : %2 espèces insérées.").arg(packId).arg(count));
}

// Gives `row`'s table row of the same uuid the bundled stamp when every
// column of `row` holds the same value and the columns in `untouched` are
// empty: nobody changed it. A row already stamped is not written again.
int restampWhenAsShipped(SqliteDatabase &db, const QString &table, const Row &row, const QStringList &untouched)
{
    // Placeholders are filled by position: two stamps for the SET, two for this first condition,
    // then one value per column of `row`. A task type has six columns, so ten arguments in all. IS
    // stands in place of = because it also matches NULL with NULL; a task type without a slug
    // would otherwise never compare equal. The uuid among the columns limits the update to its own
    // row.
    QStringList conditions{QStringLiteral("(created_at IS NOT ? OR updated_at IS NOT ?)")};
    QVariantList args{DatabaseSeed::kBundledStamp, DatabaseSeed::kBundledStamp, DatabaseSeed::kBundledStamp,
                      DatabaseSeed::kBundledStamp};
    for (const auto &[column, value] : row.entries()) {
        conditions << column + QStringLiteral(" IS ?");
        args << value;
    }
    // NULL and an empty text both count as empty here, and no argument is added.
    for (const QString &column : untouched)
        conditions << QStringLiteral("IFNULL(%1, '') = ''").arg(column);
    // Table and column names are this file's own, never read from outside.
    return db.execute(QStringLiteral("UPDATE %1 SET created_at = ?, updated_at = ? WHERE %2")
                          .arg(table, conditions.join(QStringLiteral(" AND "))),
                      args);
}

} // namespace

namespace DatabaseSeed {

void requireSeedData()
{
    // Names are collected so that one message lists every unusable file. A file that parses but
    // holds no object, such as a bare list, is counted with the missing and malformed ones.
    QStringList unusable;
    for (const QString &name : {QStringLiteral("especes_pack_v1.json"), QStringLiteral("tache_types_info.json"),
                                QStringLiteral("substrats.json")}) {
        try {
            if (!parseJson(readAsset(name)).is_object())
                unusable << name;
        } catch (const std::exception &) {
            unusable << name;
        }
    }
    if (!unusable.isEmpty())
        throw AppError::forGrower(
            QStringLiteral("Les données de départ d’Ormelune sont introuvables ou illisibles "
                           "dans « %1 » (%2). Aucune collection n’a été créée : réinstallez le "
                           "programme, puis relancez-le.")
                .arg(QDir::toNativeSeparators(DatabaseCore::assetsDataDir()), unusable.join(QStringLiteral(", "))));
}

// An exception ends the import at the entry that raised it: if the tenth has a number as its
// description, the valid ones before it have already been inserted and the rest are not tried.
void seedEspeces(SqliteDatabase &db)
{
    try {
        const Json pack = speciesPack();
        if (holdsSpecies(pack))
            seedFromPackV1(db, pack);
        LOG_DEV(Info, QStringLiteral("🌱 Fiches espèces (pack v1) importées à la création."));
    } catch (const std::exception &e) {
        LOG_DEV(Warning, QStringLiteral("⚠️ Import espèces initial impossible : ") + errorText(e));
    }
}

// Here a number in a text field is accepted, as tacheTypeRow goes through textForm; a techniques
// value that is not a list raises the error logged below.
void seedTacheTypes(SqliteDatabase &db)
{
    try {
        const Json techniques = taskTypeList();
        for (const Json &t : techniques) {
            std::optional<Row> row = tacheTypeRow(t);
            if (!row)
                continue;
            row->insert(QStringLiteral("created_at"), kBundledStamp);
            row->insert(QStringLiteral("updated_at"), kBundledStamp);
            db.insert(QStringLiteral("tache_type"), *row, ConflictRule::Ignore);
        }
        LOG_DEV(Info, QStringLiteral("🌱 [seedTacheTypes] %1 types (INSERT OR IGNORE).").arg(techniques.size()));
    } catch (const std::exception &e) {
        LOG_DEV(Warning, QStringLiteral("⚠️ [seedTacheTypes] ") + errorText(e));
    }
}

int restampUntouchedBundledRows(SqliteDatabase &db)
{
    int restamped = 0;
    // Without the seed files (a test, a damaged installation) nothing is
    // known of the bundled data: every row stays as it is.
    if (!QFileInfo::exists(DatabaseCore::assetsDataDir()))
        return 0;
    try {
        if (db.tableExists(QStringLiteral("espece"))) {
            const Json pack = speciesPack();
            if (holdsSpecies(pack)) {
                const QString packId = packIdOf(pack);
                for (const Json &e : pack["especes"])
                    if (const auto row = especeRow(e, packId))
                        restamped +=
                            restampWhenAsShipped(db, QStringLiteral("espece"), *row,
                                                 {QStringLiteral("photo_path"), QStringLiteral("cover_photo_uuid")});
            }
        }
        // No extra columns are passed, because tacheTypeRow names every tache_type column but the
        // two times. The species rows do not name the photo columns, so those are listed above and
        // must be empty.
        if (db.tableExists(QStringLiteral("tache_type")))
            for (const Json &t : taskTypeList())
                if (const auto row = tacheTypeRow(t))
                    restamped += restampWhenAsShipped(db, QStringLiteral("tache_type"), *row, {});
    } catch (const std::exception &e) {
        // A lost transaction must reach the caller, or it would carry on as if the transaction
        // were still open. After any other error the comparison stops and the count so far is
        // returned.
        if (db.transactionLost())
            throw;
        LOG_DEV(Warning, QStringLiteral("⚠️ Données livrées non comparées : ") + errorText(e));
    }
    if (restamped > 0)
        LOG_DEV(Info,
                QStringLiteral("🌱 %1 ligne(s) livrée(s) jamais modifiée(s) datée(s) comme livrées").arg(restamped));
    return restamped;
}

} // namespace DatabaseSeed

} // namespace ormelune
