#pragma once

#ifndef ORMELUNE_CORE_BUILD
#error "A repository's writes are the core library's: a screen or a widget writes through a service."
#endif

#include "platform/sqlite_database.h"
#include "repositories/tache_type_repository.h"

namespace ormelune {

// TacheTypeRepository's writes, declared apart from the reads the interface includes: only
// the core compiles a call to them, and a use case reaches them through its service.
namespace TacheTypeWrites {

// Plain insert stamped with `updated_at`; an existing uuid fails.
void insertTacheType(const TacheType &tacheType);
// Writes the record's values; `substrat_mode` always follows the record
// (NULL when it has none), a missing slug keeps the stored one. Returns
// the number of rows changed.
int updateTacheType(const TacheType &tacheType);
// Tombstone and row, in one transaction (joining an open one). The
// works and photos of the type are TacheTypeService's to detach first.
// Returns the number of `tache_type` rows deleted.
int deleteTacheType(const QString &uuid);

} // namespace TacheTypeWrites

} // namespace ormelune
