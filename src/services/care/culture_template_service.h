#pragma once

#include "models/bonsai.h"
#include "models/bonsai_culture_template.h"
#include "models/culture_template.h"
#include "models/culture_template_step.h"
#include "repositories/programme_work_ledger.h"
#include "utils/job_progress.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ormelune {

// Turns care programmes applied to trees into planned works over a rolling
// window (today to 90 days ahead) and keeps one grouped reminder per
// programme day. A work is never written twice for the same tree, step and
// day, even after it was moved to another day. Nothing runs on a timer: the
// window moves at start-up (refreshActiveLinks), on application and after an
// edit of a programme.
//
// Every step date is a local calendar date, its day starting at local
// midnight; only the window's far bound and the refresh threshold are
// durations from the present moment.
namespace CultureTemplateService {

// Links each tree to the programme for `year` (reusing or reactivating
// an existing link), writes their planned works from `steps`, then
// rebuilds the programme's grouped reminders from every tree that follows
// it. One transaction. `progress` is told each tree done ("Bonsaïs : 3 /
// 10"), and ends once the reminders are rebuilt.
void applyTemplateToBonsais(int year, const QList<Bonsai> &bonsais, const QList<CultureTemplateStep> &steps,
                            const CultureTemplate &tpl, const JobProgress &progress = JobProgress::none());
// Moves the window of every active link whose generation ends within 30
// days, then rebuilds the reminders of the programmes concerned. A link
// or programme that cannot be handled is logged with "⚠️" and left as it
// was; the others go on.
void refreshActiveLinks();
// Writes the programme (inserted when `isNew`, else updated) and makes
// `steps` its steps, together or not at all: a new programme is never
// left behind without its steps. Returns the steps stored before, as
// CultureTemplateRepository::replaceStepsForTemplate does, for
// onTemplateEdited. One transaction.
QList<CultureTemplateStep> saveTemplateWithSteps(const CultureTemplate &tpl, bool isNew,
                                                 const QList<CultureTemplateStep> &steps);
// After the programme's steps were replaced (`oldSteps` as
// CultureTemplateRepository::replaceStepsForTemplate returned them): the
// future works of removed and changed steps go, those of unchanged steps
// stay with whatever the grower added to them, and every active link of
// the programme is generated again.
void onTemplateEdited(const QString &templateUuid, const QList<CultureTemplateStep> &oldSteps);
// In one transaction: the programme's future planned works (removed
// whole, with their pictures, mix lines, reminders and tombstones), its
// steps, its links and itself, each with its tombstone. Work pictures'
// files go after the commit. Its reminder rows go in the same
// transaction.
void deleteTemplate(const QString &uuid);
// The one way a tree leaves a programme for the link's year: the link
// becomes inactive (its row stays), the tree's future planned works of
// the programme for that year are removed whole, and the programme's
// reminders are rebuilt from the trees that remain. One transaction.
void unlinkBonsai(const BonsaiCultureTemplate &link);

// Adds the grouped reminders missing for every active link of every
// programme whose reminders are on; deletes nothing.
void rescheduleTemplateNotifications();
// Every reminder row of the programme, whatever its day.
void cancelTemplateNotifications(const QString &templateUuid);

// The group of a programme's day, which its planned works carry and its
// reminder row has as uuid: the first 8 characters of the programme
// uuid (fewer when it is shorter), "-", then yyyyMMdd with the year
// written without leading zeros.
QString groupUuidFor(const QString &templateUuid, const QDate &date);
// The payload of a programme's day reminder, by which it is written,
// cancelled and opened: "template:<programme uuid>:<the day's local
// start, in ms>" (`dayStart`, as LocalMoments::startOfDay gives it).
QString dayReminderPayload(const QString &templateUuid, qint64 dayStart);

// Programme days' grouped reminders rebuilt from what stands now: a day
// keeps, or gets when it is due within the window, its reminder only
// while a work of it is still to do, and the reminder counts only those
// trees. Each change that moves them (works marked done, edited or
// removed, a tree deleted) calls these in its own transaction, so a
// failure undoes the change with them; they open one of their own
// otherwise. The days of the programme `templateUuid` among these day
// groups:
void rebuildProgrammeDays(const QString &templateUuid, const QStringList &groupUuids);
// The days of the programmes of `days.stepUuids` among `days.groupUuids`.
void rebuildProgrammeDays(const ProgrammeDays &days);

// Called by applyTemplateToBonsais inside its transaction, before it
// writes: a test holds the write there to see what the window does
// meanwhile. Empty by default.
void setApplyHookForTesting(std::function<void()> hook);

} // namespace CultureTemplateService

} // namespace ormelune
