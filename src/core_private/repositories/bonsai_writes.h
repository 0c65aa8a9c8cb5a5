#pragma once

#ifndef ORMELUNE_CORE_BUILD
#error "A repository's writes are the core library's: a screen or a widget writes through a service."
#endif

#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"

namespace ormelune {

// BonsaiRepository's writes, declared apart from the reads the interface includes: only
// the core compiles a call to them, and a use case reaches them through its service.
namespace BonsaiWrites {

// Inserts (or replaces whole) the tree, linking the species whose name is
// exactly the typed one when no species is linked.
void insertBonsai(const Bonsai &bonsai);
// Writes every column of the record, NULLs included; `created_at`,
// `substrat` and `pdf_settings_json` stay. Returns the rows changed.
int updateBonsai(const Bonsai &bonsai);
void linkPot(const QString &uuid, const QString &potUuid);
void unlinkPot(const QString &uuid);
void linkEspece(const QString &uuid, const QString &especeUuid);
// Writes the given `bonsai` columns (names checked against the table).
void updateEspeceLink(const QString &uuid, const Row &columns);
// Writes the given `bonsai` columns (names checked against the table)
// and stamps `updated_at`; returns the rows changed.
int updateBonsaiColumns(const QString &uuid, const Row &columns);
// Writes the tree's species name (`espece`), as the linked species now names itself.
void setEspeceName(const QString &uuid, const QString &nom);
void updateCoverPhoto(const QString &uuid, const std::optional<QString> &path, const std::optional<QString> &photoUuid);
void saveBonsaiPdfSettings(const QString &uuid, const Json &settings);
// Deletes the tree's own row; returns the rows deleted. What hangs on
// the tree (links, photos, works, tombstone, reminders, folders) is
// BonsaiService::deleteBonsai's.
int deleteBonsaiRow(const QString &uuid);
// The trees planted in the pot, or of the species, no longer name it.
void detachPot(const QString &potUuid, qint64 now);
void detachEspece(const QString &especeUuid, qint64 now);
// Clears the covers that name the deleted picture, by path and by uuid.
void clearCoversNaming(const QString &path, const std::optional<QString> &photoUuid, qint64 now);
// Points every tree's cover at its newest "cover" photo, when it has one.
void updateCoverPhotoPaths();
// The rows naming species `from` name `to` (stamped), in the caller's
// transaction on `db`: species merged into one. Returns the rows changed.
int repointEspece(SqliteDatabase &db, const QString &from, const QString &to, qint64 now);
// In the caller's transaction on `db`: `path` becomes the tree's cover,
// the photo of `photoUuid` (when given) its cover photo, stamped `now`.
// Returns the rows changed.
int setCoverPath(SqliteDatabase &db, const QString &uuid, const QString &path, const QString &photoUuid, qint64 now);
// In the caller's transaction on `db`: the cover paths holding `part`,
// each rewritten where `remap` says its picture went, keeping the rows'
// `updated_at`.
void rewriteCoverPaths(SqliteDatabase &db, const QString &part, const PathRemap &remap);
// Sets the tree's `substrat` (NULL for none) and stamps its `updated_at`.
void setSubstratText(const QString &uuid, const std::optional<QString> &text);

} // namespace BonsaiWrites

} // namespace ormelune
