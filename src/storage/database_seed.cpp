#include "storage/database_seed.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "storage/database_core.h"
#include "utils/json_util.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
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
    if (it->is_string())
        return fromStd(it->get<std::string>()).trimmed();
    return fromStd(it->dump()).trimmed();
}

QVariant orNull(const std::optional<QString> &v)
{
    return v ? QVariant(*v) : QVariant();
}

void seedFromPackV1(SqliteDatabase &db, const Json &pack)
{
    const QString packId = optionalText(pack, "pack_id").value_or(QStringLiteral("pack_officiel_v1"));
    const qint64 now = Clock::nowMs();
    int count = 0;
    for (const Json &e : pack["especes"]) {
        if (!e.is_object())
            continue;
        const auto uuid = optionalText(e, "uuid");
        const auto nom = optionalText(e, "nom");
        if (!uuid || uuid->isEmpty() || !nom || nom->isEmpty())
            continue;
        Row row{{QStringLiteral("uuid"), *uuid}, {QStringLiteral("nom"), *nom}};
        if (const auto v = optionalText(e, "nom_scientifique"))
            row.insert(QStringLiteral("nom_scientifique"), *v);
        if (const auto v = optionalText(e, "type"))
            row.insert(QStringLiteral("type"), *v);
        if (const auto v = optionalText(e, "description"))
            row.insert(QStringLiteral("description"), *v);
        if (const auto it = e.find("data_json"); it != e.end()) {
            if (it->is_object())
                row.insert(QStringLiteral("data_json"), QString::fromUtf8(dumpJson(*it)));
            else if (it->is_string() && !it->get<std::string>().empty())
                row.insert(QStringLiteral("data_json"), fromStd(it->get<std::string>()));
        }
        row.insert(QStringLiteral("is_from_pack"), qint64(1));
        row.insert(QStringLiteral("source_pack"), packId);
        row.insert(QStringLiteral("created_at"), now);
        row.insert(QStringLiteral("updated_at"), now);
        db.insert(QStringLiteral("espece"), row, ConflictRule::Ignore);
        ++count;
    }
    Log::dev(QStringLiteral("🌿 Seed pack \"%1\" : %2 espèces insérées.").arg(packId).arg(count));
}

} // namespace

namespace DatabaseSeed {

void requireSeedData()
{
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

void seedEspeces(SqliteDatabase &db)
{
    try {
        const Json pack = parseJson(readAsset(QStringLiteral("especes_pack_v1.json")));
        if (pack.is_object() && pack.contains("especes") && pack["especes"].is_array())
            seedFromPackV1(db, pack);
        Log::dev(QStringLiteral("🌱 Fiches espèces (pack v1) importées à la création."));
    } catch (const std::exception &e) {
        Log::dev(QStringLiteral("⚠️ Import espèces initial impossible : ") + errorText(e));
    }
}

void seedTacheTypes(SqliteDatabase &db)
{
    try {
        const Json info = parseJson(readAsset(QStringLiteral("tache_types_info.json")));
        if (!info.is_object())
            throw AppError(QStringLiteral("tache_types_info.json : un objet JSON est attendu"));
        const Json techniques = info.contains("techniques") ? info["techniques"] : Json::array();
        if (!techniques.is_array())
            throw AppError(QStringLiteral("tache_types_info.json : « techniques » doit être une liste"));
        const qint64 now = Clock::nowMs();
        for (const Json &t : techniques) {
            if (!t.is_object())
                continue;
            const QString uuid = textForm(t, "uuid").value_or(QString());
            const QString nom = textForm(t, "nom").value_or(QString());
            if (uuid.isEmpty() || nom.isEmpty())
                continue;
            QString couleur = textForm(t, "couleur").value_or(QString());
            if (couleur.isEmpty())
                couleur = QStringLiteral("#9E9E9E");
            const QString categorie = textForm(t, "categorie").value_or(QStringLiteral("divers"));
            db.execute(QStringLiteral("INSERT OR IGNORE INTO tache_type (uuid, libelle, couleur, categorie, slug, "
                                      "substrat_mode, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                       {uuid, nom, couleur, categorie, orNull(textForm(t, "id")), orNull(textForm(t, "substrat_mode")),
                        now, now});
        }
        Log::dev(QStringLiteral("🌱 [seedTacheTypes] %1 types (INSERT OR IGNORE).").arg(techniques.size()));
    } catch (const std::exception &e) {
        Log::dev(QStringLiteral("⚠️ [seedTacheTypes] ") + errorText(e));
    }
}

} // namespace DatabaseSeed

} // namespace ormelune
