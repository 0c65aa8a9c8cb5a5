/*
 * Writes SQLite files laid out like the bonsai database at a chosen schema version, filled with a
 * small fixed collection, and offers helpers to query such files afterwards. The version decides
 * the route: below 14 the tables have integer keys, from 14 they have uuid keys, and from 16 the
 * library and, on request, the culture programmes are added. Tables are created before their rows,
 * and the version number is stamped inside the same transaction. A separate routine writes a
 * version 13 file full of damaged rows. The connection wrapper turns SQLite errors into
 * exceptions, and the query helpers open and close their own connection on each call.
 */
#include "legacy_db_builder.h"

#include <QFile>
#include <QVariant>
#include <sqlite3.h>
#include <stdexcept>
#include <utility>

namespace ormelune {

// The task type labelled "grèfe", written below version 20. The fourth work, its photo and the
// second programme step point to it there.
const char *const LegacyDbBuilder::kDuplicateTaskType = "f2c8b827-5eb3-418c-b8c1-fb31cb1f7f12";
// The task type labelled "Greffe de branches", which takes over those same links from version 20.
// Below that it is written only when the options ask for it, and nothing then points to it.
const char *const LegacyDbBuilder::kTargetTaskType = "d80ad601-d964-4050-b379-61a5eb7e8561";

namespace {

using Values = std::initializer_list<std::pair<const char *, QVariant>>;

// A fixed, readable uuid: the tag names the table, n the row.
QString U(const char *tag, int n)
{
    // The tag is padded on the right with zeros to eight characters and n is written in decimal
    // over twelve digits: U("e", 1) is e0000000-0000-4000-8000-000000000001. A tag of eight
    // characters, such as "3000000a", is used whole. Two rows clash only if both tag and number
    // are equal, so rows of one table need different numbers or different tags.
    return QStringLiteral("%1-0000-4000-8000-%2")
        .arg(QString::fromLatin1(tag).leftJustified(8, QLatin1Char('0')))
        .arg(n, 12, 10, QLatin1Char('0'));
}

// An invalid QVariant, which Db::insert binds as SQL NULL. Naming a column with it differs from
// leaving the column out, as a column left out takes its schema default.
const QVariant Null;

// Fixed moments (milliseconds since the epoch) of the works.
constexpr qint64 kDone1 = 1650000000000;    // 15/04/2022
// Also the done date of the second work from version 14 on, since finished works copy their
// planned moment.
constexpr qint64 kPlanned2 = 1655000000000; // 12/06/2022
// Lies 1,000,000,000 ms, about eleven and a half days, before kPlanned2, so a result shows which
// of the two columns was read.
constexpr qint64 kDate2 = 1654000000000;    // a legacy date that planned_date overrides
// The creation time of the third work, and from version 15 its planned date too. The notification
// for that work uses the same moment.
constexpr qint64 kCreated3 = 1640000000000; // 20/12/2021
constexpr qint64 kPlanned4 = 1680000000000; // 28/03/2023

// Owns one SQLite connection for the lifetime of the object. Failures leave as std::runtime_error
// with SQLite's message and the SQL concerned, so callers have no result codes to check.
class Db
{
public:
    // The flags create a missing file, so the query helpers, which also come through here, see an
    // empty database for a path that does not exist yet instead of an error.
    explicit Db(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr)
            != SQLITE_OK)
            fail("open");
    }
    // Closing rolls back a transaction still open, so an exception between BEGIN and COMMIT leaves
    // none of its rows behind. sqlite3_close refuses while a statement is unfinalised, which is
    // why insert and rows finalise before they throw.
    ~Db() { sqlite3_close(m_db); }
    // A copy would close the same handle a second time.
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    // Accepts several statements in one string, separated by semicolons, which the table scripts
    // rely on. Execution stops at the first one that fails, and those before it stay in effect
    // within the current transaction.
    void exec(const QString &sql)
    {
        char *err = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            // SQLite allocated the message, so it is copied before being freed and only then
            // thrown.
            const std::string msg = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(msg + " in: " + sql.toStdString());
        }
    }

    // Adds one row. Table and column names go into the SQL text, as SQLite cannot bind
    // identifiers, while the values are bound as parameters. Columns that are not listed take the
    // default of their table, or NULL without one.
    void insert(const char *table, Values values)
    {
        QStringList cols, marks;
        for (const auto &v : values) {
            cols << QString::fromLatin1(v.first);
            marks << QStringLiteral("?");
        }
        // For a pot with an id and a name this gives INSERT INTO pot (id,nom) VALUES (?,?). The
        // three-argument form of arg replaces all markers in one pass, so text put in for one is
        // not searched for the next.
        const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(QString::fromLatin1(table), cols.join(','), marks.join(','))
                                   .toUtf8();
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            fail(sql.constData());
        // SQLite numbers its parameters from 1. The second walk over the values follows the same
        // order as the first, which keeps each value with its column.
        int i = 1;
        for (const auto &v : values) {
            const QVariant &val = v.second;
            // The type of the variant decides the storage class, and this matters for the damaged
            // rows, where text has to arrive as text. Null is tested first, before the type is
            // looked at. SQLITE_TRANSIENT makes SQLite copy the string at once, because the
            // temporary UTF-8 buffer is gone when the statement ends.
            if (!val.isValid() || val.isNull())
                sqlite3_bind_null(st, i);
            else if (val.typeId() == QMetaType::LongLong || val.typeId() == QMetaType::Int)
                sqlite3_bind_int64(st, i, val.toLongLong());
            else if (val.typeId() == QMetaType::Double)
                sqlite3_bind_double(st, i, val.toDouble());
            else
                sqlite3_bind_text(st, i, val.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
            ++i;
        }
        // The result is kept aside so that the statement is finalised on success and on failure
        // alike. An INSERT returns no row, so SQLITE_DONE is the one good outcome.
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            fail(sql.constData());
    }

    // Reads the whole result into memory with each cell as text; numbers come out in SQLite's own
    // text form. The strings are copies, so the list stays usable after the connection is closed.
    QList<QStringList> rows(const QString &sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            fail(sql.toUtf8().constData());
        QList<QStringList> out;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // NULL gets a mark of its own so that it can be told from an empty string. The
                // type is asked before the text because sqlite3_column_text may convert the cell,
                // after which its reported type is no longer defined.
                if (sqlite3_column_type(st, c) == SQLITE_NULL)
                    row << QStringLiteral("∅");
                else
                    row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
            }
            out << row;
        }
        sqlite3_finalize(st);
        // The loop also ends on an error, so the last code has to be checked or a partial result
        // would pass for a full one.
        if (rc != SQLITE_DONE)
            fail(sql.toUtf8().constData());
        return out;
    }

private:
    // Takes the message from the connection, which holds only the latest error; call it before
    // running anything else on that handle. The noreturn mark tells the compiler that callers do
    // not continue past it.
    [[noreturn]] void fail(const char *what)
    {
        throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in: " + what);
    }
    // Starts as null because sqlite3_open_v2 fills it in through its address.
    sqlite3 *m_db = nullptr;
};

// ---- version 13: integer keys and links -----------------------------------

void writeIntegerKeyed(Db &db)
{
    // Rows link to each other through plain integer columns with no declared foreign keys, so
    // SQLite accepts them in whatever order they come. A tree carries its species twice, as a name
    // and as an id, and a work has a single date whose meaning depends on `done`.
    db.exec(QStringLiteral(
        "CREATE TABLE espece (id INTEGER PRIMARY KEY AUTOINCREMENT, nom TEXT NOT NULL, type TEXT, description TEXT);"
        "CREATE TABLE pot (id INTEGER PRIMARY KEY AUTOINCREMENT, nom TEXT NOT NULL, forme TEXT, taille TEXT,"
        " couleur TEXT, materiau TEXT, notes TEXT, cover_photo_path TEXT);"
        "CREATE TABLE bonsai (id INTEGER PRIMARY KEY AUTOINCREMENT, nom TEXT NOT NULL, espece TEXT, espece_id INTEGER,"
        " pot_id INTEGER, age INTEGER, diametre REAL, hauteur REAL, largeur REAL, notes TEXT, cover_photo_path TEXT);"
        "CREATE TABLE tache_type (id INTEGER PRIMARY KEY AUTOINCREMENT, libelle TEXT NOT NULL, couleur TEXT);"
        "CREATE TABLE travail (id INTEGER PRIMARY KEY AUTOINCREMENT, bonsai_id INTEGER NOT NULL, tache_type_id INTEGER,"
        " date INTEGER NOT NULL, done INTEGER DEFAULT 0, commentaire TEXT);"
        "CREATE TABLE photo (id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL, type TEXT, bonsai_id INTEGER,"
        " pot_id INTEGER, travail_id INTEGER, espece_id INTEGER);"
        "CREATE TABLE substrat (id INTEGER PRIMARY KEY AUTOINCREMENT, nom TEXT NOT NULL, description TEXT);"
        "CREATE TABLE travaux_substrat (id INTEGER PRIMARY KEY AUTOINCREMENT, travail_id INTEGER NOT NULL,"
        " substrat_id INTEGER, substrat_nom TEXT, pourcentage INTEGER);"));

    // The first species has each column filled; the second leaves its description NULL.
    db.insert("espece", {{"id", 1}, {"nom", "Érable du Japon"}, {"type", "feuillu"}, {"description", "Acer palmatum"}});
    db.insert("espece", {{"id", 2}, {"nom", "Pin noir"}, {"type", "conifère"}});
    db.insert("pot",
              {{"id", 1},
               {"nom", "Pot rectangulaire brun"},
               {"forme", "rectangle"},
               {"couleur", "brun"},
               {"materiau", "grès"}});
    db.insert("pot", {{"id", 2}, {"nom", "Pot ovale bleu"}, {"forme", "ovale"}, {"notes", "émaillé"}});
    // The most complete tree: species by name and id, a pot, one measurement, and a cover path
    // that the first photo row repeats. Height and width stay NULL.
    db.insert("bonsai",
              {{"id", 1},
               {"nom", "Momiji"},
               {"espece", "Érable du Japon"},
               {"espece_id", 1},
               {"pot_id", 1},
               {"age", 12},
               {"diametre", 3.5},
               {"notes", "Vieil arbre"},
               {"cover_photo_path", "photos/bonsai_1/cover.jpg"}});
    db.insert("bonsai",
              {{"id", 2}, {"nom", "Kuro"}, {"espece", "Pin noir"}, {"espece_id", 2}, {"pot_id", 2}, {"age", 20}});
    // A sparse tree: no pot, no age, and its species given only by id, with the name column NULL.
    db.insert("bonsai", {{"id", 3}, {"nom", "Yamadori"}, {"espece_id", 1}});
    db.insert("tache_type", {{"id", 1}, {"libelle", "Taille"}, {"couleur", "#4CAF50"}});
    db.insert("tache_type", {{"id", 2}, {"libelle", "Rempotage"}, {"couleur", "#795548"}});
    // The three works cover both states of `done`: the first two, on Momiji, are finished and the
    // third, on Kuro, is still to do. The second is the repotting that the substrate rows below
    // refer to.
    db.insert("travail",
              {{"id", 1},
               {"bonsai_id", 1},
               {"tache_type_id", 1},
               {"date", kDone1},
               {"done", 1},
               {"commentaire", "Taille de printemps Momiji"}});
    db.insert("travail",
              {{"id", 2},
               {"bonsai_id", 1},
               {"tache_type_id", 2},
               {"date", kPlanned2},
               {"done", 1},
               {"commentaire", "Rempotage Momiji"}});
    db.insert("travail",
              {{"id", 3},
               {"bonsai_id", 2},
               {"tache_type_id", 1},
               {"date", kPlanned4},
               {"done", 0},
               {"commentaire", "Taille Kuro"}});
    // One photo for each kind of owner: tree cover, work, pot and species. The work photo names
    // both its tree and its work, while the others fill a single link.
    db.insert("photo", {{"id", 1}, {"path", "photos/bonsai_1/cover.jpg"}, {"type", "cover"}, {"bonsai_id", 1}});
    db.insert("photo",
              {{"id", 2},
               {"path", "photos/bonsai_1/travaux/t1/photo_2.jpg"},
               {"type", "travail"},
               {"bonsai_id", 1},
               {"travail_id", 1}});
    db.insert("photo", {{"id", 3}, {"path", "photos/pot_1/photo_3.jpg"}, {"type", "pot"}, {"pot_id", 1}});
    db.insert("photo", {{"id", 4}, {"path", "photos/especes/1/photo_4.jpg"}, {"type", "espece"}, {"espece_id", 1}});
    db.insert("substrat", {{"id", 1}, {"nom", "Akadama"}, {"description", "argile cuite"}});
    db.insert("substrat", {{"id", 2}, {"nom", "Pouzzolane"}});
    // The two rows describe one mix for the second work, 70 + 30 = 100 percent. Each keeps the
    // substrate's name beside its id.
    db.insert("travaux_substrat",
              {{"id", 1}, {"travail_id", 2}, {"substrat_id", 1}, {"substrat_nom", "Akadama"}, {"pourcentage", 70}});
    db.insert("travaux_substrat",
              {{"id", 2}, {"travail_id", 2}, {"substrat_id", 2}, {"substrat_nom", "Pouzzolane"}, {"pourcentage", 30}});
}

// ---- versions 14 to 20: uuid keys -----------------------------------------

void createUuidKeyedTables(Db &db, int version)
{
    // Creates the tables whose layout is the same for each version from 14; `travail` depends on
    // the version and follows below. travaux_substrat already refers to it here, which SQLite
    // allows, as it does not look for the parent table when a child is created. The species name
    // is UNIQUE, unlike in the integer-keyed layout.
    db.exec(QStringLiteral(
        "CREATE TABLE bonsai (uuid TEXT PRIMARY KEY, nom TEXT NOT NULL, espece TEXT, espece_uuid TEXT, age INTEGER,"
        " diametre REAL, hauteur REAL, largeur REAL, notes TEXT, cover_photo_path TEXT, cover_photo_uuid TEXT,"
        " pdf_settings_json TEXT, pot_uuid TEXT, created_at INTEGER DEFAULT 0, updated_at INTEGER DEFAULT 0);"
        "CREATE TABLE espece (uuid TEXT PRIMARY KEY, nom TEXT NOT NULL UNIQUE, type TEXT, data_json TEXT, photo_path "
        "TEXT,"
        " cover_photo_uuid TEXT, nom_scientifique TEXT, description TEXT, is_from_pack INTEGER NOT NULL DEFAULT 0,"
        " source_pack TEXT, created_at INTEGER DEFAULT 0, updated_at INTEGER DEFAULT 0);"
        "CREATE TABLE pot (uuid TEXT PRIMARY KEY, nom TEXT NOT NULL, forme TEXT, taille TEXT, couleur TEXT, materiau "
        "TEXT,"
        " notes TEXT, cover_photo_path TEXT, cover_photo_uuid TEXT, created_at INTEGER DEFAULT 0, updated_at INTEGER "
        "DEFAULT 0);"
        "CREATE TABLE substrat (uuid TEXT PRIMARY KEY, nom TEXT NOT NULL, description TEXT, created_at INTEGER DEFAULT "
        "0,"
        " updated_at INTEGER DEFAULT 0);"
        "CREATE TABLE tache_type (uuid TEXT PRIMARY KEY, libelle TEXT NOT NULL, couleur TEXT NOT NULL DEFAULT "
        "'#9E9E9E',"
        " categorie TEXT DEFAULT 'divers', slug TEXT, substrat_mode TEXT DEFAULT '0', created_at INTEGER DEFAULT 0,"
        " updated_at INTEGER DEFAULT 0);"
        "CREATE TABLE photo (uuid TEXT PRIMARY KEY, path TEXT NOT NULL, type TEXT, bonsai_uuid TEXT, pot_uuid TEXT,"
        " travail_uuid TEXT, tache_type_uuid TEXT, espece_uuid TEXT, created_at INTEGER DEFAULT 0, updated_at INTEGER "
        "DEFAULT 0);"
        "CREATE TABLE travaux_substrat (uuid TEXT PRIMARY KEY, travail_uuid TEXT NOT NULL, substrat_uuid TEXT,"
        " substrat_nom TEXT, substrat_description TEXT, pourcentage INTEGER, created_at INTEGER DEFAULT 0,"
        " updated_at INTEGER DEFAULT 0, FOREIGN KEY (travail_uuid) REFERENCES travail(uuid) ON DELETE CASCADE);"
        "CREATE TABLE notifications (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT, groupUuid TEXT, bonsai_uuid TEXT,"
        " travail_uuid TEXT, title TEXT, body TEXT, dateTime INTEGER, payload TEXT, isCustom INTEGER DEFAULT 0,"
        " repeatEveryMs INTEGER);"));
    // Below 15 a work has a mandatory `date` and a planned_date that may be NULL. From 15 `date`
    // is gone and planned_date is mandatory. The rows written later must follow the same limit:
    // naming `date` from 15 on, or leaving planned_date NULL there, would make the insert fail.
    if (version < 15)
        db.exec(QStringLiteral(
            "CREATE TABLE travail (uuid TEXT PRIMARY KEY, bonsai_uuid TEXT NOT NULL, tache_type_uuid TEXT,"
            " date INTEGER NOT NULL, planned_date INTEGER, done_date INTEGER, commentaire TEXT,"
            " done INTEGER NOT NULL DEFAULT 0, cover_photo_path TEXT, cover_photo_uuid TEXT, reminders_json TEXT,"
            " group_uuid TEXT, template_step_uuid TEXT, created_at INTEGER DEFAULT 0, updated_at INTEGER DEFAULT 0,"
            " FOREIGN KEY (bonsai_uuid) REFERENCES bonsai(uuid) ON DELETE CASCADE);"));
    else
        db.exec(QStringLiteral(
            "CREATE TABLE travail (uuid TEXT PRIMARY KEY, bonsai_uuid TEXT NOT NULL, tache_type_uuid TEXT,"
            " planned_date INTEGER NOT NULL DEFAULT 0, done_date INTEGER, commentaire TEXT,"
            " done INTEGER NOT NULL DEFAULT 0, cover_photo_path TEXT, cover_photo_uuid TEXT, reminders_json TEXT,"
            " group_uuid TEXT, template_step_uuid TEXT, created_at INTEGER DEFAULT 0, updated_at INTEGER DEFAULT 0,"
            " FOREIGN KEY (bonsai_uuid) REFERENCES bonsai(uuid) ON DELETE CASCADE);"));
}

// Fills the tables made by createUuidKeyedTables, which must have run first. The trees, pots,
// species and substrates are those of writeIntegerKeyed under uuid keys; a fourth work, a fifth
// photo and a notification are added.
void writeUuidKeyedCollection(Db &db, int version, const LegacyDbBuilder::Options &options)
{
    const QString dup = QString::fromLatin1(LegacyDbBuilder::kDuplicateTaskType);
    const QString target = QString::fromLatin1(LegacyDbBuilder::kTargetTaskType);
    // Before 20 the fourth work and its photo name the duplicate task type.
    const QString graft = version < 20 ? dup : target;

    // Tags stand for tables throughout: e species, a pots, b trees, d task types, f works, 9
    // photos, 5 substrates, 6 mixes. The cover named here, U("9", 4), is inserted further down;
    // cover_photo_uuid has no foreign key, so the order does not matter.
    db.insert("espece",
              {{"uuid", U("e", 1)},
               {"nom", "Érable du Japon"},
               {"type", "feuillu"},
               {"description", "Acer palmatum"},
               {"photo_path", "photos/especes/e1/photo_4.jpg"},
               {"cover_photo_uuid", U("9", 4)},
               {"created_at", 1}});
    // The only species marked as coming from a pack. It has no cover, and its timestamps stay at
    // the default 0.
    db.insert("espece",
              {{"uuid", U("e", 2)},
               {"nom", "Pin noir"},
               {"type", "conifère"},
               {"is_from_pack", 1},
               {"source_pack", "pack_officiel_v1"}});
    db.insert("pot",
              {{"uuid", U("a", 1)},
               {"nom", "Pot rectangulaire brun"},
               {"forme", "rectangle"},
               {"couleur", "brun"},
               {"materiau", "grès"},
               {"cover_photo_path", "photos/pot_a1/photo_3.jpg"},
               {"cover_photo_uuid", U("9", 3)}});
    db.insert("pot", {{"uuid", U("a", 2)}, {"nom", "Pot ovale bleu"}, {"forme", "ovale"}, {"notes", "émaillé"}});
    // Both timestamps are set here, while the other two trees keep 0. The qint64 casts select
    // QVariant's 64-bit constructor: where a literal of this size has type long, the overloads
    // would be ambiguous.
    db.insert("bonsai",
              {{"uuid", U("b", 1)},
               {"nom", "Momiji"},
               {"espece", "Érable du Japon"},
               {"espece_uuid", U("e", 1)},
               {"pot_uuid", U("a", 1)},
               {"age", 12},
               {"diametre", 3.5},
               {"notes", "Vieil arbre"},
               {"cover_photo_path", "photos/bonsai_b1/cover.jpg"},
               {"cover_photo_uuid", U("9", 1)},
               {"created_at", qint64(1600000000000)},
               {"updated_at", qint64(1600000000000)}});
    db.insert("bonsai",
              {{"uuid", U("b", 2)},
               {"nom", "Kuro"},
               {"espece", "Pin noir"},
               {"espece_uuid", U("e", 2)},
               {"pot_uuid", U("a", 2)},
               {"age", 20}});
    // As in the integer-keyed file, this tree has a species link but no species name, pot or age.
    db.insert("bonsai", {{"uuid", U("b", 3)}, {"nom", "Yamadori"}, {"espece_uuid", U("e", 1)}});

    // The two ordinary task types exist at each version. Taille leaves substrat_mode at its
    // default '0', whereas Rempotage sets it to "manual".
    db.insert("tache_type",
              {{"uuid", U("d", 1)}, {"libelle", "Taille"}, {"couleur", "#4CAF50"}, {"categorie", "mise_en_forme"}});
    db.insert("tache_type",
              {{"uuid", U("d", 2)},
               {"libelle", "Rempotage"},
               {"couleur", "#795548"},
               {"categorie", "rempotage"},
               {"substrat_mode", "manual"}});
    // Version 19 holds only the duplicate, or both types with targetTaskType set; version 20 holds
    // only the target. The two use the same colour but different labels and uuids.
    if (version >= 20 || options.targetTaskType)
        db.insert("tache_type", {{"uuid", target}, {"libelle", "Greffe de branches"}, {"couleur", "#8BC34A"}});
    if (version < 20)
        db.insert("tache_type", {{"uuid", dup}, {"libelle", "grèfe"}, {"couleur", "#8BC34A"}});

    // Works. At 14 the legacy `date` still stands beside `planned_date`: the
    // first work only has `date`, the second has both (planned_date wins), the
    // third has neither (its creation time stands in).
    struct Work
    {
        // Gives the work its uuid, U("f", n), and also selects the works whose dates are treated
        // specially below.
        int n;
        // Number of the tree, turned into its uuid by U("b", tree).
        int tree;
        QString type;
        // The planned moment from version 15 on, and the done date of a finished work at each
        // version.
        qint64 planned;
        // Goes into `date`, so it has no effect from version 15 on. The 0 of the third work
        // satisfies NOT NULL while carrying no real date.
        qint64 legacyDate;
        int done;
        const char *comment;
    };
    const Work works[] = {
        {1, 1, U("d", 1), kDone1, kDone1, 1, "Taille de printemps Momiji"},
        {2, 1, U("d", 2), kPlanned2, kDate2, 1, "Rempotage Momiji"},
        {3, 2, U("d", 1), kCreated3, 0, 0, "Taille Kuro"},
        {4, 2, graft, kPlanned4, kPlanned4, 0, "Greffe Kuro"},
    };
    for (const Work &w : works) {
        // A variant rather than a number, so that it can become NULL. At 14 the first work keeps
        // only `date` = kDone1 and the third has `date` = 0, leaving kCreated3 in created_at as
        // its one real moment. From 15 these works get kDone1 and kCreated3 as planned_date
        // directly.
        QVariant planned = w.planned;
        if (version < 15 && (w.n == 1 || w.n == 3))
            planned = Null;
        // Reads w.planned and not the variant above, so the first work at version 14 has a done
        // date although its planned_date is NULL. Unfinished works get NULL.
        const QVariant doneDate = w.done ? QVariant(w.planned) : Null;
        // The two inserts differ only in the `date` column. created_at is 0 except for the third
        // work, the one that needs it.
        if (version < 15)
            db.insert("travail",
                      {{"uuid", U("f", w.n)},
                       {"bonsai_uuid", U("b", w.tree)},
                       {"tache_type_uuid", w.type},
                       {"date", w.legacyDate},
                       {"planned_date", planned},
                       {"done_date", doneDate},
                       {"done", w.done},
                       {"commentaire", w.comment},
                       {"created_at", w.n == 3 ? kCreated3 : 0}});
        else
            db.insert("travail",
                      {{"uuid", U("f", w.n)},
                       {"bonsai_uuid", U("b", w.tree)},
                       {"tache_type_uuid", w.type},
                       {"planned_date", planned},
                       {"done_date", doneDate},
                       {"done", w.done},
                       {"commentaire", w.comment},
                       {"created_at", w.n == 3 ? kCreated3 : 0}});
    }

    // The cover of the first tree, which points back here through cover_photo_uuid and repeats the
    // path.
    db.insert(
        "photo",
        {{"uuid", U("9", 1)}, {"path", "photos/bonsai_b1/cover.jpg"}, {"type", "cover"}, {"bonsai_uuid", U("b", 1)}});
    // Work photos also carry the task type of their work, here Taille for the first work.
    db.insert("photo",
              {{"uuid", U("9", 2)},
               {"path", "photos/bonsai_b1/travaux/t1/photo_2.jpg"},
               {"type", "travail"},
               {"bonsai_uuid", U("b", 1)},
               {"travail_uuid", U("f", 1)},
               {"tache_type_uuid", U("d", 1)}});
    db.insert("photo",
              {{"uuid", U("9", 3)}, {"path", "photos/pot_a1/photo_3.jpg"}, {"type", "pot"}, {"pot_uuid", U("a", 1)}});
    db.insert("photo",
              {{"uuid", U("9", 4)},
               {"path", "photos/especes/e1/photo_4.jpg"},
               {"type", "espece_cover"},
               {"espece_uuid", U("e", 1)}});
    // Belongs to the fourth work and has the same task type as that work. A change of type
    // therefore has to reach both the `travail` row and this one to keep them in agreement.
    db.insert("photo",
              {{"uuid", U("9", 5)},
               {"path", "photos/bonsai_b2/travaux/t4/photo_5.jpg"},
               {"type", "travail"},
               {"bonsai_uuid", U("b", 2)},
               {"travail_uuid", U("f", 4)},
               {"tache_type_uuid", graft}});

    db.insert("substrat", {{"uuid", U("5", 1)}, {"nom", "Akadama"}, {"description", "argile cuite"}});
    db.insert("substrat", {{"uuid", U("5", 2)}, {"nom", "Pouzzolane"}});
    // The mix of the second work again, 70 and 30 percent, now linked by uuid;
    // substrat_description stays NULL.
    db.insert("travaux_substrat",
              {{"uuid", U("6", 1)},
               {"travail_uuid", U("f", 2)},
               {"substrat_uuid", U("5", 1)},
               {"substrat_nom", "Akadama"},
               {"pourcentage", 70}});
    db.insert("travaux_substrat",
              {{"uuid", U("6", 2)},
               {"travail_uuid", U("f", 2)},
               {"substrat_uuid", U("5", 2)},
               {"substrat_nom", "Pouzzolane"},
               {"pourcentage", 30}});
    // A reminder for the third work. Its travail_uuid is left NULL, so the work can be found only
    // from the payload or from the start of the uuid, which is the work's own uuid followed by
    // "_1". The fixed id 7 does not depend on AUTOINCREMENT.
    db.insert("notifications",
              {{"id", 7},
               {"uuid", U("f", 3) + "_1"},
               {"bonsai_uuid", U("b", 2)},
               {"title", "Taille"},
               {"dateTime", kCreated3},
               {"payload", U("f", 3)},
               {"isCustom", 0}});
}

// Adds the culture programmes: one template, its two steps and the links from trees to it. It
// refers to trees and task types by uuid, so it runs after writeUuidKeyedCollection.
void writeCultureTables(Db &db, int version)
{
    // The same choice by version as for the fourth work, so the second step below points to a task
    // type that exists in this file.
    const QString graft =
        QString::fromLatin1(version < 20 ? LegacyDbBuilder::kDuplicateTaskType : LegacyDbBuilder::kTargetTaskType);
    db.exec(QStringLiteral(
        "CREATE TABLE culture_template (uuid TEXT PRIMARY KEY, nom TEXT NOT NULL, description TEXT,"
        " couleur TEXT NOT NULL DEFAULT '#607D8B', notif_enabled INTEGER NOT NULL DEFAULT 1,"
        " notif_delai_jours INTEGER NOT NULL DEFAULT 1, created_at INTEGER DEFAULT 0, updated_at INTEGER DEFAULT 0);"
        "CREATE TABLE culture_template_step (uuid TEXT PRIMARY KEY, template_uuid TEXT NOT NULL,"
        " ordre INTEGER NOT NULL DEFAULT 0, tache_type_uuid TEXT, tache_type_slug TEXT, commentaire TEXT, note TEXT,"
        " mois INTEGER, jour INTEGER, anchor_mode TEXT NOT NULL DEFAULT 'fixed', weekday INTEGER, weekday_nth INTEGER,"
        " created_at INTEGER DEFAULT 0, updated_at INTEGER DEFAULT 0,"
        " FOREIGN KEY (template_uuid) REFERENCES culture_template(uuid) ON DELETE CASCADE);"));
    db.exec(QStringLiteral("CREATE TABLE bonsai_culture_template (uuid TEXT PRIMARY KEY, bonsai_uuid TEXT NOT NULL,"
                           " template_uuid TEXT NOT NULL, annee INTEGER, is_active INTEGER NOT NULL DEFAULT 1, "
                           "generated_until INTEGER,"
                           " notes TEXT, created_at INTEGER DEFAULT 0, updated_at INTEGER DEFAULT 0,"
                           " FOREIGN KEY (bonsai_uuid) REFERENCES bonsai(uuid) ON DELETE CASCADE,"
                           " FOREIGN KEY (template_uuid) REFERENCES culture_template(uuid) ON DELETE CASCADE%1);")
                .arg(version >= 21 ? QStringLiteral(", UNIQUE (bonsai_uuid, template_uuid, annee)") : QString()));

    db.insert("culture_template", {{"uuid", U("1", 1)}, {"nom", "Entretien annuel"}, {"couleur", "#607D8B"}});
    // The two steps are fixed to a month and a day, 15 March and 1 April, and leave anchor_mode at
    // its default 'fixed'. The weekday columns stay NULL.
    db.insert("culture_template_step",
              {{"uuid", U("2", 1)},
               {"template_uuid", U("1", 1)},
               {"ordre", 0},
               {"tache_type_uuid", U("d", 1)},
               {"mois", 3},
               {"jour", 15}});
    db.insert("culture_template_step",
              {{"uuid", U("2", 2)},
               {"template_uuid", U("1", 1)},
               {"ordre", 1},
               {"tache_type_uuid", graft},
               {"mois", 4},
               {"jour", 1}});

    // Links of one tree to one programme for one year, several times over:
    // 2024 of the first tree keeps "c" (active, same time as "b", smaller
    // uuid), no-year of the second keeps the newer "d", 2025 of the third
    // (times never stamped) keeps "f"; the 2025 link of the first tree is alone.
    struct Link
    {
        // A full eight characters, so it sets the whole first group of the uuid and with it how
        // the links sort.
        const char *tag;
        int tree;
        // A variant because a link may have no year at all, as with the second tree.
        QVariant year;
        int active;
        // A variant so that NULL can be written explicitly. Leaving the column out would store the
        // default 0 instead, which is a different case from a time never stamped.
        QVariant updated;
    };
    // The first link has the latest time, 300, but is inactive, so a choice by time alone and a
    // choice that looks at activity first give different winners. The second and third are both
    // active at 100 and differ only by uuid.
    const Link links[] = {
        {"3000000a", 1, 2024, 0, 300},  {"3000000b", 1, 2024, 1, 100}, {"3000000a", 1, 2024, 1, 100},
        {"3000000d", 2, Null, 1, 200},  {"3000000e", 2, Null, 1, 100}, {"3000000f", 3, 2025, 1, Null},
        {"30000010", 3, 2025, 1, Null}, {"30000011", 1, 2025, 1, 50},
    };
    int n = 0;
    for (const Link &l : links) {
        // The counter ends each uuid, which keeps the first and third links apart although they
        // share a tag: one ends in 1 and the other in 3.
        ++n;
        db.insert("bonsai_culture_template",
                  {{"uuid", U(l.tag, n)},
                   {"bonsai_uuid", U("b", l.tree)},
                   {"template_uuid", U("1", 1)},
                   {"annee", l.year},
                   {"is_active", l.active},
                   {"updated_at", l.updated}});
    }
}

// Writes the documents and their page references. From 18 a topic refers to the second species by
// uuid, and the references name the first, so the collection is written before this.
void writeLibrary(Db &db, int version, const LegacyDbBuilder::Options &options)
{
    db.exec(QStringLiteral(
        "CREATE TABLE documents (uuid TEXT PRIMARY KEY, title TEXT NOT NULL, author TEXT, description TEXT,"
        " file_path TEXT NOT NULL, file_type TEXT NOT NULL DEFAULT 'pdf', thumbnail_path TEXT, page_count INTEGER,"
        " file_size INTEGER, doc_category TEXT, last_page INTEGER NOT NULL DEFAULT 1,"
        " status TEXT NOT NULL DEFAULT 'to_read', is_favorite INTEGER NOT NULL DEFAULT 0,"
        " created_at INTEGER DEFAULT 0, updated_at INTEGER DEFAULT 0);"));
    // Below 17 the first two documents have absolute paths, one in Windows form and one in Unix
    // form; from 17 the same rows hold bare file names. The third has the relative path
    // "sub/notes.pdf" at each version.
    const bool absolute = version < 17;
    // The three documents have distinct update times, 1111, 2222 and 3333, so a test can see which
    // row had its stamp changed.
    db.insert("documents",
              {{"uuid", U("c", 1)},
               {"title", "Guide de la taille"},
               {"file_path", absolute ? "C:\\Users\\x\\biblio\\guide.pdf" : "guide.pdf"},
               {"updated_at", 1111}});
    db.insert("documents",
              {{"uuid", U("c", 2)},
               {"title", "Manuel du rempotage"},
               {"file_path", absolute ? "/home/x/biblio/manuel.pdf" : "manuel.pdf"},
               {"updated_at", 2222}});
    db.insert("documents",
              {{"uuid", U("c", 3)}, {"title", "Notes"}, {"file_path", "sub/notes.pdf"}, {"updated_at", 3333}});

    // Version 18 has document_topics without a `note` column and still keeps the references in
    // their own table; 19 adds the column. The order matters from 19 on, because the references
    // are then inserted into the table created here.
    if (version >= 18) {
        db.exec(
            QStringLiteral(
                "CREATE TABLE document_topic_types (uuid TEXT PRIMARY KEY, label TEXT NOT NULL,"
                " sort_order INTEGER NOT NULL DEFAULT 0, created_at INTEGER DEFAULT 0, updated_at INTEGER DEFAULT 0);"
                "CREATE TABLE document_topics (uuid TEXT PRIMARY KEY, document_uuid TEXT NOT NULL, topic_type_uuid "
                "TEXT,"
                " espece_uuid TEXT, title TEXT, %1 page_start INTEGER NOT NULL DEFAULT 1, page_end INTEGER NOT NULL "
                "DEFAULT 1,"
                " created_at INTEGER DEFAULT 0, updated_at INTEGER DEFAULT 0,"
                " FOREIGN KEY (document_uuid) REFERENCES documents(uuid) ON DELETE CASCADE);")
                .arg(version >= 19 ? QStringLiteral("note TEXT,") : QString()));
        db.insert("document_topic_types", {{"uuid", U("7", 1)}, {"label", "Technique"}});
        // Numbered 9 to stay clear of the references 1 and 2, which share the tag "8" and land in
        // this same table from 19.
        db.insert("document_topics",
                  {{"uuid", U("8", 9)},
                   {"document_uuid", U("c", 1)},
                   {"topic_type_uuid", U("7", 1)},
                   {"espece_uuid", U("e", 2)},
                   {"title", "Pins"},
                   {"page_start", 20},
                   {"page_end", 22}});
    }
    // The page references: in their legacy table from 16 to 18, carried over
    // into document_topics since 19.
    const bool legacy = version <= 18;
    // With brokenReferences the `note` column is missing from the legacy table. The option has no
    // effect from 19 on, where this table is not created.
    if (legacy)
        db.exec(QStringLiteral(
                    "CREATE TABLE document_references (uuid TEXT PRIMARY KEY, document_uuid TEXT, espece_uuid TEXT,"
                    " title TEXT, %1 page_start INTEGER, page_end INTEGER, created_at INTEGER DEFAULT 0,"
                    " updated_at INTEGER DEFAULT 0);")
                    .arg(options.brokenReferences ? QString() : QStringLiteral("note TEXT,")));
    // The two references keep the same uuids in either table, so they can be looked up alike
    // before and after 19.
    const char *table = legacy ? "document_references" : "document_topics";
    // The shortened table cannot take the full rows, as an insert naming `note` would fail. A
    // single row without it is written, and the function ends there.
    if (legacy && options.brokenReferences) {
        db.insert(
            table,
            {{"uuid", U("8", 1)}, {"document_uuid", U("c", 1)}, {"title", "Taille des érables"}, {"page_start", 12}});
        return;
    }
    // The legacy table allows a missing last page, but page_end is NOT NULL in document_topics.
    // There the reference gets its first page, 12, as its last one, making a one-page range.
    db.insert(table,
              {{"uuid", U("8", 1)},
               {"document_uuid", U("c", 1)},
               {"espece_uuid", U("e", 1)},
               {"title", "Taille des érables"},
               {"note", "à relire"},
               {"page_start", 12},
               {"page_end", legacy ? Null : QVariant(12)}});
    // A reference with no species and no note but a real page range, 3 to 5, which is the same in
    // both tables.
    db.insert(table,
              {{"uuid", U("8", 2)},
               {"document_uuid", U("c", 2)},
               {"title", "Rempotage"},
               {"page_start", 3},
               {"page_end", 5}});
}

} // namespace

// Builds one complete file for the given version. The options matter only from 14 on, since the
// integer-keyed writer does not receive them.
void LegacyDbBuilder::write(const QString &path, int version, const Options &options)
{
    // Checked before the connection is opened, because opening would itself create the file.
    // Refusing an existing one keeps rows of an earlier fixture out of this one.
    if (QFile::exists(path))
        throw std::runtime_error("fixture exists already: " + path.toStdString());
    Db db(path);
    // One transaction for the whole file: it saves a disk sync per statement, and a failure in a
    // writer undoes the tables as well as the rows.
    db.exec(QStringLiteral("BEGIN"));
    // Lower numbers share the version 13 layout; asking for 12 gives the same tables with 12 as
    // the stamped version.
    if (version < 14) {
        writeIntegerKeyed(db);
    } else {
        createUuidKeyedTables(db, version);
        writeUuidKeyedCollection(db, version, options);
        // The library comes with each version from 16, the culture tables only if the options ask
        // for them. Both depend on the rows written just before.
        if (version >= 16) {
            if (options.cultureTables)
                writeCultureTables(db, version);
            writeLibrary(db, version, options);
        }
    }
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
    db.exec(QStringLiteral("COMMIT"));
}

// Writes a reduced version 13 layout whose rows break the rules a migration might count on:
// repeated, missing or textual ids, missing names, and links that lead nowhere. Sound rows stand
// among them, so a test can check that these survive.
void LegacyDbBuilder::writeVersion13WithBadRows(const QString &path)
{
    if (QFile::exists(path))
        throw std::runtime_error("fixture exists already: " + path.toStdString());
    Db db(path);
    db.exec(QStringLiteral("BEGIN"));
    // No key constraints at all: ids may repeat, be NULL or hold text.
    db.exec(QStringLiteral(
        "CREATE TABLE espece (id INTEGER, nom TEXT, type TEXT);"
        "CREATE TABLE pot (id INTEGER, nom TEXT);"
        "CREATE TABLE bonsai (id INTEGER, nom TEXT, espece_id INTEGER, pot_id INTEGER, age INTEGER, uuid TEXT);"
        "CREATE TABLE tache_type (id INTEGER, libelle TEXT);"
        "CREATE TABLE travail (id INTEGER, bonsai_id INTEGER, tache_type_id INTEGER, date INTEGER, done INTEGER,"
        " commentaire TEXT);"
        "CREATE TABLE photo (id INTEGER, path TEXT, bonsai_id INTEGER, travail_id INTEGER);"
        "CREATE TABLE substrat (id INTEGER, nom TEXT);"
        "CREATE TABLE travaux_substrat (id INTEGER, travail_id INTEGER, substrat_id INTEGER, pourcentage INTEGER);"));
    // Two species share one name under different ids, which the UNIQUE name of the uuid-keyed
    // table could not hold as they stand. The next two lack an id and a name respectively.
    db.insert("espece", {{"id", 1}, {"nom", "Pin"}});
    db.insert("espece", {{"id", 2}, {"nom", "Pin"}});
    db.insert("espece", {{"id", Null}, {"nom", "Genévrier"}});
    db.insert("espece", {{"id", 4}, {"nom", Null}});
    // Id 1 stands for two different pots, so a link to pot 1 would be ambiguous. Pot 2 has no
    // name.
    db.insert("pot", {{"id", 1}, {"nom", "Pot A"}});
    db.insert("pot", {{"id", 1}, {"nom", "Pot B"}});
    db.insert("pot", {{"id", 2}, {"nom", Null}});
    // A sound tree apart from its pot link, which leads to the pot without a name.
    db.insert("bonsai", {{"id", 1}, {"nom", "Momiji"}, {"espece_id", 1}, {"pot_id", 2}, {"age", 10}});
    db.insert("bonsai", {{"id", Null}, {"nom", "Sans identifiant"}});
    // The third work below belongs to this nameless tree, so what happens to the tree also decides
    // what happens to that work.
    db.insert("bonsai", {{"id", 2}, {"nom", Null}});
    // INTEGER is only an affinity in SQLite: text that does not read as a number is stored as
    // text, so "douze" stays in the column as it is.
    db.insert("bonsai", {{"id", 3}, {"nom", "Espèce en texte"}, {"espece_id", "douze"}});
    // Text both as key and as age. The fourth work uses the same "quatre" as its link, so the pair
    // does match.
    db.insert("bonsai", {{"id", "quatre"}, {"nom", "Clé texte"}, {"age", "vieux"}});
    // Already has a uuid in an otherwise integer-keyed table, and the next tree repeats it. The
    // number is written in decimal, so the uuid ends in 170.
    db.insert("bonsai", {{"id", 5}, {"nom", "Déjà migré"}, {"uuid", U("b", 170)}});
    db.insert("bonsai", {{"id", 6}, {"nom", "Copie"}, {"uuid", U("b", 170)}});
    db.insert("tache_type", {{"id", 1}, {"libelle", "Taille"}});
    db.insert("tache_type", {{"id", 2}, {"libelle", Null}});
    // The sound work: its tree, task type and date all exist. A photo and a substrate row further
    // down hang on it.
    db.insert("travail",
              {{"id", 1},
               {"bonsai_id", 1},
               {"tache_type_id", 1},
               {"date", kDone1},
               {"done", 1},
               {"commentaire", "Travail Momiji"}});
    // No tree has id 99, so this work is an orphan although its other columns are valid.
    db.insert("travail",
              {{"id", 2},
               {"bonsai_id", 99},
               {"tache_type_id", 1},
               {"date", kDone1},
               {"done", 0},
               {"commentaire", "Travail orphelin"}});
    // Several defects in one row: a nameless tree, a task type without a label, and no date.
    db.insert("travail",
              {{"id", 3},
               {"bonsai_id", 2},
               {"tache_type_id", 2},
               {"date", Null},
               {"done", 0},
               {"commentaire", "Travail sans date"}});
    // The link matches the tree with the textual key, but the date is a word instead of a number
    // of milliseconds.
    db.insert("travail",
              {{"id", 4},
               {"bonsai_id", "quatre"},
               {"tache_type_id", 1},
               {"date", "hier"},
               {"done", 0},
               {"commentaire", "Travail clé texte"}});
    // The tree link is NULL, as opposed to pointing to a missing tree, and the task type is left
    // out too.
    db.insert("travail",
              {{"id", 5}, {"bonsai_id", Null}, {"date", kDone1}, {"done", 0}, {"commentaire", "Travail sans arbre"}});
    // One sound photo, then one without a path and one for tree 42, which does not exist.
    db.insert("photo", {{"id", 1}, {"path", "photos/a.jpg"}, {"bonsai_id", 1}, {"travail_id", 1}});
    db.insert("photo", {{"id", 2}, {"path", Null}, {"bonsai_id", 1}});
    db.insert("photo", {{"id", 3}, {"path", "photos/b.jpg"}, {"bonsai_id", 42}});
    db.insert("substrat", {{"id", 1}, {"nom", "Akadama"}});
    // The same pattern for mixes: one sound row, one with no work, and one for work 77, which does
    // not exist.
    db.insert("travaux_substrat", {{"id", 1}, {"travail_id", 1}, {"substrat_id", 1}, {"pourcentage", 100}});
    db.insert("travaux_substrat", {{"id", 2}, {"travail_id", Null}, {"substrat_id", 1}, {"pourcentage", 50}});
    db.insert("travaux_substrat", {{"id", 3}, {"travail_id", 77}, {"substrat_id", 1}, {"pourcentage", 20}});
    db.exec(QStringLiteral("PRAGMA user_version = 13"));
    db.exec(QStringLiteral("COMMIT"));
}

// The temporary connection lasts until the end of the statement, so the file is closed again on
// return. No transaction is opened here; the SQL brings its own if it needs one.
void LegacyDbBuilder::exec(const QString &path, const QString &sql)
{
    Db(path).exec(sql);
}

// Gives one line per row, cells joined by '|' and NULL shown as ∅: a row with 1, NULL and "x"
// becomes 1|∅|x.
QStringList LegacyDbBuilder::dump(const QString &path, const QString &sql)
{
    QStringList out;
    for (const QStringList &row : Db(path).rows(sql))
        out << row.join(QLatin1Char('|'));
    // Sorting makes two dumps comparable whatever order SQLite returned the rows in. An ORDER BY
    // in the query is therefore lost.
    out.sort();
    return out;
}

// First cell of the first row. No row gives an empty string, but a NULL cell gives ∅, so the two
// cases can be told apart.
QString LegacyDbBuilder::scalar(const QString &path, const QString &sql)
{
    const auto rows = Db(path).rows(sql);
    return rows.isEmpty() || rows.first().isEmpty() ? QString() : rows.first().first();
}

// SQLite reports 0 for a database whose version was never set.
int LegacyDbBuilder::userVersion(const QString &path)
{
    return scalar(path, QStringLiteral("PRAGMA user_version")).toInt();
}

QStringList LegacyDbBuilder::columns(const QString &path, const QString &table)
{
    QStringList names;
    // Each row of table_info describes one column in declaration order, with the name in second
    // place after the position. An unknown table yields no rows, hence an empty list and no
    // exception.
    for (const QStringList &row : Db(path).rows(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        names << row.at(1);
    return names;
}

} // namespace ormelune
