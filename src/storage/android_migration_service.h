#pragma once

#include "utils/json_util.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace ormelune {

// The start-up copy of the database kept in backup_auto/ under the data root:
// latest.db (this start), previous.db (the start before) and manifest.json.
//
// A copy is made only when the grower's collection changed since latest.db:
// the manifest records the database file as latest.db holds it, and the state
// the start's own derived writes (the care refresh after the copy) left it
// in. A database found in either state, before the open's repairs or after
// them, is the collection latest.db holds, give or take rows the program
// makes again from it. So latest.db always holds the collection as it was
// before those writes, and a refresh that went wrong can be undone from it.
//
// A state is the file's change counter and size, never its time: the same
// collection copied elsewhere (a move, a sync tool) is the same state, and a
// copy of it would only push the older previous.db out. latest.db is trusted
// by the change counter and size the manifest records for it; it is checked
// (it must open as a sound copy) only when it is about to become previous.db,
// and, by the recovery, before a restore.
class AndroidMigrationService
{
public:
    struct Outcome
    {
        enum class Kind
        {
            Written,
            Unchanged,
            Failed
        };
        Kind kind = Kind::Written;
        QString failure; // "❌ …", the grower's words, when Failed
    };

    // Never throws: an error is logged, returned, and start-up goes on. A
    // failed copy leaves latest.db and previous.db as they were. A database
    // unchanged since latest.db was written is not copied again, so
    // previous.db keeps the older state. A latest.db that does not open as a
    // sound copy is set aside instead of becoming previous.db, and a rotation
    // a crash interrupted is finished first.
    static Outcome writeAutoBackup();
    // To be called before the start opens the database: the state the file
    // was left in, before the open's own repairs write to it.
    static void noteDatabaseBeforeOpen();
    // To be called once the start's own derived writes are done (the care
    // refresh): when this start's copy (or the copy it found unchanged)
    // covered the database just before them, the manifest records the state
    // they left, so that the next start does not copy the collection again
    // for rows the program makes again itself. Never throws.
    static void noteStartupWrites();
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
    static void writeAutoBackupNative(const Json &dbState);
    static void writeManifestNative(const QString &folder, const Json &dbState, const QString &token,
                                    const Json &copyFile);
};

} // namespace ormelune
