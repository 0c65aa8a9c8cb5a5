#pragma once

#ifndef ORMELUNE_CORE_BUILD
#error "A repository's writes are the core library's: a screen or a widget writes through a service."
#endif

#include "platform/sqlite_database.h"
#include "repositories/espece_repository.h"

namespace ormelune {

// EspeceRepository's writes, declared apart from the reads the interface includes: only
// the core compiles a call to them, and a use case reaches them through its service.
namespace EspeceWrites {

// Inserts unless a species of the same normalised name exists; returns
// the uuid of the new or existing species, or "" for a blank name.
QString insertEspece(const Espece &espece);
QString insertEspeceIfMissing(const QString &nom, const std::optional<QString> &description = std::nullopt,
                              const std::optional<QString> &type = std::nullopt);
// Writes the record's non-NULL fields; never clears a column. Returns the
// number of rows changed.
int updateEspece(const Espece &espece);
// Writes the sheet's `type`, `description` and `data_json` as the record
// holds them, an absent value clearing its column. Returns the number of
// rows changed.
int updateEspeceSheet(const Espece &espece);
// Sets (or, with no path, clears) the species' cover path and uuid. The
// photos' types follow in EspeceService::updateEspeceCoverPhoto.
void setCoverPhoto(const QString &especeUuid, const std::optional<QString> &path, const QVariant &photoUuid,
                   qint64 now);
// Tombstones and deletes the species' own row (joining an open
// transaction); no file is touched. Returns the number of `espece` rows
// deleted. The whole deletion is EspeceService::deleteEspece.
int deleteEspeceRow(const QString &uuid);
// Clears the covers that name the deleted picture, by path and by uuid.
void clearCoversNaming(const QString &path, const std::optional<QString> &photoUuid, qint64 now);
// Refills every species' cover from its photos.
void updateEspeceCoverPhotoPaths();
// The writes of a species pack, in the caller's transaction on `db`.
// A pack's species as a new row, unless its uuid is taken: whether it
// was inserted.
bool insertPackEspece(SqliteDatabase &db, const Row &row);
// The pack's columns onto the species `uuid` (its uuid among them when
// a local species takes the pack's). Returns the rows changed.
int updatePackColumns(SqliteDatabase &db, const QString &uuid, const Row &values);
// Row and tombstone of a species merged into another.
void deleteAbsorbedEspece(SqliteDatabase &db, const QString &uuid);

} // namespace EspeceWrites

} // namespace ormelune
