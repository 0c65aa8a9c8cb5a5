#pragma once

#include <QString>

namespace ormelune {

// What is done to a task type beyond its own row.
class TacheTypeService
{
public:
    static TacheTypeService &instance();

    // Works and photos lose the type rather than disappearing (stamped),
    // then its tombstone and row go: all in one transaction, so a failure
    // leaves everything as it was and reaches the caller. Returns the number
    // of `tache_type` rows deleted.
    int deleteTacheType(const QString &uuid);

private:
    TacheTypeService() = default;
};

} // namespace ormelune
