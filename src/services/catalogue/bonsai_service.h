#pragma once

#include <QString>

namespace ormelune {

// The use cases of a tree that reach beyond its rows.
class BonsaiService
{
public:
    static BonsaiService &instance();

    // Deletes the tree with its care-programme links, photo rows, works and
    // their mix lines, and its tombstone, in one transaction with the
    // grouped reminders of the programme days it had works to do on (rebuilt
    // without it: CultureTemplateService::rebuildProgrammeDays); then its
    // reminders; then its picture folders, once the rows are really gone. A
    // failure in the transaction leaves the tree whole and every file in
    // place. An unknown uuid gets no tombstone and deletes no row, but its
    // leftover reminders and folders still go (a retried delete finishes its
    // clean-up); it returns 0. Database errors reach the caller.
    int deleteBonsai(const QString &uuid);

private:
    BonsaiService() = default;
};

} // namespace ormelune
