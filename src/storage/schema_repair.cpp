#include "storage/schema_repair.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "storage/database_schema.h"
#include "storage/database_seed.h"
#include "utils/log.h"

#include <QPair>
#include <tuple>

namespace ormelune {

namespace {

void addColumnIfMissing(SqliteDatabase &db, const QString &table, const QString &column, const QString &declaration)
{
    if (db.columnExists(table, column))
        return;
    db.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3;").arg(table, column, declaration));
    LOG_DEV(Info, QStringLiteral("🆕 Colonne %1 ajoutée à %2").arg(column, table));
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
    return QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1")
        .arg(QLatin1String(table), tests.join(QStringLiteral(" OR ")));
}

// Photos of a work whose task type differs from the work's. The work's task
// type is non-empty and exists, so a photo type that is empty or names no
// task type also differs from it.
const QString kPhotoTypeMismatch =
    QStringLiteral("t.uuid = photo.travail_uuid AND t.tache_type_uuid != '' "
                   "AND (photo.tache_type_uuid IS NULL OR photo.tache_type_uuid != t.tache_type_uuid)");

// Owners whose cover path is set while their cover identifier is not.
QString coverUuidCandidatesSql(const QString &table)
{
    return QStringLiteral(
               "SELECT cover_photo_path FROM %1 WHERE cover_photo_path IS NOT NULL AND cover_photo_path != '' "
               "AND (cover_photo_uuid IS NULL OR cover_photo_uuid = '')")
        .arg(table);
}

// Owners of `table` whose cover path names no photo while they have photos
// of their own, as the CTE prefix and the condition on `table`'s rows.
// `photo.path` has no index: the candidates are narrowed first, then checked
// against the photo paths in one pass.
QString danglingCoverSql(const QString &table, const QString &pathColumn, const QString &ownerColumn,
                         const QString &narrowing, const QString &statement)
{
    return QStringLiteral(
               "WITH cand(uuid, path) AS MATERIALIZED ("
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

void createIfMissing(SqliteDatabase &db, const char *table)
{
    db.execute(DatabaseSchema::createTableSql(QLatin1String(table), true));
}

// A step may fail alone, but once SQLite has rolled back the whole
// transaction (an upgrade's) nothing after it may pass for repaired.
template <typename Step, typename OnError>
void guarded(SqliteDatabase &db, const Step &step, const OnError &onError)
{
    try {
        step();
    } catch (const std::exception &e) {
        if (db.transactionLost())
            throw;
        onError(errorText(e));
    }
}

// The tables that carry an identifier and the two timestamps.
const QStringList &baseTables()
{
    static const QStringList tables = {QStringLiteral("bonsai"),           QStringLiteral("pot"),
                                       QStringLiteral("travail"),          QStringLiteral("photo"),
                                       QStringLiteral("substrat"),         QStringLiteral("tache_type"),
                                       QStringLiteral("travaux_substrat"), QStringLiteral("espece"),
                                       QStringLiteral("espece_document")};
    return tables;
}

// Steps 1 to 4: the tables and columns of later versions.
void addLaterTablesAndColumns(SqliteDatabase &db)
{
    // 1. Tables of later versions. `notifications` belongs here too: every
    // tree or work deletion cleans its reminders and would fail without it.
    for (const char *t : {"espece_document", "documents", "deletion_log", "notifications"})
        createIfMissing(db, t);

    // 2. Base columns.
    for (const QString &table : baseTables()) {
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
        createIfMissing(db, t);
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_pdf_presets_default ON pdf_presets(is_default);"));
}

// Steps 5 to 7: the columns older versions left empty, then the timestamp
// indexes.
void backfillLegacyColumns(SqliteDatabase &db)
{
    // 5. Legacy work dates.
    if (db.columnExists(QStringLiteral("travail"), QStringLiteral("date"))) {
        guarded(
            db,
            [&] {
                db.execute(QStringLiteral("UPDATE travail SET planned_date = date WHERE planned_date IS NULL;"));
                db.execute(QStringLiteral("UPDATE travail SET done_date = planned_date WHERE done = 1 AND "
                                          "(done_date IS NULL OR done_date = 0);"));
            },
            [](const QString &err) {
                LOG_DEV(Warning, QStringLiteral("⚠️ Backfill planned_date/done_date : ") + err);
            });
    }

    // 6. Reminder links.
    guarded(
        db,
        [&] {
            db.execute(QStringLiteral(
                "UPDATE notifications SET travail_uuid = payload WHERE isCustom = 0 AND "
                "(travail_uuid IS NULL OR travail_uuid = '') AND payload IS NOT NULL AND payload != ''"));
        },
        [](const QString &err) {
            LOG_DEV(Warning, QStringLiteral("⚠️ Backfill notifications.travail_uuid : ") + err);
        });

    // 7. Timestamp indexes.
    for (const QString &table : baseTables())
        db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_%1_updated_at ON %1(updated_at);").arg(table));
}

// 8. Identifiers with stray spaces. A trimmed key that collides with
// another row's key fails its statement and leaves both rows as they are.
void trimIdentifiers(SqliteDatabase &db, bool scans)
{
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
                const int n =
                    db.execute(QStringLiteral("UPDATE %1 SET %2 = TRIM(%2) WHERE %2 IS NOT NULL AND %2 != TRIM(%2)")
                                   .arg(QLatin1String(table), QLatin1String(column)));
                if (n > 0)
                    LOG_CONSOLE(Info,
                                QStringLiteral("✂️ [DB] UUID trimé %1.%2 : %3 ligne(s)")
                                    .arg(QLatin1String(table), QLatin1String(column))
                                    .arg(n));
            } catch (const std::exception &) {
                if (db.transactionLost())
                    throw;
            }
        }
    }
}

// Steps 9 to 11: work photos' task types and duplicate reminders.
void repairPhotoTypesAndReminders(SqliteDatabase &db, bool scans)
{
    // 9. A work's photos carry the work's task type.
    guarded(
        db,
        [&] {
            if (!scans)
                return;
            const int n =
                db.execute(QStringLiteral("UPDATE photo SET tache_type_uuid = t.tache_type_uuid "
                                          "FROM travail t JOIN tache_type tt ON tt.uuid = t.tache_type_uuid WHERE ")
                           + kPhotoTypeMismatch);
            if (n > 0)
                LOG_CONSOLE(Info, QStringLiteral("🔧 [DB] photo.tache_type_uuid recalibré : %1 photo(s)").arg(n));
        },
        [](const QString &err) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ [DB] recalibrage photo.tache_type_uuid : ") + err);
        });

    // 10. Duplicate reminders: the oldest row of each uuid stays.
    guarded(
        db,
        [&] {
            const int n = db.execute(QStringLiteral(
                "DELETE FROM notifications WHERE uuid IS NOT NULL AND uuid != '' AND rowid NOT IN "
                "(SELECT MIN(rowid) FROM notifications WHERE uuid IS NOT NULL AND uuid != '' GROUP BY uuid)"));
            if (n > 0)
                LOG_CONSOLE(Info, QStringLiteral("🧹 [DB] %1 notification(s) dupliquée(s) supprimées").arg(n));
        },
        [](const QString &err) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ [DB] Déduplication notifications : ") + err);
        });

    // 11.
    guarded(
        db,
        [&] {
            db.execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_notifications_uuid ON notifications(uuid) "
                                      "WHERE uuid IS NOT NULL AND uuid != ''"));
        },
        [](const QString &err) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ [DB] Index UNIQUE notifications.uuid : ") + err);
        });
}

// 12. Cover identifiers from cover paths. The photo paths are looked up
// through one materialised list: `photo.path` has no index, and a
// per-row scan would be quadratic on a large collection.
void backfillCoverUuids(SqliteDatabase &db, bool scans)
{
    for (const char *t : {"bonsai", "pot", "travail"}) {
        const QString table = QLatin1String(t);
        guarded(
            db,
            [&] {
                if (!scans)
                    return;
                const QString candidates = coverUuidCandidatesSql(table);
                if (!hasRows(db, candidates + QStringLiteral(" LIMIT 1")))
                    return;
                const int n = db.execute(
                    QStringLiteral(
                        "UPDATE %1 SET cover_photo_uuid = m.uuid "
                        "FROM (SELECT path, uuid, MIN(rowid) FROM photo WHERE path IN (%2) GROUP BY path) AS m "
                        "WHERE m.path = %1.cover_photo_path AND %1.cover_photo_path != '' "
                        "AND (%1.cover_photo_uuid IS NULL OR %1.cover_photo_uuid = '')")
                        .arg(table, candidates));
                if (n > 0)
                    LOG_CONSOLE(
                        Info,
                        QStringLiteral("🔧 [DB] cover_photo_uuid backfillé sur %1 : %2 ligne(s)").arg(table).arg(n));
            },
            [&](const QString &err) {
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ [DB] backfill cover_photo_uuid (%1) : %2").arg(table, err));
            });
    }
}

// One owner table's covers that name no photo (steps 13-14): the owners are
// found once (the costly part); on a sound database there are none and
// nothing more is done. Returns the number of rows repaired.
int repairDanglingCovers(SqliteDatabase &db, qint64 now, const QString &table, const QString &pathColumn,
                         const QString &ownerColumn, const QString &narrowing)
{
    QVariantList owners;
    for (const Row &r : db.query(danglingCoverSql(table, pathColumn, ownerColumn, narrowing,
                                                  QStringLiteral("SELECT uuid FROM %1").arg(table))))
        owners.append(r.value(QStringLiteral("uuid")));
    const QString sameUuid = QStringLiteral("p.%1 = %2.uuid AND p.uuid = %2.cover_photo_uuid").arg(ownerColumn, table);
    int repaired = 0;
    SqliteDatabase::forEachInList(owners, [&](const QString &in, const QVariantList &chunk) {
        repaired += db.execute(QStringLiteral("UPDATE %1 SET %2 = (SELECT p.path FROM photo p WHERE %3 "
                                              "ORDER BY p.created_at, p.rowid LIMIT 1) "
                                              "WHERE uuid%4 AND EXISTS (SELECT 1 FROM photo p WHERE %3)")
                                   .arg(table, pathColumn, sameUuid, in),
                               chunk);
        repaired += db.execute(QStringLiteral("UPDATE %1 SET (%2, cover_photo_uuid) = (SELECT p.path, p.uuid "
                                              "FROM photo p WHERE p.%3 = %1.uuid ORDER BY p.created_at, "
                                              "p.rowid LIMIT 1), updated_at = ? "
                                              "WHERE uuid%4 AND NOT EXISTS (SELECT 1 FROM photo p WHERE %5)")
                                   .arg(table, pathColumn, ownerColumn, in, sameUuid),
                               QVariantList{now} + chunk);
    });
    return repaired;
}

// Steps 13 to 15: covers that name no photo, then species cover identifiers.
void repairCovers(SqliteDatabase &db, bool scans, qint64 now)
{
    // 13-14. Covers that name no photo: the owner's photo of the cover's
    // uuid when it has one (the same picture, stored elsewhere on this
    // computer: only its path is rewritten, and the owner keeps its
    // updated_at), else the owner's oldest photo (a NULL time first).
    // `photo.path` has no index: the candidates are narrowed first (for
    // works, a cover that is one of the work's own photos is sound), then
    // checked against the photo paths in one pass.
    guarded(
        db,
        [&] {
            if (!scans)
                return;
            const int n = repairDanglingCovers(db, now, QStringLiteral("travail"), QStringLiteral("cover_photo_path"),
                                               QStringLiteral("travail_uuid"), kWorkCoverNarrowing);
            if (n > 0)
                LOG_CONSOLE(Info, QStringLiteral("🔧 [DB] cover_photo_path travail réparé : %1 ligne(s)").arg(n));
        },
        [](const QString &err) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ [DB] Réparation cover_photo_path travail : ") + err);
        });
    guarded(
        db,
        [&] {
            if (!scans)
                return;
            const int n = repairDanglingCovers(db, now, QStringLiteral("espece"), QStringLiteral("photo_path"),
                                               QStringLiteral("espece_uuid"), QString());
            if (n > 0)
                LOG_CONSOLE(Info, QStringLiteral("🔧 [DB] photo_path espece réparé : %1 ligne(s)").arg(n));
        },
        [](const QString &err) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ [DB] Réparation photo_path espece : ") + err);
        });

    // 15. Species cover identifiers.
    guarded(
        db,
        [&] {
            const int n = db.execute(QStringLiteral(
                "UPDATE espece SET cover_photo_uuid = (SELECT p.uuid FROM photo p WHERE p.espece_uuid = espece.uuid "
                "AND p.type = 'espece_cover' LIMIT 1) "
                "WHERE (cover_photo_uuid IS NULL OR cover_photo_uuid = '') AND photo_path IS NOT NULL AND photo_path "
                "!= ''"));
            if (n > 0)
                LOG_CONSOLE(Info, QStringLiteral("🔧 [DB] cover_photo_uuid backfillé sur espece : %1 ligne(s)").arg(n));
        },
        [](const QString &err) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ [DB] backfill cover_photo_uuid (espece) : ") + err);
        });
}

// Steps 16 to 18: the substrate name index, the library page references and
// the look-up indexes.
void addLaterIndexesAndReferences(SqliteDatabase &db)
{
    // 16. Unique substrate names, while no two substrates share one.
    guarded(
        db, [&] { db.execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_substrat_nom ON substrat(nom)")); },
        [](const QString &err) { LOG_DEV(Warning, QStringLiteral("⚠️ [DB] Index UNIQUE substrat.nom : ") + err); });

    // 17. Library page references.
    createIfMissing(db, "document_topic_types");
    createIfMissing(db, "document_topics");
    if (!db.columnExists(QStringLiteral("document_topics"), QStringLiteral("note"))) {
        db.execute(QStringLiteral("ALTER TABLE document_topics ADD COLUMN note TEXT;"));
        LOG_DEV(Info, QStringLiteral("🆕 Colonne note ajoutée à document_topics"));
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
             // The duplicate test of programme works looks works up by day group.
             "CREATE INDEX IF NOT EXISTS idx_travail_group_uuid ON travail(group_uuid);",
             // The works of one type by date, and each type's count of works, from
             // the index alone.
             "CREATE INDEX IF NOT EXISTS idx_travail_tache_type_uuid ON travail(tache_type_uuid, planned_date);",
         })
        db.execute(QLatin1String(sql));
    // The look-up of a tree's link to a programme for a year. A link table
    // that lost a column only loses the index, not the open.
    guarded(
        db,
        [&] {
            db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bonsai_culture_template_link "
                                      "ON bonsai_culture_template(bonsai_uuid, template_uuid, annee);"));
        },
        [](const QString &err) {
            LOG_DEV(Warning, QStringLiteral("⚠️ [DB] Index des liens de programme : ") + err);
        });
}

} // namespace

namespace SchemaRepair {

void ensureSchemaUpToDate(SqliteDatabase &db, bool scans)
{
    const qint64 now = Clock::nowMs();
    addLaterTablesAndColumns(db);
    backfillLegacyColumns(db);
    trimIdentifiers(db, scans);
    repairPhotoTypesAndReminders(db, scans);
    backfillCoverUuids(db, scans);
    repairCovers(db, scans, now);
    addLaterIndexesAndReferences(db);

    // 19. The bundled rows nobody changed: the stamp older than any edit
    // (a few dozen rows, looked up by their key).
    DatabaseSeed::restampUntouchedBundledRows(db);

    if (scans)
        LOG_CONSOLE(Info, QStringLiteral("✅ [DB] ensureSchemaUpToDate terminé"));
}

bool dataRepairsPending(SqliteDatabase &db)
{
    for (const auto &[table, cols] : trimmedColumns())
        if (hasRows(db, trimCandidateSql(table, cols)))
            return true;
    if (hasRows(db,
                QStringLiteral("SELECT 1 FROM photo JOIN travail t JOIN tache_type tt ON tt.uuid = t.tache_type_uuid "
                               "WHERE ")
                    + kPhotoTypeMismatch + QStringLiteral(" LIMIT 1")))
        return true;
    for (const char *t : {"bonsai", "pot", "travail"}) {
        const QString candidates = coverUuidCandidatesSql(QLatin1String(t));
        if (hasRows(db, candidates + QStringLiteral(" LIMIT 1"))
            && hasRows(db, QStringLiteral("SELECT 1 FROM photo WHERE path IN (%1) LIMIT 1").arg(candidates)))
            return true;
    }
    const auto dangling = [&db](const QString &table, const QString &pathColumn, const QString &ownerColumn,
                                const QString &narrowing) {
        return hasRows(
            db,
            danglingCoverSql(table, pathColumn, ownerColumn, narrowing, QStringLiteral("SELECT 1 FROM %1").arg(table))
                + QStringLiteral(" LIMIT 1"));
    };
    return dangling(QStringLiteral("travail"), QStringLiteral("cover_photo_path"), QStringLiteral("travail_uuid"),
                    kWorkCoverNarrowing)
        || dangling(QStringLiteral("espece"), QStringLiteral("photo_path"), QStringLiteral("espece_uuid"), QString());
}

} // namespace SchemaRepair

} // namespace ormelune
