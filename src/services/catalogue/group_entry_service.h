#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace ormelune {

// The saves of the group entry: one intervention recorded for many trees at
// once, and a care-programme day's pending works marked done. Each runs as
// one transaction, so a failure part-way leaves the database as it was and
// the grower can simply try again.
namespace GroupEntryService {

// One done work of the task type per tree, in the order given, all in one
// new group, planned (and shown) on `plannedDate`. Returns how many were
// written.
int recordGroupTravaux(const QStringList &bonsaiUuids, const QString &tacheTypeUuid,
                       const std::optional<QString> &commentaire, qint64 plannedDate);

// Marks the listed works of the programme day `groupUuid` (programme
// `templateUuid`, planned on `plannedDay`) done on `doneDate`, brings
// the substrate text of the trees repotted among them up to date and
// rebuilds the programme's reminders: the day keeps one only for the
// trees still to do. A work
// deleted or done elsewhere since it was listed is left as it is.
// Returns how many were marked, and sets `trees` to how many trees they
// belong to. Any failure writes nothing and throws a
// failure told to the grower (AppError).
int validateProgrammeDay(const QString &groupUuid, const QString &templateUuid, const QDate &plannedDay,
                         const QStringList &travailUuids, qint64 doneDate, int *trees = nullptr);

} // namespace GroupEntryService

} // namespace ormelune
