#pragma once

#ifndef ORMELUNE_CORE_BUILD
#error "A repository's writes are the core library's: a screen or a widget writes through a service."
#endif

#include "platform/sqlite_database.h"
#include "repositories/document_topic_type_repository.h"

namespace ormelune {

// DocumentTopicTypeRepository's writes, declared apart from the reads the interface includes: only
// the core compiles a call to them, and a use case reaches them through its service.
namespace DocumentTopicTypeWrites {

// Writes the seven defaults into a library that has never had a theme:
// none stored and none ever deleted (a tombstone in the deletion log).
// Otherwise writes nothing, so a deleted default does not come back.
void seedDefaults();
// INSERT OR IGNORE: an existing uuid changes nothing.
void insert(const DocumentTopicType &type);
void update(const DocumentTopicType &type);
// Tombstone and row, in one transaction (joining an open one). The
// ranges of the type are DocumentTopicTypeService's to detach first.
void deleteTopicType(const QString &uuid);

} // namespace DocumentTopicTypeWrites

} // namespace ormelune
