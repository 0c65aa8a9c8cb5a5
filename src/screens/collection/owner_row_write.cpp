/*
 * Writes a form's row through the callbacks it was given, handing the write to the photo folder's
 * rename when the name changed, and delays the follow-up in that case.
 */
#include "screens/collection/owner_row_write.h"

#include "services/photos/photo_service.h"
#include "utils/errors.h"

#include <QTimer>

namespace ormelune {

namespace {

constexpr int kRenamePauseMs = 300;

} // namespace

bool writeOwnerRow(const OwnerRowWrite &write)
{
    const auto saveRow = [&write] {
        if (!write.oldName)
            write.insert();
        else if (write.update() == 0)
            throw AppError::forGrower(write.goneText);
    };
    // Exact comparison: "Pin" to "pin" is a rename. A new row has no old name and never is.
    const bool renamed = write.oldName && *write.oldName != write.name;
    if (renamed)
        PhotoService::renameOwner(write.kind, write.uuid, *write.oldName, write.name, saveRow);
    else
        saveRow();
    return renamed;
}

void afterOwnerRowWritten(QObject *screen, bool renamed, std::function<void()> next)
{
    if (renamed)
        QTimer::singleShot(kRenamePauseMs, screen, std::move(next));
    else
        next();
}

} // namespace ormelune
