/*
 * Reads, writes and deletes the works of the `travail` table, and removes the files of deleted
 * works. Long lists are streamed from the statement into records, while lookups of single works go
 * through column maps and Travail::fromMap. A save first normalises the dates in the caller's
 * record, then turns the record into columns and writes them. Deletion has two halves linked by a
 * RemovedTravaux: removeTravauxRows logs and deletes rows inside the caller's transaction, and
 * deleteRemovedFiles clears the folders and pictures. Edits stamp updated_at, except the two
 * statements that only rewrite stored cover paths.
 */
#include "repositories/travail_repository.h"

#include "repositories/travail_writes.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/programme_work_ledger.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/deletion_log_service.h"
#include "storage/photo_file_guard.h"
#include "storage/photo_folders.h"
#include "storage/settings_service.h"
#include "storage/unfinished_removals.h"
#include "utils/errors.h"
#include "utils/local_date_time.h"
#include "utils/log.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ormelune {

namespace {

// The connection the writes run on, asked for on every call as the reads do.
std::shared_ptr<SqliteDatabase> database()
{
    return DatabaseCore::instance().database();
}

} // namespace

namespace {

// A missing column and a NULL both come out as an empty string, so callers need a single isEmpty()
// test.
QString textOf(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// An absent optional becomes an invalid QVariant. The save methods look for that with isValid() to
// decide whether the column is written at all, so it must not be replaced by an empty string.
QVariant orNull(const std::optional<QString> &v)
{
    return v ? QVariant(*v) : QVariant();
}

QVariant orNull(const std::optional<qint64> &v)
{
    return v ? QVariant(*v) : QVariant();
}

// The columns a work's form sets, for a new work and an edited one alike; an
// absent value is an invalid QVariant.
Row editableColumns(const Travail &travail)
{
    // `group_uuid` and `template_step_uuid` are not in this list: insertTravail adds them itself,
    // and an edit therefore leaves a work's link to its programme step as stored.
    return Row{{"bonsai_uuid", travail.bonsaiUuid()},
               {"tache_type_uuid", orNull(travail.tacheTypeUuid())},
               {"planned_date", travail.plannedDate},
               {"done_date", orNull(travail.doneDate)},
               {"reminders_json", orNull(travail.remindersJson)},
               {"commentaire", orNull(travail.commentaire())},
               {"done", travail.done},
               {"cover_photo_path", orNull(travail.coverPhotoPath())},
               {"cover_photo_uuid", orNull(travail.coverPhotoUuid())}};
}

// Lists of works go from the statement straight into their records: some
// read every work at once. `expected` sizes the list ahead,
// so that a hundred thousand records are not moved again and again while it
// grows.
QList<Travail> readTravaux(SqliteDatabase &db, const QString &sql, const QVariantList &params = {},
                           qsizetype expected = 0)
{
    QList<Travail> out;
    // Only a hint: the count comes from an earlier statement, and the list still grows if more
    // rows arrive. The default of 0 reserves nothing.
    out.reserve(expected);
    Travail::RowsReader reader;
    db.forEachRow(sql, params, [&](const StatementRow &row) { out.append(reader.read(row)); });
    out.squeeze(); // the list is kept as long as its screen: no room left over
    return out;
}

// Counts the whole table, so it is the right `expected` only for a read without a WHERE clause.
qsizetype travauxCount(SqliteDatabase &db)
{
    return qsizetype(db.scalar(QStringLiteral("SELECT COUNT(*) FROM travail")).toLongLong());
}

// The planned day kept, its time set to the reminder time; then a done work
// gets a done date and a work not done loses it. The record is changed in
// place because callers compute reminder moments from it afterwards.
void applyDateRules(Travail &t, const QTime &reminder, LocalMoments &moments)
{
    const QDate day = moments.dateOf(t.plannedDate);
    // Seconds are dropped: a reminder at 08:30:45 puts the work at 08:30:00 of its planned day.
    t.plannedDate = moments.msAt(day, QTime(reminder.hour(), reminder.minute()));
    if (t.done == 1) {
        // A done date already present is kept. The fallback uses the planned date just moved to
        // the reminder time, which is why this comes after the line that sets it.
        if (!t.doneDate)
            t.doneDate = t.plannedDate;
    } else {
        t.doneDate.reset();
    }
}

// The text stops after ORDER BY, so an order must be appended before it can run. The LEFT JOIN
// keeps works without a type, or whose type row is gone; their `tache_` columns are NULL.
const QString kWithTypeSelect =
    QStringLiteral("SELECT tr.uuid AS travail_uuid, tr.bonsai_uuid, tr.tache_type_uuid, tr.planned_date, tr.done_date, "
                   "tr.commentaire, tr.done, tr.cover_photo_path, tr.cover_photo_uuid, tr.reminders_json, "
                   "tr.created_at, tr.updated_at, tt.uuid AS tache_type_uuid_join, tt.libelle AS tache_libelle, "
                   "tt.categorie AS tache_categorie, tt.couleur AS tache_couleur "
                   "FROM travail tr LEFT JOIN tache_type tt ON tt.uuid = tr.tache_type_uuid "
                   "WHERE tr.bonsai_uuid = ? ORDER BY ");

// Reads a date whatever its storage type. NULL or a missing column gives nullopt, an integer is
// taken as it is, and text is parsed: " 1700 " gives 1700 and "0x10" gives 16. Text that is not a
// whole number, such as "1.5", gives 0 and not nullopt, so callers can tell an unreadable date
// from no date.
std::optional<qint64> millisOf(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int
        || value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::UInt)
        return value.toLongLong();
    const QString text = value.toString().trimmed();
    bool ok = false;
    const qint64 ms = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toLongLong(&ok, 16)
                                                                                : text.toLongLong(&ok);
    return ok ? ms : 0;
}

// An empty string is still a value here; only NULL or a missing column gives nullopt.
std::optional<QString> optionalText(const QVariant &value)
{
    return value.isNull() || !value.isValid() ? std::nullopt : std::optional<QString>(value.toString());
}

} // namespace

TravailRepository &TravailRepository::instance()
{
    static TravailRepository repo;
    return repo;
}

std::shared_ptr<SqliteDatabase> TravailRepository::database()
{
    return DatabaseCore::instance().database();
}

QList<Travail> TravailRepository::fetchAllTravaux()
{
    auto db = database();
    // The separate COUNT costs one more statement but lets the list be allocated once for the
    // whole table.
    return readTravaux(*db, QStringLiteral("SELECT * FROM travail ORDER BY planned_date DESC"), {}, travauxCount(*db));
}

// Fills a compact table with only the columns named in the statement. The rowid read with each
// work is the key that fetchCalendarTravauxByRow accepts to read fuller records of chosen works.
TravailTable TravailRepository::fetchCalendarTravaux()
{
    auto db = database();
    TravailTable table;
    table.reserve(travauxCount(*db));
    TravailTable::Reader reader(table);
    // The table's own order: a collection grown over years keeps its works
    // in no particular order, and following the date index would visit the
    // table's pages at random, one per work.
    db->forEachRow(
        QStringLiteral("SELECT rowid AS _rowid, bonsai_uuid, tache_type_uuid, done, planned_date, done_date, "
                       "group_uuid, template_step_uuid FROM travail ORDER BY rowid DESC"),
        {}, [&](const StatementRow &row) { reader.read(row); });
    return table;
}

// Keyed by rowid. A rowid without a row is simply absent from the result, and a repeated one gives
// a single entry. The cover columns are not selected, so these records should not be used to judge
// whether a work has a cover.
QHash<qint64, Travail> TravailRepository::fetchCalendarTravauxByRow(const QList<qint64> &rowids)
{
    QHash<qint64, Travail> out;
    if (rowids.isEmpty())
        return out;
    // The rows go in as one JSON array of numbers: one statement, whatever
    // their count.
    QByteArray list = QByteArrayLiteral("[");
    // Rowids 3 and 7 become the text "[3,7]", which json_each turns back into one row per number.
    for (qsizetype i = 0; i < rowids.size(); ++i) {
        if (i > 0)
            list += ',';
        list += QByteArray::number(rowids.at(i));
    }
    list += ']';
    Travail::RowsReader reader;
    // The rowid has to stay the first selected column, because the callback takes the hash key
    // from column 0.
    database()->forEachRow(
        QStringLiteral(
            "SELECT rowid AS _rowid, uuid, bonsai_uuid, tache_type_uuid, planned_date, done_date, commentaire, "
            "done, reminders_json, group_uuid, template_step_uuid, created_at, updated_at FROM travail "
            "WHERE rowid IN (SELECT value FROM json_each(?))"),
        {QString::fromLatin1(list)}, [&](const StatementRow &row) { out.insert(row.integer(0), reader.read(row)); });
    return out;
}

QList<Travail> TravailRepository::fetchTravauxForBonsai(const QString &bonsaiUuid)
{
    return readTravaux(*database(),
                       QStringLiteral("SELECT * FROM travail WHERE bonsai_uuid = ? ORDER BY planned_date DESC"),
                       {bonsaiUuid});
}

// No ORDER BY: the works come in whatever order SQLite finds them, and a caller that needs an
// order must sort.
QList<Travail> TravailRepository::fetchDoneTravauxForBonsai(const QString &bonsaiUuid)
{
    return readTravaux(
        *database(),
        QStringLiteral("SELECT uuid, bonsai_uuid, tache_type_uuid, commentaire, done, planned_date, done_date, "
                       "cover_photo_path, cover_photo_uuid, reminders_json, group_uuid, template_step_uuid, "
                       "created_at, updated_at FROM travail WHERE bonsai_uuid = ? AND done = 1"),
        {bonsaiUuid});
}

QList<Travail> TravailRepository::fetchTravauxByTacheTypeUuid(const QString &tacheTypeUuid)
{
    return readTravaux(*database(),
                       QStringLiteral("SELECT * FROM travail WHERE tache_type_uuid = ? ORDER BY planned_date DESC"),
                       {tacheTypeUuid});
}

namespace {

// The works `where` selects, in the table's own order, handed over one by
// one after their count (counted on an index that holds the column `where`
// reads): the list they go into is made their size once, never moved while
// it grows, nor squeezed after.
void visitCountedTravaux(SqliteDatabase &db, const QString &where, const QVariantList &params,
                         const std::function<void(qsizetype)> &expect, const std::function<void(Travail &&)> &take)
{
    // `where` is joined into the SQL text, so it must be fixed text with its values in `params`.
    // `expect` is called exactly once and before any `take`, even when the count is 0.
    expect(qsizetype(db.scalar(QStringLiteral("SELECT COUNT(*) FROM travail WHERE ") + where, params).toLongLong()));
    Travail::RowsReader reader;
    db.forEachRow(QStringLiteral("SELECT * FROM travail WHERE ") + where, params,
                  [&](const StatementRow &row) { take(reader.read(row)); });
}

} // namespace

void TravailRepository::readTravauxNotDone(const std::function<void(qsizetype)> &expect,
                                           const std::function<void(Travail &&)> &take)
{
    // IS NOT 1 also selects works whose `done` is NULL, which `done <> 1` would leave out.
    visitCountedTravaux(*database(), QStringLiteral("done IS NOT 1"), {}, expect, take);
}

// NOT INDEXED makes SQLite go through the table itself instead of a secondary index. Works planned
// at the same moment are ordered by rowid, so the cut at `limit` falls at the same place each
// time. SQLite reads a negative LIMIT as no limit.
QList<Travail> TravailRepository::fetchEarliestTravauxNotDone(int limit)
{
    return readTravaux(
        *database(),
        QStringLiteral("SELECT * FROM travail NOT INDEXED WHERE done IS NOT 1 ORDER BY planned_date, rowid LIMIT ?"),
        {limit});
}

// Uses the same condition as readTravauxNotDone and fetchEarliestTravauxNotDone. The three must
// change together, or the count would no longer match the lists.
qsizetype TravailRepository::countTravauxNotDone()
{
    return qsizetype(
        database()->scalar(QStringLiteral("SELECT COUNT(*) FROM travail WHERE done IS NOT 1")).toLongLong());
}

// The same works as fetchTravauxByTacheTypeUuid without the cost of sorting, for callers to whom
// order does not matter.
QList<Travail> TravailRepository::fetchTravauxByTacheTypeUuidUnordered(const QString &tacheTypeUuid)
{
    return readTravaux(*database(), QStringLiteral("SELECT * FROM travail WHERE tache_type_uuid = ?"), {tacheTypeUuid});
}

// Works in two passes: the first reads only rowid and date for every work of the type, the second
// reads in full just the ones kept. With limit 2 and works (rowid 1, date 50), (2, 90), (3, 90),
// the result holds works 2 and 3 in that order, and `total` is 3.
TravailRepository::LatestOfType TravailRepository::fetchLatestTravauxOfTacheType(const QString &tacheTypeUuid,
                                                                                 int limit)
{
    struct Key
    {
        qint64 date;
        qint64 rowid;
    };
    std::vector<Key> keys;
    SqliteDatabase &db = *database();
    db.forEachRow(QStringLiteral("SELECT rowid, planned_date FROM travail WHERE tache_type_uuid = ?"), {tacheTypeUuid},
                  [&keys](const StatementRow &row) {
                      // A date that is not a number sorts with the zeros; the
                      // whole list, read next, puts it in its place.
                      const qint64 date = row.kind(1) == StatementRow::Kind::Integer ? row.integer(1) : 0;
                      keys.push_back({date, row.integer(0)});
                  });
    LatestOfType out;
    // The total covers every work of the type, so it is taken before the cut to `limit`.
    out.total = qsizetype(keys.size());
    const auto later = [](const Key &a, const Key &b) {
        // Latest date first, then the smaller rowid. The second test gives works of equal date a
        // fixed order, so the choice at the cut does not vary between calls.
        return a.date != b.date ? a.date > b.date : a.rowid < b.rowid;
    };
    // A negative limit counts as 0, and a limit above the number of works is brought down to it,
    // which keeps the partial_sort range inside the vector.
    const size_t kept = std::min(keys.size(), size_t(std::max(0, limit)));
    // Only the first `kept` keys end up sorted; the order of those behind them is unspecified and
    // must not be relied on.
    std::partial_sort(keys.begin(), keys.begin() + qsizetype(kept), keys.end(), later);
    if (kept == 0)
        return out;
    QVariantList rowids;
    QStringList marks;
    QHash<qint64, int> place;
    // Each kept row takes one bound parameter, and SQLite caps how many a statement may have.
    // `place` remembers the rank of each rowid for the second read.
    for (size_t i = 0; i < kept; ++i) {
        rowids.append(keys[i].rowid);
        marks.append(QStringLiteral("?"));
        place.insert(keys[i].rowid, int(i));
    }
    // A query with IN returns rows in no promised order, so each record goes into the slot of its
    // rank rather than being appended.
    std::vector<std::optional<Travail>> placed(kept);
    Travail::RowsReader reader;
    db.forEachRow(QStringLiteral("SELECT rowid AS read_rowid, * FROM travail WHERE rowid IN (%1)").arg(marks.join(',')),
                  rowids, [&](const StatementRow &row) {
                      const int at = place.value(row.integer(0), -1);
                      if (at >= 0)
                          placed[size_t(at)] = reader.read(row);
                  });
    // A slot stays empty if its row was not found by the second read. It is skipped, so the list
    // can be shorter than `kept`.
    for (std::optional<Travail> &t : placed)
        if (t)
            out.travaux.append(std::move(*t));
    return out;
}

// An AppError raised by fromMap reaches the caller here, whereas fetchTravauxByUuids logs it and
// goes on.
std::optional<Travail> TravailRepository::fetchTravailByUuid(const QString &uuid)
{
    const auto rows = database()->queryTable("travail", {}, "uuid = ?", {uuid}, {}, 1);
    if (rows.isEmpty())
        return std::nullopt;
    return Travail::fromMap(rows.first());
}

// Uuids without a row are missing from the result, and so are rows that cannot be read. A caller
// must therefore look a work up rather than assume that it is there.
QHash<QString, Travail> TravailRepository::fetchTravauxByUuids(const QStringList &uuids)
{
    QVariantList values;
    values.reserve(uuids.size());
    for (const QString &uuid : uuids)
        values.append(uuid);
    auto db = database();
    QHash<QString, Travail> found;
    // forEachInList hands over the IN text with the arguments that belong to it, so the two must
    // be used together. The callback may run several times, each time adding to the same `found`.
    SqliteDatabase::forEachInList(values, [&](const QString &in, const QVariantList &args) {
        for (const Row &row : db->query(QStringLiteral("SELECT * FROM travail WHERE uuid") + in, args)) {
            // The try block wraps one row, not the loop, so an unreadable work costs only itself.
            try {
                Travail travail = Travail::fromMap(row);
                // The key is copied out first because the next line moves the record.
                const QString uuid = travail.uuid();
                found.insert(uuid, std::move(travail));
            } catch (const AppError &e) {
                LOG_DEV(Warning,
                        QStringLiteral("⚠️ Travail illisible : ") + row.value("uuid").toString()
                            + QStringLiteral(" — ") + errorText(e));
            }
        }
    });
    return found;
}

// Three answers are possible: nullopt when no such work exists, an empty string when the work
// exists without a tree, and otherwise the tree's uuid. Callers should not treat the first two
// alike.
std::optional<QString> TravailRepository::fetchBonsaiUuidOfTravail(const QString &uuid)
{
    const auto rows =
        database()->query(QStringLiteral("SELECT bonsai_uuid FROM travail WHERE uuid = ? LIMIT 1"), {uuid});
    if (rows.isEmpty())
        return std::nullopt;
    const QVariant tree = rows.first().value(QStringLiteral("bonsai_uuid"));
    return tree.isNull() ? QString() : tree.toString();
}

std::optional<Travail> TravailRepository::fetchTravailByTemplateStepAndDate(const QString &bonsaiUuid,
                                                                            const QDateTime &date,
                                                                            const QString &stepUuid)
{
    // The window follows the local calendar, so a day of 23 or 25 hours is
    // covered whole: from its first moment up to the next day's first moment.
    const QDate day = date.toLocalTime().date();
    const qint64 start = day.startOfDay().toMSecsSinceEpoch();
    const qint64 end = day.addDays(1).startOfDay().toMSecsSinceEpoch();
    // The end is excluded: a work planned at exactly 00:00 of the next day belongs to that next
    // day. If several works match, one is returned without any promised order.
    const auto rows = database()->queryTable(
        "travail", {}, "bonsai_uuid = ? AND template_step_uuid = ? AND planned_date >= ? AND planned_date < ?",
        {bonsaiUuid, stepUuid, start, end}, {}, 1);
    if (rows.isEmpty())
        return std::nullopt;
    return Travail::fromMap(rows.first());
}

// Asks a ProgrammeWorkLedger whether the step already has its work for this day. The window runs
// from the first moment of `day` up to, but not including, that of the next day, as in
// fetchTravailByTemplateStepAndDate.
bool TravailRepository::hasTemplateStepTravail(const QString &bonsaiUuid, const QString &stepUuid, const QDate &day,
                                               const QString &groupUuid)
{
    const qint64 start = day.startOfDay().toMSecsSinceEpoch();
    const qint64 end = day.addDays(1).startOfDay().toMSecsSinceEpoch();
    ProgrammeWorkLedger ledger(*database());
    // The ledger is given the day's works and then the group before it is questioned. hasStepWork
    // receives the same start, end and group, so a change to one of these values has to be made in
    // both places.
    ledger.readPlannedBetween(start, end);
    ledger.readGroups({groupUuid});
    return ledger.hasStepWork(bonsaiUuid, stepUuid, start, end, groupUuid);
}

const QStringList &TravailRepository::acceptedOrders()
{
    // The first entry is also the fallback for an unknown order, so its position matters. Matching
    // is exact, case and spaces included, and the `tr` and `tt` prefixes are the aliases set in
    // kWithTypeSelect.
    static const QStringList orders{"tr.planned_date DESC", "tr.planned_date ASC", "tr.done_date DESC",
                                    "tr.done_date ASC",     "tt.libelle ASC",      "tt.libelle DESC",
                                    "tr.done ASC",          "tr.done DESC"};
    return orders;
}

QList<TravailWithType> TravailRepository::fetchTravauxForBonsaiUuidWithType(const QString &bonsaiUuid,
                                                                            const QString &orderBy)
{
    // Only one of the fixed orders is ever spliced into the statement.
    const QString order = acceptedOrders().contains(orderBy) ? orderBy : acceptedOrders().first();
    QList<TravailWithType> out;
    for (const Row &row : database()->query(kWithTypeSelect + order, {bonsaiUuid})) {
        // The new element is filled in place through this reference, which is valid only until the
        // next emplaceBack.
        TravailWithType &t = out.emplaceBack();
        t.travailUuid = row.value(QStringLiteral("travail_uuid")).toString();
        t.done = row.value(QStringLiteral("done")).toLongLong() == 1;
        // A NULL date stays absent, while one that cannot be parsed becomes 0.
        t.plannedDate = millisOf(row.value(QStringLiteral("planned_date")));
        t.doneDate = millisOf(row.value(QStringLiteral("done_date")));
        t.commentaire = row.value(QStringLiteral("commentaire")).toString();
        // Kept optional so that a work without a type can be told from a type with an empty label;
        // `commentaire` and `tacheCategorie` give an empty string in both cases.
        t.tacheLibelle = optionalText(row.value(QStringLiteral("tache_libelle")));
        t.tacheCategorie = row.value(QStringLiteral("tache_categorie")).toString();
        t.tacheCouleur = optionalText(row.value(QStringLiteral("tache_couleur")));
    }
    return out;
}

// Works without a type, or with an empty one, are not counted. A type that no work uses has no
// entry, so it should be read with a default of 0.
QHash<QString, qint64> TravailRepository::countTravauxByTacheTypeUuid()
{
    QHash<QString, qint64> counts;
    for (const Row &row : database()->query(
             QStringLiteral("SELECT tache_type_uuid, COUNT(*) AS c FROM travail "
                            "WHERE tache_type_uuid IS NOT NULL AND tache_type_uuid != '' GROUP BY tache_type_uuid")))
        counts.insert(textOf(row.value("tache_type_uuid")), row.value("c").toLongLong());
    return counts;
}

void TravailWrites::insertTravail(Travail &travail)
{
    // Good for a single work. A caller saving several can use the other overload, passing one
    // reminder time and one LocalMoments for them all.
    LocalMoments moments;
    insertTravail(travail, SettingsService::getNotifTime(), moments);
}

void TravailWrites::insertTravail(Travail &travail, const QTime &reminderTime, LocalMoments &moments)
{
    auto db = database();
    applyDateRules(travail, reminderTime, moments);
    // One reading of the clock serves both columns, so a new work has equal `created_at` and
    // `updated_at`.
    const qint64 now = Clock::nowMs();
    Row full = editableColumns(travail);
    full.insert(QStringLiteral("uuid"), travail.uuid());
    full.insert(QStringLiteral("group_uuid"), orNull(travail.groupUuid()));
    full.insert(QStringLiteral("template_step_uuid"), orNull(travail.templateStepUuid()));
    full.insert(QStringLiteral("created_at"), now);
    full.insert(QStringLiteral("updated_at"), now);
    Row row;
    // Absent values are left out of the statement instead of being written as NULL, so the table's
    // own column defaults apply.
    for (const auto &[key, value] : full.entries())
        if (value.isValid())
            row.insert(key, value);
    db->insert("travail", row);
    LOG_DEV(Info, QStringLiteral("🧰 Travail inséré → uuid=") + travail.uuid());
}

int TravailWrites::updateTravail(Travail &travail, TravailRepository::MixOnSave mix)
{
    LocalMoments moments;
    return updateTravail(travail, SettingsService::getNotifTime(), moments, mix);
}

int TravailWrites::updateTravail(Travail &travail, const QTime &reminderTime, LocalMoments &moments,
                                 TravailRepository::MixOnSave mix)
{
    auto db = database();
    // Must come before editableColumns: the columns are copied from the record, and would
    // otherwise carry the dates from before the rules.
    applyDateRules(travail, reminderTime, moments);

    const QString typeUuid = travail.tacheTypeUuid().value_or(QString());
    const Row full = editableColumns(travail);
    Row row;
    for (const auto &[key, value] : full.entries()) {
        // An undone work loses its done date and removed reminder days are
        // gone; other NULLs keep the stored value.
        if (value.isValid() || key == QLatin1String("done_date") || key == QLatin1String("reminders_json"))
            row.insert(key, value);
    }
    // A mix the grower agreed to lose (its work moved to a type without
    // substrate) goes with its tombstones, so that a transfer does not bring
    // it back; the whole edit is one change. Any other save keeps the mix:
    // types from before substrate modes carry mixes under the mode '0'.
    const int updated = db->transaction([&] {
        // The mix is removed only if the caller asked for Drop, the work has a type, that type's
        // row exists, and its mode is neither "auto" nor "manual". A mode of '0' or NULL therefore
        // removes it, while a type that cannot be found leaves it in place.
        if (mix == TravailRepository::MixOnSave::Drop && !typeUuid.isEmpty()) {
            const auto types = db->queryTable("tache_type", {"substrat_mode"}, "uuid = ?", {typeUuid}, {}, 1);
            if (!types.isEmpty()) {
                const QString mode = textOf(types.first().value("substrat_mode"));
                if (mode != QLatin1String("auto") && mode != QLatin1String("manual")) {
                    // The line uuids are read and logged before the removal below, since
                    // afterwards nothing would be left to tell which tombstones to write.
                    for (const Row &line :
                         db->queryTable("travaux_substrat", {"uuid"}, "travail_uuid = ?", {travail.uuid()}))
                        DeletionLogService::instance().log(*db, textOf(line.value("uuid")),
                                                           QStringLiteral("travaux_substrat"));
                    db->remove("travaux_substrat", "travail_uuid = ?", {travail.uuid()});
                }
            }
        }
        // Its row count is what the whole method returns; it is 0 when no work has this uuid.
        return db->update("travail", DatabaseCore::withUpdatedAt(row), "uuid = ?", {travail.uuid()});
    });
    LOG_DEV(Info, QStringLiteral("🔄 Travail mis à jour → uuid=") + travail.uuid());
    return updated;
}

// Marks the listed works done in one transaction, moving each to the reminder time of its planned
// day and clearing its reminders. Uuids that are unknown or already done are passed over, so the
// result names only the works really changed. For two works of tree A, one of them a repotting,
// and one plain work of tree B, `count` is 3, `trees` is 2 and `bonsaisToResync` holds only A.
MarkedDone TravailWrites::markTravauxDone(const QStringList &uuids, qint64 doneDate, const QTime &reminderTime,
                                          LocalMoments &moments)
{
    auto db = database();
    QVariantList listed;
    listed.reserve(uuids.size());
    for (const QString &uuid : uuids)
        listed.append(uuid);
    return db->transaction([&] {
        // Read inside the transaction, so nothing changes them before they
        // are written.
        struct Pending
        {
            QString bonsaiUuid;
            qint64 plannedDate = 0;
            bool repotting = false;
        };
        QHash<QString, Pending> pending;
        SqliteDatabase::forEachInList(listed, [&](const QString &in, const QVariantList &args) {
            // The comparison with 'auto' gives 1, 0 or, when there is no type or no mode, NULL.
            // NULL converts to 0, so such a work does not count as a repotting.
            db->forEachRow(QStringLiteral("SELECT t.uuid, t.bonsai_uuid, t.planned_date, tt.substrat_mode = 'auto' "
                                          "FROM travail t LEFT JOIN tache_type tt ON tt.uuid = t.tache_type_uuid "
                                          "WHERE t.done IS NOT 1 AND t.uuid")
                               + in,
                           args, [&](const StatementRow &row) {
                               pending.insert(
                                   row.text(0),
                                   {row.text(1), millisOf(row.value(2)).value_or(0), row.value(3).toLongLong() == 1});
                           });
        });
        // Taken once, so all works of the call share the same `updated_at`.
        const qint64 now = Clock::nowMs();
        // Seconds are dropped as in applyDateRules; the two must agree, or marking a work done
        // here and through its form would give different planned times.
        const QTime at(reminderTime.hour(), reminderTime.minute());
        const QString mark = QStringLiteral(
            "UPDATE travail SET done = 1, done_date = ?, planned_date = ?, reminders_json = NULL, updated_at = ? "
            "WHERE uuid = ?");
        MarkedDone marked;
        QSet<QString> trees;
        QSet<QString> owners;
        // Goes through the caller's list and not the hash, whose order is arbitrary, so
        // `marked.uuids` follows the order asked for.
        for (const QString &uuid : uuids) {
            const auto work = pending.find(uuid);
            if (work == pending.end())
                continue;
            const qint64 planned = moments.msAt(moments.dateOf(work->plannedDate), at);
            db->execute(mark, {doneDate, planned, now, uuid});
            ++marked.count;
            marked.uuids.append(uuid);
            owners.insert(work->bonsaiUuid);
            // The resync list is for trees with a repotting among the works just marked. `trees`
            // keeps each of them from being listed twice, while `owners` counts the trees of all
            // marked works.
            if (work->repotting && !work->bonsaiUuid.isEmpty() && !trees.contains(work->bonsaiUuid)) {
                trees.insert(work->bonsaiUuid);
                marked.bonsaisToResync.append(work->bonsaiUuid);
            }
            // Erasing the entry makes a uuid listed twice count once. It comes last because `work`
            // points into the hash and is invalid afterwards.
            pending.erase(work);
        }
        marked.trees = int(owners.size());
        LOG_DEV(Info, QStringLiteral("🔄 %1 travaux marqués faits").arg(marked.count));
        return marked;
    });
}

// Deletes the works with their substrate lines and logs a tombstone for each row. The result tells
// the caller which works were found, which programme days they belonged to and which trees need a
// resync. Every read is done before the deletes, because the answers come from the rows about to
// go.
RemovedTravaux TravailWrites::removeTravauxRows(SqliteDatabase &db, const QStringList &uuids)
{
    // The caller has to open the transaction. Without one, a failure halfway could leave
    // tombstones for rows that still exist, or rows deleted without a trace.
    if (!db.inTransaction())
        throw StateError(QStringLiteral("Suppression de travaux hors transaction"));
    // `photoPaths` and `folderNote` are not filled in here, yet deleteRemovedFiles reads both.
    RemovedTravaux removed;
    QVariantList values;
    for (const QString &uuid : uuids)
        values.append(uuid);
    SqliteDatabase::forEachInList(values, [&](const QString &in, const QVariantList &args) {
        QStringList chunk;
        for (const QVariant &uuid : args)
            chunk.append(uuid.toString());

        for (const Row &work : db.queryTable(
                 "travail", {"uuid", "bonsai_uuid", "done", "template_step_uuid", "group_uuid"}, "uuid" + in, args)) {
            const QString uuid = textOf(work.value("uuid"));
            removed.uuids.append(uuid);
            removed.programmeDays.add(textOf(work.value("template_step_uuid")), textOf(work.value("group_uuid")));
            const QString tree = textOf(work.value("bonsai_uuid"));
            // Only a done work makes its tree need a resync, and each tree is listed once.
            if (work.value("done").toLongLong() == 1 && !tree.isEmpty() && !removed.bonsaisToResync.contains(tree))
                removed.bonsaisToResync.append(tree);
        }
        for (const Row &line : db.queryTable("travaux_substrat", {"uuid"}, "travail_uuid" + in, args))
            DeletionLogService::instance().log(db, textOf(line.value("uuid")), QStringLiteral("travaux_substrat"));
        // Only uuids found in the table get a tombstone, so an unknown uuid in the request is not
        // announced as a deletion.
        for (const QString &uuid : chunk)
            if (removed.uuids.contains(uuid))
                DeletionLogService::instance().log(db, uuid, QStringLiteral("travail"));

        db.remove("travaux_substrat", "travail_uuid" + in, args);
        db.remove("travail", "uuid" + in, args);
    });
    return removed;
}

// Clears the files work by work from what a removal recorded. The rows should be gone by then: a
// picture still named by a row is kept, so the works' own rows could hold back their pictures.
void TravailRepository::deleteRemovedFiles(const RemovedTravaux &removed)
{
    // The pairs are split into an ordered list of uuids, which finishOwners takes, and a lookup
    // from uuid to paths for the callback.
    QHash<QString, QStringList> pathsOf;
    QStringList uuids;
    for (const auto &[uuid, paths] : removed.photoPaths) {
        uuids.append(uuid);
        pathsOf.insert(uuid, paths);
    }
    UnfinishedRemovals::finishOwners(removed.folderNote, UnfinishedRemovals::Owner::Work, uuids,
                                     [&](const QString &uuid) {
                                         try {
                                             return deleteTravailFiles(uuid, pathsOf.value(uuid));
                                         } catch (const std::exception &e) {
                                             LOG_DEV(Warning,
                                                     QStringLiteral("⚠️ Suppression fichiers travail ") + uuid
                                                         + QStringLiteral(" : ") + errorText(e));
                                             // An error is reported as "not finished" for this
                                             // work instead of being thrown on, so one stubborn
                                             // folder does not keep the other works' files from
                                             // being handled.
                                             return false;
                                         }
                                     });
}

// Tries the cheapest way first: the whole folder of the first picture, if it is this work's own.
// Failing that, the pictures are removed one by one. The final clean-up by uuid runs in either
// case, and its answer alone is the result.
bool TravailRepository::deleteTravailFiles(const QString &uuid, const QStringList &photoPaths)
{
    // Every removal is confined to the photo tree: a stored path that leads
    // elsewhere is refused (and logged with "🚨") by AppFile.
    const QString photosRoot = PhotoFolders::basePhotoDirectory();
    if (!photoPaths.isEmpty()) {
        // Stored paths may use either separator, so they are brought to "/" first. For
        // `photos\travail_7_a\1.jpg` this gives the folder "photos/travail_7_a" and the name
        // "travail_7_a". A path without any separator gives an empty folder, which leads to
        // removal picture by picture.
        QString first = photoPaths.first();
        first.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString folder = first.left(std::max<qsizetype>(0, first.lastIndexOf(QLatin1Char('/'))));
        const QString folderName = folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
        bool folderDone = false;
        // Only this work's own folder: "travail_1_…" is not work 12's, nor is
        // "travail_a_b_…" work a's while a work "a_b" exists.
        if (!folder.isEmpty() && PhotoFolders::isFolderOf(folderName, QStringLiteral("travail"), uuid)) {
            try {
                // A tree's, pot's or species' cover may name a picture here:
                // that one stays.
                if (PhotoFolders::removeFolderUnlessNamed(AppPaths::toAbsPath(folder), photosRoot))
                    LOG_DEV(Info, QStringLiteral("🗑️ Dossier travail supprimé : ") + folder);
                // Set even when the call above returns false, because the folder has then been
                // dealt with. Only an exception leaves it false and sends the pictures through the
                // loop below.
                folderDone = true;
            } catch (const std::exception &e) {
                LOG_DEV(Warning,
                        QStringLiteral("⚠️ Suppression dossier travail ") + folder + QStringLiteral(" : ")
                            + errorText(e));
            }
        }
        if (!folderDone) {
            for (const QString &path : photoPaths) {
                try {
                    // A picture another row or a cover still names stays.
                    PhotoFileGuard::deleteIfUnreferenced(path);
                } catch (const std::exception &) {
                    // One picture left behind does not stop the others.
                }
            }
        }
    }
    // Runs even with an empty path list, so a work without recorded pictures still has its folders
    // looked for.
    return PhotoFolders::cleanAllForTravail(uuid);
}

// Builds the WHERE text and appends its values to `args` in the order of the question marks. The
// caller must already have put in the tree's uuid and the earliest date, in that order. `done = 0`
// does not match a NULL, unlike the IS NOT 1 of the lists of pending works.
QString TravailRepository::futureTemplateCondition(const QStringList &stepUuids, std::optional<int> dayGroupYear,
                                                   QVariantList &args)
{
    for (const QString &step : stepUuids)
        args.append(step);
    // "+done": the tree's works (idx_travail_bonsai_uuid) are far fewer than
    // the collection's pending ones, which SQLite would otherwise walk when
    // the file has no statistics.
    QString where = QStringLiteral("bonsai_uuid = ? AND +done = 0 AND planned_date >= ? AND template_step_uuid")
        + SqliteDatabase::inList(stepUuids.size());
    // With a year, a work with a group is judged by the year in the group's name, even if it was
    // since moved to another year. A work without a group is judged by its planned date.
    if (dayGroupYear) {
        // A day group ends with "-", the year, then the month and day on two
        // digits each.
        const QDate first(*dayGroupYear, 1, 1);
        where += QStringLiteral(" AND (group_uuid LIKE ? OR ((group_uuid IS NULL OR group_uuid = '') "
                                "AND planned_date >= ? AND planned_date < ?))");
        // For 2025 the pattern is "%-2025____": it accepts "x-20250314" and refuses "x-20240314".
        // The two dates after it run from 1 January 2025 up to, but not including, 1 January 2026,
        // in local time.
        args.append(QStringLiteral("%-") + QString::number(*dayGroupYear) + QStringLiteral("____"));
        args.append(first.startOfDay().toMSecsSinceEpoch());
        args.append(first.addYears(1).startOfDay().toMSecsSinceEpoch());
    }
    return where;
}

QStringList TravailRepository::fetchFuturePlannedTravauxForTemplate(SqliteDatabase &db, const QString &bonsaiUuid,
                                                                    const QStringList &stepUuids,
                                                                    std::optional<int> dayGroupYear)
{
    // Without steps there is nothing to match, so this returns before an IN list with no members
    // is built.
    if (stepUuids.isEmpty())
        return {};
    // These two values answer the first two question marks of futureTemplateCondition, so their
    // order is fixed. Works planned before this moment are left alone.
    QVariantList args{bonsaiUuid, Clock::nowMs()};
    const QString where = futureTemplateCondition(stepUuids, dayGroupYear, args);
    QStringList uuids;
    for (const Row &work : db.queryTable("travail", {"uuid"}, where, args))
        uuids.append(textOf(work.value("uuid")));
    return uuids;
}

void TravailWrites::updateTravailCoverPhotoPaths()
{
    auto db = database();
    // One statement for every work: the picture of the cover's uuid (a work
    // picture first, the oldest row first) found through the photo table's
    // primary key, and only a cover whose path changes is written. The
    // picture stays the same one, only its path follows this computer's
    // folders: the work keeps its updated_at, or a work that came from
    // another computer would look newer there than a later edit.
    static const QString picture =
        QStringLiteral("(SELECT ph.path FROM photo ph WHERE ph.uuid = travail.cover_photo_uuid "
                       "ORDER BY (ph.travail_uuid IS NULL OR ph.travail_uuid = ''), ph.rowid LIMIT 1)");
    // arg() puts the subquery in all three places marked %1. The IFNULL test leaves the stored
    // path alone when the photo row is missing or has no path, and IS NOT also catches a cover
    // whose stored path is still NULL.
    db->execute(QStringLiteral("UPDATE travail SET cover_photo_path = %1 "
                               "WHERE cover_photo_uuid IS NOT NULL AND cover_photo_uuid != '' AND uuid IS NOT NULL "
                               "AND uuid != '' AND IFNULL(%1, '') != '' AND cover_photo_path IS NOT %1")
                    .arg(picture));
    LOG_DEV(Info, QStringLiteral("🔄 Covers travaux resyncés depuis table photo"));
}

// Looks across all trees, with a starting moment chosen by the caller, where
// fetchFuturePlannedTravauxForTemplate covers one tree from now on.
QStringList TravailRepository::fetchFutureUndoneTravauxOfSteps(SqliteDatabase &db, const QStringList &stepUuids,
                                                               qint64 fromMs)
{
    QVariantList steps;
    for (const QString &step : stepUuids)
        steps.append(step);
    QStringList uuids;
    SqliteDatabase::forEachInList(steps, [&](const QString &in, const QVariantList &chunk) {
        // `fromMs` goes before the chunk because its question mark comes before the IN list.
        for (const Row &row : db.queryTable(
                 "travail", {"uuid"}, QStringLiteral("done = 0 AND planned_date >= ? AND template_step_uuid") + in,
                 QVariantList{fromMs} + chunk))
            uuids.append(textOf(row.value("uuid")));
    });
    return uuids;
}

// The works stay and only lose their type. The return value is the number of works changed, and
// each gets a new `updated_at`.
int TravailWrites::clearTacheType(const QString &tacheTypeUuid)
{
    return database()->execute(
        QStringLiteral("UPDATE travail SET tache_type_uuid = NULL, updated_at = ? WHERE tache_type_uuid = ?"),
        {Clock::nowMs(), tacheTypeUuid});
}

// ---------------------------------------------------------------- the works' rows in another family's transaction

void TravailWrites::deleteRowsForBonsai(SqliteDatabase &db, const QString &bonsaiUuid)
{
    // Each row goes with its tombstone: an archive cannot bring back a
    // deleted tree's works alone.
    const QString lines = QStringLiteral("travail_uuid IN (SELECT uuid FROM travail WHERE bonsai_uuid = ?)");
    // The order of these four calls matters. The substrate lines are found through the tree's
    // works, so they must go while those works still exist, and each log call has to run before
    // the removal that empties its selection.
    DeletionLogService::instance().logWhere(db, QStringLiteral("travaux_substrat"), lines, {bonsaiUuid});
    db.remove("travaux_substrat", lines, {bonsaiUuid});
    DeletionLogService::instance().logWhere(db, QStringLiteral("travail"), QStringLiteral("bonsai_uuid = ?"),
                                            {bonsaiUuid});
    db.remove("travail", "bonsai_uuid = ?", {bonsaiUuid});
}

void TravailWrites::setCoverPath(SqliteDatabase &db, const QString &travailUuid, const QString &path,
                                 const QString &photoUuid, qint64 now)
{
    Row values{{QStringLiteral("cover_photo_path"), path}};
    // An empty photo uuid means "path only": the stored `cover_photo_uuid` is kept, not erased.
    if (!photoUuid.isEmpty())
        values.insert(QStringLiteral("cover_photo_uuid"), photoUuid);
    values.insert(QStringLiteral("updated_at"), now);
    db.update("travail", values, QStringLiteral("uuid = ?"), {travailUuid});
}

void TravailWrites::clearCoversNaming(SqliteDatabase &db, const QString &path, const std::optional<QString> &photoUuid,
                                      qint64 now)
{
    // Matching on the path clears both cover columns. An empty path is skipped because it would
    // match the works whose cover path is an empty string.
    if (!path.isEmpty())
        db.update("travail",
                  Row{{"cover_photo_path", QVariant()}, {"cover_photo_uuid", QVariant()}, {"updated_at", now}},
                  "cover_photo_path = ?", {path});
    // Matching on the uuid clears only the uuid and leaves the path. Works handled just above no
    // longer match, as their uuid is already NULL.
    if (photoUuid && !photoUuid->isEmpty())
        db.update("travail", Row{{"cover_photo_uuid", QVariant()}, {"updated_at", now}}, "cover_photo_uuid = ?",
                  {*photoUuid});
}

void TravailWrites::rewriteCoverPathsOfBonsai(SqliteDatabase &db, const QString &bonsaiUuid, const QString &part,
                                              const PathRemap &remap)
{
    // instr looks for `part` as plain text, where LIKE would take a "_" in a folder name for any
    // character. It only narrows the rows: `remap` decides, and a path it gives no answer for
    // stays as stored. `updated_at` is not touched.
    for (const Row &row : db.query(QStringLiteral("SELECT rowid AS rid, cover_photo_path AS p FROM travail "
                                                  "WHERE instr(cover_photo_path, ?) > 0 AND bonsai_uuid = ?"),
                                   {part, bonsaiUuid}))
        if (const auto moved = remap(row.value(QStringLiteral("p")).toString()))
            db.execute(QStringLiteral("UPDATE travail SET cover_photo_path = ? WHERE rowid = ?"),
                       {*moved, row.value(QStringLiteral("rid"))});
}
} // namespace ormelune
