#pragma once

#include <QString>

namespace ormelune {

// The use cases of a pot that reach beyond its rows.
class PotService
{
public:
    static PotService &instance();

    // In one transaction: the pot's photo rows, the trees' links, the pot and
    // its tombstone; then its photo folders, then the files its rows and
    // cover named elsewhere under photos/ (a file still named by another row
    // or cover stays; anything outside photos/ is refused). An unknown uuid
    // gets no tombstone and deletes no row, but its leftover folders still
    // go. Database errors reach the caller, with every row and file kept.
    void deletePot(const QString &uuid);

private:
    PotService() = default;
};

} // namespace ormelune
