#pragma once

#ifndef ORMELUNE_CORE_BUILD
#error "A repository's writes are the core library's: a screen or a widget writes through a service."
#endif

#include "platform/sqlite_database.h"
#include "repositories/document_topic_repository.h"

namespace ormelune {

// DocumentTopicRepository's writes, declared apart from the reads the interface includes: only
// the core compiles a call to them, and a use case reaches them through its service.
namespace DocumentTopicWrites {

void insert(const DocumentTopic &topic);
void update(const DocumentTopic &topic);
// Tombstone and row together (joining an open transaction).
void deleteTopic(const QString &uuid);
// One tombstone per topic, then the topics (joining an open transaction).
void deleteByDocument(const QString &documentUuid);
// Detaches the ranges from a deleted species; they keep their document.
void clearEspeceUuid(const QString &especeUuid);
// Detaches the ranges from a deleted topic type (stamped); they stay,
// untyped.
void clearTopicTypeUuid(const QString &topicTypeUuid);
// The rows naming species `from` name `to` (stamped), in the caller's
// transaction on `db`: species merged into one. Returns the rows changed.
int repointEspece(SqliteDatabase &db, const QString &from, const QString &to, qint64 now);

} // namespace DocumentTopicWrites

} // namespace ormelune
