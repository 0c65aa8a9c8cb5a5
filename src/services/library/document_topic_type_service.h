#pragma once

#include "models/document_topic_type.h"

#include <QList>
#include <QString>

namespace ormelune {

// What is done to a library theme (document topic type) beyond its own row.
namespace DocumentTopicTypeService {

// The library's themes by their order. A library that never had one gets
// the default set first (DocumentTopicTypeRepository::seedDefaults).
QList<DocumentTopicType> themes();
// A new theme at `sortOrder`.
void addTopicType(const QString &label, qint64 sortOrder);
// The theme under a new label, its order and creation kept.
void renameTopicType(const DocumentTopicType &type, const QString &label);

// The theme's ranges stay, untyped (stamped), then its tombstone and row
// go: one transaction, so a failure leaves everything as it was and
// reaches the caller.
void deleteTopicType(const QString &uuid);

} // namespace DocumentTopicTypeService

} // namespace ormelune
