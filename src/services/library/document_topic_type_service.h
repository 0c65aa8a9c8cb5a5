#pragma once

#include <QString>

namespace ormelune {

// What is done to a library theme (document topic type) beyond its own row.
class DocumentTopicTypeService
{
public:
    static DocumentTopicTypeService &instance();

    // The theme's ranges stay, untyped (stamped), then its tombstone and row
    // go: one transaction, so a failure leaves everything as it was and
    // reaches the caller.
    void deleteTopicType(const QString &uuid);

private:
    DocumentTopicTypeService() = default;
};

} // namespace ormelune
