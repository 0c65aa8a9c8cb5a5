#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace ormelune {

class LocalMoments;
class SqliteDatabase;
class Travail;

// A tree with a work still to do on a programme day.
struct PendingDayTree
{
    QString bonsaiUuid;
    QString nom;
};

// What is still to do on one programme day: its trees, each once, and the
// steps their works there came from.
struct PendingDay
{
    QList<PendingDayTree> trees;
    QSet<QString> stepUuids;
};

// The programme days some works belong to: the steps they came from and
// their day groups, each once.
struct ProgrammeDays
{
    QStringList stepUuids;
    QStringList groupUuids;

    void add(const QString &stepUuid, const QString &groupUuid)
    {
        if (stepUuid.isEmpty() || groupUuid.isEmpty())
            return;
        if (!stepUuids.contains(stepUuid))
            stepUuids.append(stepUuid);
        if (!groupUuids.contains(groupUuid))
            groupUuids.append(groupUuid);
    }
};

// The works with a programme step (`template_step_uuid` set) that the
// duplicate test of generated works can meet, read a few statements at a
// time instead of one look-up per candidate work: those planned in a span of
// time, and those made for given day groups wherever they were moved since.
// The answers are those of the table as it was read plus the works added
// since with `add`, so a ledger lives for one operation that is the only
// writer of works meanwhile.
class ProgrammeWorkLedger
{
public:
    explicit ProgrammeWorkLedger(SqliteDatabase &db) : m_db(&db) { }

    // Reads the works planned from `fromMs` to before `toMs`. The questions
    // below are only answered for days inside a span read.
    void readPlannedBetween(qint64 fromMs, qint64 toMs);
    // Reads the works of the day groups not read yet. The questions below
    // are only answered for day groups read.
    void readGroups(const QStringList &groupUuids);
    // A work written since the reads.
    void add(const Travail &travail);

    // The tree has a work of this step planned within [dayStartMs, dayEndMs),
    // or one made for `groupUuid` and moved since; done or not.
    bool hasStepWork(const QString &bonsaiUuid, const QString &stepUuid, qint64 dayStartMs, qint64 dayEndMs,
                     const QString &groupUuid) const;
    // The tree has, planned within [dayStartMs, dayEndMs), a work whose day
    // group starts with `groupPrefix`, with this task type (none matching
    // none), done or not, whose step is not among `liveSteps`: the work of a
    // step since replaced.
    bool hasReplacedStepWork(const QString &bonsaiUuid, const QString &groupPrefix,
                             const std::optional<QString> &tacheTypeUuid, qint64 dayStartMs, qint64 dayEndMs,
                             const QSet<QString> &liveSteps) const;

    // The grower deleted the work of step `stepUuid` on the day group
    // `groupUuid` planned for the tree of the programme link `linkUuid`,
    // here or on a computer whose archive told it, since the link was last
    // applied (`linkUpdatedAt`): it is not planned again.
    bool deletedByGrower(const QString &linkUuid, qint64 linkUpdatedAt, const QString &stepUuid,
                         const QString &groupUuid) const;
    // Records, with the caller's transaction, that the grower deletes the
    // work `travailUuid`, when it is a programme work: one mark per link of
    // its tree to its step's programme, travelling with the deletion log.
    static void recordDeletedByGrower(SqliteDatabase &db, const QString &travailUuid);

    // The uuid of every step of every programme.
    static QSet<QString> readLiveSteps(SqliteDatabase &db);
    // Per day group among `groupUuids`, the trees that still have a work not
    // done there from one of the programme's steps, and those steps.
    static QHash<QString, PendingDay> readPendingDays(SqliteDatabase &db, const QString &templateUuid,
                                                      const QStringList &groupUuids);
    // The programme days of the tree's works not done.
    static ProgrammeDays readPendingDaysOf(SqliteDatabase &db, const QString &bonsaiUuid);

    // A programme work is one of its day's works while it is planned on that
    // day. Moved to another day it keeps its day group, so that it still
    // stands for its first day when works are generated, but that day's
    // reminder, list and validation no longer count it. A group whose day
    // cannot be read, or a work without a date, stays on its day.
    static bool onItsDay(const QString &groupUuid, const QVariant &plannedDate, LocalMoments &moments);
    // The same for many works of one group: its day's span [start, end),
    // read once; none when the group names no day.
    static std::optional<QPair<qint64, qint64>> daySpan(QByteArrayView groupUuid, LocalMoments &moments);
    static bool onItsDay(const std::optional<QPair<qint64, qint64>> &span, const QVariant &plannedDate);
    // The day group of the same programme on the day of `plannedMs`: where a
    // work moved off its own day now stands. Empty when `groupUuid` names no
    // day.
    static QString dayGroupAt(QByteArrayView groupUuid, qint64 plannedMs, LocalMoments &moments);

private:
    // Column values as stored: a stored text is only equal to a text, NULL
    // to nothing but "none".
    struct Entry
    {
        QVariant stepUuid;
        QVariant plannedDate;
        QVariant groupUuid;
        QVariant tacheTypeUuid;
    };

    void addRows(const QString &sql, const QVariantList &params);

    SqliteDatabase *m_db;
    // Per tree; a work read twice (by its day and by its group) is there
    // twice, which changes no answer.
    QHash<QString, QList<Entry>> m_byBonsai;
    QSet<QString> m_groupsRead;
};

} // namespace ormelune
