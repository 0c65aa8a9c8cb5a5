/*
 * Moves a collection keyed by integer ids over to text uuids in three passes that build on each
 * other. The first adds missing columns and has uuids generated, the second looks up a parent's
 * uuid through the old integer id, and the third copies the rows into new tables that have neither
 * `id` nor `<x>_id` columns. After the third pass the integers are gone, so the links have to be
 * filled before it. Static lists drive the work: `addedColumns` says what old tables may need
 * first, and `newForms` gives the final shape, from which both the CREATE and the copying SQL are
 * built.
 */
#include "storage/uuid_key_migration.h"

#include "storage/upgrade_sql.h"
#include "utils/log.h"

#include <QSet>
#include <vector>

namespace ormelune {

namespace {

// Has to stay the same text as the fallback in `named`: the duplicate check on species reads a
// NULL name as this, and the copy later writes that fallback in its place.
const QString kNoName = QStringLiteral("Sans nom");

// These declarations go into ALTER TABLE ADD COLUMN, where SQLite refuses NOT NULL unless a
// non-null default comes with it. The stricter NOT NULL forms appear in `newForms`, where the
// table is created anew.
struct AddedColumn
{
    const char *name;
    const char *declaration;
};

// Columns that the rebuild copies and that old files may lack.
const std::vector<std::pair<QString, std::vector<AddedColumn>>> &addedColumns()
{
    static const std::vector<std::pair<QString, std::vector<AddedColumn>>> list = {
        {QStringLiteral("bonsai"),
         {{"espece_uuid", "TEXT"},
          {"pot_uuid", "TEXT"},
          {"espece", "TEXT"},
          {"age", "INTEGER"},
          {"diametre", "REAL"},
          {"hauteur", "REAL"},
          {"largeur", "REAL"},
          {"notes", "TEXT"},
          {"cover_photo_path", "TEXT"},
          {"cover_photo_uuid", "TEXT"},
          {"pdf_settings_json", "TEXT"},
          {"created_at", "INTEGER DEFAULT 0"},
          {"updated_at", "INTEGER DEFAULT 0"}}},
        {QStringLiteral("pot"),
         {{"forme", "TEXT"},
          {"taille", "TEXT"},
          {"couleur", "TEXT"},
          {"materiau", "TEXT"},
          {"notes", "TEXT"},
          {"cover_photo_path", "TEXT"},
          {"cover_photo_uuid", "TEXT"},
          {"created_at", "INTEGER DEFAULT 0"},
          {"updated_at", "INTEGER DEFAULT 0"}}},
        {QStringLiteral("espece"),
         {{"type", "TEXT"},
          {"data_json", "TEXT"},
          {"photo_path", "TEXT"},
          {"cover_photo_uuid", "TEXT"},
          {"nom_scientifique", "TEXT"},
          {"description", "TEXT"},
          {"created_at", "INTEGER DEFAULT 0"},
          {"updated_at", "INTEGER DEFAULT 0"}}},
        {QStringLiteral("tache_type"),
         {{"couleur", "TEXT DEFAULT '#9E9E9E'"},
          {"categorie", "TEXT DEFAULT 'divers'"},
          {"created_at", "INTEGER DEFAULT 0"},
          {"updated_at", "INTEGER DEFAULT 0"}}},
        {QStringLiteral("travail"),
         {{"bonsai_uuid", "TEXT"},
          {"tache_type_uuid", "TEXT"},
          {"commentaire", "TEXT"},
          {"done", "INTEGER DEFAULT 0"},
          {"cover_photo_path", "TEXT"},
          {"cover_photo_uuid", "TEXT"},
          {"planned_date", "INTEGER"},
          {"done_date", "INTEGER"},
          {"reminders_json", "TEXT"},
          {"group_uuid", "TEXT"},
          {"template_step_uuid", "TEXT"},
          {"created_at", "INTEGER DEFAULT 0"},
          {"updated_at", "INTEGER DEFAULT 0"}}},
        {QStringLiteral("photo"),
         {{"bonsai_uuid", "TEXT"},
          {"pot_uuid", "TEXT"},
          {"travail_uuid", "TEXT"},
          {"tache_type_uuid", "TEXT"},
          {"espece_uuid", "TEXT"},
          {"type", "TEXT"},
          {"created_at", "INTEGER DEFAULT 0"},
          {"updated_at", "INTEGER DEFAULT 0"}}},
        {QStringLiteral("substrat"),
         {{"description", "TEXT"}, {"created_at", "INTEGER DEFAULT 0"}, {"updated_at", "INTEGER DEFAULT 0"}}},
        {QStringLiteral("travaux_substrat"),
         {{"travail_uuid", "TEXT"},
          {"substrat_uuid", "TEXT"},
          {"substrat_nom", "TEXT"},
          {"substrat_description", "TEXT"},
          {"pourcentage", "INTEGER"},
          {"created_at", "INTEGER DEFAULT 0"},
          {"updated_at", "INTEGER DEFAULT 0"}}},
    };
    return list;
}

// The tables that the rebuild keeps only with a uuid, beyond the eight above:
// they need their uuids too, or their rows would be left behind.
const QStringList kLaterTables = {QStringLiteral("culture_template"), QStringLiteral("culture_template_step"),
                                  QStringLiteral("bonsai_culture_template"), QStringLiteral("espece_document")};

// One column of a rebuilt table. `fallback` (SQL) stands in for a NULL and for
// a column the old table lacks; a NOT NULL column with a fallback keeps rows
// that the old table let through without a value. `shown` says it in a log.
struct NewColumn
{
    QString name;
    QString declaration;
    QString fallback;
    QString shown;
};

// The copy names just these columns, so a column of the old table that is not listed here is lost
// with its data. `constraints` holds table-level clauses and may be empty.
struct NewForm
{
    QString table;
    std::vector<NewColumn> columns;
    QString constraints;
};

// With no fallback a NULL is copied as NULL, and a column missing from the old table is filled
// with NULL. A DEFAULT in the declaration does not change that, since the copy names every column
// of the form and SQLite applies a default only to a column left out of the INSERT.
NewColumn col(const char *name, const char *declaration = "TEXT")
{
    return {QString::fromLatin1(name), QString::fromUtf8(declaration), {}, {}};
}
NewColumn named(const char *name, const char *declaration)
{
    return {QString::fromLatin1(name), QString::fromUtf8(declaration), QStringLiteral("'Sans nom'"),
            QStringLiteral("« Sans nom »")};
}
// An empty string meets NOT NULL where a NULL would stop the whole copy. The backfill treats ''
// and NULL alike as no link.
NewColumn link(const char *name)
{
    return {QString::fromLatin1(name), QStringLiteral("TEXT NOT NULL"), QStringLiteral("''"),
            QStringLiteral("un lien vide")};
}
// `fallback` repeats the DEFAULT written in `declaration`, and the two have to be changed
// together: the default serves later inserts, the fallback serves the rows being copied. For
// `categorie`, a NULL in the old table becomes 'divers' although the new column would accept NULL.
NewColumn withDefault(const char *name, const char *declaration, const char *fallback)
{
    return {QString::fromLatin1(name), QString::fromUtf8(declaration), QString::fromUtf8(fallback),
            QString::fromUtf8(fallback)};
}
NewColumn uuidKey()
{
    return col("uuid", "TEXT PRIMARY KEY");
}
// In the tables of `addedColumns` a missing `created_at` has already been added with 0 by the time
// of the copy. In those of `kLaterTables` it has not, so there a missing one comes out as NULL.
NewColumn createdAt()
{
    return col("created_at", "INTEGER DEFAULT 0");
}
NewColumn updatedAt()
{
    return col("updated_at", "INTEGER DEFAULT 0");
}

// Order matters where `constraints` names another table: `bonsai` stands before `travail`,
// `travail` before `travaux_substrat`, and `culture_template` before the two tables that reference
// it. A parent is thus already rebuilt, with `uuid` as its key, when its children are copied. A
// new entry has to follow the tables it references.
const std::vector<NewForm> &newForms()
{
    static const std::vector<NewForm> forms = {
        {QStringLiteral("bonsai"),
         {uuidKey(), named("nom", "TEXT NOT NULL"), col("espece"), col("espece_uuid"), col("age", "INTEGER"),
          col("diametre", "REAL"), col("hauteur", "REAL"), col("largeur", "REAL"), col("notes"),
          col("cover_photo_path"), col("cover_photo_uuid"), col("pdf_settings_json"), col("pot_uuid"), createdAt(),
          updatedAt()},
         {}},
        {QStringLiteral("espece"),
         {uuidKey(), named("nom", "TEXT NOT NULL UNIQUE"), col("type"), col("data_json"), col("photo_path"),
          col("cover_photo_uuid"), col("nom_scientifique"), col("description"),
          withDefault("is_from_pack", "INTEGER NOT NULL DEFAULT 0", "0"), col("source_pack"), createdAt(), updatedAt()},
         {}},
        {QStringLiteral("pot"),
         {uuidKey(), named("nom", "TEXT NOT NULL"), col("forme"), col("taille"), col("couleur"), col("materiau"),
          col("notes"), col("cover_photo_path"), col("cover_photo_uuid"), createdAt(), updatedAt()},
         {}},
        {QStringLiteral("substrat"),
         {uuidKey(), named("nom", "TEXT NOT NULL"), col("description"), createdAt(), updatedAt()},
         {}},
        {QStringLiteral("tache_type"),
         {uuidKey(), named("libelle", "TEXT NOT NULL"),
          withDefault("couleur", "TEXT NOT NULL DEFAULT '#9E9E9E'", "'#9E9E9E'"),
          withDefault("categorie", "TEXT DEFAULT 'divers'", "'divers'"), col("slug"),
          withDefault("substrat_mode", "TEXT DEFAULT '0'", "'0'"), createdAt(), updatedAt()},
         {}},
        {QStringLiteral("travail"),
         {uuidKey(),
          link("bonsai_uuid"),
          col("tache_type_uuid"),
          // Filled in by the rebuild from the columns the old table has.
          {QStringLiteral("date"), QStringLiteral("INTEGER NOT NULL"), QStringLiteral("0"),
           QStringLiteral("sa date prévue ou de création")},
          col("planned_date", "INTEGER"),
          col("done_date", "INTEGER"),
          col("commentaire"),
          withDefault("done", "INTEGER NOT NULL DEFAULT 0", "0"),
          col("cover_photo_path"),
          col("cover_photo_uuid"),
          col("reminders_json"),
          col("group_uuid"),
          col("template_step_uuid"),
          createdAt(),
          updatedAt()},
         QStringLiteral("FOREIGN KEY (bonsai_uuid) REFERENCES bonsai(uuid) ON DELETE CASCADE")},
        {QStringLiteral("photo"),
         {uuidKey(),
          {QStringLiteral("path"), QStringLiteral("TEXT NOT NULL"), QStringLiteral("''"),
           QStringLiteral("un chemin vide")},
          col("type"),
          col("bonsai_uuid"),
          col("pot_uuid"),
          col("travail_uuid"),
          col("tache_type_uuid"),
          col("espece_uuid"),
          createdAt(),
          updatedAt()},
         {}},
        {QStringLiteral("travaux_substrat"),
         {uuidKey(), link("travail_uuid"), col("substrat_uuid"), col("substrat_nom"), col("substrat_description"),
          col("pourcentage", "INTEGER"), createdAt(), updatedAt()},
         QStringLiteral("FOREIGN KEY (travail_uuid) REFERENCES travail(uuid) ON DELETE CASCADE")},
        {QStringLiteral("culture_template"),
         {uuidKey(), named("nom", "TEXT NOT NULL"), col("description"),
          withDefault("couleur", "TEXT NOT NULL DEFAULT '#607D8B'", "'#607D8B'"),
          withDefault("notif_enabled", "INTEGER NOT NULL DEFAULT 1", "1"),
          withDefault("notif_delai_jours", "INTEGER NOT NULL DEFAULT 1", "1"), createdAt(), updatedAt()},
         {}},
        {QStringLiteral("culture_template_step"),
         {uuidKey(), link("template_uuid"), withDefault("ordre", "INTEGER NOT NULL DEFAULT 0", "0"),
          col("tache_type_uuid"), col("tache_type_slug"), col("commentaire"), col("note"), col("mois", "INTEGER"),
          col("jour", "INTEGER"), withDefault("anchor_mode", "TEXT NOT NULL DEFAULT 'fixed'", "'fixed'"),
          col("weekday", "INTEGER"), col("weekday_nth", "INTEGER"), createdAt(), updatedAt()},
         QStringLiteral("FOREIGN KEY (template_uuid) REFERENCES culture_template(uuid) ON DELETE CASCADE")},
        {QStringLiteral("bonsai_culture_template"),
         {uuidKey(), link("bonsai_uuid"), link("template_uuid"), col("annee", "INTEGER"),
          withDefault("is_active", "INTEGER NOT NULL DEFAULT 1", "1"), col("generated_until", "INTEGER"), col("notes"),
          createdAt(), updatedAt()},
         QStringLiteral("FOREIGN KEY (bonsai_uuid) REFERENCES bonsai(uuid) ON DELETE CASCADE, "
                        "FOREIGN KEY (template_uuid) REFERENCES culture_template(uuid) ON DELETE CASCADE")},
        {QStringLiteral("espece_document"),
         {uuidKey(),
          link("espece_uuid"),
          col("type", "TEXT DEFAULT 'pdf'"),
          {QStringLiteral("path"), QStringLiteral("TEXT NOT NULL"), QStringLiteral("''"),
           QStringLiteral("un chemin vide")},
          col("nom"),
          createdAt(),
          updatedAt()},
         {}},
    };
    return forms;
}

QString createSql(const NewForm &form)
{
    QStringList parts;
    for (const NewColumn &c : form.columns)
        parts << c.name + QLatin1Char(' ') + c.declaration;
    // SQLite accepts table constraints only after the last column definition, so this part goes at
    // the end.
    if (!form.constraints.isEmpty())
        parts << form.constraints;
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(form.table, parts.join(QStringLiteral(", ")));
}

// A legacy work without `date` takes its planned date, else its creation time.
QString legacyDateFallback(const QStringList &oldColumns)
{
    // Only columns the table has may appear in the SQL, or the statement would not prepare. With
    // both present the result is COALESCE(planned_date, created_at, 0): a work with no planned
    // date and a created_at of 1700 gets 1700.
    QStringList candidates;
    for (const char *name : {"planned_date", "created_at"})
        if (oldColumns.contains(QLatin1String(name)))
            candidates << QString::fromLatin1(name);
    // SQLite's COALESCE needs at least two arguments, so no candidate means a bare 0, while one
    // candidate plus the closing 0 is enough.
    if (candidates.isEmpty())
        return QStringLiteral("0");
    candidates << QStringLiteral("0");
    return QStringLiteral("COALESCE(%1)").arg(candidates.join(QStringLiteral(", ")));
}

// Two species may not share a name once `nom` is UNIQUE: the later ones get
// " (2)", " (3)"… so that every sheet survives under a name the grower can
// recognise.
void renameDuplicateSpecies(SqliteDatabase &db, const QString &oldTable)
{
    // Rows are read in rowid order, so the earliest holder of a name keeps it. Nameless rows count
    // as `Sans nom`, because the copy will give them that name and two of them would break the
    // UNIQUE constraint.
    const QList<Row> rows = db.query(
        QStringLiteral("SELECT rowid AS r, COALESCE(nom, '%1') AS n FROM %2 ORDER BY rowid").arg(kNoName, oldTable));
    // Filled with all the existing names before anything is renamed, so that a new name can't hit
    // one further down. With rows NULL, NULL and `Sans nom (2)`, the first stays NULL, the second
    // finds (2) taken and becomes `Sans nom (3)`, and the third is left as it is.
    QSet<QString> taken;
    for (const Row &row : rows)
        taken.insert(row.value(QStringLiteral("n")).toString());
    QSet<QString> seen;
    for (const Row &row : rows) {
        const QString name = row.value(QStringLiteral("n")).toString();
        if (!seen.contains(name)) {
            seen.insert(name);
            continue;
        }
        QString renamed;
        for (int k = 2;; ++k) {
            renamed = QStringLiteral("%1 (%2)").arg(name).arg(k);
            if (!taken.contains(renamed))
                break;
        }
        // Without this a third row of the same name would be given the suffix just used.
        taken.insert(renamed);
        seen.insert(renamed);
        // `rowid` picks out one row even where `id` is NULL or repeated.
        db.execute(QStringLiteral("UPDATE %1 SET nom = ? WHERE rowid = ?").arg(oldTable),
                   {renamed, row.value(QStringLiteral("r"))});
        LOG_DEV(Warning,
                QStringLiteral("⚠️ [v14] espèce « %1 » en double renommée « %2 »").arg(name, renamed));
    }
}

// SQLite can't change a table's primary key in place, so the old table is moved aside, a new one
// is created under its name, the rows are copied and the old one is dropped. A step that throws
// leaves this half done, so it must run inside the caller's transaction.
void rebuild(SqliteDatabase &db, const NewForm &form)
{
    const QString table = form.table;
    const QString old = QStringLiteral("_old_") + table;
    db.execute(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(table, old));
    db.execute(createSql(form));
    const QStringList oldColumns = UpgradeSql::columnNames(db, old);
    if (table == QLatin1String("espece"))
        renameDuplicateSpecies(db, old);

    // `names` and `select` grow in step, one entry per new column, since the INSERT pairs them by
    // position. For `couleur` of `tache_type` the entry is COALESCE(couleur, '#9E9E9E') when the
    // old table has the column and plain '#9E9E9E' when it does not.
    QStringList names, select;
    for (const NewColumn &c : form.columns) {
        const bool present = oldColumns.contains(c.name);
        QString fallback = c.fallback;
        // The form's own fallback of 0 is replaced here because the SQL depends on which columns
        // this old table has. If `date` exists, the entry becomes COALESCE(date,
        // COALESCE(planned_date, created_at, 0)).
        if (table == QLatin1String("travail") && c.name == QLatin1String("date"))
            fallback = legacyDateFallback(oldColumns);
        names << c.name;
        if (fallback.isEmpty())
            select << (present ? c.name : QStringLiteral("NULL"));
        else
            select << (present ? QStringLiteral("COALESCE(%1, %2)").arg(c.name, fallback) : fallback);

        // Say which rows only survive thanks to a stand-in value (a column
        // the old table never had simply takes its default).
        if (present && !fallback.isEmpty() && c.declaration.contains(QLatin1String("NOT NULL"))) {
            // Counts with the same uuid filter as the copy below, so rows that are left out are
            // not reported as kept.
            const qint64 missing = UpgradeSql::count(
                db,
                QStringLiteral("SELECT COUNT(*) FROM %1 WHERE uuid IS NOT NULL AND uuid != '' AND %2 IS NULL")
                    .arg(old, c.name));
            if (missing > 0)
                LOG_DEV(Warning,
                        QStringLiteral("⚠️ [v14] %1 ligne(s) de %2 sans %3 : conservée(s) avec %4")
                            .arg(missing)
                            .arg(table, c.name, c.shown));
        }
    }
    // A TEXT PRIMARY KEY in SQLite accepts NULL, so it is this filter that keeps rows without a
    // uuid out of the new table; they go when the old one is dropped. Two rows with the same uuid
    // make the INSERT fail, and with it the whole migration.
    db.execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 WHERE uuid IS NOT NULL AND uuid != ''")
                   .arg(table, names.join(QStringLiteral(", ")), select.join(QStringLiteral(", ")), old));
    db.execute(QStringLiteral("DROP TABLE %1").arg(old));
    LOG_DEV(Info, QStringLiteral("✅ [v14] ") + table);
}

// Rows whose id is NULL or repeated cannot be the sure target of a link.
void reportUnsureIds(SqliteDatabase &db, const QString &table)
{
    // A repeated id counts all of its rows but one: ids NULL, 5, 5, 5 and 7 give 1 + 2 = 3. The
    // COALESCE is needed because SUM over no groups is NULL.
    const qint64 unsure = UpgradeSql::count(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id IS NULL").arg(table))
        + UpgradeSql::count(db,
                            QStringLiteral(
                                "SELECT COALESCE(SUM(c - 1), 0) FROM "
                                "(SELECT COUNT(*) AS c FROM %1 WHERE id IS NOT NULL GROUP BY id HAVING c > 1)")
                                .arg(table));
    if (unsure > 0)
        LOG_DEV(Warning,
                QStringLiteral("⚠️ [pre-v14] %1 ligne(s) de %2 sans id propre (vide ou en double) : "
                               "les liens vers elles restent vides ou ambigus")
                    .arg(unsure)
                    .arg(table));
}

// A table that doesn't exist is skipped. One without `id` gets its missing columns but no uuids,
// as the rebuild passes it over too.
void ensureUuids(SqliteDatabase &db, const QString &table, const std::vector<AddedColumn> &columns)
{
    if (!db.tableExists(table))
        return;
    // A snapshot from before the ALTERs. It need not be read again, since no list in
    // `addedColumns` names a column twice or contains `uuid`.
    const QStringList existing = UpgradeSql::columnNames(db, table);
    const bool hasId = existing.contains(QLatin1String("id"));
    if (!existing.contains(QLatin1String("uuid"))) {
        // Added as plain TEXT because SQLite's ADD COLUMN refuses PRIMARY KEY and UNIQUE; the key
        // comes with the rebuild.
        db.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN uuid TEXT").arg(table));
        LOG_DEV(Info, QStringLiteral("[pre-v14] colonne uuid ajoutée à ") + table);
    }
    for (const AddedColumn &c : columns) {
        const QString name = QString::fromLatin1(c.name);
        if (existing.contains(name))
            continue;
        db.execute(
            QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, name, QString::fromLatin1(c.declaration)));
        LOG_DEV(Info, QStringLiteral("[pre-v14] colonne %1 ajoutée à %2").arg(name, table));
    }
    if (!hasId)
        return;
    const int made = UpgradeSql::giveRowsUuids(db, table);
    if (made > 0)
        LOG_DEV(Info, QStringLiteral("[pre-v14] %1 UUID générés pour %2").arg(made).arg(table));
    reportUnsureIds(db, table);
}

// Both column names are derived from `parent`: the pair travail and bonsai reads `bonsai_id` and
// fills `bonsai_uuid` in `travail`. A link whose columns don't follow this pattern can't be
// listed.
struct Backfill
{
    const char *table;
    const char *parent;
};

} // namespace

void UuidKeyMigration::run(SqliteDatabase &db)
{
    ensureUuidColumnsAndValues(db);
    backfillUuidForeignKeys(db);
    migrateToUuidPrimaryKey(db);
}

void UuidKeyMigration::ensureUuidColumnsAndValues(SqliteDatabase &db)
{
    for (const auto &[table, columns] : addedColumns())
        ensureUuids(db, table, columns);
    // The empty list means that `uuid` is the only column added to these tables.
    for (const QString &table : kLaterTables)
        ensureUuids(db, table, {});
}

void UuidKeyMigration::backfillUuidForeignKeys(SqliteDatabase &db)
{
    static const Backfill links[] = {
        {"bonsai", "espece"},
        {"bonsai", "pot"},
        {"travail", "bonsai"},
        {"photo", "bonsai"},
        {"photo", "travail"},
        {"photo", "pot"},
        {"travaux_substrat", "travail"},
        {"travaux_substrat", "substrat"},
        {"photo", "espece"},
        {"travail", "tache_type"},
    };
    // The dangling test below names `travail` outright, so a second child of `tache_type` in
    // `links` would need a condition of its own.
    for (const Backfill &l : links) {
        const QString t = QString::fromLatin1(l.table);
        const QString x = QString::fromLatin1(l.parent);
        const QString idCol = x + QStringLiteral("_id");
        const QString uuidCol = x + QStringLiteral("_uuid");
        // The task-type link is also rewritten when it names a type that does
        // not exist (an earlier, partial fill).
        const QString emptyOrDangling = x == QLatin1String("tache_type")
            ? QStringLiteral("(%1 IS NULL OR %1 = '' OR NOT EXISTS (SELECT 1 FROM tache_type WHERE uuid = travail.%1))")
                  .arg(uuidCol)
            : QStringLiteral("(%1 IS NULL OR %1 = '')").arg(uuidCol);
        try {
            // For bonsai and espece this sets espece_uuid to (SELECT uuid FROM espece WHERE
            // espece.id = bonsai.espece_id) on rows that have an `espece_id` but no uuid link, so
            // a link already filled is kept. An id with no match sets NULL, and such a row still
            // counts in `changed`. Where several parents share an id, the subquery yields just one
            // of them.
            const int changed = db.execute(
                QStringLiteral(
                    "UPDATE %1 SET %2 = (SELECT uuid FROM %3 WHERE %3.id = %1.%4) WHERE %4 IS NOT NULL AND %5")
                    .arg(t, uuidCol, x, idCol, emptyOrDangling));
            if (changed > 0)
                LOG_DEV(Info, QStringLiteral("🔗 [v14 backfill] %1 ligne(s)").arg(changed));
            // Counts what is still empty after the update: the integer was there but led to no
            // uuid.
            const qint64 unlinked = UpgradeSql::count(
                db,
                QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IS NOT NULL AND (%3 IS NULL OR %3 = '')")
                    .arg(t, idCol, uuidCol));
            if (unlinked > 0)
                LOG_DEV(Warning,
                        QStringLiteral("⚠️ [v14 backfill] %1 lien(s) %2.%3 sans cible : laissé(s) vide(s)")
                            .arg(unlinked)
                            .arg(t, idCol));
        } catch (const std::exception &e) {
            // A failure, such as an absent `<x>_id` column, ends only this link, and the loop goes
            // on to the next.
            LOG_DEV(Warning, QStringLiteral("⚠️ [v14 backfill] ") + errorText(e));
        }
    }
}

void UuidKeyMigration::migrateToUuidPrimaryKey(SqliteDatabase &db)
{
    LOG_DEV(Info, QStringLiteral("🔄 Migration v14 : recréation des tables (uuid TEXT PRIMARY KEY)..."));
    try {
        db.transaction([&] {
            // SQLite's table rename can also rewrite the REFERENCES clauses of other tables, which
            // would leave them pointing at an `_old_` table about to be dropped. This guard exists
            // before the first rename and lives until the lambda ends, so it spans the whole loop.
            UpgradeSql::RenameScope keepReferences(db);
            // An `id` column marks a table still to be done. No form contains one, so a table
            // already rebuilt is passed over on another run.
            for (const NewForm &form : newForms())
                if (db.columnExists(form.table, QStringLiteral("id")))
                    rebuild(db, form);
        });
        LOG_DEV(Info, QStringLiteral("✅ Migration v14 terminée"));
    } catch (const std::exception &e) {
        LOG_DEV(Critical, QStringLiteral("❌ Migration v14 échouée : ") + errorText(e));
        // Unlike a failed backfill, a failed rebuild has to reach the caller, or the open would go
        // on with tables still in the old form.
        throw;
    }
}

} // namespace ormelune
