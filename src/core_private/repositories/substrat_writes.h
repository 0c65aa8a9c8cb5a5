#pragma once

#ifndef ORMELUNE_CORE_BUILD
#error "A repository's writes are the core library's: a screen or a widget writes through a service."
#endif

#include "platform/sqlite_database.h"
#include "repositories/substrat_repository.h"

namespace ormelune {

// SubstratRepository's writes, declared apart from the reads the interface includes: only
// the core compiles a call to them, and a use case reaches them through its service.
namespace SubstratWrites {

// Plain insert stamped with `updated_at`; a taken uuid (or name, where
// the unique index exists) fails.
void insertSubstrat(const Substrat &substrat);
// Writes the record's non-NULL values; returns the number of rows changed.
int updateSubstrat(const Substrat &substrat);
// Tombstone and row, on `db` in the caller's transaction; the mix lines
// naming it are the works' (SubstratService::deleteSubstrat detaches
// them first). Returns the number of `substrat` rows deleted.
int deleteSubstratRow(SqliteDatabase &db, const QString &uuid);

} // namespace SubstratWrites

} // namespace ormelune
