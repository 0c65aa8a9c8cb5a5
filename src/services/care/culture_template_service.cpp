#include "services/care/culture_template_service.h"

#include "models/travail.h"
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/culture_template_repository.h"
#include "repositories/culture_template_writes.h"
#include "repositories/programme_work_ledger.h"
#include "repositories/reminder_repository.h"
#include "repositories/reminder_writes.h"
#include "repositories/travail_repository.h"
#include "repositories/travail_writes.h"
#include "services/care/notification_service.h"
#include "services/care/step_calendar.h"
#include "services/care/work_actions.h"
#include "services/care/work_removal.h"
#include "storage/database_core.h"
#include "storage/settings_service.h"
#include "storage/text_bounds.h"
#include "utils/errors.h"
#include "utils/local_date_time.h"
#include "utils/log.h"
#include "utils/seam.h"

#include <QHash>
#include <QSet>
#include <QTime>
#include <algorithm>
#include <functional>

namespace ormelune {

namespace {

// The window's far bound (90 days) and the refresh threshold (30 days) are
// durations from the present moment; days themselves are calendar days.
constexpr qint64 kHorizonMs = 7'776'000'000LL;
constexpr qint64 kRefreshThresholdMs = 2'592'000'000LL;

ORMELUNE_SEAM(ApplyHook, void());

// Runs `fn` as a savepoint of the open transaction. A failure undoes what
// `fn` wrote, is reported to `onError` and goes no further, unless SQLite
// has given up the whole transaction (a full disk, an I/O error): then
// nothing after it could be trusted and the failure is passed on.
void inSavepoint(SqliteDatabase &db, const std::function<void()> &fn,
                 const std::function<void(const QString &)> &onError)
{
    db.execute(QStringLiteral("SAVEPOINT care_item"));
    try {
        fn();
    } catch (const std::exception &e) {
        if (!db.inTransaction())
            throw;
        db.execute(QStringLiteral("ROLLBACK TO care_item"));
        db.execute(QStringLiteral("RELEASE care_item"));
        onError(errorText(e));
        return;
    }
    db.execute(QStringLiteral("RELEASE care_item"));
}

// The fields a planned work takes from its step: a step whose fields all
// match its earlier version keeps its future works.
bool sameWorkFields(const CultureTemplateStep &a, const CultureTemplateStep &b)
{
    auto trimmed = [](const std::optional<QString> &v) { return v ? std::optional<QString>(v->trimmed()) : v; };
    return a.mois() == b.mois() && a.jour() == b.jour() && a.anchorMode() == b.anchorMode()
        && a.weekday() == b.weekday() && a.weekdayNth() == b.weekdayNth() && a.tacheTypeUuid() == b.tacheTypeUuid()
        && trimmed(a.commentaire()) == trimmed(b.commentaire());
}

bool isEmpty(const std::optional<QString> &v)
{
    return !v || v->isEmpty();
}

} // namespace

namespace CultureTemplateService {

namespace {

// An operation meets the same programmes, trees and days again and again
// (a start-up refresh: a thousand links of a few dozen programmes): each is
// read or converted once. What it keeps is only valid while the operation is
// the one writer, inside its transaction.
struct CareRun
{
    using FullTemplate = QPair<CultureTemplate, QList<CultureTemplateStep>>;

    explicit CareRun(SqliteDatabase &database) : db(database), ledger(database) { }

    // A read that fails is not kept: the next link asks again. Copies (of
    // shared data) because a later insert may move what the hash holds.
    std::optional<FullTemplate> programme(const QString &uuid)
    {
        auto it = programmes.constFind(uuid);
        if (it == programmes.constEnd())
            it = programmes.insert(uuid, CultureTemplateRepository::instance().fetchFullTemplate(uuid));
        return *it;
    }
    std::optional<Bonsai> tree(const QString &uuid)
    {
        auto it = trees.constFind(uuid);
        if (it == trees.constEnd())
            it = trees.insert(uuid, BonsaiRepository::instance().fetchBonsaiByUuid(uuid));
        return *it;
    }
    // The settings file is parsed once, not once per work.
    const QTime &reminderTime()
    {
        if (!reminder)
            reminder = SettingsService::getNotifTime();
        return *reminder;
    }
    const QSet<QString> &liveSteps()
    {
        if (!steps)
            steps = ProgrammeWorkLedger::readLiveSteps(db);
        return *steps;
    }
    // The works the duplicate test needs for [dayStart, dayEnd) and the day
    // group: read with the whole window around today the first time.
    void knowDay(qint64 dayStart, qint64 dayEnd, const QString &groupUuid)
    {
        ledger.readGroups({groupUuid});
        for (const auto &[from, to] : std::as_const(spans))
            if (from <= dayStart && dayEnd <= to)
                return;
        qint64 from = dayStart;
        qint64 to = dayEnd;
        if (spans.isEmpty()) {
            const QDate today = moments.dateOf(Clock::nowMs());
            from = std::min(from, moments.startOfDay(today.addDays(-1)));
            to = std::max(to, moments.startOfDay(today.addDays(92)));
        }
        ledger.readPlannedBetween(from, to);
        spans.append({from, to});
    }
    // After a rollback the works read or added may no longer be there.
    void forgetWorks()
    {
        ledger = ProgrammeWorkLedger(db);
        spans.clear();
    }

    SqliteDatabase &db;
    LocalMoments moments;
    ProgrammeWorkLedger ledger;
    QList<QPair<qint64, qint64>> spans;
    std::optional<QTime> reminder;
    std::optional<QSet<QString>> steps;
    QHash<QString, std::optional<FullTemplate>> programmes;
    QHash<QString, std::optional<Bonsai>> trees;
};

// The link's `annee`, or the year of `today`; none for a year no
// calendar date can carry.
std::optional<int> linkYear(const BonsaiCultureTemplate &link, const QDate &today)
{
    const qint64 year = link.annee().value_or(today.year());
    if (year < 1 || year > 9999)
        return std::nullopt;
    return int(year);
}

// The step's local date in `year`; none without a month, or for values
// that name no date (a weekday outside 1–7, a rank other than 1–5 or -1,
// a month outside 1–12).
std::optional<QDate> targetDateForStep(const CultureTemplateStep &step, int year)
{
    return StepCalendar::dateInYear(step, year);
}

// Writes nothing when the tree already has, on that day, a work of this
// step, or any work of the programme with the step's task type, or when the
// grower deleted that work.
void insertPlannedTravail(const Bonsai &bonsai, const QDate &date, const QString &groupUuid,
                          const CultureTemplateStep &step, const QString &templateUuid,
                          const BonsaiCultureTemplate &link, CareRun &run)
{
    const qint64 dayStart = run.moments.startOfDay(date);
    const qint64 dayEnd = run.moments.startOfDay(date.addDays(1));
    run.knowDay(dayStart, dayEnd, groupUuid);
    if (run.ledger.hasStepWork(bonsai.uuid(), step.uuid(), dayStart, dayEnd, groupUuid))
        return;
    // A step given a new identity (replaced, or edited elsewhere) must not
    // plan again what the tree already has for that day, done or not.
    if (run.ledger.hasReplacedStepWork(bonsai.uuid(), templateUuid.left(8) + QLatin1Char('-'), step.tacheTypeUuid(),
                                       dayStart, dayEnd, run.liveSteps()))
        return;
    // A work of this link, step and day the grower deleted, here or on
    // another computer, stays deleted.
    if (run.ledger.deletedByGrower(link.uuid(), link.updatedAt(), step.uuid(), groupUuid))
        return;
    Travail travail(bonsai.uuid(), step.tacheTypeUuid(), step.commentaire(), 0, dayStart,
                    {.groupUuid = groupUuid, .templateStepUuid = step.uuid()});
    TravailWrites::insertTravail(travail, run.reminderTime(), run.moments);
    run.ledger.add(travail);
}

void generateCalendarTravaux(const Bonsai &bonsai, const BonsaiCultureTemplate &link,
                             const QList<CultureTemplateStep> &steps, const CultureTemplate &tpl, CareRun &run)
{
    const qint64 now = Clock::nowMs();
    const QDate today = run.moments.dateOf(now);
    if (const std::optional<int> year = linkYear(link, today)) {
        QList<QPair<QDate, const CultureTemplateStep *>> due;
        QStringList groups;
        for (const CultureTemplateStep &step : steps) {
            const std::optional<QDate> date = targetDateForStep(step, *year);
            // Today whatever the hour, up to 90 days from now.
            if (!date || *date < today || run.moments.startOfDay(*date) > now + kHorizonMs)
                continue;
            due.append({*date, &step});
            groups.append(groupUuidFor(tpl.uuid(), *date));
        }
        // The link's day groups in one read, not one per work.
        run.ledger.readGroups(groups);
        for (qsizetype i = 0; i < due.size(); ++i)
            insertPlannedTravail(bonsai, due.at(i).first, groups.at(i), *due.at(i).second, tpl.uuid(), link, run);
    }
    // Only the instant is stored: no local time to work out.
    CultureTemplateWrites::updateGeneratedUntil(link.uuid(), QDateTime::fromMSecsSinceEpoch(now + kHorizonMs, Qt::UTC));
}

// The day's steps among `stepUuids` (the steps still to do that day).
QString stepsLabel(const QList<CultureTemplateStep> &steps, const QDate &day, const QSet<QString> &stepUuids)
{
    QStringList parts;
    for (const CultureTemplateStep &step : steps) {
        if (!step.mois() || !stepUuids.contains(step.uuid()) || targetDateForStep(step, day.year()) != day)
            continue;
        const auto &slug = step.tacheTypeSlug();
        const auto &comment = step.commentaire();
        QString part;
        if (!isEmpty(slug) && !isEmpty(comment))
            part = *slug + QStringLiteral(": ") + *comment;
        else if (!isEmpty(comment))
            part = *comment;
        else if (!isEmpty(slug))
            part = *slug;
        else
            part = QStringLiteral("?");
        if (!parts.contains(part))
            parts.append(part);
    }
    return parts.mid(0, 3).join(QStringLiteral(" · "));
}

// The rows of the programme's days in `year` that fall in the window and
// still have works to do; with `onlyGroups`, of those days only.
void scheduleGroupedNotifications(int year, const QList<CultureTemplateStep> &steps, const CultureTemplate &tpl,
                                  CareRun &run, const QSet<QString> *onlyGroups = nullptr)
{
    const qint64 now = Clock::nowMs();
    const qint64 horizon = now + kHorizonMs;
    // The lead counts calendar days: a change of daylight-saving time in
    // between moves neither the day nor the hour.
    const qint64 lead = tpl.notifDelaiJours();
    if (lead < -400 || lead > 400)
        return;
    QList<QDate> days;
    QStringList groups;
    for (const CultureTemplateStep &step : steps) {
        const std::optional<QDate> date = targetDateForStep(step, year);
        if (!date)
            continue;
        const qint64 start = run.moments.startOfDay(*date);
        if (start <= now || start >= horizon || days.contains(*date))
            continue;
        const QString group = groupUuidFor(tpl.uuid(), *date);
        if (onlyGroups && !onlyGroups->contains(group))
            continue;
        days.append(*date);
        groups.append(group);
    }
    if (days.isEmpty())
        return;

    // Only the trees whose work of the day is still to do: a day done for
    // every tree has no reminder, and a day done for some counts the others
    // and names the steps left.
    const QHash<QString, PendingDay> pending = ProgrammeWorkLedger::readPendingDays(run.db, tpl.uuid(), groups);
    const QTime reminderTime = run.reminderTime();
    for (qsizetype i = 0; i < days.size(); ++i) {
        const QDate &day = days.at(i);
        const PendingDay still = pending.value(groups.at(i));
        const QList<PendingDayTree> &trees = still.trees;
        if (trees.isEmpty())
            continue;
        // A reminder time that the due day skips rings as soon as the
        // skipped hour is over.
        const QDateTime due = run.moments.at(day.addDays(-lead), reminderTime);
        if (!due.isValid() || due.toMSecsSinceEpoch() < now)
            continue;
        // Named by what is left: a step done for every tree is not told again.
        const QString label = stepsLabel(steps, day, still.stepUuids);
        const qsizetype n = trees.size();
        const QString body = n == 1 ? trees.first().nom + QStringLiteral(" — ") + label
                                    : QString::number(n) + QStringLiteral(" bonsaïs — ") + label;
        NotificationService::scheduleNotification(
            {.title = tpl.nom(),
             .body = body,
             .dateTime = due,
             .uuid = groups.at(i),
             .groupUuid = tpl.uuid(),
             .isCustom = false,
             .payload = dayReminderPayload(tpl.uuid(), run.moments.startOfDay(day))});
        LOG_DEV(Info,
                QStringLiteral("🔔 [CultureTemplateService] Notif groupée planifiée : %1 le %2/%3/%4 pour %5 arbre(s)")
                    .arg(tpl.nom())
                    .arg(day.day())
                    .arg(day.month())
                    .arg(day.year())
                    .arg(n));
    }
}

// Schedules the reminders of `links` grouped by programme and year; only
// those of `onlyTemplate` when given.
void scheduleForLinks(const QList<BonsaiCultureTemplate> &links, const std::optional<QString> &onlyTemplate,
                      CareRun &run)
{
    struct Group
    {
        int year;
        CultureTemplate tpl;
        QList<CultureTemplateStep> steps;
        qsizetype links = 0;
    };
    QList<Group> groups;
    QHash<QString, qsizetype> groupIndex;
    const QDate today = Clock::today();

    // The links give the programmes and years; the trees counted are those
    // with works still to do (scheduleGroupedNotifications).
    for (const BonsaiCultureTemplate &link : links) {
        if (onlyTemplate && link.templateUuid() != *onlyTemplate)
            continue;
        const auto full = run.programme(link.templateUuid());
        if (!full || !full->first.notifEnabled())
            continue;
        const std::optional<int> year = linkYear(link, today);
        if (!year)
            continue;
        const QString key = link.templateUuid() + QStringLiteral("::") + QString::number(*year);
        auto at = groupIndex.constFind(key);
        if (at == groupIndex.constEnd()) {
            at = groupIndex.insert(key, groups.size());
            groups.append({*year, full->first, full->second});
        }
        ++groups[*at].links;
    }
    for (const Group &group : groups) {
        scheduleGroupedNotifications(group.year, group.steps, group.tpl, run);
        LOG_DEV(Info,
                QStringLiteral("🔁 [CultureTemplateService] Notifs template reprogrammées : %1 (%2 lien(s))")
                    .arg(group.tpl.nom())
                    .arg(group.links));
    }
}

// Cancels the programme's rows and writes them again from all its active
// links (`activeLinks`: every active link, as fetchAllActiveLinks reads
// them), so every body counts every tree.
void rebuildTemplateNotifications(const QString &templateUuid, const QList<BonsaiCultureTemplate> &activeLinks,
                                  CareRun &run)
{
    cancelTemplateNotifications(templateUuid);
    scheduleForLinks(activeLinks, templateUuid, run);
}

// The day a day group of the programme names; none for another
// programme's group or a text that names no day.
std::optional<QDate> dayOfGroup(const QString &templateUuid, const QString &groupUuid)
{
    const QString prefix = templateUuid.left(8) + QLatin1Char('-');
    if (!groupUuid.startsWith(prefix))
        return std::nullopt;
    // The year, then the month and day on two digits each.
    const QString digits = groupUuid.mid(prefix.size());
    bool yearOk = false, monthOk = false, dayOk = false;
    const int year = digits.chopped(std::min<qsizetype>(4, digits.size())).toInt(&yearOk);
    const int month = digits.right(4).left(2).toInt(&monthOk);
    const int day = digits.right(2).toInt(&dayOk);
    const QDate date(year, month, day);
    if (digits.size() < 5 || !yearOk || !monthOk || !dayOk || !date.isValid()
        || groupUuidFor(templateUuid, date) != groupUuid)
        return std::nullopt;
    return date;
}

void rebuildDays(const QString &templateUuid, const QSet<QString> &groupUuids, CareRun &run)
{
    if (templateUuid.isEmpty())
        return;
    // Each day's row goes, whatever its due moment; the days that still
    // have works to do get theirs again where it is still to come.
    for (const QString &group : groupUuids)
        if (const std::optional<QDate> day = dayOfGroup(templateUuid, group))
            ReminderWrites::cancelNotificationByPayload(dayReminderPayload(templateUuid, run.moments.startOfDay(*day)));
    const auto full = run.programme(templateUuid);
    if (!full || !full->first.notifEnabled())
        return;
    const QDate today = Clock::today();
    QList<int> years;
    for (const std::optional<qint64> &annee :
         CultureTemplateRepository::instance().fetchActiveLinkYears(templateUuid)) {
        const qint64 year = annee.value_or(today.year());
        if (year >= 1 && year <= 9999 && !years.contains(int(year)))
            years.append(int(year));
    }
    for (const int year : std::as_const(years))
        scheduleGroupedNotifications(year, full->second, full->first, run, &groupUuids);
}

} // namespace

// ---------------------------------------------------------------- dates

QString groupUuidFor(const QString &templateUuid, const QDate &date)
{
    return templateUuid.left(8) + QLatin1Char('-') + QString::number(date.year())
        + QStringLiteral("%1%2").arg(date.month(), 2, 10, QLatin1Char('0')).arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString dayReminderPayload(const QString &templateUuid, qint64 dayStart)
{
    return QStringLiteral("template:") + templateUuid + QLatin1Char(':') + QString::number(dayStart);
}

// ---------------------------------------------------------------- works

void applyTemplateToBonsais(int year, const QList<Bonsai> &bonsais, const QList<CultureTemplateStep> &steps,
                            const CultureTemplate &tpl, const JobProgress &progress)
{
    auto db = DatabaseCore::instance().database();
    db->transaction([&] {
        if (const auto hook = ApplyHook::get())
            hook();
        CareRun run(*db);
        // The last tree is told once the reminders are rebuilt too: the
        // count reaches its end only when the work is over.
        CountedStage trees(progress, QStringLiteral("Bonsaïs"), bonsais.size());
        for (const Bonsai &bonsai : bonsais) {
            const BonsaiCultureTemplate link(bonsai.uuid(), tpl.uuid(), year, true);
            const BonsaiCultureTemplate inForce = CultureTemplateWrites::insertLink(link);
            generateCalendarTravaux(bonsai, inForce, steps, tpl, run);
            if (trees.done() + 1 < trees.total())
                trees.advance();
        }
        // Rebuilt rather than added to: the bodies then count the trees
        // already on the programme as well as these.
        QStringList unreadable;
        rebuildTemplateNotifications(tpl.uuid(), CultureTemplateRepository::instance().fetchAllActiveLinks(&unreadable),
                                     run);
        trees.finish();
    });
    LOG_DEV(Info,
            QStringLiteral("✅ [CultureTemplateService] Template ") + tpl.nom() + QStringLiteral("\" appliqué à ")
                + QString::number(bonsais.size()) + QStringLiteral(" bonsaï(s)"));
}

void setApplyHookForTesting(std::function<void()> hook)
{
    ApplyHook::set(std::move(hook));
}

void refreshActiveLinks()
{
    auto db = DatabaseCore::instance().database();
    auto &repo = CultureTemplateRepository::instance();
    db->transaction([&] {
        QStringList unreadable;
        const QList<BonsaiCultureTemplate> links = repo.fetchAllActiveLinks(&unreadable);
        for (const QString &uuid : unreadable)
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ [CultureTemplateService] Lien illisible ignoré : ") + uuid);

        const qint64 threshold = Clock::nowMs() + kRefreshThresholdMs;
        const int thisYear = Clock::today().year();
        QStringList noted;
        // Programmes and trees are read once: hundreds of links usually
        // share a few programmes, and a tree often follows several.
        CareRun run(*db);
        for (const BonsaiCultureTemplate &link : links) {
            const auto &until = link.generatedUntil();
            if (until && until->toMSecsSinceEpoch() > threshold)
                continue;
            // A past year's link has nothing left to plan.
            if (link.annee() && *link.annee() < thisYear)
                continue;
            inSavepoint(
                *db,
                [&] {
                    const auto full = run.programme(link.templateUuid());
                    if (!full)
                        return;
                    const auto bonsai = run.tree(link.bonsaiUuid());
                    if (!bonsai)
                        return;
                    generateCalendarTravaux(*bonsai, link, full->second, full->first, run);
                    if (full->first.notifEnabled() && !noted.contains(link.templateUuid()))
                        noted.append(link.templateUuid());
                },
                [&](const QString &error) {
                    run.forgetWorks();
                    LOG_CONSOLE(Warning,
                                QStringLiteral("⚠️ [CultureTemplateService] Lien %1 non rafraîchi : %2")
                                    .arg(link.uuid(), error));
                });
        }
        // The links read above are still every active link: the generation
        // only moved their windows.
        for (const QString &templateUuid : noted) {
            inSavepoint(
                *db, [&] { rebuildTemplateNotifications(templateUuid, links, run); },
                [&](const QString &error) {
                    LOG_CONSOLE(
                        Warning,
                        QStringLiteral("⚠️ [CultureTemplateService] Rappels du template %1 non reconstruits : %2")
                            .arg(templateUuid, error));
                });
        }
    });
}

QList<CultureTemplateStep> saveTemplateWithSteps(const CultureTemplate &tpl, bool isNew,
                                                 const QList<CultureTemplateStep> &steps)
{
    auto &repo = CultureTemplateRepository::instance();
    return DatabaseCore::instance().database()->transaction([&] {
        // A text stored longer than its bound (before it) stays while it is not edited.
        const std::optional<CultureTemplate> stored = isNew ? std::nullopt : repo.fetchTemplateByUuid(tpl.uuid());
        TextBounds::require(QStringLiteral("Nom du programme"), QStringLiteral("culture_template"),
                            QStringLiteral("nom"), tpl.nom(),
                            stored ? std::optional<QString>(stored->nom()) : std::nullopt);
        TextBounds::require(QStringLiteral("Description"), QStringLiteral("culture_template"),
                            QStringLiteral("description"), tpl.description(),
                            stored ? stored->description() : std::nullopt);
        QHash<QString, CultureTemplateStep> storedSteps;
        if (stored)
            for (const CultureTemplateStep &step : repo.fetchStepsForTemplate(tpl.uuid()))
                storedSteps.insert(step.uuid(), step);
        for (const CultureTemplateStep &step : steps) {
            const auto before = storedSteps.constFind(step.uuid());
            const bool known = before != storedSteps.constEnd();
            TextBounds::require(QStringLiteral("Produit / commentaire"), QStringLiteral("culture_template_step"),
                                QStringLiteral("commentaire"), step.commentaire(),
                                known ? before->commentaire() : std::nullopt);
            TextBounds::require(QStringLiteral("Note"), QStringLiteral("culture_template_step"), QStringLiteral("note"),
                                step.note(), known ? before->note() : std::nullopt);
        }
        if (isNew)
            CultureTemplateWrites::insertTemplate(tpl);
        else
            CultureTemplateWrites::updateTemplate(tpl);
        return CultureTemplateWrites::replaceStepsForTemplate(tpl.uuid(), steps);
    });
}

void onTemplateEdited(const QString &templateUuid, const QList<CultureTemplateStep> &oldSteps)
{
    auto db = DatabaseCore::instance().database();
    auto &repo = CultureTemplateRepository::instance();
    const RemovedTravaux removed = db->transaction([&] {
        const qint64 now = Clock::nowMs();
        const QList<CultureTemplateStep> current = repo.fetchStepsForTemplate(templateUuid);
        QHash<QString, CultureTemplateStep> before;
        for (const CultureTemplateStep &step : oldSteps)
            before.insert(step.uuid(), step);
        QSet<QString> currentUuids;
        // Steps that went away or changed lose their future works; unchanged
        // steps keep theirs, and the duplicate test then writes nothing new
        // for them.
        QStringList redo;
        for (const CultureTemplateStep &step : current) {
            currentUuids.insert(step.uuid());
            const auto old = before.constFind(step.uuid());
            if (old == before.constEnd() || !sameWorkFields(*old, step))
                redo.append(step.uuid());
        }
        for (const CultureTemplateStep &step : oldSteps)
            if (!currentUuids.contains(step.uuid()) && !redo.contains(step.uuid()))
                redo.append(step.uuid());

        RemovedTravaux works;
        if (!redo.isEmpty()) {
            const QStringList uuids = TravailRepository::instance().fetchFutureUndoneTravauxOfSteps(*db, redo, now);
            works = WorkRemoval::removeRows(*db, uuids);
        }
        LOG_DEV(Info,
                QStringLiteral("[CultureTemplateService] Travaux futurs supprimés pour template %1 (%2 step(s))")
                    .arg(templateUuid)
                    .arg(redo.size()));

        cancelTemplateNotifications(templateUuid);
        const QList<BonsaiCultureTemplate> links = repo.fetchLinksForTemplate(templateUuid);
        for (const BonsaiCultureTemplate &link : links)
            if (link.isActive())
                CultureTemplateWrites::updateGeneratedUntil(link.uuid(), QDateTime::fromMSecsSinceEpoch(0));
        LOG_DEV(
            Info,
            QStringLiteral("[CultureTemplateService] generatedUntil réinitialisé pour %1 lien(s)").arg(links.size()));

        refreshActiveLinks();
        WorkActions::resyncTrees(works);
        return works;
    });
    WorkActions::deleteFiles(removed);
}

void deleteTemplate(const QString &uuid)
{
    auto db = DatabaseCore::instance().database();
    const qint64 now = Clock::nowMs();
    auto &works = TravailRepository::instance();
    std::pair<qsizetype, qsizetype> counts;
    const RemovedTravaux removed = db->transaction([&] {
        QStringList steps;
        for (const CultureTemplateStep &step : CultureTemplateRepository::instance().fetchStepsForTemplate(uuid))
            steps.append(step.uuid());
        RemovedTravaux gone;
        if (!steps.isEmpty()) {
            gone = WorkRemoval::removeRows(*db, works.fetchFutureUndoneTravauxOfSteps(*db, steps, now));
            LOG_DEV(Info,
                    QStringLiteral("🗑️ [CultureTemplate] %1 travaux futurs supprimés pour template %2")
                        .arg(gone.uuids.size())
                        .arg(uuid));
        }
        counts = CultureTemplateWrites::deleteTemplateRows(uuid);
        // Its reminders go with its links and steps.
        cancelTemplateNotifications(uuid);
        WorkActions::resyncTrees(gone);
        return gone;
    });
    WorkActions::deleteFiles(removed);
    LOG_DEV(Info,
            QStringLiteral("🗑️ [CultureTemplate] Supprimé : %1 (%2 étapes, %3 liens)")
                .arg(uuid)
                .arg(counts.first)
                .arg(counts.second));
}

void unlinkBonsai(const BonsaiCultureTemplate &link)
{
    auto db = DatabaseCore::instance().database();
    auto &repo = CultureTemplateRepository::instance();
    const RemovedTravaux removed = db->transaction([&] {
        QStringList stepUuids;
        for (const CultureTemplateStep &step : repo.fetchStepsForTemplate(link.templateUuid()))
            stepUuids.append(step.uuid());
        CultureTemplateWrites::deactivateLink(link.uuid());
        RemovedTravaux works;
        // The link's year only: another year of the same programme keeps its
        // works. A link whose year names no date has none to remove.
        if (const std::optional<int> year = linkYear(link, Clock::today()))
            works = WorkRemoval::removeFuturePlanned(*db, link.bonsaiUuid(), stepUuids, year);
        CareRun run(*db);
        QStringList unreadable;
        rebuildTemplateNotifications(link.templateUuid(), repo.fetchAllActiveLinks(&unreadable), run);
        WorkActions::resyncTrees(works);
        return works;
    });
    WorkActions::deleteFiles(removed);
}

// ---------------------------------------------------------------- grouped reminders

void rescheduleTemplateNotifications()
{
    auto db = DatabaseCore::instance().database();
    CareRun run(*db);
    // A link that cannot be read has no reminder to give.
    QStringList unreadable;
    scheduleForLinks(CultureTemplateRepository::instance().fetchAllActiveLinks(&unreadable), std::nullopt, run);
}

void cancelTemplateNotifications(const QString &templateUuid)
{
    ReminderWrites::cancelNotificationsForGroup(templateUuid);
    LOG_CONSOLE(Info,
                QStringLiteral("🔕 [CultureTemplateService] Notifications annulées pour template ") + templateUuid);
}

void rebuildProgrammeDays(const QString &templateUuid, const QStringList &groupUuids)
{
    if (templateUuid.isEmpty() || groupUuids.isEmpty())
        return;
    auto db = DatabaseCore::instance().database();
    db->transaction([&] {
        CareRun run(*db);
        rebuildDays(templateUuid, QSet<QString>(groupUuids.cbegin(), groupUuids.cend()), run);
    });
}

void rebuildProgrammeDays(const ProgrammeDays &days)
{
    if (days.groupUuids.isEmpty())
        return;
    auto db = DatabaseCore::instance().database();
    db->transaction([&] {
        CareRun run(*db);
        const QSet<QString> groups(days.groupUuids.cbegin(), days.groupUuids.cend());
        for (const QString &templateUuid :
             CultureTemplateRepository::instance().fetchTemplateUuidsOfSteps(days.stepUuids))
            rebuildDays(templateUuid, groups, run);
    });
}

} // namespace CultureTemplateService

} // namespace ormelune
