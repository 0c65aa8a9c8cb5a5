/*
 * Turns rows of three tables into model objects and carries out the writes on the same tables,
 * each call getting its connection through DatabaseCore. Reads leave the order to SQL and pass the
 * rows through small helpers that keep it. Writes that touch several rows mostly run inside one
 * transaction. A deletion first enters the uuids in the deletion log and then removes the rows,
 * because the uuids can no longer be looked up afterwards. Links have a gentler path too: they can
 * be switched off, and inserting the same tree, programme and year again revives the stored row.
 */
#include "repositories/culture_template_repository.h"

#include "repositories/culture_template_writes.h"

#include "models/row_reader.h"
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "storage/database_core.h"
#include "storage/deletion_log_service.h"
#include "utils/log.h"

#include <QSet>

namespace ormelune {

namespace {

// The connection the writes run on, asked for on every call as the reads do.
std::shared_ptr<SqliteDatabase> database()
{
    return DatabaseCore::instance().database();
}

} // namespace

namespace {

// An invalid or null variant becomes a null QString, for which isEmpty() is true, so callers need
// one test for both a missing value and an empty text.
QString textOf(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// Keeps the order of the rows, so the caller's ORDER BY decides the order of the list. Nothing is
// caught here: one row that fromMap refuses ends the whole read.
QList<CultureTemplateStep> toSteps(const QList<Row> &rows)
{
    QList<CultureTemplateStep> out;
    out.reserve(rows.size());
    for (const Row &row : rows)
        out.append(CultureTemplateStep::fromMap(row));
    return out;
}

// Same contract as toSteps; fetchAllActiveLinks goes round this helper when it has to leave out
// single bad rows.
QList<BonsaiCultureTemplate> toLinks(const QList<Row> &rows)
{
    QList<BonsaiCultureTemplate> out;
    out.reserve(rows.size());
    for (const Row &row : rows)
        out.append(BonsaiCultureTemplate::fromMap(row));
    return out;
}

// Gives exactly one entry per row, a null value included, so the size of the result is the row
// count; deleteTemplateRows builds its returned counts on that.
QStringList columnOf(const QList<Row> &rows, const QString &column)
{
    QStringList out;
    for (const Row &row : rows)
        out.append(textOf(row.value(column)));
    return out;
}

// INSERT that updates the row in place when its uuid exists: unlike a
// replace, the row is never deleted first, so nothing that points at it can
// go with it.
void upsertTemplate(SqliteDatabase &db, const Row &row)
{
    // Both lists grow from the same keys. A row with the keys nom and uuid gives the marks "?, ?"
    // and the single set "nom = excluded.nom", where `excluded` is SQLite's name for the row that
    // could not be inserted.
    QStringList marks;
    QStringList sets;
    for (const QString &key : row.keys()) {
        // Column names are joined into the SQL text, since a placeholder can only stand for a
        // value. A refused name throws before any statement has run.
        if (!SqliteDatabase::isPlainIdentifier(key))
            throw AppError(QStringLiteral("Colonne refusée : ") + key);
        marks.append(QStringLiteral("?"));
        // The uuid is what the conflict was found on, so it is equal on both sides and needs no
        // assignment.
        if (key != QLatin1String("uuid"))
            sets.append(key + QStringLiteral(" = excluded.") + key);
    }
    // Values are bound by position, so keys() and values() must list the columns in the same
    // order.
    db.execute(QStringLiteral("INSERT INTO culture_template (") + row.keys().join(QStringLiteral(", "))
                   + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "))
                   + QStringLiteral(") ON CONFLICT(uuid) DO UPDATE SET ") + sets.join(QStringLiteral(", ")),
               row.values());
}

} // namespace

CultureTemplateRepository &CultureTemplateRepository::instance()
{
    static CultureTemplateRepository repository;
    return repository;
}

// Inside the class this member hides the file-level function of the same name; both end in the
// same DatabaseCore call.
std::shared_ptr<SqliteDatabase> CultureTemplateRepository::database()
{
    return DatabaseCore::instance().database();
}

// ---------------------------------------------------------------- reads

QList<CultureTemplateStep> CultureTemplateRepository::fetchStepsForTemplate(const QString &templateUuid)
{
    // `ordre` only decides between steps of the same day: a step on 1 March with ordre 5 still
    // comes before one on 15 March with ordre 0.
    return toSteps(database()->queryTable("culture_template_step", {}, "template_uuid = ?", {templateUuid},
                                          "mois ASC, jour ASC, ordre ASC"));
}

std::optional<CultureTemplate> CultureTemplateRepository::fetchTemplateByUuid(const QString &uuid)
{
    const auto rows = database()->queryTable("culture_template", {}, "uuid = ?", {uuid}, {}, 1);
    if (rows.isEmpty())
        return std::nullopt;
    return CultureTemplate::fromMap(rows.first());
}

std::optional<QPair<CultureTemplate, QList<CultureTemplateStep>>>
CultureTemplateRepository::fetchFullTemplate(const QString &uuid)
{
    const auto tpl = fetchTemplateByUuid(uuid);
    if (!tpl)
        return std::nullopt;
    return QPair<CultureTemplate, QList<CultureTemplateStep>>(*tpl, fetchStepsForTemplate(uuid));
}

QList<CultureTemplate> CultureTemplateRepository::fetchAllTemplates()
{
    QList<CultureTemplate> out;
    for (const Row &row : database()->queryTable("culture_template", {}, {}, {}, "nom ASC"))
        out.append(CultureTemplate::fromMap(row));
    return out;
}

QHash<QString, QString> CultureTemplateRepository::fetchStepTemplateMap()
{
    QHash<QString, QString> map;
    // Reads just the two columns and builds no model, so a step that fromMap would refuse is still
    // mapped.
    for (const Row &row : database()->queryTable("culture_template_step", {"uuid", "template_uuid"}))
        map.insert(textOf(row.value("uuid")), textOf(row.value("template_uuid")));
    return map;
}

QStringList CultureTemplateRepository::fetchTemplateUuidsOfSteps(const QStringList &stepUuids)
{
    // Empty uuids are dropped before the lists are made, as they can name no step.
    QVariantList steps;
    for (const QString &uuid : stepUuids)
        if (!uuid.isEmpty())
            steps.append(uuid);
    QStringList out;
    auto db = database();
    // DISTINCT works within one statement, the contains() check across all runs of the lambda. If
    // two steps of programme P fall into different statements, P comes back twice and is kept
    // once, at its first place.
    SqliteDatabase::forEachInList(steps, [&](const QString &in, const QVariantList &args) {
        for (const Row &row : db->query(
                 QStringLiteral("SELECT DISTINCT template_uuid FROM culture_template_step WHERE uuid") + in, args)) {
            const QString programme = textOf(row.value("template_uuid"));
            if (!programme.isEmpty() && !out.contains(programme))
                out.append(programme);
        }
    });
    return out;
}

QList<std::optional<qint64>> CultureTemplateRepository::fetchActiveLinkYears(const QString &templateUuid)
{
    QList<std::optional<qint64>> years;
    for (const Row &row : database()->query(QStringLiteral("SELECT DISTINCT annee FROM bonsai_culture_template "
                                                           "WHERE template_uuid = ? AND is_active = 1"),
                                            {templateUuid})) {
        // A NULL year becomes an empty optional instead of the 0 that toLongLong() would give.
        // DISTINCT treats NULLs as equal, so links for 2024, 2024 and NULL give two entries: 2024
        // and none.
        const QVariant year = row.value("annee");
        years.append(year.isValid() && !year.isNull() ? std::optional<qint64>(year.toLongLong()) : std::nullopt);
    }
    return years;
}

QList<BonsaiCultureTemplate> CultureTemplateRepository::fetchAllActiveLinks(QStringList *unreadable)
{
    const auto rows = database()->queryTable("bonsai_culture_template", {}, "is_active = 1", {}, "created_at DESC");
    // Without a list to report into, the strict path is taken and the first AppError leaves the
    // call.
    if (!unreadable)
        return toLinks(rows);
    QList<BonsaiCultureTemplate> out;
    for (const Row &row : rows) {
        // The try block sits inside the loop, so a refused row costs only itself. Other kinds of
        // exception still leave the call.
        try {
            out.append(BonsaiCultureTemplate::fromMap(row));
        } catch (const AppError &) {
            // Taken from the raw row, as no model exists at this point. The caller's list is added
            // to, not cleared first.
            unreadable->append(row.value("uuid").toString());
        }
    }
    return out;
}

QList<BonsaiCultureTemplate> CultureTemplateRepository::fetchLinksForTemplate(const QString &templateUuid)
{
    return toLinks(database()->queryTable("bonsai_culture_template", {}, "template_uuid = ?", {templateUuid}));
}

QList<BonsaiCultureTemplate> CultureTemplateRepository::fetchLinksForBonsai(const QString &bonsaiUuid)
{
    return toLinks(
        database()->queryTable("bonsai_culture_template", {}, "bonsai_uuid = ?", {bonsaiUuid}, "created_at DESC"));
}

// ---------------------------------------------------------------- writes

CultureTemplate CultureTemplateWrites::insertTemplate(const CultureTemplate &tpl)
{
    // Read once, so that both stamps of the new row are equal.
    const qint64 now = Clock::nowMs();
    Row row = tpl.toMap();
    row.insert("created_at", now);
    row.insert("updated_at", now);
    upsertTemplate(*database(), row);
    LOG_DEV(Info, QStringLiteral("✅ [CultureTemplate] Inséré : ") + tpl.nom());
    // Handed back as it was passed in: the stamps were set on the row, not on this object.
    return tpl;
}

void CultureTemplateWrites::updateTemplate(const CultureTemplate &tpl)
{
    Row row = tpl.toMap();
    // The uuid finds the row in the WHERE clause and must not be among the columns written.
    row.remove("uuid");
    database()->update("culture_template", DatabaseCore::withUpdatedAt(row), "uuid = ?", {tpl.uuid()});
}

// Swaps the whole step list of a programme in one transaction and returns the list as it stood
// before. With A, B, C stored and B, D given, A and C are logged as deleted, all three rows go,
// then B is written at position 0 and D at position 1. An empty list leaves the programme without
// steps.
QList<CultureTemplateStep> CultureTemplateWrites::replaceStepsForTemplate(const QString &templateUuid,
                                                                          const QList<CultureTemplateStep> &steps)
{
    auto db = database();
    QSet<QString> kept;
    for (const CultureTemplateStep &step : steps)
        kept.insert(step.uuid());
    return db->transaction([&] {
        // Has to be read before the delete: it is both the base of the comparison and the value
        // returned.
        const QList<CultureTemplateStep> old =
            toSteps(db->queryTable("culture_template_step", {}, "template_uuid = ?", {templateUuid}));
        // A step whose uuid comes back below is not logged, otherwise the log would call deleted a
        // row that still exists.
        for (const CultureTemplateStep &step : old)
            if (!kept.contains(step.uuid()))
                DeletionLogService::instance().log(*db, step.uuid(), QStringLiteral("culture_template_step"));
        db->remove("culture_template_step", "template_uuid = ?", {templateUuid});
        const qint64 now = Clock::nowMs();
        for (qsizetype i = 0; i < steps.size(); ++i) {
            Row row = steps.at(i).toMap();
            // The position in the given list decides, whatever `ordre` the step itself carried.
            row.insert("ordre", qint64(i));
            row.insert("created_at", now);
            row.insert("updated_at", now);
            // Replace lets an incoming step take the place of a conflicting row, such as one with
            // the same uuid under another programme, which the delete above does not reach.
            db->insert("culture_template_step", row, ConflictRule::Replace);
        }
        return old;
    });
}

// Three outcomes: an active link for the same tree, programme and year is returned untouched, an
// inactive one is switched on again under its old uuid, and otherwise the given link is inserted.
// The caller must therefore go on with the returned link, whose uuid may differ from the one
// passed in.
BonsaiCultureTemplate CultureTemplateWrites::insertLink(const BonsaiCultureTemplate &link)
{
    auto db = database();
    const qint64 now = Clock::nowMs();
    return db->transaction([&] {
        const auto found =
            db->queryTable("bonsai_culture_template", {}, "bonsai_uuid = ? AND template_uuid = ? AND annee = ?",
                           {link.bonsaiUuid(), link.templateUuid(), RowReader::nullable(link.annee())}, {}, 1);
        if (!found.isEmpty()) {
            const BonsaiCultureTemplate stored = BonsaiCultureTemplate::fromMap(found.first());
            // Nothing is written on this path, so the stored link keeps its `updated_at`.
            if (stored.isActive()) {
                LOG_DEV(Info,
                        QStringLiteral("♻️ [BonsaiCultureTemplate] Lien actif réutilisé bonsai=")
                            + link.bonsaiUuid());
                return stored;
            }
            // `generated_until` is emptied along with the switch, so the revived link carries no
            // date left from its earlier active time.
            db->update("bonsai_culture_template",
                       Row{{"is_active", qint64(1)}, {"generated_until", QVariant()}, {"updated_at", now}}, "uuid = ?",
                       {stored.uuid()});
            LOG_DEV(Info,
                    QStringLiteral("♻️ [BonsaiCultureTemplate] Lien inactif réactivé bonsai=")
                        + link.bonsaiUuid());
            // Repeats the three changes on the row in memory, with the same `now`, so the returned
            // link matches the table without a second read.
            Row row = stored.toMap();
            row.insert("is_active", qint64(1));
            row.insert("generated_until", QVariant());
            row.insert("updated_at", now);
            return BonsaiCultureTemplate::fromMap(row);
        }
        Row row = link.toMap();
        row.insert("created_at", now);
        row.insert("updated_at", now);
        db->insert("bonsai_culture_template", row, ConflictRule::Ignore);
        LOG_DEV(Info,
                QStringLiteral("✅ [BonsaiCultureTemplate] Lié bonsai=%1 → template=%2")
                    .arg(link.bonsaiUuid(), link.templateUuid()));
        return BonsaiCultureTemplate::fromMap(row);
    });
}

// The row stays in the table, so no deletion is logged and insertLink can find and revive it
// later.
void CultureTemplateWrites::deactivateLink(const QString &linkUuid)
{
    database()->update("bonsai_culture_template", Row{{"is_active", qint64(0)}, {"updated_at", Clock::nowMs()}},
                       "uuid = ?", {linkUuid});
}

void CultureTemplateWrites::updateGeneratedUntil(const QString &linkUuid, const QDateTime &until)
{
    // This computer's bookkeeping, no edit of the grower's: the link keeps
    // its time, so an unlink made on the other computer still wins.
    database()->update("bonsai_culture_template", Row{{"generated_until", until.toMSecsSinceEpoch()}}, "uuid = ?",
                       {linkUuid});
}

void CultureTemplateWrites::deleteLink(const QString &linkUuid)
{
    auto db = database();
    db->transaction([&] {
        // The log entry and the removal share one transaction, so neither is kept without the
        // other.
        DeletionLogService::instance().log(*db, linkUuid, QStringLiteral("bonsai_culture_template"));
        db->remove("bonsai_culture_template", "uuid = ?", {linkUuid});
    });
}

void CultureTemplateWrites::deleteLinksForBonsai(const QString &bonsaiUuid)
{
    auto db = database();
    // Must come before the removal, when the condition still matches the rows. Both calls have to
    // use the same condition, or the log and the rows removed would differ.
    DeletionLogService::instance().logWhere(*db, QStringLiteral("bonsai_culture_template"),
                                            QStringLiteral("bonsai_uuid = ?"), {bonsaiUuid});
    db->remove("bonsai_culture_template", "bonsai_uuid = ?", {bonsaiUuid});
}

void CultureTemplateWrites::deleteStep(const QString &stepUuid)
{
    auto db = database();
    db->transaction([&] {
        DeletionLogService::instance().log(*db, stepUuid, QStringLiteral("culture_template_step"));
        db->remove("culture_template_step", "uuid = ?", {stepUuid});
    });
}

// Removes a programme with its steps and links, and returns how many of each were found: 3 steps
// and 2 links give {3, 2}. The programme itself is not counted.
std::pair<qsizetype, qsizetype> CultureTemplateWrites::deleteTemplateRows(const QString &uuid)
{
    auto db = database();
    return db->transaction([&] {
        // Both uuid lists are collected before anything is removed, because the log entries and
        // the counts are made from them.
        const QStringList steps =
            columnOf(db->queryTable("culture_template_step", {"uuid"}, "template_uuid = ?", {uuid}), "uuid");
        const QStringList links =
            columnOf(db->queryTable("bonsai_culture_template", {"uuid"}, "template_uuid = ?", {uuid}), "uuid");
        for (const QString &step : steps)
            DeletionLogService::instance().log(*db, step, QStringLiteral("culture_template_step"));
        // Steps and links go before the programme, so at no moment does one of them point at a
        // programme already removed.
        db->remove("culture_template_step", "template_uuid = ?", {uuid});
        for (const QString &link : links)
            DeletionLogService::instance().log(*db, link, QStringLiteral("bonsai_culture_template"));
        db->remove("bonsai_culture_template", "template_uuid = ?", {uuid});
        DeletionLogService::instance().log(*db, uuid, QStringLiteral("culture_template"));
        db->remove("culture_template", "uuid = ?", {uuid});
        return std::pair{steps.size(), links.size()};
    });
}

} // namespace ormelune
