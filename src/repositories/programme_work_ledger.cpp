/*
 * Answers whether a tree already has the work that a programme step would create, and keeps track
 * of programme works the grower deleted. The two read methods load rows of travail into a list per
 * tree, add puts in works not read from the table, and the has… questions then search memory
 * without a query, so they only know what was loaded or added before. Deletions are looked up in
 * deletion_log under a key computed from link, step and day group. The static functions work
 * directly on a given connection and rely on a day group's uuid ending with its date.
 */
#include "repositories/programme_work_ledger.h"

#include "models/travail.h"
#include "platform/sqlite_database.h"
#include "storage/deletion_log_service.h"
#include "utils/local_date_time.h"

#include <QUuid>
#include <algorithm>

namespace ormelune {

namespace {

// Every load uses this one column list because addRows picks the values by these names. The
// trailing space lets a WHERE clause be appended directly.
const QString kColumns =
    QStringLiteral("SELECT bonsai_uuid, template_step_uuid, planned_date, group_uuid, tache_type_uuid FROM travail ");

bool isText(const QVariant &v)
{
    // The stored type is checked before the value, so a number 5 does not equal the text "5"
    // through QVariant's conversion.
    return v.typeId() == QMetaType::QString;
}

// SQL's `column = ?` with a text parameter.
bool equalsText(const QVariant &stored, const QString &text)
{
    return isText(stored) && stored.toString() == text;
}

// SQL's `column IS ?` with a text or NULL parameter.
bool isSame(const QVariant &stored, const std::optional<QString> &value)
{
    // A missing value matches only a stored NULL, where a plain SQL = would match nothing.
    if (!value)
        return !stored.isValid() || stored.isNull();
    return equalsText(stored, *value);
}

// SQL's `planned_date >= ? AND planned_date < ?` with integer bounds: a
// number is compared as a number; a text sorts after every number and NULL
// compares as nothing.
bool within(const QVariant &planned, qint64 fromMs, qint64 toMs)
{
    if (planned.typeId() == QMetaType::LongLong) {
        const qint64 ms = planned.toLongLong();
        return ms >= fromMs && ms < toMs;
    }
    if (planned.typeId() == QMetaType::Double) {
        const double ms = planned.toDouble();
        // Millisecond times lie far below 2^53, so the bounds convert to double without loss.
        return ms >= double(fromMs) && ms < double(toMs);
    }
    return false;
}

QVariant orNull(const std::optional<QString> &v)
{
    return v ? QVariant(*v) : QVariant();
}

} // namespace

// Runs the query and files each row under its tree. A work that falls within both a date range and
// a group read is appended twice; this is harmless because the questions only ask whether a match
// exists and never count.
void ProgrammeWorkLedger::addRows(const QString &sql, const QVariantList &params)
{
    for (const Row &row : m_db->query(sql, params)) {
        const QVariant bonsai = row.value(QStringLiteral("bonsai_uuid"));
        // A tree is always asked for by its text key.
        if (!isText(bonsai))
            continue;
        m_byBonsai[bonsai.toString()].append(
            {row.value(QStringLiteral("template_step_uuid")), row.value(QStringLiteral("planned_date")),
             row.value(QStringLiteral("group_uuid")), row.value(QStringLiteral("tache_type_uuid"))});
    }
}

// Loads the step works planned from fromMs up to but not including toMs. Reading one range for the
// whole period replaces a query per tree and day; a day outside the ranges read is known only
// through its group.
void ProgrammeWorkLedger::readPlannedBetween(qint64 fromMs, qint64 toMs)
{
    addRows(kColumns
                + QStringLiteral("WHERE planned_date >= ? AND planned_date < ? AND template_step_uuid IS NOT NULL"),
            {fromMs, toMs});
}

// Loads the works of these day groups whatever their date, which is what finds a work moved out of
// the range read by readPlannedBetween. Groups already read are skipped: after {A, B}, a call with
// {B, C} queries only C.
void ProgrammeWorkLedger::readGroups(const QStringList &groupUuids)
{
    QVariantList unread;
    for (const QString &group : groupUuids) {
        if (m_groupsRead.contains(group))
            continue;
        m_groupsRead.insert(group);
        unread.append(group);
    }
    // The list is handed over in chunks, each with its own IN clause text and the parameters that
    // go with it.
    SqliteDatabase::forEachInList(unread, [&](const QString &in, const QVariantList &chunk) {
        addRows(kColumns + QStringLiteral("WHERE group_uuid") + in
                    + QStringLiteral(" AND template_step_uuid IS NOT NULL"),
                chunk);
    });
}

void ProgrammeWorkLedger::add(const Travail &travail)
{
    // Works without a step are left out, as the template_step_uuid IS NOT NULL of the loads does.
    // Calling this for each new work lets later questions in the same run see it.
    if (!travail.templateStepUuid())
        return;
    m_byBonsai[travail.bonsaiUuid()].append({QVariant(*travail.templateStepUuid()), QVariant(travail.plannedDate),
                                             orNull(travail.groupUuid()), orNull(travail.tacheTypeUuid())});
}

// True when the tree has a work of this step either planned within the day or belonging to the
// day's group. The group part covers a work the grower moved: created for the 10th and shifted to
// the 14th, it keeps its group, so the 10th still counts as served. A tree with nothing loaded
// gives false.
bool ProgrammeWorkLedger::hasStepWork(const QString &bonsaiUuid, const QString &stepUuid, qint64 dayStartMs,
                                      qint64 dayEndMs, const QString &groupUuid) const
{
    for (const Entry &e : m_byBonsai.value(bonsaiUuid))
        if (equalsText(e.stepUuid, stepUuid)
            && (within(e.plannedDate, dayStartMs, dayEndMs) || equalsText(e.groupUuid, groupUuid)))
            return true;
    return false;
}

// Looks for a work that stands in for the asked one although its step is gone: same tree, same
// day, same task type, a group starting with groupPrefix, and a step not in liveSteps. With live
// steps s1 and s2, a work of s9 counts and one of s1 does not. A missing tacheTypeUuid matches
// only works without a type.
bool ProgrammeWorkLedger::hasReplacedStepWork(const QString &bonsaiUuid, const QString &groupPrefix,
                                              const std::optional<QString> &tacheTypeUuid, qint64 dayStartMs,
                                              qint64 dayEndMs, const QSet<QString> &liveSteps) const
{
    for (const Entry &e : m_byBonsai.value(bonsaiUuid)) {
        if (!within(e.plannedDate, dayStartMs, dayEndMs) || !isSame(e.tacheTypeUuid, tacheTypeUuid))
            continue;
        if (!e.stepUuid.isValid() || e.stepUuid.isNull())
            continue;
        // An empty step names nothing that was replaced, and a live step is the business of
        // hasStepWork.
        if (isText(e.stepUuid) && (e.stepUuid.toString().isEmpty() || liveSteps.contains(e.stepUuid.toString())))
            continue;
        if (isText(e.groupUuid) && e.groupUuid.toString().startsWith(groupPrefix))
            return true;
    }
    return false;
}

namespace {

// The mark of a deleted programme work: the same on every computer for one
// link, step and day group.
QString deletedWorkKey(const QString &linkUuid, const QString &stepUuid, const QString &groupUuid)
{
    // This namespace, the order of the three parts and the separator all enter the computed uuid.
    // Changing one of them would make the marks already stored impossible to find. The separator
    // keeps "ab" + "c" apart from "a" + "bc".
    static const QUuid space(QStringLiteral("6d0f5a3e-2c1b-4e8f-9a47-3b5c1d2e7f60"));
    return QUuid::createUuidV5(space, (linkUuid + QLatin1Char('|') + stepUuid + QLatin1Char('|') + groupUuid).toUtf8())
        .toString(QUuid::WithoutBraces);
}

} // namespace

// A mark counts only if it is at least as recent as the link's last update. A mark of time 500
// holds for a link updated at 400 or 500, but not for one updated at 600, so updating the link
// lets its deleted works be created again.
bool ProgrammeWorkLedger::deletedByGrower(const QString &linkUuid, qint64 linkUpdatedAt, const QString &stepUuid,
                                          const QString &groupUuid) const
{
    return m_db
        ->scalar(
            QStringLiteral("SELECT 1 FROM deletion_log WHERE type = ? AND uuid = ? AND deleted_at >= ?"),
            {DeletionLogService::programmeWorkMarkType(), deletedWorkKey(linkUuid, stepUuid, groupUuid), linkUpdatedAt})
        .isValid();
}

// Must run while the work's row still exists, since step, group and tree are read from it. It
// writes on the connection given, so it can share the transaction of the deletion itself. A work
// without step or group leaves no mark.
void ProgrammeWorkLedger::recordDeletedByGrower(SqliteDatabase &db, const QString &travailUuid)
{
    const QList<Row> works =
        db.query(QStringLiteral("SELECT bonsai_uuid, template_step_uuid, group_uuid FROM travail WHERE uuid = ? AND "
                                "template_step_uuid IS NOT NULL AND group_uuid IS NOT NULL"),
                 {travailUuid});
    if (works.isEmpty())
        return;
    const QString step = works.first().value(QStringLiteral("template_step_uuid")).toString();
    const QString group = works.first().value(QStringLiteral("group_uuid")).toString();
    // The work does not store its link, so every link of the tree to the template that owns the
    // step gets a mark. If the step or the link is gone, the join finds nothing and no mark is
    // written.
    for (const Row &link :
         db.query(QStringLiteral("SELECT l.uuid FROM bonsai_culture_template l JOIN culture_template_step s ON "
                                 "s.template_uuid = l.template_uuid WHERE l.bonsai_uuid = ? AND s.uuid = ? AND "
                                 "l.uuid IS NOT NULL"),
                  {works.first().value(QStringLiteral("bonsai_uuid")), step}))
        DeletionLogService::instance().log(db,
                                           deletedWorkKey(link.value(QStringLiteral("uuid")).toString(), step, group),
                                           DeletionLogService::programmeWorkMarkType());
}

// Gives the uuids of all steps that still exist, across all templates, in the form
// hasReplacedStepWork takes as liveSteps.
QSet<QString> ProgrammeWorkLedger::readLiveSteps(SqliteDatabase &db)
{
    QSet<QString> steps;
    for (const Row &row : db.query(QStringLiteral("SELECT uuid FROM culture_template_step WHERE uuid IS NOT NULL")))
        steps.insert(row.value(QStringLiteral("uuid")).toString());
    return steps;
}

// Collects, per day group, the trees and steps of the template's works that are not done. The
// joins leave out works whose tree or step no longer exists. A group with no remaining work is
// absent from the result rather than present and empty.
QHash<QString, PendingDay> ProgrammeWorkLedger::readPendingDays(SqliteDatabase &db, const QString &templateUuid,
                                                                const QStringList &groupUuids)
{
    QVariantList groups;
    for (const QString &group : groupUuids)
        groups.append(group);
    QHash<QString, PendingDay> out;
    // Shared by all chunks and rows below, as the same few days come up again and again.
    LocalMoments moments;
    // Through idx_travail_group_uuid: a day group holds one work per tree
    // and step of that day.
    SqliteDatabase::forEachInList(groups, [&](const QString &in, const QVariantList &chunk) {
        // The template's parameter follows the IN list in the text, so it must also come last in
        // the parameters. The plus in +t.done keeps SQLite from choosing an index on that column,
        // leaving the group's index to drive the search.
        const QList<Row> rows =
            db.query(QStringLiteral("SELECT t.group_uuid, t.bonsai_uuid, b.nom, t.template_step_uuid, t.planned_date "
                                    "FROM travail t "
                                    "JOIN bonsai b ON b.uuid = t.bonsai_uuid "
                                    "JOIN culture_template_step s ON s.uuid = t.template_step_uuid "
                                    "WHERE t.group_uuid")
                         + in + QStringLiteral(" AND +t.done = 0 AND s.template_uuid = ? ORDER BY t.rowid"),
                     chunk + QVariantList{templateUuid});
        for (const Row &row : rows) {
            const QString group = row.value(QStringLiteral("group_uuid")).toString();
            // A work moved to another day is no longer part of this one. The test comes before
            // out[group], which would otherwise create an entry for a group whose works have all
            // been moved.
            if (!onItsDay(group, row.value(QStringLiteral("planned_date")), moments))
                continue;
            PendingDay &day = out[group];
            const QString tree = row.value(QStringLiteral("bonsai_uuid")).toString();
            day.stepUuids.insert(row.value(QStringLiteral("template_step_uuid")).toString());
            // A tree with two steps on the same day gives two rows but is listed once; both steps
            // are still in stepUuids. Trees stay in the order their works were first met.
            if (std::none_of(day.trees.cbegin(), day.trees.cend(),
                             [&](const PendingDayTree &t) { return t.bonsaiUuid == tree; }))
                day.trees.append({tree, row.value(QStringLiteral("nom")).toString()});
        }
    });
    return out;
}

// Gives the step and group pairs of one tree's works that are not done. Planned dates are not
// looked at, so moved works are included, unlike in readPendingDays.
ProgrammeDays ProgrammeWorkLedger::readPendingDaysOf(SqliteDatabase &db, const QString &bonsaiUuid)
{
    ProgrammeDays days;
    for (const Row &row : db.query(QStringLiteral("SELECT DISTINCT template_step_uuid, group_uuid FROM travail "
                                                  "WHERE bonsai_uuid = ? AND +done = 0 "
                                                  "AND template_step_uuid IS NOT NULL AND group_uuid IS NOT NULL"),
                                   {bonsaiUuid}))
        days.add(row.value(QStringLiteral("template_step_uuid")).toString(),
                 row.value(QStringLiteral("group_uuid")).toString());
    return days;
}

std::optional<QPair<qint64, qint64>> ProgrammeWorkLedger::daySpan(QByteArrayView groupUuid, LocalMoments &moments)
{
    // A day group ends with its day's year, month and day ("…-20271228").
    if (groupUuid.size() < 8)
        return std::nullopt;
    // Works on the last eight bytes of the UTF-8 text. Bytes of an accented character lie outside
    // '0' to '9' and end the attempt like a letter does.
    int digits[8];
    for (int i = 0; i < 8; ++i) {
        const char c = groupUuid.at(groupUuid.size() - 8 + i);
        if (c < '0' || c > '9')
            return std::nullopt;
        digits[i] = c - '0';
    }
    // For 20271228 this gives 2027, 12 and 28. Eight digits that form no date, such as 20270230,
    // are refused by isValid().
    const QDate day(digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3], digits[4] * 10 + digits[5],
                    digits[6] * 10 + digits[7]);
    if (!day.isValid())
        return std::nullopt;
    // The end is the start of the next day and not the start plus 24 hours, so days of 23 or 25
    // hours at a clock change are covered exactly.
    return QPair<qint64, qint64>{moments.startOfDay(day), moments.startOfDay(day.addDays(1))};
}

bool ProgrammeWorkLedger::onItsDay(const std::optional<QPair<qint64, qint64>> &span, const QVariant &plannedDate)
{
    bool isNumber = false;
    const qint64 planned = plannedDate.toLongLong(&isNumber);
    // When the group carries no date or the planned date is not a number, nothing shows that the
    // work was moved, so it counts as being on its day.
    if (!span || !plannedDate.isValid() || plannedDate.isNull() || !isNumber)
        return true;
    return planned >= span->first && planned < span->second;
}

// Gives the group uuid the work would have on the day of plannedMs, by exchanging the final date:
// "x-20271228" planned on 3 January 2028 becomes "x-20280103". A uuid that does not end with a
// valid date gives an empty string.
QString ProgrammeWorkLedger::dayGroupAt(QByteArrayView groupUuid, qint64 plannedMs, LocalMoments &moments)
{
    if (!daySpan(groupUuid, moments))
        return QString();
    return QString::fromUtf8(groupUuid.first(groupUuid.size() - 8))
        + moments.dateOf(plannedMs).toString(QStringLiteral("yyyyMMdd"));
}

bool ProgrammeWorkLedger::onItsDay(const QString &groupUuid, const QVariant &plannedDate, LocalMoments &moments)
{
    // The temporary from toUtf8() lives until the end of the full expression, so the view daySpan
    // takes of it stays valid while it is read.
    return onItsDay(daySpan(groupUuid.toUtf8(), moments), plannedDate);
}

} // namespace ormelune
