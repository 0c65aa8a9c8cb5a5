#pragma once

#include <QString>

namespace ormelune {

// While alive, the SQLite connections opened from then on meet a disk that
// refuses them, as a real one would, errno included (sqlite3_system_errno):
//   - DiskFull: no new file can be made (ENOSPC) and every write fails
//     (SQLITE_FULL); reading what exists goes on;
//   - Unreadable: opening a file whose name ends with `fileName` is refused
//     (EACCES), as for a file the grower's account may not read;
//   - CreationRefused: a new file whose name ends with `fileName` cannot be
//     made, and the errno left is that of SQLite's read-only retry (ENOENT),
//     as on a read-only disk or in a folder the account may not write to
//     (pair it with a DiskRefusal for what the folder itself says).
// Close the connections opened meanwhile before it ends.
class SqliteDiskRefusal
{
public:
    enum class Kind
    {
        DiskFull,
        Unreadable,
        CreationRefused
    };
    explicit SqliteDiskRefusal(Kind kind, QString fileName = {});
    ~SqliteDiskRefusal();
    SqliteDiskRefusal(const SqliteDiskRefusal &) = delete;
    SqliteDiskRefusal &operator=(const SqliteDiskRefusal &) = delete;
};

} // namespace ormelune
