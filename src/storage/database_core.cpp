#include "storage/database_core.h"

#include "platform/clock.h"
#include "platform/known_folders.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_schema.h"
#include "storage/schema_upgrader.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QThreadPool>
#include <QUuid>
#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <tuple>
#include <unistd.h>

namespace {

const QString kUpdatedAt = QStringLiteral("updated_at");

// ---- open-time failures in words the user can act on

DatabaseError userFacing(const DatabaseError &e, const QString &path)
{
    QString text;
    switch (e.primaryCode()) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        text = QStringLiteral("❌ Le fichier de base « %1 » n'est pas une base Ormelune lisible ou il est endommagé. "
                              "Il a été laissé tel quel : remplacez-le par une copie (backup_auto/latest.db ou "
                              "previous.db) ou restaurez une sauvegarde ZIP.")
                   .arg(path);
        break;
    case SQLITE_READONLY:
        text = QStringLiteral("❌ La base « %1 » est en lecture seule (fichier ou dossier protégé en écriture) : "
                              "vérifiez les droits d'accès puis relancez Ormelune.")
                   .arg(path);
        break;
    case SQLITE_CANTOPEN:
        text = QStringLiteral("❌ Impossible d'ouvrir ou de créer la base « %1 » : vérifiez que son dossier existe "
                              "et qu'il est accessible en écriture.")
                   .arg(path);
        break;
    case SQLITE_FULL:
        text = QStringLiteral("❌ Disque plein : la base « %1 » n'a pas pu être ouverte.").arg(path);
        break;
    default:
        text = QStringLiteral("❌ Ouverture de la base « %1 » impossible : %2").arg(path, e.message());
        break;
    }
    return DatabaseError(e.code(), e.sqliteMessage(), e.sql(), text);
}

// Refuses a damaged file before anything is written to it: the repair pass
// and the backup would otherwise work on (and copy) broken pages.
void checkReadable(SqliteDatabase &db)
{
    const QList<Row> rows = db.query(QStringLiteral("PRAGMA quick_check"));
    if (rows.size() == 1 && rows.first().entries().first().second.toString() == QLatin1String("ok"))
        return;
    QString first = rows.isEmpty() ? QString() : rows.first().entries().first().second.toString();
    throw DatabaseError(SQLITE_CORRUPT, first, QStringLiteral("PRAGMA quick_check"));
}

// Refuses, before anything is written, a file this build must not change: one
// written by a newer build (lowering or repairing it would break that build's
// own upgrades), or an unversioned file holding tables of another program.
void checkOurs(SqliteDatabase &db, int version, const QString &path)
{
    if (version > DatabaseSchema::kVersion)
        throw AppError(QStringLiteral("❌ La base « %1 » a été créée par une version plus récente de l'application "
                                      "(version %2 de la base, celle-ci s'arrête à la version %3). Elle a été laissée "
                                      "telle quelle : mettez Ormelune à jour pour l'ouvrir.")
                           .arg(path)
                           .arg(version)
                           .arg(DatabaseSchema::kVersion));
    if (version != 0)
        return;
    QStringList foreign;
    for (const Row &r : db.query(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
             "ORDER BY name"))) {
        const QString name = r.value(QStringLiteral("name")).toString();
        if (!DatabaseSchema::tables().contains(name))
            foreign.append(name);
    }
    if (!foreign.isEmpty())
        throw AppError(QStringLiteral("❌ Le fichier « %1 » n'est pas une base Ormelune (il contient d'autres tables : "
                                      "%2). Il a été laissé tel quel.")
                           .arg(path, foreign.join(QStringLiteral(", "))));
}

// ---- seed values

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

// ---- repair-pass helpers

void addColumnIfMissing(SqliteDatabase &db, const QString &table, const QString &column, const QString &declaration)
{
    if (db.columnExists(table, column))
        return;
    db.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3;").arg(table, column, declaration));
    Log::dev(QStringLiteral("🆕 Colonne %1 ajoutée à %2").arg(column, table));
}

bool hasRows(SqliteDatabase &db, const QString &sql)
{
    return !db.query(sql).isEmpty();
}

// The identifier trims of the repair pass: table and its key columns.
const QList<QPair<const char *, QList<const char *>>> &trimmedColumns()
{
    static const QList<QPair<const char *, QList<const char *>>> trims = {
        {"bonsai", {"uuid", "espece_uuid", "pot_uuid", "cover_photo_uuid"}},
        {"pot", {"uuid", "cover_photo_uuid"}},
        {"travail", {"uuid", "bonsai_uuid", "tache_type_uuid"}},
        {"photo", {"uuid", "bonsai_uuid", "travail_uuid", "pot_uuid", "espece_uuid", "tache_type_uuid"}},
        {"tache_type", {"uuid"}},
        {"espece", {"uuid", "cover_photo_uuid"}},
        {"substrat", {"uuid"}},
        {"travaux_substrat", {"uuid", "travail_uuid", "substrat_uuid"}},
    };
    return trims;
}

// One row of `table` whose key columns need a trim, if any.
QString trimCandidateSql(const char *table, const QList<const char *> &cols)
{
    QStringList tests;
    for (const char *column : cols)
        tests << QStringLiteral("%1 != TRIM(%1)").arg(QLatin1String(column));
    return QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(QLatin1String(table), tests.join(QStringLiteral(" OR ")));
}

// Photos of a work whose task type differs from the work's. The work's task
// type is non-empty and exists, so a photo type that is empty or names no
// task type also differs from it.
const QString kPhotoTypeMismatch = QStringLiteral(
    "t.uuid = photo.travail_uuid AND t.tache_type_uuid != '' "
    "AND (photo.tache_type_uuid IS NULL OR photo.tache_type_uuid != t.tache_type_uuid)");

// Owners whose cover path is set while their cover identifier is not.
QString coverUuidCandidatesSql(const QString &table)
{
    return QStringLiteral("SELECT cover_photo_path FROM %1 WHERE cover_photo_path IS NOT NULL AND cover_photo_path != '' "
                          "AND (cover_photo_uuid IS NULL OR cover_photo_uuid = '')").arg(table);
}

// Owners of `table` whose cover path names no photo while they have photos
// of their own, as the CTE prefix and the condition on `table`'s rows.
// `photo.path` has no index: the candidates are narrowed first, then checked
// against the photo paths in one pass.
QString danglingCoverSql(const QString &table, const QString &pathColumn, const QString &ownerColumn,
                         const QString &narrowing, const QString &statement)
{
    return QStringLiteral("WITH cand(uuid, path) AS MATERIALIZED ("
                          "  SELECT o.uuid, o.%2 FROM %1 o WHERE o.%2 IS NOT NULL AND o.%2 != '' %4), "
                          "known(path) AS MATERIALIZED (SELECT p.path FROM photo p WHERE p.path IN (SELECT path FROM cand)) "
                          "%5 "
                          "WHERE uuid IN (SELECT uuid FROM cand WHERE path NOT IN (SELECT path FROM known)) "
                          "AND EXISTS (SELECT 1 FROM photo p WHERE p.%3 = %1.uuid)")
        .arg(table, pathColumn, ownerColumn, narrowing, statement);
}

// For works, a cover that is one of the work's own photos is sound.
const QString kWorkCoverNarrowing = QStringLiteral(
    "AND NOT EXISTS (SELECT 1 FROM photo p WHERE p.travail_uuid = o.uuid AND p.path = o.cover_photo_path) "
    "AND EXISTS (SELECT 1 FROM photo p WHERE p.travail_uuid = o.uuid)");

// ---- path migration helpers

bool needsMigration(const QString &path)
{
    return !path.isEmpty()
           && (!AppPaths::isRelative(path) || path.startsWith(QLatin1String("storage/emulated/")));
}

QString firstValue(SqliteDatabase &db, const QString &sql)
{
    const QList<Row> rows = db.query(sql);
    return rows.isEmpty() ? QString() : rows.first().entries().first().second.toString();
}

struct PathColumn
{
    const char *table;
    const char *column;
};

constexpr PathColumn kPathColumns[] = {
    {"photo", "path"},
    {"bonsai", "cover_photo_path"},
    {"pot", "cover_photo_path"},
    {"travail", "cover_photo_path"},
    {"espece", "photo_path"},
    {"espece_document", "path"},
    {"documents", "file_path"},
    {"documents", "thumbnail_path"},
};

// The root-relative form of a stored absolute path, or nothing when the path
// neither lies under the root nor holds one of our folder names.
std::optional<QString> relativeForm(QString value)
{
    if (!value.startsWith(QLatin1Char('/')) && value.startsWith(QLatin1String("storage/")))
        value.prepend(QLatin1Char('/'));
    // toRelPath reads "\" as "/" and falls back on the first known folder name.
    const QString rel = AppPaths::toRelPath(value);
    if (!AppPaths::isRelative(rel))
        return std::nullopt;
    return rel;
}

QString lastPiece(const QString &path)
{
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? path : pieces.last();
}

// ---- backup helpers

void removeIfPresent(const QString &path)
{
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw AppError(QStringLiteral("❌ Impossible de supprimer « %1 »").arg(path));
}

// Pushes a finished copy to the disk before it replaces anything.
void syncFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        throw AppError(QStringLiteral("❌ Impossible de relire la copie « %1 » : %2").arg(path, f.errorString()));
    if (::fsync(f.handle()) != 0)
        throw AppError(QStringLiteral("❌ Copie non écrite sur le disque « %1 » : %2")
                           .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

// ======================================================================
// Connection

DatabaseCore &DatabaseCore::instance()
{
    static DatabaseCore core;
    return core;
}

std::shared_ptr<SqliteDatabase> DatabaseCore::database()
{
    QMutexLocker lock(&m_mutex);
    if (m_db && m_db->isOpen())
        return m_db;
    m_db.reset();

    QString path;
    try {
        path = AppPaths::getDatabasePath();
        Log::dev(QStringLiteral("📘 Base utilisée : ") + path);
        Log::dev(QStringLiteral("📁 Emplacement absolu : ") + QFileInfo(path).absoluteFilePath());
        auto db = _open(path);
        m_db = db;
        return db;
    } catch (const DatabaseError &e) {
        const DatabaseError shown = userFacing(e, path);
        Log::dev(QStringLiteral("⚠️ Erreur ouverture base : ") + shown.message() + QStringLiteral("\n") + e.message());
        throw shown;
    } catch (const std::exception &e) {
        Log::dev(QStringLiteral("⚠️ Erreur ouverture base : ") + errorText(e));
        throw;
    }
}

std::shared_ptr<SqliteDatabase> DatabaseCore::_open(const QString &path)
{
    auto db = std::make_shared<SqliteDatabase>(path);
    try {
        const int version = db->userVersion(); // the first read: a file that is no database fails here
        checkReadable(*db);
        checkOurs(*db, version, path);
        if (db->isReadOnly())
            throw DatabaseError(SQLITE_READONLY, QStringLiteral("attempt to write a readonly database"));

        const int target = DatabaseSchema::kVersion;
        if (version < target) {
            Transaction tx(*db, TransactionMode::Exclusive);
            int reached = target;
            if (version == 0)
                _onCreate(*db);
            else
                reached = _onUpgrade(*db, version, target);
            if (reached != version)
                db->setUserVersion(reached);
            tx.commit();
        }
        ensureSchemaUpToDate(*db, m_openScope);
    } catch (...) {
        db->close();
        throw;
    }
    ++m_generation;
    m_scansDeferred = m_openScope != RepairScope::Full;
    return db;
}

void DatabaseCore::init()
{
    database();
}

void DatabaseCore::initForStartup()
{
    {
        QMutexLocker lock(&m_mutex);
        m_openScope = RepairScope::StructureOnly;
    }
    const auto restore = qScopeGuard([this] {
        QMutexLocker lock(&m_mutex);
        m_openScope = RepairScope::Full;
    });
    database();
}

void DatabaseCore::finishDeferredRepairs()
{
    QString path;
    quint64 generation = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_scansDeferred || !m_db || !m_db->isOpen())
            return;
        path = m_db->path();
        generation = m_generation;
    }
    const auto check = [path] {
        try {
            if (!QFileInfo::exists(path))
                return false;   // moved away: its next open repairs in full
            SqliteDatabase reader(path);
            reader.execute(QStringLiteral("PRAGMA query_only = 1"));
            return dataRepairsPending(reader);
        } catch (const std::exception &e) {
            Log::dev(QStringLiteral("⚠️ [DB] Vérification différée : ") + errorText(e));
            return true;   // let the full pass find out, on the application's connection
        }
    };
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        _afterDeferredCheck(generation, check());
        return;
    }
    QThreadPool::globalInstance()->start([check, generation, app] {
        const bool pending = check();
        QMetaObject::invokeMethod(
            app, [generation, pending] { DatabaseCore::instance()._afterDeferredCheck(generation, pending); },
            Qt::QueuedConnection);
    });
}

void DatabaseCore::_afterDeferredCheck(quint64 generation, bool pending)
{
    std::shared_ptr<SqliteDatabase> db;
    {
        QMutexLocker lock(&m_mutex);
        // Closed or reopened since: a later open makes the whole pass.
        if (generation != m_generation || !m_scansDeferred || !m_db || !m_db->isOpen())
            return;
        m_scansDeferred = false;
        db = m_db;
    }
    if (!pending) {
        Log::console(QStringLiteral("✅ [DB] ensureSchemaUpToDate terminé"));
        return;
    }
    try {
        ensureSchemaUpToDate(*db);
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ [DB] Réparation différée : ") + errorText(e));
    }
}

void DatabaseCore::close()
{
    QMutexLocker lock(&m_mutex);
    if (m_db)
        m_db->close();
    m_db.reset();
    m_scansDeferred = false;
}

Row DatabaseCore::withUpdatedAt(const Row &row)
{
    Row copy = row;
    copy.insert(kUpdatedAt, Clock::nowMs());
    return copy;
}

QString DatabaseCore::genUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString DatabaseCore::assetsDataDir()
{
    return KnownFolders::executableDir() + QStringLiteral("/assets/data");
}

// ======================================================================
// Creation and seeds

void DatabaseCore::_onCreate(SqliteDatabase &db)
{
    Log::dev(QStringLiteral("🧩 Création initiale de la base (v14)..."));
    for (const QString &table : DatabaseSchema::tables())
        db.execute(DatabaseSchema::createTableSql(table, false));
    for (const QString &table : DatabaseSchema::stampedTables())
        db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_%1_updated_at ON %1(updated_at);").arg(table));
    for (const QString &sql : DatabaseSchema::creationIndexSql())
        db.execute(sql);
    _initTimestamps(db);
    _seedEspeces(db);
    _seedTacheTypes(db);
    Log::dev(QStringLiteral("✅ Base créée avec succès !"));
}

int DatabaseCore::_onUpgrade(SqliteDatabase &db, int oldVersion, int newVersion)
{
    SchemaUpgrader::upgrade(db, oldVersion, newVersion);
    return newVersion;
}

void DatabaseCore::_initTimestamps(SqliteDatabase &db)
{
    const qint64 now = Clock::nowMs();
    for (const QString &table : DatabaseSchema::stampedTables())
        db.execute(QStringLiteral("UPDATE %1 SET created_at = ?, updated_at = ? WHERE created_at = 0 OR created_at IS NULL")
                       .arg(table),
                   {now, now});
}

void DatabaseCore::_seedEspeces(SqliteDatabase &db)
{
    try {
        const Json pack = parseJson(readAsset(QStringLiteral("especes_pack_v1.json")));
        if (pack.is_object() && pack.contains("especes") && pack["especes"].is_array())
            _seedFromPackV1(db, pack);
        Log::dev(QStringLiteral("🌱 Fiches espèces (pack v1) importées à la création."));
    } catch (const std::exception &e) {
        Log::dev(QStringLiteral("⚠️ Import espèces initial impossible : ") + errorText(e));
    }
}

void DatabaseCore::_seedFromPackV1(SqliteDatabase &db, const Json &pack)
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

void DatabaseCore::_seedTacheTypes(SqliteDatabase &db)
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
        Log::dev(QStringLiteral("🌱 [_seedTacheTypes] %1 types (INSERT OR IGNORE).").arg(techniques.size()));
    } catch (const std::exception &e) {
        Log::dev(QStringLiteral("⚠️ [_seedTacheTypes] ") + errorText(e));
    }
}

// ======================================================================
// Repair pass

void DatabaseCore::ensureSchemaUpToDate(SqliteDatabase &db, RepairScope scope)
{
    // The full scans of the data may wait until the home page is shown (see
    // initForStartup); the structure never does.
    const bool scans = scope == RepairScope::Full;
    const auto createIfMissing = [&db](const char *table) {
        db.execute(DatabaseSchema::createTableSql(QLatin1String(table), true));
    };
    // A step may fail alone, but once SQLite has rolled back the whole
    // transaction (an upgrade's) nothing after it may pass for repaired.
    const auto guarded = [&db](const auto &step, const auto &onError) {
        try {
            step();
        } catch (const std::exception &e) {
            if (db.transactionLost())
                throw;
            onError(errorText(e));
        }
    };
    const qint64 now = Clock::nowMs();

    // 1. Tables of later versions. `notifications` belongs here too: every
    // tree or work deletion cleans its reminders and would fail without it.
    for (const char *t : {"espece_document", "documents", "deletion_log", "notifications"})
        createIfMissing(t);

    // 2. Base columns.
    const QStringList baseTables = {QStringLiteral("bonsai"),   QStringLiteral("pot"),        QStringLiteral("travail"),
                                    QStringLiteral("photo"),    QStringLiteral("substrat"),   QStringLiteral("tache_type"),
                                    QStringLiteral("travaux_substrat"), QStringLiteral("espece"),
                                    QStringLiteral("espece_document")};
    for (const QString &table : baseTables) {
        addColumnIfMissing(db, table, QStringLiteral("uuid"), QStringLiteral("TEXT"));
        addColumnIfMissing(db, table, QStringLiteral("created_at"), QStringLiteral("INTEGER DEFAULT 0"));
        addColumnIfMissing(db, table, QStringLiteral("updated_at"), QStringLiteral("INTEGER DEFAULT 0"));
    }

    // 3. Link and data columns.
    static const QList<std::tuple<const char *, const char *, const char *>> columns = {
        {"bonsai", "cover_photo_uuid", "TEXT"},
        {"bonsai", "pdf_settings_json", "TEXT"},
        {"bonsai", "substrat", "TEXT"},
        {"bonsai", "espece_uuid", "TEXT"},
        {"bonsai", "pot_uuid", "TEXT"},
        {"pot", "cover_photo_uuid", "TEXT"},
        {"espece", "cover_photo_uuid", "TEXT"},
        {"espece", "source_pack", "TEXT"},
        {"espece", "is_from_pack", "INTEGER DEFAULT 0"},
        {"travail", "bonsai_uuid", "TEXT"},
        {"travail", "tache_type_uuid", "TEXT"},
        {"travail", "reminders_json", "TEXT"},
        {"travail", "planned_date", "INTEGER"},
        {"travail", "done_date", "INTEGER"},
        {"travail", "group_uuid", "TEXT"},
        {"travail", "template_step_uuid", "TEXT"},
        {"photo", "bonsai_uuid", "TEXT"},
        {"photo", "pot_uuid", "TEXT"},
        {"photo", "travail_uuid", "TEXT"},
        {"photo", "tache_type_uuid", "TEXT"},
        {"photo", "espece_uuid", "TEXT"},
        {"travaux_substrat", "travail_uuid", "TEXT"},
        {"travaux_substrat", "substrat_uuid", "TEXT"},
        {"tache_type", "categorie", "TEXT DEFAULT 'divers'"},
        {"tache_type", "slug", "TEXT"},
        {"tache_type", "substrat_mode", "TEXT DEFAULT '0'"},
    };
    for (const auto &[table, column, decl] : columns)
        addColumnIfMissing(db, QLatin1String(table), QLatin1String(column), QLatin1String(decl));

    // 4. Care programmes and PDF presets.
    for (const char *t : {"culture_template", "culture_template_step", "bonsai_culture_template", "pdf_presets"})
        createIfMissing(t);
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_pdf_presets_default ON pdf_presets(is_default);"));

    // 5. Legacy work dates.
    if (db.columnExists(QStringLiteral("travail"), QStringLiteral("date"))) {
        guarded(
            [&] {
                db.execute(QStringLiteral("UPDATE travail SET planned_date = date WHERE planned_date IS NULL;"));
                db.execute(QStringLiteral("UPDATE travail SET done_date = planned_date WHERE done = 1 AND "
                                          "(done_date IS NULL OR done_date = 0);"));
            },
            [](const QString &err) { Log::dev(QStringLiteral("⚠️ Backfill planned_date/done_date : ") + err); });
    }

    // 6. Reminder links.
    guarded(
        [&] {
            db.execute(QStringLiteral("UPDATE notifications SET travail_uuid = payload WHERE isCustom = 0 AND "
                                      "(travail_uuid IS NULL OR travail_uuid = '') AND payload IS NOT NULL AND payload != ''"));
        },
        [](const QString &err) { Log::dev(QStringLiteral("⚠️ Backfill notifications.travail_uuid : ") + err); });

    // 7. Timestamp indexes.
    for (const QString &table : baseTables)
        db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_%1_updated_at ON %1(updated_at);").arg(table));

    // 8. Identifiers with stray spaces. A trimmed key that collides with
    // another row's key fails its statement and leaves both rows as they are.
    for (const auto &[table, cols] : trimmedColumns()) {
        if (!scans)
            break;
        // One scan tells whether any column of the table needs trimming; on
        // a sound database that is all this step costs.
        try {
            if (!hasRows(db, trimCandidateSql(table, cols)))
                continue;
        } catch (const std::exception &) {
            if (db.transactionLost())
                throw;
            continue;
        }
        for (const char *column : cols) {
            try {
                const int n = db.execute(QStringLiteral("UPDATE %1 SET %2 = TRIM(%2) WHERE %2 IS NOT NULL AND %2 != TRIM(%2)")
                                             .arg(QLatin1String(table), QLatin1String(column)));
                if (n > 0)
                    Log::console(QStringLiteral("✂️ [DB] UUID trimé %1.%2 : %3 ligne(s)")
                                     .arg(QLatin1String(table), QLatin1String(column))
                                     .arg(n));
            } catch (const std::exception &) {
                if (db.transactionLost())
                    throw;
            }
        }
    }

    // 9. A work's photos carry the work's task type.
    guarded(
        [&] {
            if (!scans)
                return;
            const int n = db.execute(QStringLiteral(
                "UPDATE photo SET tache_type_uuid = t.tache_type_uuid "
                "FROM travail t JOIN tache_type tt ON tt.uuid = t.tache_type_uuid WHERE ") + kPhotoTypeMismatch);
            if (n > 0)
                Log::console(QStringLiteral("🔧 [DB] photo.tache_type_uuid recalibré : %1 photo(s)").arg(n));
        },
        [](const QString &err) { Log::console(QStringLiteral("⚠️ [DB] recalibrage photo.tache_type_uuid : ") + err); });

    // 10. Duplicate reminders: the oldest row of each uuid stays.
    guarded(
        [&] {
            const int n = db.execute(QStringLiteral(
                "DELETE FROM notifications WHERE uuid IS NOT NULL AND uuid != '' AND rowid NOT IN "
                "(SELECT MIN(rowid) FROM notifications WHERE uuid IS NOT NULL AND uuid != '' GROUP BY uuid)"));
            if (n > 0)
                Log::console(QStringLiteral("🧹 [DB] %1 notification(s) dupliquée(s) supprimées").arg(n));
        },
        [](const QString &err) { Log::console(QStringLiteral("⚠️ [DB] Déduplication notifications : ") + err); });

    // 11.
    guarded(
        [&] {
            db.execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_notifications_uuid ON notifications(uuid) "
                                      "WHERE uuid IS NOT NULL AND uuid != ''"));
        },
        [](const QString &err) { Log::console(QStringLiteral("⚠️ [DB] Index UNIQUE notifications.uuid : ") + err); });

    // 12. Cover identifiers from cover paths. The photo paths are looked up
    // through one materialised list: `photo.path` has no index, and a
    // per-row scan would be quadratic on a large collection.
    for (const char *t : {"bonsai", "pot", "travail"}) {
        const QString table = QLatin1String(t);
        guarded(
            [&] {
                if (!scans)
                    return;
                const QString candidates = coverUuidCandidatesSql(table);
                if (!hasRows(db, candidates + QStringLiteral(" LIMIT 1")))
                    return;
                const int n = db.execute(QStringLiteral(
                    "UPDATE %1 SET cover_photo_uuid = m.uuid "
                    "FROM (SELECT path, uuid, MIN(rowid) FROM photo WHERE path IN (%2) GROUP BY path) AS m "
                    "WHERE m.path = %1.cover_photo_path AND %1.cover_photo_path != '' "
                    "AND (%1.cover_photo_uuid IS NULL OR %1.cover_photo_uuid = '')").arg(table, candidates));
                if (n > 0)
                    Log::console(QStringLiteral("🔧 [DB] cover_photo_uuid backfillé sur %1 : %2 ligne(s)").arg(table).arg(n));
            },
            [&](const QString &err) {
                Log::console(QStringLiteral("⚠️ [DB] backfill cover_photo_uuid (%1) : %2").arg(table, err));
            });
    }

    // 13-14. Covers that name no photo, replaced by the owner's oldest photo
    // (a NULL time first). `photo.path` has no index: the candidates are
    // narrowed first (for works, a cover that is one of the work's own photos
    // is sound), then checked against the photo paths in one pass.
    const auto repairDangling = [&](const QString &table, const QString &pathColumn, const QString &ownerColumn,
                                    const QString &narrowing) {
        if (!scans)
            return 0;
        return db.execute(danglingCoverSql(table, pathColumn, ownerColumn, narrowing,
                                           QStringLiteral("UPDATE %1 SET (%2, cover_photo_uuid) = (SELECT p.path, p.uuid "
                                                          "FROM photo p WHERE p.%3 = %1.uuid ORDER BY p.created_at, "
                                                          "p.rowid LIMIT 1), updated_at = ?")
                                               .arg(table, pathColumn, ownerColumn)),
                          {now});
    };
    guarded(
        [&] {
            const int n = repairDangling(QStringLiteral("travail"), QStringLiteral("cover_photo_path"),
                                         QStringLiteral("travail_uuid"), kWorkCoverNarrowing);
            if (n > 0)
                Log::console(QStringLiteral("🔧 [DB] cover_photo_path travail réparé : %1 ligne(s)").arg(n));
        },
        [](const QString &err) { Log::console(QStringLiteral("⚠️ [DB] Réparation cover_photo_path travail : ") + err); });
    guarded(
        [&] {
            const int n = repairDangling(QStringLiteral("espece"), QStringLiteral("photo_path"),
                                         QStringLiteral("espece_uuid"), QString());
            if (n > 0)
                Log::console(QStringLiteral("🔧 [DB] photo_path espece réparé : %1 ligne(s)").arg(n));
        },
        [](const QString &err) { Log::console(QStringLiteral("⚠️ [DB] Réparation photo_path espece : ") + err); });

    // 15. Species cover identifiers.
    guarded(
        [&] {
            const int n = db.execute(QStringLiteral(
                "UPDATE espece SET cover_photo_uuid = (SELECT p.uuid FROM photo p WHERE p.espece_uuid = espece.uuid "
                "AND p.type = 'espece_cover' LIMIT 1) "
                "WHERE (cover_photo_uuid IS NULL OR cover_photo_uuid = '') AND photo_path IS NOT NULL AND photo_path != ''"));
            if (n > 0)
                Log::console(QStringLiteral("🔧 [DB] cover_photo_uuid backfillé sur espece : %1 ligne(s)").arg(n));
        },
        [](const QString &err) { Log::console(QStringLiteral("⚠️ [DB] backfill cover_photo_uuid (espece) : ") + err); });

    // 16. Unique substrate names, while no two substrates share one.
    guarded([&] { db.execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_substrat_nom ON substrat(nom)")); },
            [](const QString &err) { Log::dev(QStringLiteral("⚠️ [DB] Index UNIQUE substrat.nom : ") + err); });

    // 17. Library page references.
    createIfMissing("document_topic_types");
    createIfMissing("document_topics");
    if (!db.columnExists(QStringLiteral("document_topics"), QStringLiteral("note"))) {
        db.execute(QStringLiteral("ALTER TABLE document_topics ADD COLUMN note TEXT;"));
        Log::dev(QStringLiteral("🆕 Colonne note ajoutée à document_topics"));
    }

    // 18.
    for (const char *sql : {
             "CREATE INDEX IF NOT EXISTS idx_document_topics_doc ON document_topics(document_uuid);",
             "CREATE INDEX IF NOT EXISTS idx_document_topics_type ON document_topics(topic_type_uuid);",
             "CREATE INDEX IF NOT EXISTS idx_document_topics_espece ON document_topics(espece_uuid);",
             "CREATE INDEX IF NOT EXISTS idx_travail_bonsai_uuid ON travail(bonsai_uuid);",
             "CREATE INDEX IF NOT EXISTS idx_travail_planned_date ON travail(planned_date);",
             "CREATE INDEX IF NOT EXISTS idx_travail_done ON travail(done);",
             "CREATE INDEX IF NOT EXISTS idx_photo_bonsai_uuid ON photo(bonsai_uuid);",
             "CREATE INDEX IF NOT EXISTS idx_photo_travail_uuid ON photo(travail_uuid);",
             "CREATE INDEX IF NOT EXISTS idx_travaux_substrat_travail ON travaux_substrat(travail_uuid);",
             "CREATE INDEX IF NOT EXISTS idx_bonsai_nom ON bonsai(nom COLLATE NOCASE);",
         })
        db.execute(QLatin1String(sql));

    if (scans)
        Log::console(QStringLiteral("✅ [DB] ensureSchemaUpToDate terminé"));
}

bool DatabaseCore::dataRepairsPending(SqliteDatabase &db)
{
    for (const auto &[table, cols] : trimmedColumns())
        if (hasRows(db, trimCandidateSql(table, cols)))
            return true;
    if (hasRows(db, QStringLiteral("SELECT 1 FROM photo JOIN travail t JOIN tache_type tt ON tt.uuid = t.tache_type_uuid "
                                   "WHERE ") + kPhotoTypeMismatch + QStringLiteral(" LIMIT 1")))
        return true;
    for (const char *t : {"bonsai", "pot", "travail"}) {
        const QString candidates = coverUuidCandidatesSql(QLatin1String(t));
        if (hasRows(db, candidates + QStringLiteral(" LIMIT 1"))
            && hasRows(db, QStringLiteral("SELECT 1 FROM photo WHERE path IN (%1) LIMIT 1").arg(candidates)))
            return true;
    }
    const auto dangling = [&db](const QString &table, const QString &pathColumn, const QString &ownerColumn,
                                const QString &narrowing) {
        return hasRows(db, danglingCoverSql(table, pathColumn, ownerColumn, narrowing,
                                            QStringLiteral("SELECT 1 FROM %1").arg(table))
                               + QStringLiteral(" LIMIT 1"));
    };
    return dangling(QStringLiteral("travail"), QStringLiteral("cover_photo_path"), QStringLiteral("travail_uuid"),
                    kWorkCoverNarrowing)
           || dangling(QStringLiteral("espece"), QStringLiteral("photo_path"), QStringLiteral("espece_uuid"), QString());
}

// ======================================================================
// Timestamps and paths

void DatabaseCore::ensureTimestamps(SqliteDatabase &db)
{
    const qint64 now = Clock::nowMs();
    for (const char *t : {"bonsai", "pot", "travail", "photo", "substrat", "tache_type", "travaux_substrat", "espece",
                          "pdf_presets"}) {
        const QString table = QLatin1String(t);
        try {
            db.execute(QStringLiteral("UPDATE %1 SET created_at = ? WHERE created_at IS NULL OR created_at = 0").arg(table),
                       {now});
            db.execute(QStringLiteral("UPDATE %1 SET updated_at = ? WHERE updated_at IS NULL OR updated_at = 0").arg(table),
                       {now});
            db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_%1_updated_at ON %1(updated_at);").arg(table));
        } catch (const std::exception &e) {
            if (db.transactionLost())
                throw;
            Log::dev(QStringLiteral("⚠️ ensureTimestamps sur %1 : %2").arg(table, errorText(e)));
        }
    }
    db.execute(QStringLiteral(R"(
UPDATE photo SET created_at = (
  SELECT CASE
    WHEN travail.done = 1 AND travail.done_date IS NOT NULL AND travail.done_date != 0 THEN travail.done_date
    WHEN travail.planned_date IS NOT NULL AND travail.planned_date != 0 THEN travail.planned_date
    ELSE 0 END
  FROM travail WHERE travail.uuid = photo.travail_uuid)
WHERE type = 'travail' AND travail_uuid IS NOT NULL AND travail_uuid != '')"));
    Log::dev(QStringLiteral("✅ Timestamps vérifiés et synchronisés"));
}

void DatabaseCore::migrateAbsolutePathsToRelative()
{
    auto db = database();
    const QString photo = firstValue(*db, QStringLiteral(
        "SELECT path FROM photo WHERE path IS NOT NULL AND path != '' LIMIT 1"));
    const QString travail = firstValue(*db, QStringLiteral(
        "SELECT cover_photo_path FROM travail WHERE cover_photo_path IS NOT NULL AND cover_photo_path != '' LIMIT 1"));
    const QString bonsai = firstValue(*db, QStringLiteral(
        "SELECT cover_photo_path FROM bonsai WHERE cover_photo_path IS NOT NULL AND cover_photo_path != '' LIMIT 1"));
    // Library thumbnails were long stored absolute while the pictures were
    // already relative: the probe of the pictures alone would keep them
    // pointing at a former root.
    const bool absoluteThumbnail = db->tableExists(QStringLiteral("documents"))
        && hasRows(*db, QStringLiteral("SELECT 1 FROM documents WHERE thumbnail_path LIKE '/%' OR "
                                       "thumbnail_path LIKE '\\%' OR thumbnail_path LIKE '_:%' LIMIT 1"));
    if (photo.isEmpty() && travail.isEmpty() && bonsai.isEmpty() && !absoluteThumbnail)
        return;
    if (!needsMigration(photo) && !needsMigration(travail) && !needsMigration(bonsai) && !absoluteThumbnail) {
        Log::console(QStringLiteral("✅ [DB] Chemins déjà relatifs (photo/travail/bonsai), migration SAF ignorée."));
        return;
    }
    const auto shown = [](const QString &v) { return v.isEmpty() ? QStringLiteral("null") : v; };
    Log::console(QStringLiteral("🔄 [DB] Migration chemins absolus → relatifs (photo=%1 travail=%2 bonsai=%3)...")
                     .arg(shown(photo), shown(travail), shown(bonsai)));

    struct Change
    {
        QString table, column;
        qint64 rowid;
        QString value;
    };
    QList<Change> changes;
    for (const PathColumn &pc : kPathColumns) {
        const QString table = QLatin1String(pc.table);
        const QString column = QLatin1String(pc.column);
        try {
            if (!db->columnExists(table, column))
                continue;
            // Absolute on Linux ("/…"), a Windows drive ("C:…") or share
            // ("\\server\…"), or the Android storage prefix.
            const QList<Row> rows = db->query(
                QStringLiteral("SELECT rowid AS rid, %2 AS v FROM %1 WHERE %2 IS NOT NULL AND %2 != '' AND "
                               "(%2 LIKE '/%' OR %2 LIKE '\\%' OR %2 LIKE '_:%' OR %2 LIKE 'storage/emulated/%')")
                    .arg(table, column));
            for (const Row &r : rows) {
                const auto rel = relativeForm(r.value(QStringLiteral("v")).toString());
                if (!rel)
                    continue;
                const QString value = (table == QLatin1String("documents") && column == QLatin1String("file_path"))
                                          ? lastPiece(*rel)
                                          : *rel;
                changes.append({table, column, r.value(QStringLiteral("rid")).toLongLong(), value});
            }
        } catch (const std::exception &e) {
            Log::console(QStringLiteral("⚠️ [DB] Lecture %1.%2 : %3").arg(table, column, errorText(e)));
        }
    }

    if (changes.isEmpty()) {
        Log::console(QStringLiteral("✅ [DB] Migration SAF : aucun chemin absolu trouvé."));
        return;
    }
    db->transaction(
        [&] {
            for (const Change &c : changes)
                db->execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(c.table, c.column),
                            {c.value, c.rowid});
        },
        TransactionMode::Immediate);
    Log::console(QStringLiteral("✅ [DB] Migration SAF terminée : %1 chemin(s) converti(s).").arg(changes.size()));
}

// ======================================================================
// Backups

void DatabaseCore::backupTo(const QString &targetPath)
{
    auto db = database();
    // The copy is written beside the target and renamed over it only once it
    // is complete, so a failing copy (a full disk) never costs the previous one.
    const QString part = targetPath + QStringLiteral(".part");
    removeIfPresent(part); // VACUUM INTO refuses a target that exists
    try {
        db->execute(QStringLiteral("VACUUM INTO ?"), {part});
        syncFile(part);
        if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(targetPath).constData()) != 0)
            throw AppError(QStringLiteral("❌ Impossible de remplacer « %1 » : %2")
                               .arg(targetPath, QString::fromLocal8Bit(std::strerror(errno))));
        Log::dev(QStringLiteral("💾 DB sauvegardée via VACUUM INTO"));
        return;
    } catch (const std::exception &e) {
        QFile::remove(part);
        Log::dev(QStringLiteral("⚠️ VACUUM INTO non supporté (%1) → fallback copie fichier").arg(errorText(e)));
    }
    try {
        db->execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    } catch (const std::exception &) {
    }
    AppFile::copyFileAtomically(db->path(), targetPath);
    Log::dev(QStringLiteral("💾 DB sauvegardée via copie fichier"));
}
