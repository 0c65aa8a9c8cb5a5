#pragma once

#ifndef ORMELUNE_CORE_BUILD
#error "A repository's writes are the core library's: a screen or a widget writes through a service."
#endif

#include "platform/sqlite_database.h"
#include "repositories/travail_repository.h"

namespace ormelune {

// TravailRepository's writes, declared apart from the reads the interface includes: only
// the core compiles a call to them, and a use case reaches them through its service.
namespace TravailWrites {

// NULL columns are left out; a uuid already taken fails.
void insertTravail(Travail &travail);
// The same for an operation that writes many works: the reminder time it
// read once, its local conversions made once.
void insertTravail(Travail &travail, const QTime &reminderTime, LocalMoments &moments);
// Writes the non-NULL columns plus `done_date` and `reminders_json`
// always. Returns the rows updated. The work's photos and the tree's
// substrate text are WorkActions::save's to bring up to date.
int updateTravail(Travail &travail, TravailRepository::MixOnSave mix = TravailRepository::MixOnSave::Keep);
// The same for an operation that updates many works: the reminder time
// it read once, its local conversions made once.
int updateTravail(Travail &travail, const QTime &reminderTime, LocalMoments &moments,
                  TravailRepository::MixOnSave mix = TravailRepository::MixOnSave::Keep);
// Marks the listed works done on `doneDate`, each written as
// updateTravail writes a work read and marked done: its planned moment at
// the reminder time of its day, no reminder days, its mix kept. One prepared update
// serves every work, and each of the rest is one statement per few hundred
// works. A work gone or already done is left as it is; a uuid listed twice
// counts once. In the caller's transaction, or one of its own. The works'
// photos and the trees' substrate text are the caller's to bring up to
// date.
MarkedDone markTravauxDone(const QStringList &uuids, qint64 doneDate, const QTime &reminderTime, LocalMoments &moments);
// The works' own rows, as WorkRemoval::removeRows removes works with
// their photo rows. Inside the caller's open transaction on `db`
// (refused otherwise): tombstones of the works and of their mix lines,
// then their mix lines and rows. Their reminders are the reminders'
// family's (ReminderRepository).
RemovedTravaux removeTravauxRows(SqliteDatabase &db, const QStringList &uuids);
// Refreshes each work's cover path from the photo its cover uuid names.
void updateTravailCoverPhotoPaths();
// The works of a task type being deleted lose it (stamped). Returns the
// rows changed.
int clearTacheType(const QString &tacheTypeUuid);
// A work's mix lines (table `travaux_substrat`); their reads stand in
// SubstratRepository beside the substrates they name.
// Writes one mix line (a line with the same uuid is replaced). A
// percentage outside 0–100 is refused with AppError and nothing is
// written. A line without a name copies the substrate's name and
// description.
void insertTravauxSubstrat(const TravauxSubstrat &line);
// Tombstones and deletes every line of the work, in one transaction (or
// in the caller's, when one is open).
void deleteTravauxSubstratsForTravail(const QString &travailUuid);
// Tombstones and deletes one mix line, in one transaction (or in the
// caller's). An unknown uuid writes nothing. Returns the rows deleted.
int deleteTravauxSubstrat(const QString &uuid);
// Replaces the work's lines of existing substrates by `lines`, in one
// transaction: a failure leaves the previous mix whole. Lines whose
// substrate was deleted stay as they are (they are the work's history);
// the replaced lines are tombstoned.
void replaceTravailMix(const QString &travailUuid, const QList<TravauxSubstrat> &lines);
// The writes of the works' rows that another family's use case runs
// inside its own transaction on `db`.
// The mix lines naming a deleted substrate keep their copy of its name
// and lose the link (stamped). Returns the lines changed.
int detachSubstratFromMixes(SqliteDatabase &db, const QString &substratUuid);
// The tree's works and their mix lines, with their tombstones, as the
// tree goes.
void deleteRowsForBonsai(SqliteDatabase &db, const QString &bonsaiUuid);
// Makes `path` the work's cover; the work keeps its former cover uuid
// when `photoUuid` is empty.
void setCoverPath(SqliteDatabase &db, const QString &travailUuid, const QString &path, const QString &photoUuid,
                  qint64 now);
// Clears the covers that name a deleted picture, by path and by uuid.
void clearCoversNaming(SqliteDatabase &db, const QString &path, const std::optional<QString> &photoUuid, qint64 now);
// The cover paths of the tree's works holding `part`, each rewritten
// where `remap` says its picture went, keeping the rows' `updated_at`.
void rewriteCoverPathsOfBonsai(SqliteDatabase &db, const QString &bonsaiUuid, const QString &part,
                               const PathRemap &remap);

} // namespace TravailWrites

} // namespace ormelune
