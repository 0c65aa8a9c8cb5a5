#pragma once

#ifndef ORMELUNE_CORE_BUILD
#error "A repository's writes are the core library's: a screen or a widget writes through a service."
#endif

#include "platform/sqlite_database.h"
#include "repositories/pot_repository.h"

namespace ormelune {

// PotRepository's writes, declared apart from the reads the interface includes: only
// the core compiles a call to them, and a use case reaches them through its service.
namespace PotWrites {

// Plain insert: a uuid already taken fails.
void insertPot(const Pot &pot);
// Every column, NULLs included, except a missing `created_at`.
int updatePot(const Pot &pot);
// Writes the given columns of the pot form (name, shape, size, colour,
// material, notes) and stamps `updated_at`; returns the rows changed.
int updatePotColumns(const QString &uuid, const Row &columns);
void updatePotCoverPhoto(const QString &uuid, const std::optional<QString> &path,
                         const std::optional<QString> &photoUuid);
// Makes `path` the pot's cover; the pot keeps its former cover uuid
// when `photoUuid` is empty.
void setCoverPath(const QString &uuid, const QString &path, const QString &photoUuid, qint64 now);
// The same in the caller's transaction on `db`; returns the rows changed.
int setCoverPath(SqliteDatabase &db, const QString &uuid, const QString &path, const QString &photoUuid, qint64 now);
// In the caller's transaction on `db`: the cover paths holding `part`,
// each rewritten where `remap` says its picture went, keeping the rows'
// `updated_at`.
void rewriteCoverPaths(SqliteDatabase &db, const QString &part, const PathRemap &remap);
// Tombstones and deletes the pot's own row (joining an open
// transaction). The whole deletion is PotService::deletePot.
void deletePotRow(const QString &uuid);
// Clears the covers that name the deleted picture, by path and by uuid.
void clearCoversNaming(const QString &path, const std::optional<QString> &photoUuid, qint64 now);
void updatePotCoverPhotoPaths();

} // namespace PotWrites

} // namespace ormelune
