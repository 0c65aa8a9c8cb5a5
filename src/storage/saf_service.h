#pragma once

#include <QString>

namespace ormelune {

// Display path of an Android storage-access folder. The desktop has no such
// channel: every call fails with a French message.
class SafService
{
public:
    static QString getDisplayPath(const QString &uri);
};

} // namespace ormelune
