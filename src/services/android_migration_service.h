#pragma once

#include <QString>

// The start-up copy of the database kept in backup_auto/ under the data root:
// latest.db (this start), previous.db (the start before) and manifest.json.
class AndroidMigrationService
{
public:
    // Never fails: an error is logged and start-up goes on. A failed copy
    // leaves latest.db and previous.db as they were.
    static void writeAutoBackup();

private:
    static void _writeAutoBackupNative();
    static void _writeManifestNative(const QString &folder);
};
