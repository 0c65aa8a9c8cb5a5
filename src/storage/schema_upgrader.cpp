/*
 * Brings an older database file to the current schema through a ladder of version checks, oldest
 * first, each handing the same handle to one migration step. Steps that change a table's shape
 * build the new form, copy the rows with a generated SELECT that tolerates columns the old table
 * lacks, then drop the old table. Rows without a key are given one before they are copied, because
 * the copies filter or compare by uuid. Once the ladder is done, absent tables are created and
 * DatabaseCore's repair and timestamp passes finish the work.
 */
#include "storage/schema_upgrader.h"

#include "platform/clock.h"
#include "storage/database_core.h"
#include "storage/database_schema.h"
#include "storage/upgrade_sql.h"
#include "storage/uuid_key_migration.h"
#include "utils/log.h"

#include <QRegularExpression>

namespace ormelune {

// Both ids are matched literally against tache_type.uuid, so the merge acts on these two rows
// whatever labels they carry.
const QString SchemaUpgrader::kDuplicateTacheType = QStringLiteral("f2c8b827-5eb3-418c-b8c1-fb31cb1f7f12");
const QString SchemaUpgrader::kTargetTacheType = QStringLiteral("d80ad601-d964-4050-b379-61a5eb7e8561");

namespace {

// `column` when the old table has it, else `absent`.
QString pick(const QStringList &oldColumns, const QString &column, const QString &absent = QStringLiteral("NULL"))
{
    // The result is SQL text for a SELECT list, not a value: a column the old table lacks becomes
    // the literal NULL, which keeps one expression per target column.
    return oldColumns.contains(column) ? column : absent;
}

} // namespace

void SchemaUpgrader::upgrade(SqliteDatabase &db, int oldVersion, int newVersion)
{
    // The checks are independent and not exclusive, so a file enters the ladder at its own version
    // and runs everything after it. A file at 18 skips the steps up to v18 and starts with
    // migrateDocumentReferences; one at 20 runs just uniqueCultureTemplateLinks before the common
    // passes.
    LOG_DEV(Info, QStringLiteral("💾 Migration base SQLite : %1 → %2").arg(oldVersion).arg(newVersion));
    if (oldVersion < 14)
        UuidKeyMigration::run(db);
    if (oldVersion < 15)
        removeLegacyDateColumn(db);
    // Like the v18 branch below, this one just logs and leaves the file unchanged.
    if (oldVersion < 16)
        LOG_DEV(Info, QStringLiteral("🆕 [v16] Migration → tables documents + document_references"));
    if (oldVersion < 17)
        relativizeDocumentFilePaths(db);
    if (oldVersion < 18)
        LOG_DEV(Info, QStringLiteral("🆕 [v18] Migration → document_topic_types + document_topics"));
    if (oldVersion < 19)
        migrateDocumentReferences(db);
    if (oldVersion < 20)
        mergeDuplicateTacheType(db);
    if (oldVersion < 21)
        uniqueCultureTemplateLinks(db);
    // Comes after the versioned steps because they read a missing table as a sign that the file
    // has nothing to carry over.
    ensureCollectionTables(db);
    DatabaseCore &core = DatabaseCore::instance();
    core.ensureSchemaUpToDate(db);
    core.ensureTimestamps(db);
}

// Rebuilds travail in its current form: the legacy date is folded into planned_date, the table is
// renamed aside, a new one is created, the rows are copied over and the old table is dropped. The
// fold has to come first, since the copy takes just the columns that the new table has.
void SchemaUpgrader::removeLegacyDateColumn(SqliteDatabase &db)
{
    LOG_DEV(Info, QStringLiteral("🔄 Migration v15 : suppression colonne date de travail..."));
    try {
        db.transaction([&] {
            // A file without works gets the table in its current form later.
            if (!db.tableExists(QStringLiteral("travail")))
                return;
            // Zero counts as unset on both sides: planned_date 0 with date 5000 becomes 5000,
            // while a planned_date already set wins over date.
            try {
                db.execute(QStringLiteral(
                    "UPDATE travail SET planned_date = date WHERE (planned_date IS NULL OR planned_date = 0)"
                    "   AND date IS NOT NULL AND date != 0"));
            } catch (const DatabaseError &) {
                // A table that never had `date` has nothing to carry over.
            }
            // Works without a key of their own would be left out of the copy.
            if (db.columnExists(QStringLiteral("travail"), QStringLiteral("uuid"))) {
                const int keyed = UpgradeSql::giveRowsUuids(db, QStringLiteral("travail"));
                if (keyed > 0)
                    LOG_DEV(Warning,
                            QStringLiteral("⚠️ [v15] %1 travail(s) sans uuid : uuid généré").arg(keyed));
            }

            // By default SQLite's RENAME TO also rewrites references held by other tables, which
            // would leave them naming _old_travail_v15 after it is dropped. This object lives
            // until the lambda ends, so it spans the rename, the copy and the drop.
            UpgradeSql::RenameScope keepReferences(db);
            db.execute(QStringLiteral("ALTER TABLE travail RENAME TO _old_travail_v15"));
            db.execute(DatabaseSchema::createTableSql(QStringLiteral("travail"), false));
            // The target columns are read back from the new table instead of being written out
            // here, so the copy follows the current definition of travail.
            const QStringList old = UpgradeSql::columnNames(db, QStringLiteral("_old_travail_v15"));
            const QStringList columns = UpgradeSql::columnNames(db, QStringLiteral("travail"));

            // A work with neither planned date nor legacy date is dated by its
            // creation, else 0; a work without tree stays, unlinked.
            QString plannedFallback = QStringLiteral("0");
            // The column is named in the SQL only when the old table has it, as the statement
            // would fail otherwise. With planned_date NULL and created_at 5000, the nested
            // COALESCE yields 5000; without a created_at column it yields 0.
            if (old.contains(QLatin1String("created_at")))
                plannedFallback = QStringLiteral("COALESCE(created_at, 0)");
            QStringList select;
            // Adds exactly one expression per target column, in the same order, because the INSERT
            // pairs the two lists by position. An absent column is inserted as an explicit NULL,
            // which bypasses its DEFAULT, so a column that must not be NULL needs a branch of its
            // own here.
            for (const QString &c : columns) {
                if (c == QLatin1String("planned_date"))
                    select << (old.contains(c) ? QStringLiteral("COALESCE(planned_date, %1)").arg(plannedFallback)
                                               : plannedFallback);
                else if (c == QLatin1String("bonsai_uuid"))
                    select << (old.contains(c) ? QStringLiteral("COALESCE(bonsai_uuid, '')") : QStringLiteral("''"));
                else if (c == QLatin1String("done"))
                    select << (old.contains(c) ? QStringLiteral("COALESCE(done, 0)") : QStringLiteral("0"));
                else
                    select << pick(old, c);
            }
            // This count and the next feed the log and change no row. Each is guarded because its
            // query names a column the old table may lack.
            if (old.contains(QLatin1String("planned_date"))) {
                const qint64 undated = UpgradeSql::count(
                    db, QStringLiteral("SELECT COUNT(*) FROM _old_travail_v15 WHERE planned_date IS NULL"));
                if (undated > 0)
                    LOG_DEV(Warning,
                            QStringLiteral("⚠️ [v15] %1 travail(s) sans date : date de création reprise")
                                .arg(undated));
            }
            if (old.contains(QLatin1String("bonsai_uuid"))) {
                const qint64 orphans = UpgradeSql::count(
                    db,
                    QStringLiteral(
                        "SELECT COUNT(*) FROM _old_travail_v15 WHERE bonsai_uuid IS NULL OR bonsai_uuid = ''"));
                if (orphans > 0)
                    LOG_DEV(Warning, QStringLiteral("⚠️ [v15] %1 travail(s) sans arbre conservé(s)").arg(orphans));
            }
            db.execute(
                QStringLiteral(
                    "INSERT INTO travail (%1) SELECT %2 FROM _old_travail_v15 WHERE uuid IS NOT NULL AND uuid != ''")
                    .arg(columns.join(QStringLiteral(", ")), select.join(QStringLiteral(", "))));
            // The old rows go once the copy has succeeded; a failed INSERT throws before this line
            // is reached.
            db.execute(QStringLiteral("DROP TABLE _old_travail_v15"));
        });
        LOG_DEV(Info, QStringLiteral("✅ Migration v15 : colonne date supprimée"));
    } catch (const std::exception &e) {
        LOG_DEV(Critical, QStringLiteral("❌ Migration v15 échouée : ") + errorText(e));
        // Rethrown so that upgrade stops here and no later step runs on a table left half rebuilt.
        throw;
    }
}

// Cuts absolute paths in documents.file_path down to the bare file name and leaves relative ones
// as stored. A second run finds nothing to change, since a bare name no longer looks absolute. For
// example, C:\Docs\a\soil.pdf is read as C:/Docs/a/soil.pdf and stored as soil.pdf.
void SchemaUpgrader::relativizeDocumentFilePaths(SqliteDatabase &db)
{
    LOG_DEV(Info, QStringLiteral("🔄 Migration v17 : relativisation des file_path documents…"));
    // Files older than the library have no documents to rewrite.
    if (!db.tableExists(QStringLiteral("documents")))
        return;
    // Expects a forward slash after the colon, so it has to be applied after the backslashes have
    // been replaced.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:/"));
    int rewritten = 0;
    try {
        for (const Row &row : db.query(QStringLiteral("SELECT rowid AS r, file_path FROM documents"))) {
            const QVariant stored = row.value(QStringLiteral("file_path"));
            if (!stored.isValid() || stored.toString().isEmpty())
                continue;
            // The slashes are changed on a copy. A relative path such as sub\soil.pdf is skipped
            // below and keeps its backslash in the table.
            const QString path = stored.toString().replace(QLatin1Char('\\'), QLatin1Char('/'));
            // A network path needs no pattern of its own: \\host\share\a.pdf has become
            // //host/share/a.pdf and is caught by the leading slash.
            if (!path.startsWith(QLatin1Char('/')) && !drive.match(path).hasMatch())
                continue;
            // Empty parts are skipped so that a trailing slash does not produce an empty name; a
            // path made of slashes alone leaves no piece and the row stays as it is.
            const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            if (pieces.isEmpty())
                continue;
            // The row is addressed by rowid: a legacy row without uuid is rewritten too.
            db.execute(QStringLiteral("UPDATE documents SET file_path = ? WHERE rowid = ?"),
                       {pieces.last(), row.value(QStringLiteral("r"))});
            ++rewritten;
        }
        LOG_DEV(Info, QStringLiteral("✅ Migration v17 : %1 chemin(s) relativé(s)").arg(rewritten));
    } catch (const std::exception &e) {
        LOG_DEV(Critical, QStringLiteral("❌ Migration v17 échouée : ") + errorText(e));
    }
}

// Moves the rows of document_references into document_topics under the same uuid, then drops the
// old table. The moved rows get a NULL topic type.
void SchemaUpgrader::migrateDocumentReferences(SqliteDatabase &db)
{
    try {
        // The target table and its note column must both be in place before the INSERT names them;
        // a document_topics table already in the file may lack note.
        db.execute(DatabaseSchema::createTableSql(QStringLiteral("document_topics"), true));
        if (!db.columnExists(QStringLiteral("document_topics"), QStringLiteral("note")))
            db.execute(QStringLiteral("ALTER TABLE document_topics ADD COLUMN note TEXT;"));
        if (!db.query(
                   QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name='document_references'"))
                 .isEmpty()) {
            // Every reference is carried over: one without key gets one, one
            // without document stays with an empty link, one without pages
            // points at page 1.
            UpgradeSql::giveRowsUuids(db, QStringLiteral("document_references"));
            const qint64 unlinked = UpgradeSql::count(
                db,
                QStringLiteral(
                    "SELECT COUNT(*) FROM document_references WHERE document_uuid IS NULL OR document_uuid = ''"));
            if (unlinked > 0)
                LOG_DEV(Warning,
                        QStringLiteral("⚠️ [v19] %1 référence(s) sans document conservée(s)").arg(unlinked));
            // Each page bound borrows from the other before falling back to 1: start NULL and end
            // 7 gives 7 to 7, start 3 and end NULL gives 3 to 3. OR IGNORE passes over a row that
            // would break a uniqueness rule of document_topics, so the row already there wins.
            db.execute(QStringLiteral(
                "INSERT OR IGNORE INTO document_topics (uuid, document_uuid, topic_type_uuid, espece_uuid, title, note,"
                " page_start, page_end, created_at, updated_at)"
                " SELECT uuid, COALESCE(document_uuid, ''), NULL, espece_uuid, title, note,"
                " COALESCE(page_start, page_end, 1), COALESCE(page_end, page_start, 1), created_at, updated_at"
                " FROM document_references"));
            // Dropped after the copy; with the table gone, another run takes the other branch and
            // moves nothing.
            db.execute(QStringLiteral("DROP TABLE IF EXISTS document_references;"));
            LOG_DEV(Info, QStringLiteral("✅ [v19] document_references migré → document_topics, table supprimée"));
        } else {
            LOG_DEV(Info, QStringLiteral("✅ [v19] document_references absente — rien à migrer"));
        }
    } catch (const std::exception &e) {
        LOG_DEV(Critical, QStringLiteral("❌ [v19] Migration échouée : ") + errorText(e));
        throw;
    }
}

// Points the rows that use the duplicate type at the target type, then deletes the duplicate.
// After a merge, another run stops at the check for the duplicate row.
void SchemaUpgrader::mergeDuplicateTacheType(SqliteDatabase &db)
{
    if (!db.tableExists(QStringLiteral("tache_type")))
        return;
    if (db.query(QStringLiteral("SELECT uuid FROM tache_type WHERE uuid = ? LIMIT 1"), {kDuplicateTacheType}).isEmpty())
        return;
    // Read once so that the rows touched by this merge share one timestamp.
    const qint64 now = Clock::nowMs();
    const bool targetExists =
        !db.query(QStringLiteral("SELECT uuid FROM tache_type WHERE uuid = ? LIMIT 1"), {kTargetTacheType}).isEmpty();
    if (!targetExists) {
        // Works, photos and programme steps would point at nothing: the
        // duplicate stays, under the name of the type it stood for.
        db.execute(QStringLiteral("UPDATE tache_type SET libelle = ?, updated_at = ? WHERE uuid = ?"),
                   {QStringLiteral("Greffe de branches"), now, kDuplicateTacheType});
        LOG_DEV(Warning,
                QStringLiteral("⚠️ [v20] \"Greffe de branches\" absent : doublon \"grèfe\" conservé et renommé "
                               "\"Greffe de branches\"."));
        return;
    }
    for (const QString &table :
         {QStringLiteral("travail"), QStringLiteral("photo"), QStringLiteral("culture_template_step")}) {
        // Files that never had a table (care programmes came late) have nothing to move.
        if (!db.columnExists(table, QStringLiteral("tache_type_uuid")))
            continue;
        // The repair pass that adds missing columns runs after the versioned steps, so updated_at
        // cannot be taken for granted here.
        if (db.columnExists(table, QStringLiteral("updated_at")))
            db.execute(QStringLiteral("UPDATE %1 SET tache_type_uuid = ?, updated_at = ? WHERE tache_type_uuid = ?")
                           .arg(table),
                       {kTargetTacheType, now, kDuplicateTacheType});
        else
            db.execute(QStringLiteral("UPDATE %1 SET tache_type_uuid = ? WHERE tache_type_uuid = ?").arg(table),
                       {kTargetTacheType, kDuplicateTacheType});
    }
    // Has to follow the loop: deleted earlier, the type would still be named by works, photos and
    // programme steps.
    db.execute(QStringLiteral("DELETE FROM tache_type WHERE uuid = ?"), {kDuplicateTacheType});
    LOG_DEV(Info, QStringLiteral("✅ [v20] Doublon \"grèfe\" → \"Greffe de branches\", entrée supprimée."));
}

// Adds the uniqueness rule by rebuilding the table, as SQLite's ALTER TABLE cannot add a UNIQUE
// constraint to an existing one. Among links with the same tree, template and year, one is copied
// and the others are left behind.
void SchemaUpgrader::uniqueCultureTemplateLinks(SqliteDatabase &db)
{
    // Shared by both branches so that they end with the same table. SQLite treats NULLs as
    // distinct in a UNIQUE rule, so the constraint does not compare links without a year; the copy
    // below still reduces those to one per tree and template.
    static const QString form = QStringLiteral(
        "(uuid TEXT PRIMARY KEY, bonsai_uuid TEXT NOT NULL, template_uuid TEXT NOT NULL, annee INTEGER,"
        " is_active INTEGER NOT NULL DEFAULT 1, generated_until INTEGER, notes TEXT, created_at INTEGER DEFAULT 0,"
        " updated_at INTEGER DEFAULT 0,"
        " FOREIGN KEY (bonsai_uuid) REFERENCES bonsai(uuid) ON DELETE CASCADE,"
        " FOREIGN KEY (template_uuid) REFERENCES culture_template(uuid) ON DELETE CASCADE,"
        " UNIQUE (bonsai_uuid, template_uuid, annee))");
    try {
        if (!db.tableExists(QStringLiteral("bonsai_culture_template"))) {
            // A file from before care programmes: the table starts in the
            // form an upgraded file has, uniqueness rule included.
            db.execute(QStringLiteral("CREATE TABLE bonsai_culture_template ") + form);
        } else {
            // A link without key could never lose a tie, so two of one group
            // would both survive and break the new rule.
            UpgradeSql::giveRowsUuids(db, QStringLiteral("bonsai_culture_template"));
            // Built under a temporary name beside the old table, which stays readable for the
            // copy.
            db.execute(QStringLiteral("CREATE TABLE _bct_v21 ") + form);
            const QStringList old = UpgradeSql::columnNames(db, QStringLiteral("bonsai_culture_template"));
            // Yields either the column qualified with the outer alias or an SQL literal: notes
            // becomes b.notes, or NULL when the old table has no such column.
            const auto kept = [&](const char *column, const char *absent) {
                return old.contains(QLatin1String(column)) ? QStringLiteral("b.") + QLatin1String(column)
                                                           : QString(QLatin1String(absent));
            };
            // NULL is_active counts as active (the column default), NULL
            // updated_at as never stamped (0): the keep rule then always
            // finds exactly one survivor per group.
            const auto active = [&](const char *alias) {
                return old.contains(QLatin1String("is_active"))
                    ? QStringLiteral("COALESCE(%1.is_active, 1)").arg(QLatin1String(alias))
                    : QStringLiteral("1");
            };
            const auto updated = [&](const char *alias) {
                return old.contains(QLatin1String("updated_at"))
                    ? QStringLiteral("COALESCE(%1.updated_at, 0)").arg(QLatin1String(alias))
                    : QStringLiteral("0");
            };
            // Ranks two links of a group by active first, then by the later updated_at, then by
            // the smaller uuid, so distinct uuids cannot tie. Take A (active, 100), B (active,
            // 200) and C (inactive, 900): B beats A on the date and C on being active, nothing
            // beats B, and B alone is copied.
            const QString beats =
                QStringLiteral("(%1 > %2 OR (%1 = %2 AND %3 > %4) OR (%1 = %2 AND %3 = %4 AND b2.uuid < b.uuid))")
                    .arg(active("b2"), active("b"), updated("b2"), updated("b"));
            // A row is copied when no other row of its group beats it. The COALESCE calls in the
            // comparison are needed because NULL = NULL is not true in SQL: without them, links
            // with no year would find no rival and would all be kept.
            const QString sql =
                QStringLiteral(
                    "INSERT INTO _bct_v21 (uuid, bonsai_uuid, template_uuid, annee, is_active, generated_until, notes,"
                    " created_at, updated_at) SELECT b.uuid, COALESCE(b.bonsai_uuid, ''), COALESCE(b.template_uuid, "
                    "''), ")
                + QStringList{kept("annee", "NULL"),           active("b"),
                              kept("generated_until", "NULL"), kept("notes", "NULL"),
                              kept("created_at", "0"),         kept("updated_at", "0")}
                      .join(QStringLiteral(", "))
                + QStringLiteral(
                    " FROM bonsai_culture_template b WHERE NOT EXISTS (SELECT 1 FROM bonsai_culture_template b2"
                    " WHERE COALESCE(b2.bonsai_uuid, '') = COALESCE(b.bonsai_uuid, '')"
                    " AND COALESCE(b2.template_uuid, '') = COALESCE(b.template_uuid, '')"
                    " AND COALESCE(b2.annee, -1) = COALESCE(b.annee, -1) AND ")
                + beats + QStringLiteral(")");
            db.execute(sql);
            // The drop frees the name that the rename on the next line takes.
            db.execute(QStringLiteral("DROP TABLE bonsai_culture_template"));
            db.execute(QStringLiteral("ALTER TABLE _bct_v21 RENAME TO bonsai_culture_template"));
        }
        LOG_DEV(
            Info,
            QStringLiteral("✅ [v21] UNIQUE (bonsai_uuid, template_uuid, annee) ajouté sur bonsai_culture_template"));
    } catch (const std::exception &e) {
        LOG_DEV(Critical, QStringLiteral("❌ [v21] Migration échouée : ") + errorText(e));
        throw;
    }
}

// Checks for the table's name alone: a table that exists is skipped whatever its columns.
void SchemaUpgrader::ensureCollectionTables(SqliteDatabase &db)
{
    for (const QString &table : DatabaseSchema::stampedTables()) {
        if (db.tableExists(table))
            continue;
        db.execute(DatabaseSchema::createTableSql(table, true));
        LOG_DEV(Info, QStringLiteral("🆕 [DB] Table %1 créée").arg(table));
    }
}

} // namespace ormelune
