#pragma once

#include "models/pending_template_travail.h"
#include "models/travail.h"
#include "models/travail_table.h"
#include "models/travaux_substrat.h"
#include "repositories/programme_work_ledger.h"
#include "utils/path_remap.h"
#include "utils/row.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <memory>
#include <optional>

namespace ormelune {

class LocalMoments;
class SqliteDatabase;

// A work with its task type's label, category and colour, as the PDF sheet
// editor lists it. Dates are milliseconds (text holding a number, in decimal
// or 0x hexadecimal, counts as that number; other text as 0); a NULL reads as
// none.
struct TravailWithType
{
    QString travailUuid;
    bool done = false;
    std::optional<qint64> plannedDate;
    std::optional<qint64> doneDate;
    QString commentaire;
    std::optional<QString> tacheLibelle; // none without a task type
    QString tacheCategorie;
    std::optional<QString> tacheCouleur;
};

// Works whose rows a transaction removed, and what remains to be done for
// them: their trees' substrate text inside that transaction
// (WorkActions::resyncTrees), their pictures once it has committed
// (WorkActions::deleteFiles). The photo rows are WorkRemoval's.
struct RemovedTravaux
{
    QStringList uuids;
    // Trees whose substrate text may have come from a removed work.
    QStringList bonsaisToResync;
    // The programme days of the removed works: their reminders follow what
    // is left.
    ProgrammeDays programmeDays;
    // Work uuid → the stored paths of its pictures (WorkRemoval fills it).
    QList<QPair<QString, QStringList>> photoPaths;
    // The note of those works, written before the commit so that a start
    // finishes their folders' removal after a kill (UnfinishedRemovals).
    QString folderNote;
};

// Works marked done together (TravailRepository::markTravauxDone).
struct MarkedDone
{
    int count = 0;
    // The works marked, each once, in the order listed.
    QStringList uuids;
    // How many trees those works belong to.
    int trees = 0;
    // The trees of those of a type their substrate follows ("auto"), whose
    // latest repotting may so have moved: each once, in the order first met.
    QStringList bonsaisToResync;
};

// Reads and writes the table `travail`: every intervention on a tree, planned
// or done. Every insert and update keeps two rules, and rewrites the passed
// record to match: the planned moment is the reminder time
// (SettingsService::getNotifTime) of the planned day; a done work has a done
// date, a work not done has none. Database errors reach the caller.
// Its writes are in TravailWrites (repositories/travail_writes.h), which only the core includes.
class TravailRepository
{
public:
    static TravailRepository &instance();

    // Lists by planned date, newest first.
    QList<Travail> fetchAllTravaux();
    // Every work as the global calendar lays it out: its dates, state and
    // links, in a compact table. In the order the table keeps them, the last
    // written first: the calendar orders them itself.
    TravailTable fetchCalendarTravaux();
    // The works of those rows the calendar shows, whole but for the cover,
    // which the calendar never shows (left as stored by updateTravail, which
    // writes no NULL cover), by row. A row gone since is absent.
    QHash<qint64, Travail> fetchCalendarTravauxByRow(const QList<qint64> &rowids);
    QList<Travail> fetchTravauxForBonsai(const QString &bonsaiUuid);
    // The tree's done works in the table's own order.
    QList<Travail> fetchDoneTravauxForBonsai(const QString &bonsaiUuid);
    QList<Travail> fetchTravauxByTacheTypeUuid(const QString &tacheTypeUuid);
    // The works of a task type, and the works not done (`done` other than
    // 1), in the table's own order for a list that orders them itself: a
    // scan reads each page of the table once, where following the date index
    // visits them at random, one per work.
    QList<Travail> fetchTravauxByTacheTypeUuidUnordered(const QString &tacheTypeUuid);
    // The `limit` works of a task type planned latest, in the order a list
    // sorted by date alone shows them, latest first (ties in the table's
    // order), with the count of all the type's works: the first screen of
    // that list before the whole is read. One pass over the table reads
    // only each work's date, then the latest are read whole.
    struct LatestOfType
    {
        QList<Travail> travaux;
        qsizetype total = 0;
    };
    LatestOfType fetchLatestTravauxOfTacheType(const QString &tacheTypeUuid, int limit);
    // The works not done, handed to `take` one by one as they are read,
    // `expect` told their count first: a list of tens of thousands is made
    // from them without a list of records between.
    void readTravauxNotDone(const std::function<void(qsizetype)> &expect, const std::function<void(Travail &&)> &take);
    // The `limit` earliest works not done, in the order a list sorted by
    // date alone shows them (ties in the table's order): the first screen of
    // that list before the whole is read. One pass over the table keeping
    // the earliest: the date index would visit every done work before them
    // (a grower's history is older than what is planned), a page each.
    QList<Travail> fetchEarliestTravauxNotDone(int limit);
    qsizetype countTravauxNotDone();
    std::optional<Travail> fetchTravailByUuid(const QString &uuid);
    // The listed works that exist, by uuid, read a few hundred a statement;
    // a row the model cannot read is left out and logged.
    QHash<QString, Travail> fetchTravauxByUuids(const QStringList &uuids);
    // The tree of the work `uuid` (empty when the row names none); none when
    // there is no such work.
    std::optional<QString> fetchBonsaiUuidOfTravail(const QString &uuid);
    // The work a programme step generated for the tree on the local day of
    // `date` (a 23- or 25-hour day included), if any.
    std::optional<Travail> fetchTravailByTemplateStepAndDate(const QString &bonsaiUuid, const QDateTime &date,
                                                             const QString &stepUuid);
    // True when the tree has a work of this step planned on the local day
    // `day`, or one generated for that day (`groupUuid`, which never changes)
    // and moved since; done or not.
    bool hasTemplateStepTravail(const QString &bonsaiUuid, const QString &stepUuid, const QDate &day,
                                const QString &groupUuid);
    // The tree's works joined with their task type. `orderBy` must be one of
    // the accepted orders (acceptedOrders()); anything else sorts by planned
    // date, newest first, and never reaches the statement.
    QList<TravailWithType> fetchTravauxForBonsaiUuidWithType(const QString &bonsaiUuid, const QString &orderBy);
    static const QStringList &acceptedOrders();
    // The programme days that still have works not done (works without a
    // day group left out), earliest first: counted by the statement, so
    // months of days left unvalidated never bring their tens of thousands
    // of works into memory.
    QList<PendingTemplateDay> fetchPendingTemplateDays();
    // The works not done of the programme day `groupUuid`, with their tree,
    // by planned date.
    QList<PendingTemplateTravail> fetchPendingTemplateTravauxOfDay(const QString &groupUuid);
    QHash<QString, qint64> countTravauxByTacheTypeUuid();

    // What a save does with the work's substrate mix.
    enum class MixOnSave
    {
        Keep,
        // The grower moved the work to a type without substrate and agreed
        // to lose its mix: the lines go (with tombstones) when the type
        // stored has no substrate mode.
        Drop
    };
    // The tree's works generated by these steps, not done and planned from
    // now on; with `dayGroupYear` only those whose day group falls in that
    // year (a work without a day group: its planned date).
    QStringList fetchFuturePlannedTravauxForTemplate(SqliteDatabase &db, const QString &bonsaiUuid,
                                                     const QStringList &stepUuids,
                                                     std::optional<int> dayGroupYear = std::nullopt);
    // Every work of any tree generated by these steps, not done and planned
    // from `fromMs` on.
    QStringList fetchFutureUndoneTravauxOfSteps(SqliteDatabase &db, const QStringList &stepUuids, qint64 fromMs);
    // After the commit: the pictures' files and folders of removed works
    // (confined to the photo tree), then their note forgotten. Failures are
    // only logged; the note then stays for the next start.
    void deleteRemovedFiles(const RemovedTravaux &removed);

private:
    TravailRepository() = default;
    std::shared_ptr<SqliteDatabase> database();
    bool deleteTravailFiles(const QString &uuid, const QStringList &photoPaths);
    static QString futureTemplateCondition(const QStringList &stepUuids, std::optional<int> dayGroupYear,
                                           QVariantList &args);
};

} // namespace ormelune
