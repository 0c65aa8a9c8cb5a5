#include "storage/database_core.h"

#include "platform/clock.h"
#include "platform/known_folders.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_refusal.h"
#include "storage/database_schema.h"
#include "storage/database_seed.h"
#include "storage/safe_file.h"
#include "storage/schema_repair.h"
#include "storage/schema_upgrader.h"
#include "storage/stored_path_columns.h"
#include "storage/work_folder.h"
#include "utils/background_pools.h"
#include "utils/log.h"
#include "utils/seam.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QThreadPool>
#include <QUuid>
#include <sqlite3.h>

#include <optional>

namespace ormelune {

namespace {

const QString kUpdatedAt = QStringLiteral("updated_at");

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
        throw AppError::forGrower(
            QStringLiteral("La base « %1 » a été créée par une version plus récente de l’application "
                           "(version %2 de la base, celle-ci s’arrête à la version %3). Elle a été laissée "
                           "telle quelle : mettez Ormelune à jour pour l’ouvrir.")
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
        throw AppError::forGrower(
            QStringLiteral("Le fichier « %1 » n’est pas une base Ormelune (il contient d’autres tables : "
                           "%2). Il a été laissé tel quel.")
                .arg(path, foreign.join(QStringLiteral(", "))));
}

// ---- path migration helpers

bool needsMigration(const QString &path)
{
    return !path.isEmpty() && (!AppPaths::isRelative(path) || path.startsWith(QLatin1String("storage/emulated/")));
}

QString firstValue(SqliteDatabase &db, const QString &sql)
{
    const QList<Row> rows = db.query(sql);
    return rows.isEmpty() ? QString() : rows.first().entries().first().second.toString();
}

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

ORMELUNE_SEAM(DeferredPassHook, void());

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
        // A collection whose disk has gone is not made anew at the empty
        // mount point.
        if (!QFileInfo::exists(path))
            AppPaths::requireRoot();
        LOG_DEV(Info, QStringLiteral("📘 Base utilisée : ") + path);
        LOG_DEV(Info, QStringLiteral("📁 Emplacement absolu : ") + QFileInfo(path).absoluteFilePath());
        auto db = open(path);
        m_db = db;
        return db;
    } catch (const DatabaseError &e) {
        const DatabaseError shown = DatabaseRefusal::forOpen(e, path);
        LOG_DEV(Warning,
                QStringLiteral("⚠️ Erreur ouverture base : ") + shown.message() + QStringLiteral("\n")
                    + e.message());
        throw shown;
    } catch (const std::exception &e) {
        LOG_DEV(Warning, QStringLiteral("⚠️ Erreur ouverture base : ") + errorText(e));
        throw;
    }
}

std::shared_ptr<SqliteDatabase> DatabaseCore::open(const QString &path)
{
    // Before the first statement: a repair, an upgrade or an import sorts
    // and journals on the collection's disk, not in the system's temporary
    // folder.
    WorkFolder::useForSqlite();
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
                onCreate(*db);
            else
                reached = onUpgrade(*db, version, target);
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
                return false; // moved away: its next open repairs in full
            SqliteDatabase reader(path);
            reader.execute(QStringLiteral("PRAGMA query_only = 1"));
            return dataRepairsPending(reader);
        } catch (const std::exception &e) {
            LOG_DEV(Warning, QStringLiteral("⚠️ [DB] Vérification différée : ") + errorText(e));
            return true; // let the full pass find out, on the application's connection
        }
    };
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        afterDeferredCheck(generation, check());
        return;
    }
    BackgroundPools::reads()->start([check, generation, app] {
        const bool pending = check();
        QMetaObject::invokeMethod(
            app, [generation, pending] { DatabaseCore::instance().afterDeferredCheck(generation, pending); },
            Qt::QueuedConnection);
    });
}

void DatabaseCore::afterDeferredCheck(quint64 generation, bool pending)
{
    std::shared_ptr<SqliteDatabase> db;
    std::optional<Transaction> pass;
    {
        QMutexLocker lock(&m_mutex);
        // Closed or reopened since: a later open makes the whole pass.
        if (generation != m_generation || !m_scansDeferred || !m_db || !m_db->isOpen())
            return;
        // A job on a worker (an import, a group entry's save) may hold the
        // connection for minutes: the pass would stop the window until the
        // job ends, and give up after a few seconds. The repairs stay owed,
        // and the next open makes them. Whether a job holds it and taking it
        // for the pass are one step: a job starting in between would have
        // the pass wait for it all the same. A job starting later waits for
        // the pass instead.
        if (pending) {
            try {
                pass.emplace(*m_db, TransactionMode::Immediate, Transaction::IfFree{});
            } catch (const std::exception &e) {
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ [DB] Réparation différée : ") + errorText(e));
                return;
            }
            if (!pass->began()) {
                LOG_CONSOLE(Info,
                            QStringLiteral("⏳ [DB] Réparations différées laissées à la prochaine ouverture : une "
                                           "opération en cours occupe la collection"));
                return;
            }
        }
        if (!pending)
            m_scansDeferred = false;
        db = m_db;
    }
    if (!pending) {
        LOG_CONSOLE(Info, QStringLiteral("✅ [DB] ensureSchemaUpToDate terminé"));
        return;
    }
    if (const auto hook = DeferredPassHook::get())
        hook();
    try {
        ensureSchemaUpToDate(*db);
        pass->commit();
    } catch (const std::exception &e) {
        // Rolled back whole: the scans stay owed to the next call.
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ [DB] Réparation différée : ") + errorText(e));
        return;
    }
    QMutexLocker lock(&m_mutex);
    if (generation == m_generation)
        m_scansDeferred = false;
}

void DatabaseCore::setDeferredPassHookForTesting(std::function<void()> hook)
{
    DeferredPassHook::set(std::move(hook));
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
    return KnownFolders::assetsDir() + QStringLiteral("/data");
}

// ======================================================================
// Creation and seeds

void DatabaseCore::onCreate(SqliteDatabase &db)
{
    LOG_DEV(Info, QStringLiteral("🧩 Création initiale de la base (v14)..."));
    for (const QString &table : DatabaseSchema::tables())
        db.execute(DatabaseSchema::createTableSql(table, false));
    for (const QString &table : DatabaseSchema::stampedTables())
        db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_%1_updated_at ON %1(updated_at);").arg(table));
    for (const QString &sql : DatabaseSchema::creationIndexSql())
        db.execute(sql);
    initTimestamps(db);
    DatabaseSeed::seedEspeces(db);
    DatabaseSeed::seedTacheTypes(db);
    LOG_DEV(Info, QStringLiteral("✅ Base créée avec succès !"));
}

int DatabaseCore::onUpgrade(SqliteDatabase &db, int oldVersion, int newVersion)
{
    SchemaUpgrader::upgrade(db, oldVersion, newVersion);
    return newVersion;
}

void DatabaseCore::initTimestamps(SqliteDatabase &db)
{
    const qint64 now = Clock::nowMs();
    for (const QString &table : DatabaseSchema::stampedTables())
        db.execute(
            QStringLiteral("UPDATE %1 SET created_at = ?, updated_at = ? WHERE created_at = 0 OR created_at IS NULL")
                .arg(table),
            {now, now});
}

// ======================================================================
// Repair pass

void DatabaseCore::ensureSchemaUpToDate(SqliteDatabase &db, RepairScope scope)
{
    // The full scans of the data may wait until the home page is shown (see
    // initForStartup); the structure never does.
    SchemaRepair::ensureSchemaUpToDate(db, scope == RepairScope::Full);
}

bool DatabaseCore::dataRepairsPending(SqliteDatabase &db)
{
    return SchemaRepair::dataRepairsPending(db);
}

// ======================================================================
// Timestamps and paths

void DatabaseCore::ensureTimestamps(SqliteDatabase &db)
{
    const qint64 now = Clock::nowMs();
    for (const char *t :
         {"bonsai", "pot", "travail", "photo", "substrat", "tache_type", "travaux_substrat", "espece", "pdf_presets"}) {
        const QString table = QLatin1String(t);
        try {
            db.execute(
                QStringLiteral("UPDATE %1 SET created_at = ? WHERE created_at IS NULL OR created_at = 0").arg(table),
                {now});
            db.execute(
                QStringLiteral("UPDATE %1 SET updated_at = ? WHERE updated_at IS NULL OR updated_at = 0").arg(table),
                {now});
            db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_%1_updated_at ON %1(updated_at);").arg(table));
        } catch (const std::exception &e) {
            if (db.transactionLost())
                throw;
            LOG_DEV(Warning, QStringLiteral("⚠️ ensureTimestamps sur %1 : %2").arg(table, errorText(e)));
        }
    }
    // Only the photos whose date differs are written: on a large collection
    // rewriting every work picture's row took seconds at every export and
    // import.
    db.execute(QStringLiteral(R"(
UPDATE photo SET created_at = (
  SELECT CASE
    WHEN travail.done = 1 AND travail.done_date IS NOT NULL AND travail.done_date != 0 THEN travail.done_date
    WHEN travail.planned_date IS NOT NULL AND travail.planned_date != 0 THEN travail.planned_date
    ELSE 0 END
  FROM travail WHERE travail.uuid = photo.travail_uuid)
WHERE type = 'travail' AND travail_uuid IS NOT NULL AND travail_uuid != ''
  AND created_at IS NOT (
  SELECT CASE
    WHEN travail.done = 1 AND travail.done_date IS NOT NULL AND travail.done_date != 0 THEN travail.done_date
    WHEN travail.planned_date IS NOT NULL AND travail.planned_date != 0 THEN travail.planned_date
    ELSE 0 END
  FROM travail WHERE travail.uuid = photo.travail_uuid))"));
    LOG_DEV(Info, QStringLiteral("✅ Timestamps vérifiés et synchronisés"));
}

void DatabaseCore::migrateAbsolutePathsToRelative()
{
    auto db = database();
    const QString photo =
        firstValue(*db, QStringLiteral("SELECT path FROM photo WHERE path IS NOT NULL AND path != '' LIMIT 1"));
    const QString travail = firstValue(*db,
                                       QStringLiteral("SELECT cover_photo_path FROM travail WHERE cover_photo_path IS "
                                                      "NOT NULL AND cover_photo_path != '' LIMIT 1"));
    const QString bonsai = firstValue(*db,
                                      QStringLiteral("SELECT cover_photo_path FROM bonsai WHERE cover_photo_path IS "
                                                     "NOT NULL AND cover_photo_path != '' LIMIT 1"));
    // Library thumbnails were long stored absolute while the pictures were
    // already relative: the probe of the pictures alone would keep them
    // pointing at a former root.
    const bool absoluteThumbnail = db->tableExists(QStringLiteral("documents"))
        && !db->query(QStringLiteral("SELECT 1 FROM documents WHERE thumbnail_path LIKE '/%' OR "
                                     "thumbnail_path LIKE '\\%' OR thumbnail_path LIKE '_:%' LIMIT 1"))
                .isEmpty();
    // The species sheet long stored its attachments absolute, under the
    // root: they are converted once, whatever the pictures' form.
    QString rootPrefix = QDir::fromNativeSeparators(AppPaths::cachedRoot().value_or(QString()));
    while (rootPrefix.endsWith(QLatin1Char('/')))
        rootPrefix.chop(1);
    const bool absoluteAttachment = !rootPrefix.isEmpty() && db->tableExists(QStringLiteral("espece_document"))
        && !db->query(QStringLiteral("SELECT 1 FROM espece_document WHERE instr(path, ?) = 1 LIMIT 1"),
                      {rootPrefix + QLatin1Char('/')})
                .isEmpty();
    const bool otherAbsolute = absoluteThumbnail || absoluteAttachment;
    if (photo.isEmpty() && travail.isEmpty() && bonsai.isEmpty() && !otherAbsolute)
        return;
    if (!needsMigration(photo) && !needsMigration(travail) && !needsMigration(bonsai) && !otherAbsolute) {
        LOG_CONSOLE(
            Info,
            QStringLiteral("✅ [DB] Chemins déjà relatifs (photo/travail/bonsai), migration des chemins ignorée."));
        return;
    }
    const auto shown = [](const QString &v) { return v.isEmpty() ? QStringLiteral("null") : v; };
    LOG_CONSOLE(Info,
                QStringLiteral("🔄 [DB] Migration chemins absolus → relatifs (photo=%1 travail=%2 bonsai=%3)...")
                    .arg(shown(photo), shown(travail), shown(bonsai)));

    struct Change
    {
        QString table, column;
        qint64 rowid;
        QString value;
    };
    QList<Change> changes;
    for (const StoredPathColumn &pc : StoredPathColumns::all()) {
        const QString &table = pc.table;
        const QString &column = pc.column;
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
                const QString value = pc.role == StoredPathColumn::Role::LibraryDocument ? lastPiece(*rel) : *rel;
                changes.append({table, column, r.value(QStringLiteral("rid")).toLongLong(), value});
            }
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ [DB] Lecture %1.%2 : %3").arg(table, column, errorText(e)));
        }
    }

    if (changes.isEmpty()) {
        LOG_CONSOLE(Info, QStringLiteral("✅ [DB] Migration des chemins : aucun chemin absolu trouvé."));
        return;
    }
    db->transaction(
        [&] {
            for (const Change &c : changes)
                db->execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(c.table, c.column),
                            {c.value, c.rowid});
        },
        TransactionMode::Immediate);
    LOG_CONSOLE(
        Info, QStringLiteral("✅ [DB] Migration des chemins terminée : %1 chemin(s) converti(s).").arg(changes.size()));
}

// ======================================================================
// Backups

namespace {

QString unfinishedBackupPath(const QString &targetPath)
{
    return targetPath + QStringLiteral(".part");
}

} // namespace

bool DatabaseCore::removeUnfinishedBackup(const QString &targetPath)
{
    const QString part = unfinishedBackupPath(targetPath);
    const QFileInfo info(part);
    if (!info.isFile() || info.isSymLink())
        return false;
    if (!AppFile::deleteFileWithin(part, info.absolutePath()))
        return false;
    LOG_CONSOLE(Info, QStringLiteral("🧹 Copie inachevée supprimée : ") + part);
    return true;
}

void DatabaseCore::backupTo(const QString &targetPath)
{
    auto db = database();
    // The copy is written beside the target and takes its place only once it
    // is complete, so a failing copy (a full disk) never costs the previous
    // one. Only VACUUM INTO, which reads the database in one transaction,
    // makes a copy that is consistent: a raw copy of the file could catch a
    // write half made, so when it fails there is no copy at all.
    const QString part = unfinishedBackupPath(targetPath);
    if (QFileInfo(part).isFile() && !QFile::remove(part)) // VACUUM INTO refuses a target that exists
        throw AppError::forGrower(QStringLiteral("Impossible de supprimer « %1 »").arg(part));
    try {
        db->execute(QStringLiteral("VACUUM INTO ?"), {part});
    } catch (const DatabaseError &e) {
        QFile::remove(part);
        const DatabaseError shown = DatabaseRefusal::forCopy(e, targetPath);
        LOG_DEV(Warning,
                QStringLiteral("⚠️ Copie de la base impossible : ") + shown.message() + QStringLiteral(" (")
                    + e.message() + QStringLiteral(")"));
        throw shown;
    }
    try {
        SafeFile::commit(part, targetPath);
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    LOG_DEV(Info, QStringLiteral("💾 DB sauvegardée via VACUUM INTO"));
}

} // namespace ormelune
