#pragma once

#include "services/care/notification_service.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace ormelune {

class Travail;

// The reminders of one work, whoever records them: one per reminder day of
// its `reminders_json` (above 0, once each, ascending) still to come, each
// that many calendar days before the planned day, at the reminder time. A
// done work has none. Only the words differ, by where the days were given.
namespace WorkReminderBuilder {

enum class Wording
{
    // Planned from a tree's page or the calendar, or days set in the
    // calendar's reminder editor: "N’oublie pas Taille – Pin 🌱" over
    // "J-7 · <the comment>", or "J-7 · Prévu le 31/03/2026" without one.
    Planned,
    // Rebuilt after the work was edited: "Taille — Pin 🌱" over
    // "J-7 · Prévu le 31/03/2026", then the comment on a line of its own.
    Edited,
};

// What the reminders say besides the work's own fields.
struct Names
{
    QString treeName;
    QString taskLabel;
};

// The rows to record for `travail` as it is stored (its planned moment
// already on its day at the reminder time), in ascending order of days;
// those due before `nowMs` are left out.
QList<ScheduledNotification> build(const Travail &travail, const Names &names, Wording wording, qint64 nowMs);
// Records the rows build() gives now. Inside the caller's transaction,
// if one is open: a row that cannot be recorded undoes the rest with it.
void record(const Travail &travail, const Names &names, Wording wording);
// Deletes the work's own reminders (a custom one naming it stays) and
// records those build() gives now: one transaction, joined when the
// caller has one open, so a failure keeps the old ones.
void replace(const Travail &travail, const Names &names, Wording wording);

// When the reminder `days` calendar days before a work planned at
// `plannedDate` falls: that day at the reminder time (a time the clock
// skips that day gives the end of the skipped hour).
QDateTime dueMoment(qint64 plannedDate, int days);
QString title(Wording wording, const Names &names);
QString body(Wording wording, int days, qint64 plannedDate, const std::optional<QString> &comment);

} // namespace WorkReminderBuilder

} // namespace ormelune
