/*
 * Captures what each collection table holds (uuids, update times, readable names), checks
 * references between rows, and compares three such captures to tell what an import did to each
 * row. A capture walks the tables one by one; labels that depend on other tables come from
 * in-memory look-ups shared by the whole capture. The comparison works on finished snapshots,
 * without a database, and yields an ImportReport. Its source rows can then be named and its
 * references rechecked against the merged database. Reports are stored as one JSON file each,
 * named by a millisecond id, and are read back newest first.
 */
#include "services/transfer/db_snapshot_service.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "utils/errors.h"
#include "utils/french_dates.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <optional>

namespace ormelune {

namespace {

// Keeps one cache per thread, so no lock is needed. The key is the exact millisecond value, so two
// moments of the same day take two entries with equal texts.
QString dateText(const QVariant &ms)
{
    // Works share their dates: each moment is turned into a local date once.
    thread_local QHash<qint64, QString> texts;
    const qint64 value = ms.toLongLong();
    if (const auto known = texts.constFind(value); known != texts.constEnd())
        return *known;
    // Keeps the cache from growing without end: past 100000 entries it is emptied and filled again
    // from the moments still met. The text is returned by value, so a caller's copy outlives the
    // clearing.
    if (texts.size() > 100000)
        texts.clear();
    return *texts.insert(value, FrenchDates::dayOfMs(value));
}

// A value the check reads must be NULL or text (or an integer for dates):
// anything else means the database is not what it claims.
QString textOrFail(const QVariant &v)
{
    // An invalid QVariant stands for NULL and gives a null string. An integer or a blob throws,
    // and fillIntegrity turns that into a single finding for the whole check.
    if (v.isValid() && v.typeId() != QMetaType::QString)
        throw AppError(QStringLiteral("valeur non textuelle"));
    return v.isValid() ? v.toString() : QString();
}

// A column read as a text, without a generic value on the way for the
// usual kinds: a capture reads every row of a large collection.
QString textAt(const StatementRow &r, int column)
{
    // NULL gives a null string, which JoinLookups tests with isNull to tell that there is no
    // reference. Kinds other than text and NULL go through QVariant, so an integer 12 reads as
    // "12" instead of failing.
    switch (r.kind(column)) {
    case StatementRow::Kind::Text: return r.text(column);
    case StatementRow::Kind::Null: return QString();
    default: return r.value(column).toString();
    }
}

// The key the import's name rule compares (trimmed, lower-cased, accents
// kept): a row skipped for a local namesake must be matched the same way here,
// or a correct skip would be reported as a loss.
QString nameKey(const QString &name)
{
    // "  Érable " and "érable" share the key "érable", while "erable" has another. A name made
    // only of spaces gives an empty key, which compare never matches.
    return name.trimmed().toLower();
}

} // namespace

// The order here is the order of the tables in a snapshot and of the diffs in a report, since
// capture and compare both walk this list. The names are also put as they stand into SQL text, so
// they must remain plain table names.
const QStringList &DbSnapshotService::tables()
{
    static const QStringList t = {QStringLiteral("bonsai"),     QStringLiteral("travail"),
                                  QStringLiteral("photo"),      QStringLiteral("espece"),
                                  QStringLiteral("pot"),        QStringLiteral("substrat"),
                                  QStringLiteral("tache_type"), QStringLiteral("travaux_substrat")};
    return t;
}

// Builds "tree — task (date)" and drops the parts whose QVariant is invalid. With tree "Ficus",
// task "Taille" and a date D it gives "Ficus — Taille (D)"; without the task, "Ficus (D)"; with
// neither, "Ficus". An unknown tree reads "?", so the label still shows that something is there.
QString DbSnapshotService::labelTravail(const QVariant &treeName, const QVariant &plannedDate,
                                        const QVariant &taskLabel)
{
    const QString head = treeName.isValid() ? treeName.toString() : QStringLiteral("?");
    const QString dash = QStringLiteral(" — ");
    if (taskLabel.isValid() && plannedDate.isValid())
        return head + dash + taskLabel.toString() + QStringLiteral(" (") + dateText(plannedDate) + QLatin1Char(')');
    if (taskLabel.isValid())
        return head + dash + taskLabel.toString();
    if (plannedDate.isValid())
        return head + QStringLiteral(" (") + dateText(plannedDate) + QLatin1Char(')');
    return head;
}

namespace {

// The trees, task types and works the labels of works, pictures and
// substrate lines are made of, read once per database and looked up in
// memory: a join per picture cost more than the picture's whole label. A
// work's label is made once and shared by its pictures.
struct JoinLookups
{
    // One row of travail with its references already resolved to names. The tree's uuid is kept
    // beside its name so that a picture can tell whether it belongs to the same tree as its work.
    struct Work
    {
        QString tree; // bonsai_uuid (null when NULL)
        QVariant treeName, taskLabel, planned;
        QString label; // made on first use
    };
    QHash<QString, QVariant> treeNames, taskLabels;
    QHash<QString, Work> works;

    // A NULL reference names nothing, as in a join.
    static QString key(const StatementRow &r, int column) { return textAt(r, column); }
    // A uuid that is not in the map gives the same invalid QVariant as a NULL reference, so a
    // dangling reference and an absent one are labelled alike.
    static QVariant lookUp(const QHash<QString, QVariant> &map, const QString &k)
    {
        return k.isNull() ? QVariant() : map.value(k);
    }

    // Trees and task types must be read before the works: each work looks its names up as it is
    // inserted, and would otherwise keep invalid ones for good.
    explicit JoinLookups(SqliteDatabase &db)
    {
        db.forEachRow(QStringLiteral("SELECT uuid, nom FROM bonsai WHERE uuid IS NOT NULL"), {},
                      [&](const StatementRow &r) { treeNames.insert(key(r, 0), r.value(1)); });
        db.forEachRow(QStringLiteral("SELECT uuid, libelle FROM tache_type WHERE uuid IS NOT NULL"), {},
                      [&](const StatementRow &r) { taskLabels.insert(key(r, 0), r.value(1)); });
        works.reserve(db.scalar(QStringLiteral("SELECT COUNT(*) FROM travail")).toLongLong());
        db.forEachRow(
            QStringLiteral("SELECT uuid, bonsai_uuid, tache_type_uuid, planned_date FROM travail "
                           "WHERE uuid IS NOT NULL"),
            {}, [&](const StatementRow &r) {
                const QString tree = key(r, 1);
                // insert replaces an earlier entry, so the last row of a repeated uuid is the one
                // held. The label starts as a null string, the mark labelOf reads as "not made
                // yet".
                works.insert(key(r, 0),
                             Work{tree, lookUp(treeNames, tree), lookUp(taskLabels, key(r, 2)), r.value(3), QString()});
            });
    }

    // Takes the work by reference and stores the label in it, so a work with fifty pictures has
    // its text built once and the fifty names share it. The work must therefore be the entry of
    // the map, not a copy.
    const QString &labelOf(Work &work)
    {
        if (work.label.isNull())
            work.label = DbSnapshotService::labelTravail(work.treeName, work.planned, work.taskLabel);
        return work.label;
    }
};

// The readable name of every row of a table named through its joins
// (works, pictures, substrates of a work).
// Only the rows of `only`, when given; `shared` holds what the labels
// are made of when one capture names several tables.
void forEachJoinName(SqliteDatabase &db, const QString &table,
                     const std::function<void(const QString &uuid, const QString &name)> &visit,
                     const QSet<QString> *only, JoinLookups *shared)
{
    // Rows with an empty or NULL uuid are never visited, as nothing could refer to the name. A
    // null `only` means every other row is wanted.
    const auto wanted = [only](const QString &uuid) { return !uuid.isEmpty() && (!only || only->contains(uuid)); };
    std::optional<JoinLookups> own;
    // The look-ups are built here only when the caller brings none. They read the whole of three
    // tables, so a caller naming several tables should pass one set for all of them.
    JoinLookups &l = shared ? *shared : own.emplace(db);
    using W = JoinLookups::Work;
    // This path runs no query of its own, and the visits follow the order of the hash, not that of
    // the table.
    if (table == QLatin1String("travail") && !only) {
        // Every work is named: the look-up already holds each one's row (the
        // last of a uuid met twice, as a capture keeps it).
        for (auto work = l.works.begin(); work != l.works.end(); ++work)
            if (wanted(work.key()))
                visit(work.key(), l.labelOf(*work));
        return;
    }
    // With a selection the table is read again row by row, because a uuid may stand on several
    // rows and the look-up holds only the last of them.
    if (table == QLatin1String("travail")) {
        db.forEachRow(QStringLiteral("SELECT uuid, bonsai_uuid, tache_type_uuid, planned_date FROM travail"), {},
                      [&](const StatementRow &r) {
                          const QString uuid = textAt(r, 0);
                          if (!wanted(uuid))
                              return;
                          const QString tree = JoinLookups::key(r, 1), task = JoinLookups::key(r, 2);
                          // The stored label is used only if tree, date and task name all agree
                          // with this row. Otherwise a repeated uuid would show the text of
                          // another row, so the label is made from the row itself.
                          const auto work = l.works.find(uuid);
                          // The row the look-up holds for this uuid: its label is shared.
                          if (work != l.works.end() && work->tree == tree && work->planned == r.value(3)
                              && work->taskLabel == JoinLookups::lookUp(l.taskLabels, task))
                              visit(uuid, l.labelOf(*work));
                          else
                              visit(uuid,
                                    DbSnapshotService::labelTravail(JoinLookups::lookUp(l.treeNames, tree), r.value(3),
                                                                    JoinLookups::lookUp(l.taskLabels, task)));
                      });
        return;
    }
    // Streamed: a large collection has hundreds of thousands of pictures.
    if (table == QLatin1String("travaux_substrat")) {
        db.forEachRow(
            QStringLiteral("SELECT uuid, travail_uuid, substrat_nom FROM travaux_substrat"), {},
            [&](const StatementRow &r) {
                const QString uuid = textAt(r, 0);
                if (!wanted(uuid))
                    return;
                const QString workUuid = JoinLookups::key(r, 1);
                // A NULL or unknown work gives an empty Work, all of whose parts are invalid: the
                // name then starts with "?" and has neither task nor date.
                const W work = workUuid.isNull() ? W{} : l.works.value(workUuid);
                const QVariant s = r.value(2);
                QStringList pieces;
                pieces << (work.treeName.isValid() ? work.treeName.toString() : QStringLiteral("?"))
                       << (s.isValid() ? s.toString() : QStringLiteral("?"));
                if (work.taskLabel.isValid())
                    pieces << work.taskLabel.toString();
                if (work.planned.isValid())
                    pieces << QLatin1Char('(') + dateText(work.planned) + QLatin1Char(')');
                // The date was added as a piece of its own, so the join puts a dash before it; the
                // replacement removes that dash to match the labels of works. "Ficus — Akadama —
                // Taille — (D)" becomes "Ficus — Akadama — Taille (D)".
                visit(uuid, pieces.join(QStringLiteral(" — ")).replace(QStringLiteral(" — ("), QStringLiteral(" (")));
            });
        return;
    }
    // Reached for any table not handled above, so callers must pass only travail, travaux_substrat
    // or photo.
    db.forEachRow(QStringLiteral("SELECT uuid, bonsai_uuid, travail_uuid FROM photo"), {}, [&](const StatementRow &r) {
        const QString uuid = textAt(r, 0);
        if (!wanted(uuid))
            return;
        const QString tree = JoinLookups::key(r, 1), workUuid = JoinLookups::key(r, 2);
        const auto work = workUuid.isNull() ? l.works.end() : l.works.find(workUuid);
        // Without a known work the picture is named by its tree alone, or "?" if the tree is
        // unknown too.
        if (work == l.works.end()) {
            visit(uuid,
                  DbSnapshotService::labelTravail(JoinLookups::lookUp(l.treeNames, tree), QVariant(), QVariant()));
            return;
        }
        // A picture of its work's own tree reads as its work.
        if (work->tree == tree)
            visit(uuid, l.labelOf(*work));
        else
            visit(uuid,
                  DbSnapshotService::labelTravail(JoinLookups::lookUp(l.treeNames, tree), work->planned,
                                                  work->taskLabel));
    });
}

// Dangling references between trees, species, pots, works and task
// types: (errors, warnings) as "[<category>] <message>". A reference
// found in `alsoKnownIn` is no finding.
QPair<QStringList, QStringList> quickIntegrityCheck(SqliteDatabase &db, SqliteDatabase *alsoKnownIn)
{
    // Findings concern only the rows of `db`; the second database merely widens the set of uuids
    // taken as existing. A missing tree of a work is an error, while a missing species, pot or
    // task type is a warning.
    QStringList errors, warnings;
    QList<SqliteDatabase *> sources = {&db};
    if (alsoKnownIn)
        sources.append(alsoKnownIn);
    // Collects the uuids of a table over all the sources. NULL and empty ones are left out, so
    // they can never satisfy a reference.
    const auto uuids = [&](const QString &table) {
        QSet<QString> set;
        for (SqliteDatabase *source : sources)
            for (const Row &r : source->query(QStringLiteral("SELECT uuid FROM %1").arg(table))) {
                const QString u = textOrFail(r.value(QStringLiteral("uuid")));
                if (!u.isEmpty())
                    set.insert(u);
            }
        return set;
    };
    const QSet<QString> especes = uuids(QStringLiteral("espece")), pots = uuids(QStringLiteral("pot"));
    QHash<QString, QString> treeNames, typeNames;
    // Kept in a list because the rows are used twice: first for the names of the trees, then for
    // their species and pot references once all known uuids are gathered.
    const QList<Row> trees = db.query(QStringLiteral("SELECT uuid, nom, espece_uuid, pot_uuid FROM bonsai"));
    // The checked database names first; the other only adds what it lacks.
    for (SqliteDatabase *source : sources) {
        for (const Row &t : source == &db ? trees : source->query(QStringLiteral("SELECT uuid, nom FROM bonsai"))) {
            const QString uuid = textOrFail(t.value(QStringLiteral("uuid")));
            const QVariant nom = t.value(QStringLiteral("nom"));
            // The first name met for a uuid stays, which is why `db` must come first in `sources`:
            // a finding then shows the tree as the checked database names it. An unnamed tree is
            // still inserted, since the presence of its key is what proves that it exists.
            if (!uuid.isEmpty() && !treeNames.contains(uuid))
                treeNames.insert(uuid, nom.isValid() ? textOrFail(nom) : QStringLiteral("bonsaï sans nom"));
        }
        for (const Row &t : source->query(QStringLiteral("SELECT uuid, libelle FROM tache_type"))) {
            const QString uuid = textOrFail(t.value(QStringLiteral("uuid")));
            const QVariant libelle = t.value(QStringLiteral("libelle"));
            if (!uuid.isEmpty() && !typeNames.contains(uuid))
                typeNames.insert(uuid, libelle.isValid() ? textOrFail(libelle) : QStringLiteral("type sans nom"));
        }
    }
    for (const Row &t : trees) {
        const QString uuid = textOrFail(t.value(QStringLiteral("uuid")));
        const QVariant nom = t.value(QStringLiteral("nom"));
        const QString name = nom.isValid() ? textOrFail(nom) : QStringLiteral("bonsaï sans nom");
        const QString espece = textOrFail(t.value(QStringLiteral("espece_uuid")));
        const QString pot = textOrFail(t.value(QStringLiteral("pot_uuid")));
        // An empty reference is a tree with no species set, not a dangling one, so it gives no
        // warning.
        if (!espece.isEmpty() && !especes.contains(espece))
            warnings << QStringLiteral("[Bonsaï→Espèce] « %1 » : son espèce n’existe plus").arg(name);
        if (!pot.isEmpty() && !pots.contains(pot))
            warnings << QStringLiteral("[Bonsaï→Pot] « %1 » : son pot n’existe plus").arg(name);
    }
    db.forEachRow(QStringLiteral("SELECT uuid, planned_date, bonsai_uuid, tache_type_uuid FROM travail"), {},
                  [&](const StatementRow &w) {
                      // Every column goes through a type check before any finding is made, so one
                      // row of the wrong kind ends the check even if its references are sound.
                      const QString uuid = textOrFail(w.value(0));
                      const QString tree = textOrFail(w.value(2));
                      const QString type = textOrFail(w.value(3));
                      const QVariant planned = w.value(1);
                      // SQLite integers arrive as LongLong. A text or a real here would otherwise
                      // be converted by dateText into a meaningless date.
                      if (planned.isValid() && planned.typeId() != QMetaType::LongLong)
                          throw AppError(QStringLiteral("planned_date non entière"));
                      const bool treeMissing = !tree.isEmpty() && !treeNames.contains(tree);
                      const bool typeMissing = !type.isEmpty() && !typeNames.contains(type);
                      // The description is built only for the works with a finding; the usual row
                      // costs no more than two look-ups.
                      if (!treeMissing && !typeMissing)
                          return;
                      // When the tree is the missing one, its name reads "bonsaï inconnu"; the
                      // task name and the date are then what helps to recognise the work. A work
                      // missing both its tree and its task type gives one error and one warning
                      // with the same description.
                      QString description =
                          QStringLiteral("« %1 »").arg(treeNames.value(tree, QStringLiteral("bonsaï inconnu")));
                      if (typeNames.contains(type))
                          description += QStringLiteral(" — ") + typeNames.value(type);
                      description += QStringLiteral(" (%1)").arg(planned.isValid() ? dateText(planned)
                                                                                   : QStringLiteral("date inconnue"));
                      if (treeMissing)
                          errors << QStringLiteral("[Travail→Bonsaï] %1 — son bonsaï n’existe plus").arg(description);
                      if (typeMissing)
                          warnings << QStringLiteral("[Travail→TâcheType] %1 — son type d’intervention n’existe plus")
                                          .arg(description);
                  });
    return {errors, warnings};
}

// Never lets a failed check stop a capture: the exception becomes one "[Audit]" error and the
// warnings are emptied, so a partial result is never shown as a full one.
void fillIntegrity(DbSnapshot &snapshot, SqliteDatabase &db, SqliteDatabase *alsoKnownIn)
{
    try {
        const auto [errors, warnings] = quickIntegrityCheck(db, alsoKnownIn);
        snapshot.integrityErrors = errors;
        snapshot.integrityWarnings = warnings;
    } catch (const std::exception &e) {
        snapshot.integrityErrors = {QStringLiteral("[Audit] Vérification d’intégrité incomplète : ") + errorText(e)};
        snapshot.integrityWarnings.clear();
        LOG_DEV(Warning, QStringLiteral("⚠️ [snapshot] quickIntegrityCheck échouée : ") + errorText(e));
    }
}

} // namespace

// Reads each table in two passes, uuids with update times and then names. A table that cannot be
// read becomes an empty one, and the others are still captured. `sharingWith` changes only how
// texts are stored, never the content. `leave` lets a caller skip the joined names, which
// nameSourceRows can supply later, and the reference check.
DbSnapshot DbSnapshotService::capture(SqliteDatabase &db, const QString &label, const DbSnapshot *sharingWith,
                                      Leave leave)
{
    static const QHash<QString, QString> nameColumns = {{QStringLiteral("espece"), QStringLiteral("nom")},
                                                        {QStringLiteral("substrat"), QStringLiteral("nom")},
                                                        {QStringLiteral("bonsai"), QStringLiteral("nom")},
                                                        {QStringLiteral("pot"), QStringLiteral("nom")},
                                                        {QStringLiteral("tache_type"), QStringLiteral("libelle")}};
    DbSnapshot snapshot;
    snapshot.label = label;
    // Filled at the first table that needs joined names and reused by the next ones, so bonsai,
    // tache_type and travail are read for the labels only once per capture.
    std::optional<JoinLookups> lookups;
    for (const QString &table : tables()) {
        TableSnapshot t;
        t.table = table;
        const TableSnapshot *like = sharingWith ? sharingWith->table(table) : nullptr;
        // The stored copy of an equal uuid (or name), so that equal texts
        // are held once.
        const auto sharedUuid = [&](const QString &uuid) {
            // The key already stored in this table is preferred, so that `names` and `rows` hold
            // the same string data. QString is implicitly shared: returning the stored copy adds a
            // reference, not a second buffer.
            if (const auto own = t.rows.constFind(uuid); own != t.rows.constEnd())
                return own.key();
            if (like)
                if (const auto other = like->rows.constFind(uuid); other != like->rows.constEnd())
                    return other.key();
            return uuid;
        };
        // The other snapshot's name is taken only if its text is equal; a renamed row keeps the
        // name read from this database.
        const auto sharedName = [&](const QString &uuid, const QString &name) {
            if (like)
                if (const auto other = like->names.constFind(uuid); other != like->names.constEnd() && *other == name)
                    return *other;
            return name;
        };
        try {
            // Sized once: a table of a large collection holds hundreds of
            // thousands of rows.
            const qint64 count = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();
            t.rows.reserve(count);
            t.order.reserve(count);
            // Space for names is set aside only if some will be written: a table named through
            // joins has none when `leave.joinNames` is set.
            if (nameColumns.contains(table) || !leave.joinNames)
                t.names.reserve(count);
            db.forEachRow(QStringLiteral("SELECT uuid, updated_at FROM %1").arg(table), {}, [&](const StatementRow &r) {
                const StatementRow::Kind uuidKind = r.kind(0), updatedKind = r.kind(1);
                // Stricter than textAt on purpose of matching: uuids and update times decide how
                // rows are compared, so a value of another kind fails the table instead of being
                // converted.
                if (uuidKind != StatementRow::Kind::Text && uuidKind != StatementRow::Kind::Null)
                    throw AppError(QStringLiteral("valeur non textuelle"));
                if (updatedKind != StatementRow::Kind::Integer && updatedKind != StatementRow::Kind::Null)
                    throw AppError(QStringLiteral("updated_at non entier"));
                const QString uuid = uuidKind == StatementRow::Kind::Text ? r.text(0) : QString();
                // A uuid met twice in one table is rare: only the other
                // snapshot's copy is looked for.
                if (!uuid.isEmpty())
                    t.add(like ? sharedUuid(uuid) : uuid,
                          updatedKind == StatementRow::Kind::Integer ? r.integer(1) : 0);
            });
            const auto addName = [&](const QString &uuid, const QString &name) {
                t.names.insert(sharedUuid(uuid), sharedName(uuid, name));
            };
            if (const QString column = nameColumns.value(table); !column.isEmpty()) {
                db.forEachRow(QStringLiteral("SELECT uuid, %1 AS n FROM %2").arg(column, table), {},
                              [&](const StatementRow &r) {
                                  const QString uuid = textAt(r, 0);
                                  const QString name = textAt(r, 1);
                                  // A row without a name has no entry in `names`, so readers of a
                                  // snapshot must expect a uuid that is in `rows` but not there.
                                  if (!uuid.isEmpty() && !name.isEmpty())
                                      addName(uuid, name);
                              });
            } else if (!leave.joinNames) {
                if (!lookups)
                    lookups.emplace(db);
                // The null selection asks for every row, which lets the works be named straight
                // from the look-ups.
                forEachJoinName(db, table, addName, nullptr, &*lookups);
            }
        } catch (const std::exception &e) {
            LOG_DEV(Warning,
                    QStringLiteral("⚠️ [snapshot] Lecture table %1 échouée : %2").arg(table, errorText(e)));
            // Drops whatever was read before the failure, so that half a table is not taken for
            // the whole. The name is set again because the table must still be found by it.
            t = TableSnapshot{};
            t.table = table;
        }
        snapshot.tables.append(t);
    }
    if (!leave.references)
        fillIntegrity(snapshot, db, nullptr);
    snapshot.capturedAt = Clock::now();
    return snapshot;
}

// Gives names to the source rows of the three tables labelled through joins, for a source captured
// without them. It needs report.after and report.before to be filled already. compare can run
// first, since it matches by name only in espece, tache_type and substrat.
void DbSnapshotService::nameSourceRows(ImportReport &report, SqliteDatabase &archive)
{
    std::optional<JoinLookups> lookups;
    for (const QString &table :
         {QStringLiteral("travail"), QStringLiteral("photo"), QStringLiteral("travaux_substrat")}) {
        const TableSnapshot *after = report.after.table(table);
        const TableSnapshot *before = report.before.table(table);
        for (TableSnapshot &t : report.source.tables) {
            if (t.table != table)
                continue;
            // A row the collection names is shown by that name (the after
            // name first, as the report's reader shows it): the source holds
            // it too, so that an archive of the collection itself makes a
            // source equal to the collection's, written once.
            // A source whose every row the after snapshot names, and no
            // other (an archive of the collection itself), takes its names
            // whole, without a copy.
            if (after && t.names.isEmpty() && after->names.size() == t.order.size()
                && std::all_of(t.order.cbegin(), t.order.cend(),
                               [after](const QString &uuid) { return after->names.contains(uuid); })) {
                t.names = after->names;
                continue;
            }
            QSet<QString> unnamed;
            for (const QString &uuid : std::as_const(t.order)) {
                const auto named = [&](const TableSnapshot *other) {
                    // Without a snapshot the iterator is a default one that must not be compared,
                    // so the test below checks the pointer first.
                    const auto it = other ? other->names.constFind(uuid) : QHash<QString, QString>::const_iterator();
                    if (!other || it == other->names.constEnd())
                        return false;
                    t.names.insert(uuid, *it);
                    return true;
                };
                // The after snapshot is asked first and the before one only if it has no name.
                // What neither knows is left for the archive: usually the rows that were not
                // merged.
                if (!named(after) && !named(before))
                    unnamed.insert(uuid);
            }
            if (unnamed.isEmpty())
                continue;
            try {
                // The archive's look-ups are costly to build, so they wait until some row really
                // needs them, then serve the remaining tables.
                if (!lookups)
                    lookups.emplace(archive);
                forEachJoinName(
                    archive, table, [&t](const QString &uuid, const QString &name) { t.names.insert(uuid, name); },
                    &unnamed, &*lookups);
            } catch (const std::exception &e) {
                // A failure costs only names: those already found stay, and the next table is
                // tried.
                LOG_DEV(
                    Warning,
                    QStringLiteral("⚠️ [snapshot] Noms de la table %1 illisibles : %2").arg(table, errorText(e)));
            }
        }
    }
}

// Replaces the findings of `source` with those of a new check in which the merged database counts
// too. A work of the archive whose tree exists only in the collection is then no longer reported.
void DbSnapshotService::recheckReferences(DbSnapshot &source, SqliteDatabase &archive, SqliteDatabase &merged)
{
    fillIntegrity(source, archive, &merged);
}

// Sorts every source row of each table by where its uuid stands before and after, then by its
// update times. A row known before gets a version result even if it is missing after, so one uuid
// may appear in two lists. The snapshots are copied into the report, whose id is the current time
// in milliseconds.
ImportReport DbSnapshotService::compare(const DbSnapshot &source, const DbSnapshot &before, const DbSnapshot &after,
                                        const MergeFindings &findings)
{
    ImportReport report;
    report.id = QString::number(Clock::nowMs());
    report.importedAt = Clock::now();
    report.source = source;
    report.before = before;
    report.after = after;
    static const QStringList byName = {QStringLiteral("espece"), QStringLiteral("tache_type"),
                                       QStringLiteral("substrat")};
    for (const QString &table : tables()) {
        const TableSnapshot *s = source.table(table), *b = before.table(table), *a = after.table(table);
        // All three snapshots must have the table; otherwise there is nothing to compare and the
        // report has no diff for it.
        if (!s || !b || !a)
            continue;
        // The snapshots' own maps answer for membership: no set of a large
        // table's uuids is built again.
        TableDiff d;
        d.table = table;
        QStringList lost, unmerged;
        const auto setOf = [&table](const QHash<QString, QStringList> &lists) {
            const QStringList list = lists.value(table);
            return QSet<QString>(list.cbegin(), list.cend());
        };
        const QSet<QString> deletedHere = setOf(findings.deletedHere), returned = setOf(findings.returned);
        const QHash<QString, QStringList> discarded = findings.discarded.value(table);
        // After a merge that changed nothing the after table is the before
        // one: nothing left it, and each row is looked up once.
        const bool unchanged = a->rows.isSharedWith(b->rows);
        if (!unchanged)
            for (const QString &uuid : b->order)
                if (!a->rows.contains(uuid))
                    d.removedFromBefore.append(uuid);
        for (const QString &uuid : s->order) {
            const auto before = b->rows.constFind(uuid);
            const auto after = unchanged ? a->rows.constEnd() : a->rows.constFind(uuid);
            const bool inBefore = before != b->rows.constEnd();
            const bool inAfter = unchanged ? inBefore : after != a->rows.constEnd();
            // The first question is presence. New and present after: added, or returned if the
            // merge says it had been deleted here. Absent before and after: deleted here if so
            // listed, otherwise unmerged. Present before and gone after: lost. A row present both
            // times falls through to the version test below.
            if (!inBefore && inAfter)
                (returned.contains(uuid) ? d.returnedAfterDeletion : d.addedFromSource).append(uuid);
            else if (!inAfter && !inBefore && deletedHere.contains(uuid))
                d.deletedHere.append(uuid);
            else if (!inAfter)
                (inBefore ? lost : unmerged).append(uuid);
            if (!inBefore)
                continue;
            const qint64 sv = s->rows.value(uuid), bv = *before;
            // A row gone after the merge gets 0. `after` may be read only if `inAfter` holds and
            // the tables differ; in the unchanged case it is the end iterator.
            const qint64 av = unchanged ? bv : (inAfter ? *after : 0);
            // The source is newer, so its version should have been taken. With source 200 and
            // before 100, an after of 200 is a correct update, and one still at 100 is a missed
            // one. Equal times, such as 100 and 100, go to the branches below as a version of the
            // collection that was kept.
            if (sv > bv) {
                (av < sv ? d.updateMissed : d.updatedCorrectly).append(uuid);
            } else if (const auto fields = discarded.constFind(uuid); fields != discarded.constEnd()) {
                d.discardedVersions.append(uuid);
                d.differingFields.insert(uuid, *fields);
            } else {
                d.localKept.append(uuid);
            }
        }
        // std::unique removes only neighbouring repeats, hence the sort first. The version lists
        // are not in this set and keep the order of the source.
        for (QStringList *list :
             {&d.removedFromBefore, &d.addedFromSource, &lost, &unmerged, &d.deletedHere, &d.returnedAfterDeletion}) {
            std::sort(list->begin(), list->end());
            list->erase(std::unique(list->begin(), list->end()), list->end());
        }
        // Stays empty for the tables that have no name rule, so `split` then passes every
        // candidate on to `rest`.
        QSet<QString> afterNames;
        if (byName.contains(table))
            for (const QString &n : a->names)
                if (const QString key = nameKey(n); !key.isEmpty())
                    afterNames.insert(key);
        // Tells a row skipped for a namesake from a real loss. If the source has "Ficus " under a
        // uuid that is absent after, and the collection has "ficus" under another, both keys are
        // "ficus" and the row goes to mergedByName. A row without a name is never matched.
        const auto split = [&](const QStringList &candidates, QStringList &rest) {
            for (const QString &uuid : candidates) {
                const QString key = nameKey(s->names.value(uuid));
                if (!key.isEmpty() && afterNames.contains(key))
                    d.mergedByName.append(uuid);
                else
                    rest.append(uuid);
            }
        };
        split(lost, d.lostFromSource);
        split(unmerged, d.notMergedFromSource);
        // Counts the entries of the map keyed by uuid, so a uuid repeated in a table counts once.
        d.sourceCount = int(s->rows.size());
        d.beforeCount = int(b->rows.size());
        d.afterCount = int(a->rows.size());
        report.diffs.append(d);
    }
    return report;
}

// Creates the folder when it is absent, so it suits writing and deleting; the listing below builds
// the path itself in order to create nothing.
QString DbSnapshotService::reportsDir()
{
    const QString dir = AppPaths::getRoot() + QStringLiteral("/import_reports");
    if (!QDir().mkpath(dir))
        throw AppError::forGrower(QStringLiteral("Dossier des rapports impossible à créer : ") + dir);
    return dir;
}

// The JSON goes to the file in pieces, so the text of a large report need not be held whole in
// memory. The file name comes from the id, so saving the same id again aims at the same file.
void DbSnapshotService::saveReport(const ImportReport &report)
{
    AppFile::writeFileAtomically(reportsDir() + QStringLiteral("/import_") + report.id + QStringLiteral(".json"),
                                 [&report](const AppFile::PieceWriter &put) { report.writeJson(put); });
}

// Holds every readable report at once, with its three snapshots. forEachReport or
// forEachReportSummary needs less memory when one at a time is enough.
QList<ImportReport> DbSnapshotService::loadReports()
{
    QList<ImportReport> reports;
    forEachReport([&reports](const QString &, const ImportReport &report) { reports.append(report); });
    return reports;
}

namespace {

// The report files, newest first.
QStringList reportPaths()
{
    const QString dir = AppPaths::getRoot() + QStringLiteral("/import_reports");
    // No folder simply means that no report was saved yet: the list is empty and it is not an
    // error.
    if (!QFileInfo(dir).isDir())
        return {};
    QStringList paths;
    for (const AppFileEntry &e : AppFile::listDirectory(dir))
        if (!e.isDirectory && e.name.endsWith(QLatin1String(".json")))
            paths.append(dir + QLatin1Char('/') + e.name);
    // Newest first by name works because the ids are millisecond times with the same number of
    // digits: "import_1700000000002.json" comes before "import_1700000000001.json".
    std::sort(paths.begin(), paths.end(), std::greater<QString>());
    return paths;
}

// Read straight from the file's pages: a report of tens of megabytes is not
// copied into memory to be summed up.
ImportReportSummary readSummary(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError::forGrower(QStringLiteral("Impossible de lire « %1 » : %2").arg(path, file.errorString()));
    const qint64 size = file.size();
    // An empty file cannot be mapped, so it is handed to the parser as an empty range.
    if (size == 0)
        return ImportReportSummary::fromJson(nullptr, nullptr);
    if (const uchar *mapped = file.map(0, size)) {
        // Runs when the function returns or throws, after the parser is done with the pages and
        // before `file` is destroyed, since it is declared later. QFile::unmap takes a non-const
        // pointer, hence the cast.
        const auto unmap = qScopeGuard([&] { file.unmap(const_cast<uchar *>(mapped)); });
        const char *text = reinterpret_cast<const char *>(mapped);
        return ImportReportSummary::fromJson(text, text + size);
    }
    // Some files cannot be mapped; the content is then read the ordinary way, at the cost of a
    // full copy in memory.
    const QByteArray text = file.readAll();
    return ImportReportSummary::fromJson(text.constBegin(), text.constEnd());
}

} // namespace

void DbSnapshotService::forEachReportSummary(
    const std::function<void(const QString &, const ImportReportSummary &)> &visit)
{
    for (const QString &path : reportPaths()) {
        ImportReportSummary summary;
        try {
            summary = readSummary(path);
        } catch (const std::exception &e) {
            LOG_DEV(Warning, QStringLiteral("⚠️ [snapshot] Rapport ignoré %1 : %2").arg(path, errorText(e)));
            continue;
        }
        // Called outside the try block: an exception thrown by the visitor reaches the caller
        // instead of being logged as an unreadable report.
        visit(path, summary);
    }
}

// Holds one report at a time, and passes over an unreadable one with a log line so that the others
// are still shown. As with the summaries, what the visitor throws is not caught here.
void DbSnapshotService::forEachReport(const std::function<void(const QString &, const ImportReport &)> &visit)
{
    for (const QString &path : reportPaths()) {
        ImportReport report;
        try {
            report = readReport(path);
        } catch (const std::exception &e) {
            LOG_DEV(Warning, QStringLiteral("⚠️ [snapshot] Rapport ignoré %1 : %2").arg(path, errorText(e)));
            continue;
        }
        visit(path, report);
    }
}

ImportReport DbSnapshotService::readReport(const QString &path)
{
    return ImportReport::fromJson(AppFile::readBytes(path));
}

void DbSnapshotService::deleteReport(const QString &id)
{
    // The id becomes part of a path, so it is checked before the path is built: "../x" is refused,
    // while the ids made by compare are digits only.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(id).hasMatch())
        throw AppError::forGrower(QStringLiteral("Identifiant de rapport invalide : ") + id);
    const QString dir = reportsDir();
    // The folder is passed along as the limit within which the deletion must stay.
    AppFile::deleteFileWithin(dir + QStringLiteral("/import_") + id + QStringLiteral(".json"), dir);
}

} // namespace ormelune
