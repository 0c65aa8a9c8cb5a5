/*
 * Holds the SQL texts that give a new database its tables and indexes. tableBodies maps a table
 * name to the bracketed part of its CREATE TABLE, and createTableSql puts the statement's head
 * before it; the other functions return fixed lists for a caller to walk. Nothing here touches a
 * database: the caller runs the statements, tables before indexes. Each list is built at first use
 * and then shared by reference for the rest of the run.
 */
#include "storage/database_schema.h"

#include "utils/errors.h"

#include <QHash>

namespace ormelune {

namespace {

// The keys must match the names in tables(), as a name listed there without a body here makes
// createTableSql throw. Columns such as bonsai.pot_uuid or photo.bonsai_uuid are declared without
// a foreign key, so SQLite neither checks nor clears them. With foreign keys switched on, deleting
// a bonsai removes its travail rows and through them their travaux_substrat rows, but leaves its
// photo rows in place.
const QHash<QString, QString> &tableBodies()
{
    // SQLite accepts NULL in a TEXT PRIMARY KEY without NOT NULL, so the code that writes a row
    // must supply its uuid. espece.nom is UNIQUE as well, so two species cannot share a name even
    // under different uuids. deletion_log is keyed by uuid and type together: the same uuid may be
    // logged once per type.
    static const QHash<QString, QString> bodies = {
        {QStringLiteral("bonsai"), QStringLiteral(R"((
  uuid TEXT PRIMARY KEY,
  nom TEXT NOT NULL,
  espece TEXT,
  espece_uuid TEXT,
  age INTEGER,
  diametre REAL,
  hauteur REAL,
  largeur REAL,
  notes TEXT,
  cover_photo_path TEXT,
  cover_photo_uuid TEXT,
  pdf_settings_json TEXT,
  pot_uuid TEXT,
  created_at INTEGER DEFAULT 0,
  updated_at INTEGER DEFAULT 0
))")},
        {QStringLiteral("espece"), QStringLiteral(R"((
  uuid TEXT PRIMARY KEY,
  nom TEXT NOT NULL UNIQUE,
  type TEXT,
  data_json TEXT,
  photo_path TEXT,
  cover_photo_uuid TEXT,
  nom_scientifique TEXT,
  description TEXT,
  is_from_pack INTEGER NOT NULL DEFAULT 0,
  source_pack TEXT,
  created_at INTEGER DEFAULT 0,
  updated_at INTEGER DEFAULT 0
))")},
        {QStringLiteral("tache_type"), QStringLiteral(R"((
  uuid TEXT PRIMARY KEY,
  libelle TEXT NOT NULL,
  couleur TEXT NOT NULL DEFAULT '#9E9E9E',
  categorie TEXT DEFAULT 'divers',
  slug TEXT,
  substrat_mode TEXT DEFAULT '0',
  created_at INTEGER DEFAULT 0,
  updated_at INTEGER DEFAULT 0
))")},
        {QStringLiteral("travail"), QStringLiteral(R"((
  uuid TEXT PRIMARY KEY,
  bonsai_uuid TEXT NOT NULL,
  tache_type_uuid TEXT,
  planned_date INTEGER NOT NULL DEFAULT 0,
  done_date INTEGER,
  commentaire TEXT,
  done INTEGER NOT NULL DEFAULT 0,
  cover_photo_path TEXT,
  cover_photo_uuid TEXT,
  reminders_json TEXT,
  group_uuid TEXT,
  template_step_uuid TEXT,
  created_at INTEGER DEFAULT 0,
  updated_at INTEGER DEFAULT 0,
  FOREIGN KEY (bonsai_uuid) REFERENCES bonsai(uuid) ON DELETE CASCADE
))")},
        {QStringLiteral("substrat"), QStringLiteral(R"((
  uuid TEXT PRIMARY KEY,
  nom TEXT NOT NULL,
  description TEXT,
  created_at INTEGER DEFAULT 0,
  updated_at INTEGER DEFAULT 0
))")},
        {QStringLiteral("pot"), QStringLiteral(R"((
  uuid TEXT PRIMARY KEY,
  nom TEXT NOT NULL,
  forme TEXT,
  taille TEXT,
  couleur TEXT,
  materiau TEXT,
  notes TEXT,
  cover_photo_path TEXT,
  cover_photo_uuid TEXT,
  created_at INTEGER DEFAULT 0,
  updated_at INTEGER DEFAULT 0
))")},
        {QStringLiteral("photo"), QStringLiteral(R"((
  uuid TEXT PRIMARY KEY,
  path TEXT NOT NULL,
  type TEXT,
  bonsai_uuid TEXT,
  pot_uuid TEXT,
  travail_uuid TEXT,
  tache_type_uuid TEXT,
  espece_uuid TEXT,
  created_at INTEGER DEFAULT 0,
  updated_at INTEGER DEFAULT 0
))")},
        {QStringLiteral("travaux_substrat"), QStringLiteral(R"((
  uuid TEXT PRIMARY KEY,
  travail_uuid TEXT NOT NULL,
  substrat_uuid TEXT,
  substrat_nom TEXT,
  substrat_description TEXT,
  pourcentage INTEGER,
  created_at INTEGER DEFAULT 0,
  updated_at INTEGER DEFAULT 0,
  FOREIGN KEY (travail_uuid) REFERENCES travail(uuid) ON DELETE CASCADE
))")},
        {QStringLiteral("notifications"), QStringLiteral(R"((
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT,
  groupUuid TEXT,
  bonsai_uuid TEXT,
  travail_uuid TEXT,
  title TEXT,
  body TEXT,
  dateTime INTEGER,
  payload TEXT,
  isCustom INTEGER DEFAULT 0,
  repeatEveryMs INTEGER
))")},
        {QStringLiteral("pdf_presets"), QStringLiteral(R"((
  uuid TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  json TEXT NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL DEFAULT 0
))")},
        {QStringLiteral("deletion_log"), QStringLiteral(R"((
  uuid TEXT NOT NULL,
  type TEXT NOT NULL,
  deleted_at INTEGER NOT NULL,
  PRIMARY KEY (uuid, type)
))")},
        {QStringLiteral("culture_template"), QStringLiteral(R"((
  uuid TEXT PRIMARY KEY,
  nom TEXT NOT NULL,
  description TEXT,
  couleur TEXT NOT NULL DEFAULT '#607D8B',
  notif_enabled INTEGER NOT NULL DEFAULT 1,
  notif_delai_jours INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER DEFAULT 0,
  updated_at INTEGER DEFAULT 0
))")},
        {QStringLiteral("culture_template_step"), QStringLiteral(R"((
  uuid TEXT PRIMARY KEY,
  template_uuid TEXT NOT NULL,
  ordre INTEGER NOT NULL DEFAULT 0,
  tache_type_uuid TEXT,
  tache_type_slug TEXT,
  commentaire TEXT,
  note TEXT,
  mois INTEGER,
  jour INTEGER,
  anchor_mode TEXT NOT NULL DEFAULT 'fixed',
  weekday INTEGER,
  weekday_nth INTEGER,
  created_at INTEGER DEFAULT 0,
  updated_at INTEGER DEFAULT 0,
  FOREIGN KEY (template_uuid) REFERENCES culture_template(uuid) ON DELETE CASCADE
))")},
        {QStringLiteral("bonsai_culture_template"), QStringLiteral(R"((
  uuid TEXT PRIMARY KEY,
  bonsai_uuid TEXT NOT NULL,
  template_uuid TEXT NOT NULL,
  annee INTEGER,
  is_active INTEGER NOT NULL DEFAULT 1,
  generated_until INTEGER,
  notes TEXT,
  created_at INTEGER DEFAULT 0,
  updated_at INTEGER DEFAULT 0,
  FOREIGN KEY (bonsai_uuid) REFERENCES bonsai(uuid) ON DELETE CASCADE,
  FOREIGN KEY (template_uuid) REFERENCES culture_template(uuid) ON DELETE CASCADE
))")},
        {QStringLiteral("espece_document"), QStringLiteral(R"((
  uuid TEXT PRIMARY KEY,
  espece_uuid TEXT NOT NULL,
  type TEXT DEFAULT 'pdf',
  path TEXT NOT NULL,
  nom TEXT,
  created_at INTEGER DEFAULT 0,
  updated_at INTEGER DEFAULT 0
))")},
        {QStringLiteral("documents"), QStringLiteral(R"((
  uuid TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  author TEXT,
  description TEXT,
  file_path TEXT NOT NULL,
  file_type TEXT NOT NULL DEFAULT 'pdf',
  thumbnail_path TEXT,
  page_count INTEGER,
  file_size INTEGER,
  doc_category TEXT,
  last_page INTEGER NOT NULL DEFAULT 1,
  status TEXT NOT NULL DEFAULT 'to_read',
  is_favorite INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER DEFAULT 0,
  updated_at INTEGER DEFAULT 0
))")},
        {QStringLiteral("document_topic_types"), QStringLiteral(R"((
  uuid TEXT PRIMARY KEY,
  label TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER DEFAULT 0,
  updated_at INTEGER DEFAULT 0
))")},
        {QStringLiteral("document_topics"), QStringLiteral(R"((
  uuid TEXT PRIMARY KEY,
  document_uuid TEXT NOT NULL,
  topic_type_uuid TEXT,
  espece_uuid TEXT,
  title TEXT,
  note TEXT,
  page_start INTEGER NOT NULL DEFAULT 1,
  page_end INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER DEFAULT 0,
  updated_at INTEGER DEFAULT 0,
  FOREIGN KEY (document_uuid) REFERENCES documents(uuid) ON DELETE CASCADE
))")},
    };
    return bodies;
}

} // namespace

// A QHash has no fixed order, so the creation order is kept in this separate list. A table named
// by a foreign key comes before the one that refers to it: bonsai before travail, travail before
// travaux_substrat, documents before document_topics. DatabaseFileCheck searches the list too, and
// one matching name is enough for a file to count as Ormelune's.
const QStringList &DatabaseSchema::tables()
{
    static const QStringList t = {
        QStringLiteral("bonsai"),
        QStringLiteral("espece"),
        QStringLiteral("tache_type"),
        QStringLiteral("travail"),
        QStringLiteral("substrat"),
        QStringLiteral("pot"),
        QStringLiteral("photo"),
        QStringLiteral("travaux_substrat"),
        QStringLiteral("notifications"),
        QStringLiteral("pdf_presets"),
        QStringLiteral("deletion_log"),
        QStringLiteral("culture_template"),
        QStringLiteral("culture_template_step"),
        QStringLiteral("bonsai_culture_template"),
        QStringLiteral("espece_document"),
        QStringLiteral("documents"),
        QStringLiteral("document_topic_types"),
        QStringLiteral("document_topics"),
    };
    return t;
}

// A subset of tables() in an order of its own: pot comes second here and sixth there. A table
// added here must have the updated_at column that its index is built on.
const QStringList &DatabaseSchema::stampedTables()
{
    static const QStringList t = {
        QStringLiteral("bonsai"),           QStringLiteral("pot"),
        QStringLiteral("travail"),          QStringLiteral("photo"),
        QStringLiteral("substrat"),         QStringLiteral("tache_type"),
        QStringLiteral("travaux_substrat"), QStringLiteral("espece"),
    };
    return t;
}

QString DatabaseSchema::createTableSql(const QString &table, bool ifNotExists)
{
    // The lookup is case-sensitive, so "Bonsai" is refused although SQLite itself would take it
    // for bonsai. Only a known key gets past this test, which is why the name can be joined into
    // the SQL without quoting.
    const auto it = tableBodies().constFind(table);
    if (it == tableBodies().constEnd())
        throw AppError(QStringLiteral("Table inconnue du schéma : ") + table);
    // For substrat with ifNotExists set, the result begins "CREATE TABLE IF NOT EXISTS substrat ("
    // and has no closing semicolon. With that clause an existing table is left as it is, even when
    // its columns differ from the text here, so a missing column has to be added by another
    // statement.
    return QStringLiteral("CREATE TABLE ") + (ifNotExists ? QStringLiteral("IF NOT EXISTS ") : QString()) + table
        + QLatin1Char(' ') + *it;
}

// The tables and columns named must exist before these run. IF NOT EXISTS goes by the index name
// alone and does not compare definitions, so an index changed under the same name must be dropped
// first.
const QStringList &DatabaseSchema::creationIndexSql()
{
    // idx_bonsai_nom serves comparisons and sorting that also use NOCASE, which folds only ASCII
    // letters, so É and é remain different. The index on tache_type_uuid and planned_date helps a
    // search by type, with or without a date; one by date alone has idx_travail_planned_date.
    // idx_bonsai_culture_template_link is not UNIQUE, so it does not forbid a second row for the
    // same bonsai, template and year.
    static const QStringList s = {
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_pdf_presets_default ON pdf_presets(is_default);"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_travail_bonsai_uuid ON travail(bonsai_uuid);"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_travail_planned_date ON travail(planned_date);"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_travail_done ON travail(done);"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_photo_bonsai_uuid ON photo(bonsai_uuid);"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_photo_travail_uuid ON photo(travail_uuid);"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_travaux_substrat_travail ON travaux_substrat(travail_uuid);"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bonsai_nom ON bonsai(nom COLLATE NOCASE);"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_travail_group_uuid ON travail(group_uuid);"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_travail_tache_type_uuid "
                       "ON travail(tache_type_uuid, planned_date);"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bonsai_culture_template_link "
                       "ON bonsai_culture_template(bonsai_uuid, template_uuid, annee);"),
    };
    return s;
}

} // namespace ormelune
