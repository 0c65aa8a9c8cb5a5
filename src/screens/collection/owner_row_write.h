#pragma once

#include <QString>
#include <functional>
#include <optional>

class QObject;

namespace ormelune {

// How the tree and pot forms write their row: inserted when there was none
// (`oldName` none), else updated; an update that finds no row throws
// AppError(`goneText`). A changed name is journaled before the row changes
// and the owner's photo folder follows it; a crash between the two is
// finished at the next start.
struct OwnerRowWrite
{
    QString kind; // "bonsai" or "pot": the photo folder's kind
    QString uuid;
    std::optional<QString> oldName; // the stored name, trimmed; none for a new row
    QString name;
    std::function<void()> insert;
    std::function<int()> update; // the number of rows updated
    QString goneText;
};

// Writes the row; true when it was renamed.
bool writeOwnerRow(const OwnerRowWrite &write);

// Runs `next` now, or after a rename once the folder's move has had a
// moment, and never once `screen` is gone.
void afterOwnerRowWritten(QObject *screen, bool renamed, std::function<void()> next);

} // namespace ormelune
