#pragma once

#include "utils/json_util.h"

#include <QString>
#include <QStringList>
#include <functional>

// The start-up copy of the database kept in backup_auto/ under the data root:
// latest.db (this start), previous.db (the start before) and manifest.json.
class AndroidMigrationService
{
public:
    // Never fails: an error is logged and start-up goes on. A failed copy
    // leaves latest.db and previous.db as they were. A database unchanged
    // since latest.db was written (as its manifest records) is not copied
    // again, so previous.db keeps the older state. A latest.db that does not
    // open as a sound copy is set aside instead of becoming previous.db, and
    // a rotation a crash interrupted is finished first.
    static void writeAutoBackup();
    // Test seam: called at each step boundary of the copy and rotation with
    // the step's name ("copie", "manifeste", "rotation"); a hook that throws
    // stops the run there, as a crash would.
    static void setStepHookForTesting(std::function<void(const char *step)> hook);

    // The start-up copies present in backup_auto/ (latest.db, then
    // previous.db), as absolute paths. Reads only.
    static QStringList existingBackups();
    // Copies those into a new folder "backup_auto_conserve_<date-time>" of the
    // data root and returns it: a new collection started beside them will
    // rotate backup_auto/ at its next starts, and must not take them along.
    // backup_auto/ itself is left untouched. Throws AppError; a copy that
    // fails leaves nothing half written.
    static QString keepBackupsAside();

private:
    // `dbState` identifies the database file as the copy holds it; the
    // manifest records it.
    static void _writeAutoBackupNative(const Json &dbState, bool latestSound);
    static void _writeManifestNative(const QString &folder, const Json &dbState, const QString &token);
};
