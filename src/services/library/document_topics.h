#pragma once

#include "models/document_topic.h"

#include <QString>
#include <optional>

namespace ormelune {

// The page ranges the grower records in a library document, and where the
// reading stands.
namespace DocumentTopics {

void add(const DocumentTopic &topic);
void update(const DocumentTopic &topic);
// The range with its tombstone, in one transaction.
void remove(const QString &uuid);
// The page the grower left the document at (and its page count when known);
// `pageShown`: that page was drawn for the grower to read.
void setLastPage(const QString &documentUuid, qint64 page, std::optional<qint64> pageCount = std::nullopt,
                 bool pageShown = false);

} // namespace DocumentTopics

} // namespace ormelune
