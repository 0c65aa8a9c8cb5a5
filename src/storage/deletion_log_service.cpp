/*
 * Keeps a deletion log in SQLite and turns it into two lists for the grower: deletions whose
 * object is gone here, and deletions whose object is still present. Tombstones come in through log
 * and logWhere for local deletions and mergeFrom for imported ones, and all three insert with the
 * same "first one wins" rule. Both lists come from one query built on a fixed table list, which
 * also decides which type names may be put into SQL. A text file beside the database remembers the
 * objects an import brought back, and it changes how a suggestion is described, not whether it is
 * listed. Writers pass a failure on when it cost the caller its transaction, while the lists
 * answer a failure with an empty result.
 */
#include "storage/deletion_log_service.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "utils/errors.h"
#include "utils/french_dates.h"
#include "utils/log.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <optional>

namespace ormelune {

namespace {

// Values are bound in the order uuid, type, deleted_at. With OR IGNORE, a row that clashes with
// one already stored is dropped without an error, so neither log nor mergeFrom needs to look for
// the pair first.
const QString kInsert = QStringLiteral("INSERT OR IGNORE INTO deletion_log (uuid, type, deleted_at) VALUES (?, ?, ?)");

// The tables whose rows get tombstones; a tombstone of another type never has
// an object here.
const char *const kTrackedTypes[] = {
    "bonsai",
    "travail",
    "pot",
    "espece",
    "photo",
    "substrat",
    "tache_type",
    "espece_document",
    "documents",
    "document_topics",
    "document_topic_types",
    "culture_template",
    "culture_template_step",
    "bonsai_culture_template",
    "travaux_substrat",
};

// The gate before a type name becomes a table name in SQL. Types can arrive from an imported
// archive through mergeFrom, so anything that builds a statement from one has to pass here first.
// The match is exact, case included.
bool isTracked(const QString &type)
{
    for (const char *t : kTrackedTypes)
        if (type == QLatin1String(t))
            return true;
    return false;
}

// What a logged row was, in the grower's words, for when its name is not
// known (the row is gone, or it has none).
QString kindName(const QString &type)
{
    // This map is wider than the tracked list: pdf_presets and notifications have words here but
    // are not looked up as tables, so their tombstones always fall on the "gone" side and are
    // shown by kind.
    static const QHash<QString, QString> names = {
        {QStringLiteral("bonsai"), QStringLiteral("Bonsaï")},
        {QStringLiteral("travail"), QStringLiteral("Intervention")},
        {QStringLiteral("pot"), QStringLiteral("Pot")},
        {QStringLiteral("espece"), QStringLiteral("Espèce")},
        {QStringLiteral("substrat"), QStringLiteral("Substrat")},
        {QStringLiteral("tache_type"), QStringLiteral("Type d’intervention")},
        {QStringLiteral("photo"), QStringLiteral("Photo")},
        {QStringLiteral("espece_document"), QStringLiteral("Document d’espèce")},
        {QStringLiteral("documents"), QStringLiteral("Document de la bibliothèque")},
        {QStringLiteral("document_topics"), QStringLiteral("Sujet de document")},
        {QStringLiteral("document_topic_types"), QStringLiteral("Type de sujet")},
        {QStringLiteral("culture_template"), QStringLiteral("Programme de soins")},
        {QStringLiteral("culture_template_step"), QStringLiteral("Étape de programme")},
        {QStringLiteral("bonsai_culture_template"), QStringLiteral("Programme appliqué à un bonsaï")},
        {QStringLiteral("travaux_substrat"), QStringLiteral("Substrat d’une intervention")},
        {QStringLiteral("pdf_presets"), QStringLiteral("Préréglage PDF")},
        {QStringLiteral("notifications"), QStringLiteral("Rappel")},
    };
    // mergeFrom stores types it does not know, so a log can hold a type that has no entry above;
    // it still gets readable words.
    return names.value(type, QStringLiteral("Élément d’un type inconnu"));
}

// The row is gone: its kind and the start of its uuid are left to tell the
// entries apart ("Bonsaï — 3f2a9c1e…").
QString goneLabel(const QString &type, const QString &uuid)
{
    // A uuid shorter than eight characters is shown whole, still followed by the ellipsis.
    return kindName(type) + QStringLiteral(" — ") + uuid.left(8) + QChar(0x2026);
}

// True when the tombstone's object exists in this database. The table names
// come from the fixed list above, never from a row.
QString existsCondition()
{
    // Each type gives one clause, such as (dl.type = 'pot' AND EXISTS (SELECT 1 FROM pot WHERE
    // uuid = dl.uuid)). A type added to the list therefore needs a table of that name with a uuid
    // column, or the query behind both lists fails and they come back empty. The alias dl must
    // match the one in listSql.
    QStringList parts;
    for (const char *t : kTrackedTypes)
        parts << QStringLiteral("(dl.type = '%1' AND EXISTS (SELECT 1 FROM %1 WHERE uuid = dl.uuid))")
                     .arg(QLatin1String(t));
    return parts.join(QStringLiteral(" OR "));
}

// One statement serves both lists: present keeps the tombstones whose object exists, and its
// negation keeps the others. A tombstone of an untracked type matches no clause, so it counts as
// gone.
QString listSql(bool present)
{
    // The parentheses around %2 matter: the condition is a chain of ORs, and without them NOT and
    // the final AND would each bind to a single clause. The last test hides the programme marks,
    // which would otherwise all show up as gone objects.
    return QStringLiteral("SELECT dl.uuid, dl.type, dl.deleted_at FROM deletion_log dl WHERE %1(%2) AND dl.type "
                          "!= '%3' ORDER BY dl.deleted_at DESC")
        .arg(present ? QString() : QStringLiteral("NOT "), existsCondition(),
             DeletionLogService::programmeWorkMarkType());
}

QString textOf(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// A whole number of milliseconds: an integer, or the decimal text of one.
std::optional<qint64> wholeMs(const QVariant &v)
{
    // Text is trimmed and read in base 10: " 1500 " gives 1500, while "12.5", "abc" and an empty
    // text give nothing. A real number gives nothing either, even 1500.0, because its type is not
    // among the cases.
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long: return v.toLongLong();
    case QMetaType::QString: {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    default: return std::nullopt;
    }
}

// A stored deleted_at for display: a value that is not a whole number (left
// by an older build) shows as the epoch instead of hiding the whole list.
qint64 storedMs(const QVariant &v)
{
    // The value 0 also goes to changedSince, where an unreadable deletion time then counts as
    // older than any row with a positive updated_at.
    return wholeMs(v).value_or(0);
}

// No row, a NULL column and an empty text all come back as an empty string. Callers that must tell
// NULL from empty use isNull.
QString firstText(const QList<Row> &rows, const char *column)
{
    return rows.isEmpty() ? QString() : textOf(rows.first().value(QLatin1String(column)));
}

// True as well when the query found no row, so a caller that treats a missing row differently has
// to test for it first, as getLabel does.
bool isNull(const QList<Row> &rows, const char *column)
{
    if (rows.isEmpty())
        return true;
    const QVariant v = rows.first().value(QLatin1String(column));
    return !v.isValid() || v.isNull();
}

QString fileNameOf(const QString &path)
{
    // Both separators are cut, because a stored path may use either: "a/b\c.jpg" becomes
    // "b\c.jpg", then "c.jpg". When a separator is absent lastIndexOf gives -1, so the cut starts
    // at 0 and keeps the whole text.
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
}

// A full disk or an I/O error can make SQLite roll back the caller's whole
// transaction. Going on quietly would run the rest of the caller's work
// outside any transaction and commit half of it, so that failure is passed on.
void throwIfTransactionLost(SqliteDatabase &db, bool wasInTransaction)
{
    // The bare throw passes on the exception being handled, so this must be called from inside a
    // catch block; with no exception in flight it would end the program. wasInTransaction has to
    // be read before the statement that failed, since a rollback clears that state.
    if (wasInTransaction && !db.inTransaction())
        throw;
}

// Where the deletions made here and brought back by an import are
// remembered, one "<type> <uuid>" a line.
QString returnedPath()
{
    return AppPaths::getRoot() + QLatin1Char('/') + DeletionLogService::returnedFileName();
}

// A file that is missing or cannot be opened gives an empty set, which is also the state before
// the first import brings anything back. Trimming removes a carriage return at the end of a line,
// and the set folds repeated lines into one.
QSet<QString> readReturned()
{
    QSet<QString> lines;
    QFile file(returnedPath());
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            lines.insert(QString::fromUtf8(line.trimmed()));
    return lines;
}

// The tracked object `uuid` of `type`, or a row that belongs to it (a
// tree's works and pictures, a work's pictures and mix lines…), is newer
// than its tombstone: applying the deletion would lose that change. The table
// names come from the fixed lists above, never from a row.
bool changedSince(SqliteDatabase &db, const QString &type, const QString &uuid, qint64 deletedAt, int depth = 0)
{
    if (!isTracked(type))
        return false;
    // A table without times tells nothing: the entry is listed as it is.
    try {
        // The comparison is strict: a row changed in the same millisecond as the deletion is not
        // newer. A NULL updated_at never matches either.
        if (db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE uuid = ? AND updated_at > ?").arg(type), {uuid, deletedAt})
                .isValid())
            return true;
        // Owners nest three deep at most (a tree, its works, their pictures).
        if (depth >= 3)
            return false;
        // Goes down to the rows this object owns. For a tree, depth 0 tests the tree, depth 1 its
        // works and depth 2 the pictures of those works, all against the deletion time of the
        // tree. The first newer row ends the search.
        for (const OwnedRows &owned : DeletionLogService::ownedRows()) {
            // Owned tables outside the tracked list, such as notifications, are skipped: a
            // reminder that changed does not count as a change to its owner.
            if (type != QLatin1String(owned.owner) || !isTracked(QLatin1String(owned.table)))
                continue;
            const QString table = QLatin1String(owned.table);
            for (const Row &r :
                 db.query(QStringLiteral("SELECT uuid FROM %1 WHERE %2 = ?").arg(table, QLatin1String(owned.column)),
                          {uuid}))
                if (const QString child = textOf(r.value(QStringLiteral("uuid")));
                    !child.isEmpty() && changedSince(db, table, child, deletedAt, depth + 1))
                    return true;
        }
        return false;
    } catch (const std::exception &e) {
        LOG_DEV(
            Warning,
            QStringLiteral("⚠️ [DeletionLog] date de modification illisible (%1) : %2").arg(type, errorText(e)));
        // Each recursive call catches its own failure, so one unreadable child table answers false
        // for that child and the search goes on with its siblings.
        return false;
    }
}

} // namespace

DeletionLogService &DeletionLogService::instance()
{
    // Created at the first call. The service holds no data of its own: the database comes from the
    // caller or from DatabaseCore, and the returned objects are read from their file each time.
    static DeletionLogService service;
    return service;
}

// Unlike logWhere, this does not check the type against the tracked list: the type is a bound
// value here, not part of the SQL, so marks that name no table can be recorded too.
void DeletionLogService::log(SqliteDatabase &db, const QString &uuid, const QString &type)
{
    if (uuid.isEmpty() || type.isEmpty())
        return;
    // Read before the insert: after a failure that rolled everything back, inTransaction would
    // already be false and the loss could not be noticed.
    const bool insideCallersTransaction = db.inTransaction();
    try {
        db.execute(kInsert, {uuid, type, Clock::nowMs()});
    } catch (const std::exception &e) {
        LOG_DEV(Warning, QStringLiteral("⚠️ [DeletionLog] log error (%1/%2) : %3").arg(type, uuid, errorText(e)));
        throwIfTransactionLost(db, insideCallersTransaction);
    }
}

// Copies the uuids of the matching rows straight into the log with one INSERT … SELECT, so the
// rows must still exist when it runs. An untracked type, such as notifications from ownedRows,
// writes nothing. All the rows share one deletion time.
void DeletionLogService::logWhere(SqliteDatabase &db, const QString &type, const QString &where,
                                  const QVariantList &args)
{
    if (!isTracked(type))
        return;
    const bool insideCallersTransaction = db.inTransaction();
    try {
        // The time comes first because its placeholder stands in the SELECT list, ahead of those
        // in the caller's condition.
        QVariantList values{Clock::nowMs()};
        values += args;
        // The condition is wrapped in parentheses so that an OR inside it cannot slip past the two
        // uuid tests. Both parts are filled in by a single arg call, so a "%1" inside the
        // condition would not be replaced by the type.
        db.execute(QStringLiteral("INSERT OR IGNORE INTO deletion_log (uuid, type, deleted_at) SELECT uuid, '%1', ? "
                                  "FROM %1 WHERE uuid IS NOT NULL AND uuid != '' AND (%2)")
                       .arg(type, where),
                   values);
    } catch (const std::exception &e) {
        LOG_DEV(Warning, QStringLiteral("⚠️ [DeletionLog] log error (%1/%2) : %3").arg(type, where, errorText(e)));
        throwIfTransactionLost(db, insideCallersTransaction);
    }
}

const QList<OwnedRows> &DeletionLogService::ownedRows()
{
    // A table appears once for each column that can name an owner, which is why photo has four
    // entries. These names go into SQL as they stand in changedSince, so they must match the
    // schema. A new table must also join the tracked list to get tombstones from logWhere.
    static const QList<OwnedRows> rows = {
        {"travail", "bonsai_uuid", "bonsai"},
        {"travaux_substrat", "travail_uuid", "travail"},
        {"photo", "bonsai_uuid", "bonsai"},
        {"photo", "pot_uuid", "pot"},
        {"photo", "travail_uuid", "travail"},
        {"photo", "espece_uuid", "espece"},
        {"espece_document", "espece_uuid", "espece"},
        {"bonsai_culture_template", "bonsai_uuid", "bonsai"},
        {"bonsai_culture_template", "template_uuid", "culture_template"},
        {"culture_template_step", "template_uuid", "culture_template"},
        {"document_topics", "document_uuid", "documents"},
        {"notifications", "bonsai_uuid", "bonsai"},
        {"notifications", "travail_uuid", "travail"},
    };
    return rows;
}

// Types are not checked against the tracked list, so the programme marks and types unknown here
// are kept as they came. Each row is handled alone, and a refused one does not stop those after
// it.
void DeletionLogService::mergeFrom(SqliteDatabase &db, const QList<Row> &rows)
{
    for (const Row &row : rows) {
        const QString uuid = textOf(row.value(QStringLiteral("uuid")));
        const QString type = textOf(row.value(QStringLiteral("type")));
        const QVariant rawDeletedAt = row.value(QStringLiteral("deleted_at"));
        if (uuid.isEmpty() || type.isEmpty() || !rawDeletedAt.isValid() || rawDeletedAt.isNull())
            continue;
        // A text or a real stored here would sort and read wrongly in every
        // list afterwards; the archive row is refused instead.
        const std::optional<qint64> deletedAt = wholeMs(rawDeletedAt);
        if (!deletedAt) {
            LOG_DEV(Warning,
                    QStringLiteral("⚠️ [DeletionLog] mergeFrom : deleted_at invalide ignoré (%1/%2) : %3")
                        .arg(type, uuid, rawDeletedAt.toString()));
            continue;
        }
        const bool insideCallersTransaction = db.inTransaction();
        try {
            db.execute(kInsert, {uuid, type, *deletedAt});
        } catch (const std::exception &e) {
            LOG_DEV(Warning, QStringLiteral("⚠️ [DeletionLog] mergeFrom error : ") + errorText(e));
            throwIfTransactionLost(db, insideCallersTransaction);
        }
    }
}

qint64 DeletionLogService::getTotalCount()
{
    try {
        // Counts the tombstones of both lists together, leaving out the programme marks as listSql
        // does.
        const QList<Row> rows = DatabaseCore::instance().database()->query(
            QStringLiteral("SELECT COUNT(*) AS c FROM deletion_log WHERE type != '%1'")
                .arg(DeletionLogService::programmeWorkMarkType()));
        return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("c")).toLongLong();
    } catch (const std::exception &) {
        return 0;
    }
}

QList<PendingDeletion> DeletionLogService::getTransmittable()
{
    try {
        const auto dbHandle = DatabaseCore::instance().database();
        SqliteDatabase &db = *dbHandle;
        QList<PendingDeletion> out;
        for (const Row &row : db.query(listSql(false))) {
            PendingDeletion p;
            p.uuid = textOf(row.value(QStringLiteral("uuid")));
            p.type = textOf(row.value(QStringLiteral("type")));
            if (p.uuid.isEmpty())
                continue;
            p.deletedAt = QDateTime::fromMSecsSinceEpoch(storedMs(row.value(QStringLiteral("deleted_at"))));
            // The object is gone, so there is no row to read a name from, and changedSince and
            // returnedHere keep their default of false.
            p.label = goneLabel(p.type, p.uuid);
            out.append(p);
        }
        return out;
    } catch (const std::exception &e) {
        LOG_DEV(Warning, QStringLiteral("⚠️ [DeletionLog] getTransmittable error : ") + errorText(e));
        return {};
    }
}

QList<PendingDeletion> DeletionLogService::getPendingSuggestions()
{
    try {
        const auto dbHandle = DatabaseCore::instance().database();
        SqliteDatabase &db = *dbHandle;
        QList<PendingDeletion> out;
        // Read once before the loop, so that the file is not opened again for each tombstone.
        const QSet<QString> returned = readReturned();
        for (const Row &row : db.query(listSql(true))) {
            PendingDeletion p;
            p.uuid = textOf(row.value(QStringLiteral("uuid")));
            p.type = textOf(row.value(QStringLiteral("type")));
            if (p.uuid.isEmpty() || p.type.isEmpty())
                continue;
            p.deletedAt = QDateTime::fromMSecsSinceEpoch(storedMs(row.value(QStringLiteral("deleted_at"))));
            p.label = getLabel(db, p.uuid, p.type);
            p.changedSince = changedSince(db, p.type, p.uuid, storedMs(row.value(QStringLiteral("deleted_at"))));
            // The key must have the form noteReturned writes: type, one space, uuid, as in "bonsai
            // 3f2a9c1e". A change to one side without the other would make the mark disappear from
            // the list.
            p.returnedHere = returned.contains(p.type + QLatin1Char(' ') + p.uuid);
            out.append(p);
        }
        return out;
    } catch (const std::exception &e) {
        LOG_DEV(Warning, QStringLiteral("⚠️ [DeletionLog] getPendingSuggestions error : ") + errorText(e));
        return {};
    }
}

// Adds to what the file already holds and never removes a line, so a mark outlives the dismissal
// of its tombstone.
void DeletionLogService::noteReturned(const QHash<QString, QStringList> &returnedByType)
{
    if (returnedByType.isEmpty())
        return;
    try {
        QSet<QString> lines = readReturned();
        const qsizetype before = lines.size();
        for (auto it = returnedByType.constBegin(); it != returnedByType.constEnd(); ++it)
            for (const QString &uuid : it.value())
                lines.insert(it.key() + QLatin1Char(' ') + uuid);
        // The set can only grow here, so an equal size means every object was already noted and
        // the file need not be written. With 4 lines known and 2 given, one of them new, the size
        // goes to 5 and the file is replaced.
        if (lines.size() == before)
            return;
        // A QSet has no fixed order; sorting gives the same content for the same set of objects.
        QStringList sorted(lines.cbegin(), lines.cend());
        sorted.sort();
        AppFile::writeFileAtomically(returnedPath(), (sorted.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    } catch (const std::exception &e) {
        LOG_DEV(Warning, QStringLiteral("⚠️ [DeletionLog] suppressions revenues non notées : ") + errorText(e));
    }
}

// The pair is forgotten in this database alone: a later mergeFrom of an archive that still carries
// it stores it again, with the archive's time.
void DeletionLogService::dismiss(const QString &uuid, const QString &type)
{
    DatabaseCore::instance().database()->execute(QStringLiteral("DELETE FROM deletion_log WHERE uuid = ? AND type = ?"),
                                                 {uuid, type});
}

void DeletionLogService::clearAll()
{
    // No type is filtered, so the programme marks, which no list shows, go as well. The file of
    // returned objects is left as it is.
    DatabaseCore::instance().database()->execute(QStringLiteral("DELETE FROM deletion_log"));
}

// Builds the text from the object's own row and, through LEFT JOINs, from the rows it refers to,
// so a missing tree or species shortens the label rather than losing it. It does not fail on a
// database error: the generic label takes over.
QString DeletionLogService::getLabel(SqliteDatabase &db, const QString &uuid, const QString &type)
{
    const QString sep = QStringLiteral(" — ");
    const QString gone = goneLabel(type, uuid);
    const QString unnamed = kindName(type) + QStringLiteral(" sans nom");
    // The single-name types: the name, or the kind when the column is NULL.
    auto singleName = [&](const char *sql, const char *column) -> QString {
        // The column passed in must be the one the statement selects, as the value is looked up by
        // that name.
        const QList<Row> rows = db.query(QLatin1String(sql), {uuid});
        if (rows.isEmpty())
            return gone;
        return isNull(rows, column) ? unnamed : firstText(rows, column);
    };
    try {
        if (type == QLatin1String("bonsai"))
            return singleName("SELECT nom FROM bonsai WHERE uuid = ?", "nom");
        if (type == QLatin1String("pot"))
            return singleName("SELECT nom FROM pot WHERE uuid = ?", "nom");
        if (type == QLatin1String("espece"))
            return singleName("SELECT nom FROM espece WHERE uuid = ?", "nom");
        if (type == QLatin1String("tache_type"))
            return singleName("SELECT libelle FROM tache_type WHERE uuid = ?", "libelle");
        if (type == QLatin1String("documents"))
            return singleName("SELECT title FROM documents WHERE uuid = ?", "title");
        if (type == QLatin1String("document_topic_types"))
            return singleName("SELECT label FROM document_topic_types WHERE uuid = ?", "label");
        if (type == QLatin1String("culture_template"))
            return singleName("SELECT nom FROM culture_template WHERE uuid = ?", "nom");

        // A work has no name, so it is described by its tree, its task type and its planned day,
        // for example "Ficus — Taille (date inconnue)" when no day is set. Without a task type it
        // becomes "Ficus (date inconnue)".
        if (type == QLatin1String("travail")) {
            const QList<Row> rows = db.query(
                QStringLiteral("SELECT b.nom AS bonsai_nom, t.planned_date, tt.libelle AS type_nom FROM travail t "
                               "LEFT JOIN bonsai b ON b.uuid = t.bonsai_uuid "
                               "LEFT JOIN tache_type tt ON tt.uuid = t.tache_type_uuid WHERE t.uuid = ?"),
                {uuid});
            if (rows.isEmpty())
                return gone;
            const QString tree =
                isNull(rows, "bonsai_nom") ? QStringLiteral("Bonsaï inconnu") : firstText(rows, "bonsai_nom");
            const QVariant planned = rows.first().value(QStringLiteral("planned_date"));
            const QString date = (!planned.isValid() || planned.isNull()) ? QStringLiteral("date inconnue")
                                                                          : FrenchDates::dayOfMs(storedMs(planned));
            if (isNull(rows, "type_nom"))
                return tree + QStringLiteral(" (") + date + QStringLiteral(")");
            return tree + sep + firstText(rows, "type_nom") + QStringLiteral(" (") + date + QStringLiteral(")");
        }
        if (type == QLatin1String("substrat")) {
            const QString nom =
                firstText(db.query(QStringLiteral("SELECT nom FROM substrat WHERE uuid = ?"), {uuid}), "nom");
            if (!nom.isEmpty())
                return nom;
            // An unnamed substrate can still be recognised by the name copied into a work's mix
            // line; any one of those lines will do.
            const QString copy = firstText(
                db.query(QStringLiteral("SELECT substrat_nom FROM travaux_substrat WHERE substrat_uuid = ? LIMIT 1"),
                         {uuid}),
                "substrat_nom");
            return copy.isEmpty() ? unnamed : copy;
        }
        if (type == QLatin1String("espece_document")) {
            const QList<Row> rows =
                db.query(QStringLiteral("SELECT ed.nom, ed.path, e.nom AS espece_nom FROM espece_document ed "
                                        "LEFT JOIN espece e ON e.uuid = ed.espece_uuid WHERE ed.uuid = ?"),
                         {uuid});
            if (rows.isEmpty())
                return gone;
            // A document with no name falls back to the file name in its path, and the species
            // goes in front when it is known.
            QString name = firstText(rows, "nom");
            if (name.isEmpty())
                name = fileNameOf(firstText(rows, "path"));
            const QString species = firstText(rows, "espece_nom");
            return species.isEmpty() ? name : species + sep + name;
        }
        if (type == QLatin1String("photo")) {
            const QList<Row> rows =
                db.query(QStringLiteral("SELECT p.path, p.type AS photo_type, b.nom AS bnom FROM photo p "
                                        "LEFT JOIN bonsai b ON b.uuid = p.bonsai_uuid WHERE p.uuid = ?"),
                         {uuid});
            if (rows.isEmpty())
                return gone;
            const QString file = fileNameOf(firstText(rows, "path"));
            const QString tree = firstText(rows, "bnom");
            const QString kind = firstText(rows, "photo_type");
            // With tree "Ficus", kind "avant" and file "a.jpg" this gives "Ficus — avant (a.jpg)".
            // A picture of a pot or a species has no tree to join, so it ends at the file name
            // below.
            if (!tree.isEmpty() && !kind.isEmpty())
                return tree + sep + kind + QStringLiteral(" (") + file + QStringLiteral(")");
            if (!tree.isEmpty())
                return tree + QStringLiteral(" (") + file + QStringLiteral(")");
            return file.isEmpty() ? unnamed : file;
        }
        if (type == QLatin1String("document_topics")) {
            const QList<Row> rows =
                db.query(QStringLiteral("SELECT dt.title, d.title AS doc_titre FROM document_topics dt "
                                        "LEFT JOIN documents d ON d.uuid = dt.document_uuid WHERE dt.uuid = ?"),
                         {uuid});
            if (rows.isEmpty())
                return gone;
            const QString title = firstText(rows, "title");
            const QString doc = firstText(rows, "doc_titre");
            const QString topic = title.isEmpty() ? unnamed : title;
            return doc.isEmpty() ? topic : doc + sep + topic;
        }
        if (type == QLatin1String("culture_template_step")) {
            const QList<Row> rows = db.query(
                QStringLiteral("SELECT tt.libelle, ct.nom AS template_nom FROM culture_template_step cs "
                               "LEFT JOIN tache_type tt ON tt.uuid = cs.tache_type_uuid "
                               "LEFT JOIN culture_template ct ON ct.uuid = cs.template_uuid WHERE cs.uuid = ?"),
                {uuid});
            if (rows.isEmpty())
                return gone;
            // A step carries no name of its own: it takes that of its task type, preceded by the
            // programme it belongs to.
            const QString task = firstText(rows, "libelle");
            const QString programme = firstText(rows, "template_nom");
            const QString step = task.isEmpty() ? unnamed : task;
            return programme.isEmpty() ? step : programme + sep + step;
        }
        if (type == QLatin1String("bonsai_culture_template")) {
            const QList<Row> rows = db.query(
                QStringLiteral("SELECT b.nom AS bonsai_nom, ct.nom AS template_nom FROM bonsai_culture_template bct "
                               "LEFT JOIN bonsai b ON b.uuid = bct.bonsai_uuid "
                               "LEFT JOIN culture_template ct ON ct.uuid = bct.template_uuid WHERE bct.uuid = ?"),
                {uuid});
            // No test for a missing row is needed: firstText gives empty texts, and the choices
            // below end at the unnamed label.
            const QString tree = firstText(rows, "bonsai_nom");
            const QString programme = firstText(rows, "template_nom");
            if (!tree.isEmpty() && !programme.isEmpty())
                return tree + QStringLiteral(" × ") + programme;
            if (!tree.isEmpty())
                return tree;
            return programme.isEmpty() ? unnamed : programme;
        }
        if (type == QLatin1String("travaux_substrat")) {
            // A mix line names its work, not its tree, hence the two joins: line to work, then
            // work to tree.
            const QList<Row> rows =
                db.query(QStringLiteral("SELECT ts.substrat_nom, b.nom AS bonsai_nom FROM travaux_substrat ts "
                                        "LEFT JOIN travail tr ON tr.uuid = ts.travail_uuid "
                                        "LEFT JOIN bonsai b ON b.uuid = tr.bonsai_uuid WHERE ts.uuid = ?"),
                         {uuid});
            const QString copy = firstText(rows, "substrat_nom");
            const QString tree = firstText(rows, "bonsai_nom");
            if (!tree.isEmpty() && !copy.isEmpty())
                return tree + sep + copy;
            return copy.isEmpty() ? unnamed : copy;
        }
    } catch (const std::exception &) {
        // A label is only a help to the reader: the row is found by its uuid.
    }
    // Every tracked type has a branch above that returns, so this is reached after a failed query
    // or for a type with no branch. A new tracked type shows this label until it gets one.
    return gone;
}

QString DeletionLogService::returnedFileName()
{
    // The name is how marks from earlier imports are found again: under another name the existing
    // file would not be read, and those deletions would no longer be shown as returned.
    return QStringLiteral(".suppressions_revenues");
}

} // namespace ormelune
